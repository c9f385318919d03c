// A completion request of the configuration source in a 100,000-line YAML document, after an
// edit: aims under 2 ms when the document's names are carried forward (an edit inside `dns`),
// under 20 ms when they are read again (an edit inside `proxies`).
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "scrivane/text_offsets.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/features/editor/config_completion_source.h"
#include <benchmark/benchmark.h>

using namespace scrivane;
using namespace ks::features;

namespace {

// 40,000 lines of proxies, a thousand groups, dns, 55,000 rules, then ntp.
QString yaml() {
  QString text;
  text.reserve(100000 * 32);
  text += QStringLiteral("mixed-port: 7890\nproxies:\n");
  for (int i = 0; i < 10000; ++i)
    text += QStringLiteral("  - name: node-%1\n    type: ss\n    server: 10.0.%2.1\n    port: %3\n")
                .arg(i)
                .arg(i % 250)
                .arg(1000 + i);
  text += QStringLiteral("proxy-groups:\n");
  for (int i = 0; i < 1000; ++i)
    text += QStringLiteral("  - name: group-%1\n    type: select\n    proxies:\n      - node-%1\n").arg(i);
  text += QStringLiteral("dns:\n  enable: true\n  ipv6: false\n");
  text += QStringLiteral("rules:\n");
  for (int i = 0; i < 55000; ++i) text += QStringLiteral("  - DOMAIN-SUFFIX,site%1.example,group-%2\n").arg(i).arg(i % 1000);
  text += QStringLiteral("  - MATCH,gr\nntp:\n  enable: true\n  dialer-proxy: gr\nmode: rule\n");
  return text;
}

struct Editor {
  UndoRedoController history;
  std::unique_ptr<ScrivaneController> controller;
  QString text;
  Editor() {
    kstest::app();
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    text = yaml();
    auto document = kstest::syncWait(ScrivaneDocument::fromText(text));
    controller = std::make_unique<ScrivaneController>();
    controller->load(*document);
    document->dispose();
    controller->setUndoController(&history);
  }
  // The request the controller makes at a caret offset.
  ScrivaneCompletionRequest requestAt(int caret) const {
    ScrivaneController* c = controller.get();
    ScrivaneCompletionRequest r;
    r.lines = std::make_shared<const DocumentLines>(*c);
    r.version = c->version();
    r.editedLinesSince = [c, v = r.version](int since) { return c->linesEditedBetween(since, v); };
    r.line = c->getLineAtOffset(caret);
    r.lineText = c->getLineText(r.line);
    r.column = TextOffsets(r.lineText).toUtf16Offset(caret - c->getLineStartOffset(r.line));
    return r;
  }
  int offsetAfter(const QString& s) const { return int(text.indexOf(s) + s.size()); }
};

Editor& editor() {
  static Editor e;
  return e;
}

// Types and deletes a character after `where` between requests after `at` (both ask for policy
// names: the outbound of ntp right after a short walk, the last rule after a walk over all rules).
void requestAfterEdits(benchmark::State& state, const char* where, const char* at_) {
  auto& e = editor();
  ClashCompletionSource source(ks::editorSchemaRoot(ks::EditorSchema::config));
  const int caret = e.offsetAfter(QString::fromUtf8(at_));
  const int at = e.offsetAfter(QString::fromUtf8(where));
  benchmark::DoNotOptimize(source.complete(e.requestAt(caret)));
  const int reads = source.namesReads();
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    e.controller->replaceRange(at, typed ? at + 1 : at, typed ? QString() : QStringLiteral("x"));
    typed = !typed;
    state.ResumeTiming();
    auto answer = source.complete(e.requestAt(caret + (typed && at < caret ? 1 : 0)));
    benchmark::DoNotOptimize(answer);
  }
  state.counters["reads"] = double(source.namesReads() - reads) / double(state.iterations());
  if (typed) e.controller->replaceRange(at, at + 1, QString());
}

// A key request at a caret deep in the document, where only the lines around it are read.
void keyRequest(benchmark::State& state) {
  auto& e = editor();
  ClashCompletionSource source(ks::editorSchemaRoot(ks::EditorSchema::config));
  const int caret = e.offsetAfter(QStringLiteral("dns:\n  enable: true\n  ipv")) ;
  for (auto _ : state) {
    auto answer = source.complete(e.requestAt(caret));
    benchmark::DoNotOptimize(answer);
  }
}

}  // namespace

// Every line once through a fresh paged view, as a whole-document read of the names gets them.
void readAllLines(benchmark::State& state) {
  auto& e = editor();
  for (auto _ : state) {
    DocumentLines lines(*e.controller);
    qsizetype n = 0;
    for (int i = 0; i < lines.size(); ++i) n += lines.at(i).size();
    benchmark::DoNotOptimize(n);
  }
}

// The names of the whole document, its lines already in memory: the source's own share of a read.
void readNamesInMemory(benchmark::State& state) {
  const QStringList lines = editor().text.split(u'\n');
  auto at = [&lines](int i) -> const QString& { return lines[i]; };
  for (auto _ : state) benchmark::DoNotOptimize(detail::readDocumentNames(int(lines.size()), at));
}

constexpr const char* kInDns = "dns:\n  enable: tr";
constexpr const char* kInProxies = "  - name: node-5000\n    type: s";
constexpr const char* kNtp = "ntp:\n  enable: true\n  dialer-proxy: gr";
constexpr const char* kLastRule = "MATCH,gr";
BENCHMARK_CAPTURE(requestAfterEdits, namesCarriedForward, kInDns, kNtp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(requestAfterEdits, namesReadAgain, kInProxies, kNtp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(requestAfterEdits, namesCarriedForwardLastRule, kInDns, kLastRule)->Unit(benchmark::kMicrosecond);
BENCHMARK(readAllLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(readNamesInMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(keyRequest)->Unit(benchmark::kMicrosecond);
