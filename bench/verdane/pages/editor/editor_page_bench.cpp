// The editor page at 1280 x 720, software rendering: from its push to the first frame that shows
// the editor, over a 10 MB configuration file opened through openEditorFile. The page loads during
// its entrance and shows the document once the entrance has settled; the figure is the time the
// page adds after the entrance (the aim is under 300 ms), the whole push-to-frame time a counter.
#include "platform/toolkit/widgets/routes.h"
#include "scrivane/code_area/code_field.h"
#include "platform/toolkit/rendering/box.h"
#include "tests/verdane/pages/editor/editor_rig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace ks::pages;
using ks::EditorSchema;

// About `bytes` of configuration YAML.
QByteArray configOf(qsizetype bytes) {
  QByteArray out = "mixed-port: 7890\nproxies:\n";
  for (int i = 0; out.size() < bytes; ++i)
    out += QStringLiteral("  - name: \"proxy-%1\"\n    type: vmess\n    server: host-%1.example.com\n    port: %2\n")
               .arg(i)
               .arg(443 + i % 1000)
               .toUtf8();
  return out;
}

void pushToFirstEditorFrame(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.yaml");
  {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(configOf(10 * 1024 * 1024));
  }
  testing::EditorRig rig({1280, 720});
  double totalMs = 0;
  for (auto _ : state) {
    auto page = tk::mk<EditorPage>("config.yaml", Language::yaml, EditorSchema::config);
    page->loader = [path]() -> QCoro::Task<DocumentPtr> {
      auto opened = openEditorFile(path);
      co_return co_await opened;
    };
    tk::BuildContext* home = rig.tester().element(tk::test::byText("Home"));
    QElapsedTimer wall;
    wall.start();
    tessel::BaseNavigator::push(*home, page);
    std::optional<qint64> settledAt;
    auto painted = [&] {
      if (!settledAt) {
        tk::Route* top = rig.nav->currentState()->current();
        auto* route = dynamic_cast<tk::ModalRoute*>(top);
        if (route && route->animation() && route->animation()->status() == tk::AnimationStatus::completed) settledAt = wall.nsecsElapsed();
      }
      if (!rig.tester().exists(tk::test::byType<scrivane::CodeField>())) return false;
      tk::RenderBox* field = rig.tester().renderBox(tk::test::byType<scrivane::CodeField>());
      return field && field->hasSize();
    };
    if (!rig.settle(painted)) {
      state.SkipWithError("the editor never showed");
      break;
    }
    const qint64 end = wall.nsecsElapsed();
    state.SetIterationTime(double(end - settledAt.value_or(0)) / 1e9);
    totalMs += double(end) / 1e6;
    state.PauseTiming();
    rig.nav->currentState()->popUntil([](tk::Route& r) { return r.isFirst(); });
    rig.settle([] { return false; }, 40);
    state.ResumeTiming();
  }
  state.counters["push_to_frame_ms"] = benchmark::Counter(totalMs / double(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK(pushToFirstEditorFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
