// A keystroke through the editor controller in a 100,000-line YAML document: typing into the
// line buffer, its flush to the native rope, a line break with auto-indent, and the modified test.
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "tests/verdane/core/test_support.h"
#include <benchmark/benchmark.h>

using namespace scrivane;

namespace {

QString yaml(int lines) {
  QString text;
  text.reserve(lines * 40);
  text += QStringLiteral("proxies:\n");
  for (int i = 1; i < lines; ++i) {
    if (i % 4 == 1) text += QStringLiteral("  - name: node-%1\n").arg(i);
    else if (i % 4 == 2) text += QStringLiteral("    type: ss\n");
    else if (i % 4 == 3) text += QStringLiteral("    server: 10.0.%1.%2\n").arg(i % 250).arg(i % 200);
    else text += QStringLiteral("    port: %1\n").arg(1000 + i % 60000);
  }
  // Without this the final newline would open an empty extra line after the requested count.
  text.chop(1);
  return text;
}

// One controller over the document, loaded once per process.
// The document is built on the real loop (its encoding worker answers there); the timers of the
// controller then run on a virtual clock that each benchmark advances.
struct Editor {
  std::unique_ptr<rt::TestLoop> clock;
  UndoRedoController history;
  std::unique_ptr<ScrivaneController> controller;
  // Must stay the last member: its initialiser runs setUp(), which assigns clock and controller,
  // so those have to be constructed already. Destruction runs in reverse, so the controller goes
  // before the history and the clock it uses.
  rt::TestLoop& loop;
  Editor() : loop(setUp()) {}
  rt::TestLoop& setUp() {
    kstest::app();
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    auto document = kstest::syncWait(ScrivaneDocument::fromText(yaml(100000)));
    clock = std::make_unique<rt::TestLoop>();
    controller = std::make_unique<ScrivaneController>();
    controller->useSpaces = true;
    controller->tabSize = 2;
    controller->load(*document);
    document->dispose();
    controller->setUndoController(&history);
    return *clock;
  }
  int middle() const { return controller->getLineStartOffset(50001) + 6; }
};

Editor& editor() {
  static Editor e;
  return e;
}

void TypeAndDeleteInTheLineBuffer(benchmark::State& state) {
  auto& e = editor();
  auto& c = *e.controller;
  const int at = e.middle();
  for (auto _ : state) {
    c.handleInsertion(at, QStringLiteral("x"), tk::TextSelection::collapsed(at + 1));
    c.notifyListeners();
    benchmark::DoNotOptimize(c.takeChange());
    benchmark::DoNotOptimize(c.getLineText(c.getLineAtOffset(at)));
    c.handleDeletion(at, at + 1, tk::TextSelection::collapsed(at));
    c.notifyListeners();
  }
  // Lets the pending flush run outside the timed loop, so the next benchmark does not start with
  // this one's edits still buffered.
  e.loop.advance(200);
  e.history.clear();
}
BENCHMARK(TypeAndDeleteInTheLineBuffer)->Unit(benchmark::kMicrosecond);

void KeystrokeWithFlush(benchmark::State& state) {
  auto& e = editor();
  auto& c = *e.controller;
  const int at = e.middle();
  // An iteration is one edit, insertion and deletion in turn, so the figure averages the two,
  // flush included.
  bool insert = true;
  for (auto _ : state) {
    if (insert) c.handleInsertion(at, QStringLiteral("x"), tk::TextSelection::collapsed(at + 1));
    else c.handleDeletion(at, at + 1, tk::TextSelection::collapsed(at));
    insert = !insert;
    c.notifyListeners();
    e.loop.advance(100);  // the buffer is written to the rope
    benchmark::DoNotOptimize(c.takeChange());
  }
  e.history.clear();
}
BENCHMARK(KeystrokeWithFlush)->Unit(benchmark::kMicrosecond);

void LineBreakWithAutoIndent(benchmark::State& state) {
  auto& e = editor();
  auto& c = *e.controller;
  const int at = c.getLineStartOffset(50001) + int(c.getLineText(50001).size());
  for (auto _ : state) {
    c.handleInsertion(at, QStringLiteral("\n"), tk::TextSelection::collapsed(at + 1));
    c.notifyListeners();
    benchmark::DoNotOptimize(c.takeChange());
    state.PauseTiming();
    // Auto-indent can add spaces after the break, so the end is taken from the caret: with four
    // spaces it stands at at + 5, and removing one character would leave the indent behind.
    c.replaceRange(at, c.selection().extentOffset, QString());
    state.ResumeTiming();
  }
  e.history.clear();
}
BENCHMARK(LineBreakWithAutoIndent)->Unit(benchmark::kMicrosecond);

void ModifiedAfterAnEdit(benchmark::State& state) {
  auto& e = editor();
  auto& c = *e.controller;
  const int at = e.middle();
  for (auto _ : state) {
    c.handleInsertion(at, QStringLiteral("y"), tk::TextSelection::collapsed(at + 1));
    // Asked with the y present and again after its removal, so an iteration covers two edits and
    // two tests.
    benchmark::DoNotOptimize(c.isModified());
    c.handleDeletion(at, at + 1, tk::TextSelection::collapsed(at));
    benchmark::DoNotOptimize(c.isModified());
  }
  e.loop.advance(200);
  e.history.clear();
}
BENCHMARK(ModifiedAfterAnEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
