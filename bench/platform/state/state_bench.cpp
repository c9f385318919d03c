// Propagation and family costs of the state container, on virtual time.
#include "platform/state/container.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

class Root final : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 0; }
  void bump() { setState(state() + 1); }
};
inline constexpr sc::NotifierProvider<Root> rootProvider{"rootProvider", sc::keepAlive};

// Topology of the 10-deep graph: node n (1..9999) sits on level n / perLevel + 1 and
// watches two nodes of the level above (the root for level 1).
constexpr int kNodes = 10000;
constexpr int kLevels = 10;
constexpr int kPerLevel = (kNodes - 1) / (kLevels - 1);  // 1111
long long recomputes = 0;

int levelOf(int n) { return (n - 1) / kPerLevel + 1; }

extern const sc::ProviderFamily<long long, int> nodeFamily;
long long buildNode(sc::Ref ref, int n) {
  ++recomputes;
  const int level = levelOf(n);
  if (level == 1) return ref.watch(rootProvider) + n;
  const int base = (level - 2) * kPerLevel + 1;
  const int i = (n - 1) % kPerLevel;
  return ref.watch(nodeFamily(base + i)) + ref.watch(nodeFamily(base + (i + 1) % kPerLevel));
}
inline constexpr sc::ProviderFamily<long long, int> nodeFamily{"nodeFamily", sc::autoDispose, &buildNode};

void BM_GraphTenDeepOneRootChange(benchmark::State& state) {
  rt::TestLoop loop;
  sc::Container c;
  std::vector<sc::Subscription> leaves;
  const int firstLeaf = (kLevels - 2) * kPerLevel + 1;
  for (int n = firstLeaf; n < firstLeaf + kPerLevel; ++n)
    leaves.push_back(c.listen(nodeFamily(n), [](auto&, auto&) {}));
  loop.checkpoint();
  const size_t cells = c.cellCount();
  auto root = c.notifier(rootProvider);
  for (auto _ : state) {
    recomputes = 0;
    root->bump();
    loop.checkpoint();  // the flush: every dependent re-runs here
    if (recomputes != kPerLevel * (kLevels - 1)) state.SkipWithError("not every dependent re-ran");
  }
  state.counters["cells"] = double(cells);
  state.counters["recomputes"] = double(recomputes);
}
BENCHMARK(BM_GraphTenDeepOneRootChange)->Unit(benchmark::kMillisecond);

// A family of plain members keyed by integers.
inline constexpr sc::ProviderFamily<int, qint64> keyFamily{"keyFamily", sc::autoDispose,
                                                            [](sc::Ref, qint64 k) { return int(k % 97); }};

void BM_Family100kCreateAndListen(benchmark::State& state) {
  rt::TestLoop loop;
  const int keys = int(state.range(0));
  for (auto _ : state) {
    sc::Container c;
    std::vector<sc::Subscription> subs;
    subs.reserve(keys);
    for (int k = 0; k < keys; ++k) subs.push_back(c.listen(keyFamily(k), [](auto&, auto&) {}));
    loop.checkpoint();
    if (c.cellCount() != size_t(keys)) state.SkipWithError("one cell per key expected");
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_Family100kCreateAndListen)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Family100kReadExisting(benchmark::State& state) {
  rt::TestLoop loop;
  const int keys = int(state.range(0));
  sc::Container c;
  std::vector<sc::Subscription> subs;
  for (int k = 0; k < keys; ++k) subs.push_back(c.listen(keyFamily(k), [](auto&, auto&) {}));
  long long sum = 0;
  for (auto _ : state) {
    for (int k = 0; k < keys; ++k) sum += c.read(keyFamily(k));
    // equal keys never make a second cell
    if (c.cellCount() != size_t(keys)) state.SkipWithError("duplicate cells");
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_Family100kReadExisting)->Arg(100000)->Unit(benchmark::kMillisecond);

// One change next to N idle providers: the cost must not grow with N.
class Cell final : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 0; }
};
inline constexpr sc::NotifierFamily<Cell, int> cellFamily{"cellFamily", sc::autoDispose};
long long watcherRuns = 0;
inline constexpr sc::ProviderFamily<int, int> watcherFamily{"watcherFamily", sc::autoDispose, [](sc::Ref ref, int k) {
                                                               ++watcherRuns;
                                                               return ref.watch(cellFamily(k)) + 1;
                                                             }};

void BM_OneChangeAmongIdleProviders(benchmark::State& state) {
  rt::TestLoop loop;
  const int n = int(state.range(0));
  sc::Container c;
  std::vector<sc::Subscription> subs;
  for (int k = 0; k < n; ++k) subs.push_back(c.listen(watcherFamily(k), [](auto&, auto&) {}));
  auto target = c.notifier(cellFamily(n / 2));
  int v = 0;
  watcherRuns = 0;
  for (auto _ : state) {
    target->setState(++v);
    loop.checkpoint();
  }
  if (watcherRuns != (long long)state.iterations()) state.SkipWithError("the dependent did not re-run once per change");
  state.counters["providers"] = double(c.cellCount());
}
BENCHMARK(BM_OneChangeAmongIdleProviders)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
