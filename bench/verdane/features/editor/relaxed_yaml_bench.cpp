// Relaxed reading of a 5,000-line paste (tabs, wrong key case, one-line lists, free keys) into
// the DNS section; aim: under 50 ms.
#include "verdane/features/editor/relaxed_yaml.h"
#include <benchmark/benchmark.h>

using namespace ks::features;

static void relaxPaste(benchmark::State& state) {
  QString text = QStringLiteral("dns:\n");
  for (int i = 0; text.count(u'\n') < 5000; ++i) {
    text += QStringLiteral("Enable：true\n\tIPv6: false\nnameserver: 1.1.1.%1, 8.8.8.8，9.9.9.9\n").arg(i % 250);
    text += QStringLiteral("nameserver-policy:\n  'geosite:cn%1': 223.5.5.5\nfake-ip-filter:\n-*.lan\n- +.local\n").arg(i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(relaxYaml(text, ks::EditorSchema::dns));
}
BENCHMARK(relaxPaste)->Unit(benchmark::kMillisecond);
