// Find over a 10 MB document with 10,000 matches, literal and regular expression: the search
// a background worker runs, and the whole road from `find` to the published highlights.
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "scrivane/find.h"
#include "tests/verdane/core/test_support.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace scrivane;

namespace {

constexpr int kMatches = 10000;

// About 10 MB of rule lines; one line in every sixteen holds "needle-<n>".
const QString& document() {
  static const QString text = [] {
    QString s;
    s.reserve(10'100'000);
    int needles = 0;
    for (int i = 0; s.size() < 10'000'000 || needles < kMatches; ++i) {
      if (i % 16 == 0 && needles < kMatches)
        s += QStringLiteral("  - DOMAIN-SUFFIX,needle-%1.example.com,Proxy # a rule\n").arg(needles++);
      else
        s += QStringLiteral("  - DOMAIN-SUFFIX,example-%1.com,Proxy # a rule with some text\n").arg(i);
    }
    return s;
  }();
  return text;
}

// Futures copy their value; a document is handed over once.
QCoro::Task<std::shared_ptr<ScrivaneDocument>> shared(QCoro::Task<std::unique_ptr<ScrivaneDocument>> task) {
  std::unique_ptr<ScrivaneDocument> document = co_await task;
  co_return std::shared_ptr<ScrivaneDocument>(std::move(document));
}

struct Query {
  const char* pattern;
  bool regex;
};
const Query kQueries[] = {{"needle-", false}, {"needle-\\d+\\.", true}};

void MatchesIn(benchmark::State& state) {
  const Query q = kQueries[state.range(0)];
  const QString pattern = q.regex ? QString::fromLatin1(q.pattern) : ks::Regex::escape(QString::fromLatin1(q.pattern));
  for (auto _ : state) {
    auto found = FindController::matchesIn(document(), pattern, false);
    if (!found || found->size() != 2 * kMatches) state.SkipWithError("wrong match count");
  }
  state.SetLabel(q.regex ? "regex" : "literal");
}
BENCHMARK(MatchesIn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A controller over the document, on the virtual loop, with the native library's replies and
// the workers pumped.
struct Editor {
  static bool loadNativeLibrary() {
    kstest::app();
    if (!ks::hostlink::isHostLinkInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    return true;
  }
  Editor() {
    auto f = rt::toFuture(shared(ScrivaneDocument::fromText(document())));
    pump([&] { return f.isDone(); });
    controller.load(*f.get());
    f.get()->dispose();
  }
  ~Editor() { controller.dispose(); }
  template <class Done>
  void pump(Done done) {
    while (!done()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      loop.checkpoint();
      loop.waitForWorkers();
      loop.runUntilIdle();
    }
  }
  bool loaded = loadNativeLibrary();  // before the controller makes its rope
  rt::TestLoop loop;
  ScrivaneController controller;
};

// find() to the highlights on the controller: the text read natively and searched in a worker,
// the answer published on the UI thread.
void FindToHighlights(benchmark::State& state) {
  Editor editor;
  const Query q = kQueries[state.range(0)];
  {
    FindController finder(editor.controller);
    finder.setRegex(q.regex);
    finder.setActive(true);
    for (auto _ : state) {
      finder.find(QString::fromLatin1(q.pattern), false);
      editor.pump([&] { return !finder.isSearchingInBackground(); });
      if (editor.controller.searchHighlights().size() != kMatches) state.SkipWithError("wrong match count");
    }
    finder.dispose();
  }
  state.SetLabel(q.regex ? "regex" : "literal");
}
BENCHMARK(FindToHighlights)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The part of that road before the search: the whole text from the native rope as UTF-16.
void ReadText(benchmark::State& state) {
  Editor editor;
  for (auto _ : state) {
    auto f = rt::toFuture(editor.controller.readText());
    editor.pump([&] { return f.isDone(); });
    benchmark::DoNotOptimize(f.get().size());
  }
}
BENCHMARK(ReadText)->Unit(benchmark::kMillisecond)->Iterations(5);

// The document's UTF-8 bytes from the native rope, as a save reads them.
void ReadBytes(benchmark::State& state) {
  Editor editor;
  for (auto _ : state) {
    auto f = rt::toFuture(editor.controller.readBytes());
    editor.pump([&] { return f.isDone(); });
    benchmark::DoNotOptimize(f.get().size());
  }
}
BENCHMARK(ReadBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
