// Frame costs of the editor view in software rendering at 1280 x 720: a typed character in a
// 100,000-line YAML file to its painted frame (the aim is under 4 ms), and a page scroll.
#include "hostlink/bridge.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/code_area/editor_view.h"
#include "scrivane/controller/controller.h"
#include "tests/verdane/core/test_support.h"
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

using namespace scrivane;

void loadNativeLibrary() {
  static bool loaded = [] {
    tk::test::ensureApplication();  // a GUI application: the tester needs one, not kstest::app()
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    return true;
  }();
  (void)loaded;
}

// A configuration-like YAML text of `n` lines.
QString yaml(int n) {
  QStringList lines;
  lines.reserve(n);
  for (int i = 0; lines.size() < n; ++i) {
    lines << QStringLiteral("proxy-%1:").arg(i) << QStringLiteral("  type: vmess")
          << QStringLiteral("  server: host-%1.example.com").arg(i) << QStringLiteral("  port: %1").arg(443 + i % 1000)
          << QStringLiteral("  tags: [fast, \"region %1\"]").arg(i % 40);
  }
  while (lines.size() > n) lines.removeLast();
  return lines.join(u'\n');
}

EditorThemePtr theme() {
  tk::TextStyle root;
  root.color = tk::Color::fromARGB32(0xFF383A42);
  root.backgroundColor = tk::Color::fromARGB32(0xFFFAFAFA);
  return std::make_shared<EditorTheme>(EditorTheme{{QStringLiteral("root"), root}});
}

struct Editor {
  explicit Editor(double dpr) : tester((loadNativeLibrary(), tk::Size{1280, 720}), dpr) {
    controller.replaceRange(0, 0, yaml(100000));
    auto v = tk::mk<Scrivane>(&controller);
    v->verticalScrollController = &vertical;
    v->editorTheme = theme();
    v->innerPadding = tk::EdgeInsets::all(8);
    tester.pumpView(v);
    tester.pump();
    tester.state<ScrivaneState>(tk::test::byType<Scrivane>())->focusNode()->requestFocus();
    vertical.jumpTo(50000 * 16.8);
    tester.pump();
    int line = controller.getLineAtOffset(0) + 50010;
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
  Editor e(double(state.range(0)));
  // The character must reach the document, or the figure measures nothing.
  int before = e.controller.length();
  e.tester.imeCommit(QStringLiteral("x"));
  e.tester.pump();
  if (e.controller.length() != before + 1) state.SkipWithError("the typed character did not arrive");
  bool add = false;
  for (auto _ : state) {
    if (add)
      e.tester.imeCommit(QStringLiteral("x"));
    else
      e.tester.sendKey(Qt::Key_Backspace);
    add = !add;
    e.tester.pump();
  }
}
BENCHMARK(keystrokeToFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A Page Down, animated, to its last frame: every line in view is new.
void pageScrollFrame(benchmark::State& state) {
  Editor e(double(state.range(0)));
  int direction = 1;
  for (auto _ : state) {
    double target = e.vertical.offset() + direction * 650;
    e.vertical.jumpTo(target);
    e.tester.pump();
    direction = -direction;
  }
}
BENCHMARK(pageScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
