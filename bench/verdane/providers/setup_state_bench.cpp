// The setup snapshot of a large custom profile (10,000 custom proxies, 50,000 rules, 300 groups,
// 1,000 dialer links), read through the state container from the database on a temporary data
// directory: the snapshot the setup action compares before every apply.
#include "platform/base/logger.h"
#include "tests/support/qt_loop.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/setup_inputs.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ks;

namespace {

// Each of these counts is spread over the others by a modulo in fill, so changing one also changes
// how many rows point at the same group.
constexpr int kProxies = 10000, kRules = 50000, kGroups = 300, kDialers = 1000;
constexpr int64_t kProfile = 7;

// Writes through its own Database object, which is gone when the function returns and before the
// bench opens the same file. The profile is put directly; rules, groups, proxies and dialers
// gather in one batch that runBatch carries out at the end.
void fill(const QString& file) {
  db::Database database(file);
  Profile p;
  p.id = kProfile;
  p.type = ProfileType::custom;
  p.label = QStringLiteral("big");
  database.profilesDao().put(p);
  db::Batch batch;
  QList<Rule> rules;
  for (int r = 0; r < kRules; ++r) {
    // Rules take the groups in turn: rule 301 names group-1, so a group is the target of 166 or
    // 167 rules.
    Rule rule = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,site%1.example,group-%2").arg(r).arg(r % kGroups), r + 1);
    rule.profileId = kProfile;
    rules << rule;
  }
  database.rulesDao().setProfileRulesWithBatch(kProfile, batch, rules);
  QList<ProxyGroup> groups;
  for (int g = 0; g < kGroups; ++g) {
    ProxyGroup group;
    group.id = g + 1;
    group.profileId = kProfile;
    group.name = QStringLiteral("group-%1").arg(g);
    QStringList members;
    // Members are consecutive and do not overlap: group-2 holds proxy-60 to proxy-89. 300 groups
    // of 30 reach 9,000 proxies, so the last 1,000 belong to no group.
    for (int m = 0; m < 30; ++m) members << QStringLiteral("proxy-%1").arg((g * 30 + m) % kProxies);
    group.proxies = members;
    groups << group;
  }
  database.proxyGroupsDao().setProfileGroupsWithBatch(kProfile, batch, groups);
  QList<CustomProxy> proxies;
  for (int i = 0; i < kProxies; ++i)
    proxies << CustomProxy::fromDefinition(Json{{"name", "proxy-" + std::to_string(i)}, {"type", "ss"},
                                                {"server", "10.0.0.1"}, {"port", 8000 + i % 1000},
                                                {"cipher", "aes-128-gcm"}, {"password", "secret"}},
                                           proxies.size() + 1);
  database.customProxiesDao().putAllWithBatch(batch, proxies);
  QList<ProxyDialer> dialers;
  // The numbers 1 to 1,000 match those given to the first 1,000 proxies above, which count from 1
  // while the names count from 0.
  for (int i = 0; i < kDialers; ++i) dialers << ProxyDialer{kProfile, int64_t(i + 1), QStringLiteral("group-%1").arg(i % kGroups)};
  database.proxyDialersDao().putAllWithBatch(batch, dialers);
  database.runBatch(batch);
}

void BM_SetupStateSnapshot(benchmark::State& state) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  kstest::app();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("database.sqlite"));
  fill(file);
  db::AppDatabase database([file] { return file; });
  {
    Profile p;
    p.id = kProfile;
    p.type = ProfileType::custom;
    sc::Container container({sc::overrideWithValue(appDatabaseProvider, &database),
                             sc::overrideWithValue(profilesProvider, QList<Profile>{p})});
    const auto member = setupStateProvider(std::optional<int64_t>(kProfile));
    int64_t rows = 0;
    // States without data are passed over, so rows stays 0 until a snapshot arrives. A snapshot
    // with neither rules nor app proxies would look like none at all.
    auto sub = container.listen(member, [&rows](const auto&, const sc::AsyncValue<SetupState>& next) {
      if (next.isData()) rows = next.valueOrNone()->rules.size() + next.valueOrNone()->appProxies.size();
    });
    for (auto _ : state) {
      // Cleared before the invalidation; otherwise the previous snapshot's count would end the
      // wait at once.
      rows = 0;
      container.invalidate(member);
      if (!kstest::pumpUntil([&] { return rows > 0; }, 60000)) state.SkipWithError("no snapshot");
    }
    state.counters["rows"] = double(rows);
  }
  // Closed only after the inner scope has destroyed the subscription and the container, which
  // holds a pointer to this database.
  database.close().waitForFinished();
}
// Wall-clock time, because work on other threads and idle waiting would not show in this thread's
// CPU time.
BENCHMARK(BM_SetupStateSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
