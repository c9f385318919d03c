// Ranking 5,000 candidates (names and words of a large document) on every completion request;
// aim: under 1 ms.
#include "verdane/features/editor/completion_matcher.h"
#include <benchmark/benchmark.h>

using namespace ks::features;

namespace {

QList<scrivane::ScrivaneSuggestion> candidates() {
  static const char* parts[] = {"proxy", "group", "dns", "server", "mode", "port", "filter", "rule", "hk", "jp"};
  QList<scrivane::ScrivaneSuggestion> out;
  for (int i = 0; i < 5000; ++i) {
    const QString label = QStringLiteral("%1-%2-%3%4").arg(parts[i % 10], parts[(i / 10) % 10], parts[(i / 100) % 10]).arg(i);
    out << scrivane::ScrivaneSuggestion{label, std::nullopt, std::nullopt};
  }
  return out;
}

void rank(benchmark::State& state, const char* prefix) {
  const auto list = candidates();
  const QString p = QString::fromLatin1(prefix);
  for (auto _ : state) benchmark::DoNotOptimize(rankSuggestions(p, list));
}

}  // namespace

// Mostly prefix matches; mostly segment matches; mostly subsequence matches and misses.
BENCHMARK_CAPTURE(rank, prefix, "pro")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rank, segment, "gro")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rank, subsequence, "pgs")->Unit(benchmark::kMicrosecond);
