// Syntax highlighting of a 100,000-line YAML file made of the real configurations: the whole
// file tokenised line by line, the visible lines styled, and the highlighter's roads (a cold
// view far down the file, a typed line).
#include "platform/runtime/runtime.h"
#include "scrivane/highlight/styled.h"
#include "scrivane/highlight/tokens.h"
#include "scrivane/syntax_highlighter.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace scrivane;

namespace {

constexpr int kLines = 100000;
constexpr int kVisible = 40;  // lines in a 720-pixel view

// The shared configurations, repeated up to 100,000 lines (a generated one when they are absent).
const std::vector<QString>& document() {
  static const std::vector<QString> lines = [] {
    std::vector<QString> corpus;
    QDir dir(QStringLiteral(KS_SHARED_DATA_DIR "/configs"));
    for (const QString& name : dir.entryList({QStringLiteral("*.yaml")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly))
        for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n')) corpus.push_back(l);
    }
    if (corpus.empty())
      for (int i = 0; i < 100; ++i)
        corpus.push_back(QStringLiteral("  - {name: node-%1, type: ss, server: 10.0.0.%1, port: 8388} # n").arg(i));
    std::vector<QString> out;
    out.reserve(kLines);
    while (int(out.size()) < kLines) out.push_back(corpus[out.size() % corpus.size()]);
    return out;
  }();
  return lines;
}

// Paragraphs lay out with fonts.
void ensureGui() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "highlight-bench";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

const highlight::Grammar& yaml() { return *highlight::grammarNamed(QStringLiteral("yaml")); }

EditorThemePtr theme() {
  auto t = std::make_shared<EditorTheme>();
  for (auto [name, argb] : std::initializer_list<std::pair<const char*, uint32_t>>{
           {"root", 0xFF383A42}, {"attr", 0xFF986801}, {"string", 0xFF50A14F}, {"number", 0xFF986801},
           {"literal", 0xFF0184BB}, {"comment", 0xFFA0A1A7}, {"meta", 0xFF4078F2}, {"bullet", 0xFF4078F2}}) {
    tk::TextStyle s;
    s.color = tk::Color::fromARGB32(argb);
    (*t)[QString::fromLatin1(name)] = s;
  }
  return t;
}

void WholeFile(benchmark::State& state) {
  const auto& lines = document();
  for (auto _ : state) {
    size_t runs = 0;
    for (const QString& line : lines) runs += yaml().tokenize(line, highlight::LineState()).runs.size();
    benchmark::DoNotOptimize(runs);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(WholeFile)->Unit(benchmark::kMillisecond);

// The visible lines at line 60,000: tokenised and styled.
void VisibleLines(benchmark::State& state) {
  const auto& lines = document();
  highlight::HighlightTheme styles(theme(), {});
  for (auto _ : state) {
    size_t spans = 0;
    for (int l = 60000; l < 60000 + kVisible; ++l) {
      highlight::LineTokens t = yaml().tokenize(lines[size_t(l)], highlight::LineState());
      spans += styles.spans(lines[size_t(l)], t.runs).size();
    }
    benchmark::DoNotOptimize(spans);
  }
}
BENCHMARK(VisibleLines)->Unit(benchmark::kMicrosecond);

std::vector<int64_t> view(int64_t first) {
  std::vector<int64_t> v;
  for (int64_t l = first; l < first + kVisible; ++l) v.push_back(l);
  return v;
}

// A fresh highlighter asked for the view at line 60,000: the view's texts sent to a worker and
// styled.
void ColdViewFarDown(benchmark::State& state) {
  rt::TestLoop loop;
  const auto& lines = document();
  auto textOf = [&](int64_t l) { return lines[size_t(l)]; };
  int batches = 0;
  for (auto _ : state) {
    SyntaxHighlighter h({}, theme(), yaml());
    while (!h.hasLineSpan(lines[60005])) {
      h.preHighlightLines(view(60000), textOf);
      loop.waitForWorkers();
      loop.runUntilIdle();
      ++batches;
    }
  }
  state.counters["batches"] = double(batches) / double(state.iterations());
}
BENCHMARK(ColdViewFarDown)->Unit(benchmark::kMillisecond);

// Typing on a visible line of the warm view: the line's new text is styled at once and the
// paint's pre-highlight finds nothing to send to a worker.
void TypedLine(benchmark::State& state) {
  ensureGui();
  rt::TestLoop loop;
  std::vector<QString> lines = document();
  auto textOf = [&](int64_t l) { return lines[size_t(l)]; };
  SyntaxHighlighter h({}, theme(), yaml());
  while (!h.hasLineSpan(lines[60005])) {
    h.preHighlightLines(view(60000), textOf);
    loop.waitForWorkers();
    loop.runUntilIdle();
  }
  CodeParagraphStyle ps;
  ps.families = {QStringLiteral("DejaVu Sans Mono")};
  int n = 0;
  for (auto _ : state) {
    lines[60010] = QStringLiteral("  - name: typed-%1").arg(n++);
    rt::Future<void> f = h.preHighlightLines(view(60000), textOf);
    CodeParagraph p = h.buildHighlightedParagraph(lines[60010], ps, true, tk::kInfinity);
    if (!f.isDone()) {
      loop.waitForWorkers();
      loop.runUntilIdle();
    }
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(TypedLine)->Unit(benchmark::kMicrosecond);

}  // namespace
