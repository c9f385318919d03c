// A large custom profile: 10,000 proxies, 50,000 rules and 300 groups, built into the
// encrypted configuration file, the same profile's rows loaded from the database, and the
// core's proxy list of such a profile built into sorted proxy groups.
#include "platform/base/logger.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/database/daos.h"
#include "verdane/database/build/group_build.h"
#include "verdane/database/build/profile_build.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ks;

namespace {

constexpr int kProxies = 10000, kRules = 50000, kGroups = 300;

build::MakeRealProfileState bigState(const QString& dir) {
  build::MakeRealProfileState s;
  s.profilesPath = dir;
  s.profileId = 7;
  Json proxies = Json::array();
  for (int i = 0; i < kProxies; ++i)
    proxies.push_back(Json{{"name", "proxy-" + std::to_string(i)}, {"type", "ss"}, {"server", "10.0.0.1"},
                           {"port", 8000 + i % 1000}, {"cipher", "aes-128-gcm"}, {"password", "secret"}});
  s.rawConfig = Json{{"proxies", proxies}};
  for (int g = 0; g < kGroups; ++g) {
    ProxyGroup group;
    group.id = g + 1;
    group.profileId = 7;
    group.name = QStringLiteral("group-%1").arg(g);
    group.type = g % 2 ? GroupType::URLTest : GroupType::Selector;
    QStringList members;
    for (int m = 0; m < 30; ++m) members << QStringLiteral("proxy-%1").arg((g * 30 + m) % kProxies);
    group.proxies = members;
    group.interval = 300;
    s.proxyGroups << group;
  }
  for (int r = 0; r < kRules; ++r) {
    Rule rule = Rule::parse(QStringLiteral("DOMAIN-SUFFIX,site%1.example,group-%2").arg(r).arg(r % kGroups), r + 1);
    rule.profileId = 7;
    s.rules << rule;
  }
  s.rules << Rule::parse("MATCH,DIRECT", kRules + 1);
  return s;
}

void installSecrets() {
  commonPrint().setConsoleLevel(LogLevel::silent);
  storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x33'), "disk-label1", "xor-label1"));
}

void BM_BuildProfileIntoEncryptedFile(benchmark::State& state) {
  installSecrets();
  QTemporaryDir dir;
  const auto s = bigState(dir.path());
  const QString path = dir.filePath("config.yaml");
  for (auto _ : state) {
    const auto result = build::makeRealProfileTask(s).result();
    storage::writeEncryptedConfigFile(path, result.yaml);
    benchmark::DoNotOptimize(result.md5);
  }
}
BENCHMARK(BM_BuildProfileIntoEncryptedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadProfileRows(benchmark::State& state) {
  installSecrets();
  QTemporaryDir dir;
  const auto s = bigState(dir.path());
  db::Database database(dir.filePath("database.sqlite"));
  db::Profile p;
  p.id = 7;
  p.type = db::ProfileType::custom;
  p.label = "big";
  database.profilesDao().put(p);
  db::Batch batch;
  database.rulesDao().setProfileRulesWithBatch(7, batch, s.rules);
  database.proxyGroupsDao().setProfileGroupsWithBatch(7, batch, s.proxyGroups);
  QList<CustomProxy> proxies;
  for (const auto& d : s.rawConfig["proxies"]) proxies << CustomProxy::fromDefinition(d, proxies.size() + 1);
  database.customProxiesDao().putAllWithBatch(batch, proxies);
  database.runBatch(batch);
  for (auto _ : state) {
    auto readOnly = db::Database(database.path(), db::Database::Options{true, {}});
    auto rules = readOnly.rulesDao().queryProfileRules(7);
    auto groups = readOnly.proxyGroupsDao().query(7);
    auto all = readOnly.customProxiesDao().query();
    benchmark::DoNotOptimize(rules.size() + groups.size() + all.size());
  }
}
BENCHMARK(BM_LoadProfileRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The core's proxy list of that profile (10,000 proxies, 300 groups, each group listing
// range(0) proxies, some of them other groups) turned into the proxies page's groups, members
// sorted by delay; half of the groups have their own test URL.
ComputeGroupsState bigGroupsState(int membersPerGroup) {
  ComputeGroupsState s;
  Json proxies = Json::object();
  Json all = Json::array();
  OrderedMap<QString, std::optional<int64_t>> byDefault, byOwn;
  for (int i = 0; i < kProxies; ++i) {
    const std::string name = "proxy-" + std::to_string(i);
    proxies[name] = Json{{"name", name}, {"type", "Shadowsocks"}, {"udp", true}, {"history", Json::array()}};
    all.push_back(name);
    byDefault.insert(QString::fromStdString(name), i % 7 == 0 ? std::optional<int64_t>(-1) : std::optional<int64_t>(i % 900));
    byOwn.insert(QString::fromStdString(name), std::optional<int64_t>((i * 37) % 1000 - 2));
  }
  for (int g = 0; g < kGroups; ++g) {
    const std::string name = "group-" + std::to_string(g);
    Json members = Json::array();
    if (g + 1 < kGroups) members.push_back("group-" + std::to_string(g + 1));  // a nested group
    for (int m = 0; m < membersPerGroup; ++m) members.push_back("proxy-" + std::to_string((g * 31 + m) % kProxies));
    Json group{{"name", name}, {"type", g % 2 ? "URLTest" : "Selector"}, {"all", members},
               {"now", "proxy-" + std::to_string(g)}, {"hidden", false}, {"icon", ""}};
    if (g % 2) group["testUrl"] = "http://own.example/generate_204";
    proxies[name] = group;
    all.push_back(name);
  }
  s.proxiesData = ProxiesData::fromJson(Json{{"proxies", proxies}, {"all", all}});
  s.sortType = ProxiesSortType::delay;
  s.defaultTestUrl = QStringLiteral("http://www.gstatic.com/generate_204");
  s.delayMap.insert(s.defaultTestUrl, byDefault);
  s.delayMap.insert(QStringLiteral("http://own.example/generate_204"), byOwn);
  for (int g = 0; g < kGroups; g += 2) s.selectedMap.insert(QStringLiteral("group-%1").arg(g), QStringLiteral("proxy-%1").arg(g + 5));
  return s;
}

void BM_BuildGroupsSortedByDelay(benchmark::State& state) {
  const ComputeGroupsState input = bigGroupsState(int(state.range(0)));
  int64_t members = 0;
  for (auto _ : state) {
    // The controller moves its state into the task; the copy is not part of the build.
    state.PauseTiming();
    ComputeGroupsState copy = input;
    state.ResumeTiming();
    const QList<Group> groups = build::toGroupsTask(std::move(copy)).result();
    members = 0;
    for (const auto& g : groups) members += g.all.size();
    benchmark::DoNotOptimize(members);
  }
  state.counters["members"] = double(members);
}
BENCHMARK(BM_BuildGroupsSortedByDelay)->Arg(30)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same build on the calling thread, without the worker hand-over.
void BM_BuildGroupsOnCallingThread(benchmark::State& state) {
  const ComputeGroupsState input = bigGroupsState(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(build::buildGroups(input));
}
BENCHMARK(BM_BuildGroupsOnCallingThread)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
