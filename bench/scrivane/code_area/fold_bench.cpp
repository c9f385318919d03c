// Folding costs of the editor view in software rendering at 1280 x 720 over a 100,000-line YAML
// file whose folds came from the native computation: a fold or unfold with its layout (the aim
// is under 2 ms), and the same toggle to its painted frame.
#include "bench/scrivane/code_area/editor_bench.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/code_area/code_field.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/controller/controller.h"
#include "tests/verdane/core/test_support.h"
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

using namespace scrivane;

using bench::loadNativeLibrary;
using bench::theme;
using bench::yaml;

struct Editor {
  explicit Editor(double dpr) : tester((loadNativeLibrary(), tk::Size{1280, 720}), dpr) {
    controller.replaceRange(0, 0, yaml(100000, true));
    auto v = tk::mk<Scrivane>(&controller);
    v->verticalScrollController = &vertical;
    v->editorTheme = theme();
    v->innerPadding = tk::EdgeInsets::all(8);
    tester.pumpView(v);
    tester.pump();
    vertical.jumpTo(50000 * 16.8);
    tester.pump();
    // The native computation answers about 300 ms after the last lookup.
    for (int i = 0; i < 4000 && field().foldRanges().empty(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      tester.loop().waitForWorkers();
      tester.pump(tk::ms(20));
      if (i > 100) QThread::usleep(1000);
    }
  }
  ~Editor() {
    tester.pumpView(tk::SizedBox::shrink());
    controller.dispose();
  }
  CodeFieldRenderer& field() { return *dynamic_cast<CodeFieldRenderer*>(tester.renderBox(tk::test::byType<CodeField>())); }
  // The header of the block in view (a five-line proxy) or of the whole document.
  FoldRangePtr block(bool whole) {
    int line = whole ? 0 : 50006;
    return field().getOrComputeFoldRange(line);
  }
  tk::ScrollController vertical;  // outlives the tester's tree
  tk::test::Tester tester;
  ScrivaneController controller;
};

// state.range(0): DPR; range(1): 1 to fold the whole document under its first line.
void foldWithLayout(benchmark::State& state) {
  Editor e(double(state.range(0)));
  bool whole = state.range(1) == 1;
  if (!e.block(whole)) {
    state.SkipWithError("no fold came from the native computation");
    return;
  }
  for (auto _ : state) {
    e.field().toggleFold(e.block(whole));
    e.field().layout(e.field().constraints());
    state.PauseTiming();
    e.tester.pump();  // the frame after: the toggle's after-frame work
    state.ResumeTiming();
  }
}
BENCHMARK(foldWithLayout)->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMillisecond);

void foldToFrame(benchmark::State& state) {
  Editor e(double(state.range(0)));
  bool whole = state.range(1) == 1;
  if (!e.block(whole)) {
    state.SkipWithError("no fold came from the native computation");
    return;
  }
  for (auto _ : state) {
    e.field().toggleFold(e.block(whole));
    e.tester.pump();
  }
}
BENCHMARK(foldToFrame)->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMillisecond);

}  // namespace
