// Encoding the largest code (version 40, eight mask passes) on the UI thread.
#include "verdane/widgets/qr_matrix.h"

#include <benchmark/benchmark.h>

static void QrEncodeVersion40(benchmark::State& state) {
  const QString text(ks::widgets::QrMatrix::maxBytes, 'k');
  for (auto _ : state) benchmark::DoNotOptimize(ks::widgets::QrMatrix::encode(text));
}
BENCHMARK(QrEncodeVersion40)->Unit(benchmark::kMillisecond);
