// A large custom profile: 10,000 proxies, 50,000 rules and 300 groups, built into the
// encrypted configuration file, and the same profile's rows loaded from the database.
#include "verdane/common/base/logger.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/database/daos.h"
#include "verdane/database/profile_build.h"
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
