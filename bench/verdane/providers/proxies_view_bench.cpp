// The proxies view after one delay batch: 300 groups over 10,000 proxies (1,000 members each),
// 10,000 new delays stored and the re-sort raised, then every watched view state and the delay
// of each visible row recomputed on the UI thread. Timed-out members are hidden, so the visible
// groups follow the batch; that filter runs in a worker, whose time is counted apart. Sorting by
// delay is the proxies page's worker and is not in here.
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace ks;

namespace {

constexpr int kProxies = 10000, kGroups = 300, kMembers = 1000, kVisibleRows = 60;
const QString kTestUrl = QStringLiteral("https://www.gstatic.com/generate_204");

QList<Group> groups() {
  QList<Group> out;
  for (int g = 0; g < kGroups; ++g) {
    Group group;
    group.hidden = false;
    group.name = QStringLiteral("group-%1").arg(g);
    group.testUrl = kTestUrl;
    for (int m = 0; m < kMembers; ++m) {
      Proxy p;
      p.name = QStringLiteral("proxy-%1").arg((g * 37 + m) % kProxies);
      p.type = QStringLiteral("Shadowsocks");
      group.all << p;
    }
    group.now = group.all.first().name;
    out << group;
  }
  return out;
}

QList<core::Delay> batch(int round) {
  QList<core::Delay> out;
  out.reserve(kProxies);
  for (int i = 0; i < kProxies; ++i) {
    // Every tenth proxy times out, and which ones changes with the round.
    const bool timedOut = (i + round) % 10 == 0;
    out << core::Delay{QStringLiteral("proxy-%1").arg(i), kTestUrl,
                       timedOut ? std::optional<int64_t>(-1) : std::optional<int64_t>(50 + (i * 7 + round) % 400)};
  }
  return out;
}

void BM_ProxiesViewAfterOneDelayBatch(benchmark::State& state) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  rt::TestLoop loop;
  ProxiesStyleProps style;
  style.type = ProxiesType::list;
  style.hideTimeoutProxies = true;
  Profile profile;  // the current profile, as the database would give it
  profile.id = 1;
  profile.label = QStringLiteral("big");
  sc::Container c({sc::overrideWithValue(groupsProvider, groups()), sc::overrideWithValue(proxiesStyleSettingProvider, style),
                   sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(profile))});
  std::vector<sc::Subscription> subs;
  subs.push_back(c.listen(proxiesListStateProvider, [](const auto&, const auto&) {}));
  subs.push_back(c.listen(proxiesTabStateProvider, [](const auto&, const auto&) {}));
  subs.push_back(c.listen(visibleGroupsStateProvider, [](const auto&, const auto&) {}));
  for (int r = 0; r < kVisibleRows; ++r)
    subs.push_back(c.listen(delayProvider(DelayKey{QStringLiteral("proxy-%1").arg(r), kTestUrl}), [](const auto&, const auto&) {}));
  loop.runUntilIdle();
  // Batches are made beforehand: building them is the core reply's reader, not the view.
  std::vector<QList<core::Delay>> batches;
  for (int r = 0; r < 8; ++r) batches.push_back(batch(r));
  int round = 0;
  double workerMs = 0;
  for (auto _ : state) {
    c.notifier(delayDataSourceProvider)->setDelays(batches[size_t(round++ % 8)]);
    c.notifier(sortNumProvider)->add();
    loop.checkpoint();
    // The worker's share is not the UI thread's: only the hand-over of its answer is timed.
    state.PauseTiming();
    QElapsedTimer worker;
    worker.start();
    loop.waitForWorkers();
    workerMs += worker.nsecsElapsed() / 1e6;
    state.ResumeTiming();
    loop.runUntilIdle();
    benchmark::DoNotOptimize(c.read(proxiesListStateProvider));
  }
  state.counters["worker_ms"] = workerMs / double(state.iterations());
  state.SetLabel("UI thread, per batch");
}
BENCHMARK(BM_ProxiesViewAfterOneDelayBatch)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
