// Frame costs of the editor view in software rendering at 1280 x 720: a typed character in a
// 100,000-line YAML file to its painted frame (the aim is under 4 ms), and a page scroll; a 10 MB
// file opened to its first frame (300 ms) and a 50 MB file opened (1.5 s), typed in and scrolled.
#include "bench/scrivane/code_area/editor_bench.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include <QFile>
#include <QTemporaryDir>
#include "tests/verdane/core/test_support.h"
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

using namespace scrivane;

using bench::loadNativeLibrary;
using bench::theme;
using bench::yaml;

// A YAML file of about `megabytes` MB in a temporary folder, written once per size.
QString yamlFile(int megabytes) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("config-%1.yaml").arg(megabytes));
  if (!QFile::exists(path)) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray chunk = yaml(5000).toUtf8() + '\n';
    for (qint64 written = 0; written < qint64(megabytes) << 20; written += chunk.size()) f.write(chunk);
  }
  return path;
}

// The document of a file, shared so that the runtime's futures can hand it on.
QCoro::Task<std::shared_ptr<ScrivaneDocument>> openShared(QString path) {
  auto opening = ScrivaneDocument::openFile(std::move(path));
  std::unique_ptr<ScrivaneDocument> document = co_await std::move(opening);
  co_return std::shared_ptr<ScrivaneDocument>(std::move(document));
}

struct Editor {
  // 100,000 lines typed into the document, or a file of that many MB opened and loaded.
  explicit Editor(double dpr, int megabytes = 0) : tester((loadNativeLibrary(), tk::Size{1280, 720}), dpr) {
    if (megabytes == 0) {
      controller.replaceRange(0, 0, yaml(100000));
    } else {
      auto document = bench::settle(tester, openShared(yamlFile(megabytes)));
      controller.load(*document);
      document->dispose();
    }
    auto v = tk::mk<Scrivane>(&controller);
    v->verticalScrollController = &vertical;
    v->editorTheme = theme();
    v->innerPadding = tk::EdgeInsets::all(8);
    tester.pumpView(v);
    tester.pump();
    tester.state<ScrivaneState>(tk::test::byType<Scrivane>())->focusNode()->requestFocus();
    const int middle = controller.lineCount() / 2;
    vertical.jumpTo(middle * 16.8);
    tester.pump();
    int line = middle + 10;
    controller.setSelection(tk::TextSelection::collapsed(controller.getLineStartOffset(line) + 8));
    tester.pump();
  }
  ~Editor() {
    tester.pumpView(tk::SizedBox::shrink());
    controller.dispose();
  }
  tk::ScrollController vertical;  // outlives the tester's tree
  tk::test::Tester tester;
  ScrivaneController controller;
};

// One typed character through the input method, then its frame.
void keystrokeToFrame(benchmark::State& state) {
  Editor e(double(state.range(0)), int(state.range(1)));
  // The character must reach the document, or the figure measures nothing.
  int before = e.controller.length();
  e.tester.imeCommit(QStringLiteral("x"));
  e.tester.pump();
  if (e.controller.length() != before + 1) state.SkipWithError("the typed character did not arrive");
  bool add = false;
  double raster = 0;
  for (auto _ : state) {
    if (add)
      e.tester.imeCommit(QStringLiteral("x"));
    else
      e.tester.sendKey(Qt::Key_Backspace);
    add = !add;
    e.tester.pump();
    raster += e.tester.binding().lastFrameStats().rasterArea;
  }
  // Device pixels rasterised a frame: the rows of the typed line, not the whole view.
  state.counters["raster_px"] = benchmark::Counter(raster, benchmark::Counter::kAvgIterations);
}
BENCHMARK(keystrokeToFrame)->Args({1, 0})->Args({2, 0})->Args({1, 50})->Args({2, 50})->Unit(benchmark::kMillisecond);

// A Page Down, animated, to its last frame: every line in view is new.
void pageScrollFrame(benchmark::State& state) {
  Editor e(double(state.range(0)), int(state.range(1)));
  int direction = 1;
  for (auto _ : state) {
    double target = e.vertical.offset() + direction * 650;
    e.vertical.jumpTo(target);
    e.tester.pump();
    direction = -direction;
  }
}
BENCHMARK(pageScrollFrame)->Args({1, 0})->Args({2, 0})->Args({1, 50})->Args({2, 50})->Unit(benchmark::kMillisecond);

// A file read, built into a rope, loaded and shown: to its first painted frame.
void openToFirstFrame(benchmark::State& state) {
  loadNativeLibrary();
  const QString path = yamlFile(int(state.range(0)));
  tk::test::Tester tester({1280, 720});
  for (auto _ : state) {
    ScrivaneController controller;
    auto document = bench::settle(tester, openShared(path));
    controller.load(*document);
    auto v = tk::mk<Scrivane>(&controller);
    v->editorTheme = theme();
    tester.pumpView(v);
    tester.pump();
    state.PauseTiming();
    tester.pumpView(tk::SizedBox::shrink());
    document->dispose();
    controller.dispose();
    state.ResumeTiming();
  }
}
BENCHMARK(openToFirstFrame)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
