#include "verdane/core/models/mitm_records.h"
#include <benchmark/benchmark.h>

namespace {

// One feed page as the traffic inspector asks for it: 64 summaries.
ks::Json page() {
  ks::Json rows = ks::Json::array();
  for (int i = 0; i < 64; ++i)
    rows.push_back(ks::Json{{"id", 1000 + i},
                            {"start", "2024-05-01T10:20:30.123456Z"},
                            {"duration", 12.5},
                            {"method", "GET"},
                            {"url", "https://api.example.com/v1/items?page=" + std::to_string(i)},
                            {"status", 200},
                            {"host", "api.example.com"},
                            {"path", "/v1/items"},
                            {"content-type", "application/json"},
                            {"action-kinds", {"header-rewrite", "script"}},
                            {"connection-id", i},
                            {"app", {{"process", "curl"}, {"process-path", "/usr/bin/curl"}, {"uid", 1000}}}});
  return ks::Json{{"version", 9}, {"oldest", 1000}, {"exchanges", rows}, {"next", 999}, {"unmatched", {1, 2, 3}}};
}

void BM_ReadMitmPage(benchmark::State& state) {
  const ks::Json json = page();
  for (auto _ : state) benchmark::DoNotOptimize(ks::MitmQueryPage::ksReadJson(json));
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ReadMitmPage);

}  // namespace
