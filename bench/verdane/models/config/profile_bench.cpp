// Reading, writing and renaming across a custom profile of 10,000 rules, 2,000 proxies and
// 200 groups.
#include "verdane/common/yaml/yaml.h"
#include "verdane/models/config/clash_config.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/references.h"
#include <benchmark/benchmark.h>

using namespace ks;

namespace {
// Times parsing, writing and renaming over one generated profile whose size these constants set.
// profile() holds the raw input in two shapes, single pieces for the record parsers and one JSON
// object for ClashConfig, and read() turns the pieces into records. records() keeps one parsed
// copy that the write and rename benchmarks share. Both are filled on first use and handed out as
// const, so a benchmark has to copy whatever it changes and the next one finds the same input.
constexpr int kRules = 10000, kProxies = 2000, kGroups = 200;

struct Profile {
  Json outbounds;                // as the core reports a profile
  QStringList ruleLines;
  QList<Json> proxyDefinitions;
  QList<Json> groupJson;
};

const Profile& profile() {
  // The lambda runs once, on the first call; its own p is a local that becomes the static one on
  // return.
  static const Profile p = [] {
    Profile p;
    Json proxies = Json::array(), groups = Json::array(), rules = Json::array();
    for (int i = 0; i < kProxies; ++i) {
      Json d = Json::object();
      d["name"] = "proxy-" + std::to_string(i);
      d["type"] = i % 3 == 0 ? "vmess" : "ss";
      d["server"] = "s" + std::to_string(i) + ".example.net";
      d["port"] = 443;
      d["cipher"] = "aes-128-gcm";
      d["password"] = "secret";
      p.proxyDefinitions << d;
      proxies.push_back(d);
    }
    for (int g = 0; g < kGroups; ++g) {
      Json j = Json::object();
      j["name"] = "group-" + std::to_string(g);
      j["type"] = g % 4 == 0 ? "url-test" : "select";
      Json members = Json::array();
      // Ten proxies per group over 200 groups use each of the 2,000 proxies exactly once:
      // group-199 takes proxy-1990 to proxy-1999.
      for (int m = 0; m < 10; ++m) members.push_back("proxy-" + std::to_string((g * 10 + m) % kProxies));
      // Each group also lists the one before it, which makes a chain of 200 groups that ends at
      // group-0 and has no cycle.
      if (g > 0) members.push_back("group-" + std::to_string(g - 1));
      j["proxies"] = members;
      j["url"] = "http://www.gstatic.com/generate_204";
      j["interval"] = 300;
      p.groupJson << j;
      groups.push_back(j);
    }
    for (int i = 0; i < kRules; ++i) {
      QString line;
      // Four rule shapes take turns, 2,500 lines of each: a plain domain rule, a rule set, an
      // address rule with a trailing option, and a logical rule with a rule set nested inside.
      switch (i % 4) {
        case 0: line = QStringLiteral("DOMAIN-SUFFIX,site%1.com,group-%2").arg(i).arg(i % kGroups); break;
        case 1: line = QStringLiteral("RULE-SET,set%1,proxy-%2").arg(i % 50).arg(i % kProxies); break;
        case 2: line = QStringLiteral("IP-CIDR,10.%1.0.0/16,DIRECT,no-resolve").arg(i % 256); break;
        default: line = QStringLiteral("AND,((RULE-SET,set%1),(NETWORK,udp)),REJECT").arg(i % 50); break;
      }
      p.ruleLines << line;
      rules.push_back(line.toStdString());
    }
    p.outbounds = Json::object();
    p.outbounds["proxies"] = proxies;
    p.outbounds["proxy-groups"] = groups;
    p.outbounds["rules"] = rules;
    return p;
  }();
  return p;
}

struct Records {
  QList<Rule> rules;
  QList<CustomProxy> proxies;
  QList<ProxyGroup> groups;
};

// Parses everything anew on each call, which is what the first benchmark times; the others go
// through records() to do it once.
Records read() {
  const auto& p = profile();
  Records r;
  r.rules.reserve(kRules);
  // One counter serves rules and proxies, so rules get ids 1 to 10000 and proxies 10001 to 12000.
  // Groups are read without an id.
  int64_t id = 1;
  for (const auto& l : p.ruleLines) r.rules << Rule::parse(l, id++);
  for (const auto& d : p.proxyDefinitions) r.proxies << CustomProxy::fromDefinition(d, id++);
  for (const auto& g : p.groupJson) r.groups << ProxyGroup::fromJson(g);
  return r;
}

const Records& records() {
  static const Records r = read();
  return r;
}

void BM_ReadProfileRecords(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read());
  // Counts 12,200 items per iteration, so the reported rate is records per second over all three
  // kinds.
  state.SetItemsProcessed(state.iterations() * (kRules + kProxies + kGroups));
}
BENCHMARK(BM_ReadProfileRecords)->Unit(benchmark::kMillisecond);

void BM_ReadCoreOutbounds(benchmark::State& state) {
  // Fetched before the loop, which keeps the building of the profile out of the measured time.
  const Json& j = profile().outbounds;
  for (auto _ : state) benchmark::DoNotOptimize(ClashConfig::fromJson(j));
}
BENCHMARK(BM_ReadCoreOutbounds)->Unit(benchmark::kMillisecond);

void BM_WriteProfileYaml(benchmark::State& state) {
  const auto& r = records();
  size_t bytes = 0;
  for (auto _ : state) {
    Json config = Json::object();
    Json proxies = Json::array(), groups = Json::array(), rules = Json::array();
    for (const auto& p : r.proxies) proxies.push_back(p.definition);
    for (const auto& g : r.groups) groups.push_back(g.definition());
    // Rules that are not injectable are left out of the written text.
    for (const auto& rule : r.rules)
      if (rule.isInjectable()) rules.push_back(rule.rawValue().toStdString());
    // The arrays are moved because they are not needed again; the next iteration builds fresh
    // ones, and that work counts as part of the write.
    config["proxies"] = std::move(proxies);
    config["proxy-groups"] = std::move(groups);
    config["rules"] = std::move(rules);
    const std::string text = writeYamlUtf8(config);
    // Every iteration writes the same records, so the last size stands for all of them.
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["yaml_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_WriteProfileYaml)->Unit(benchmark::kMillisecond);

void BM_WriteRecordsJson(benchmark::State& state) {
  const auto& r = records();
  for (auto _ : state) {
    // Rules, groups and proxies go into a single array, as only the cost of toJson() and of
    // collecting the results matters.
    Json out = Json::array();
    for (const auto& rule : r.rules) out.push_back(rule.toJson());
    for (const auto& g : r.groups) out.push_back(g.toJson());
    for (const auto& p : r.proxies) out.push_back(p.toJson());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteRecordsJson)->Unit(benchmark::kMillisecond);

void BM_RenameProxyAcrossProfile(benchmark::State& state) {
  const auto& r = records();
  // proxy-7 is a member of group-0, and group-3 is a member of group-4 through the chain of
  // groups.
  const RenameMap renames{{"proxy-7", "proxy-7-renamed"}, {"group-3", "group-3-renamed"}};
  for (auto _ : state) {
    QList<ProxyGroup> groups;
    groups.reserve(r.groups.size());
    for (const auto& g : r.groups) groups << ProxyGroupReferences::renamedProxies(g, renames);
    QList<Rule> rules;
    rules.reserve(r.rules.size());
    for (const auto& rule : r.rules) {
      // Every rule is copied, renamed target or not, so the loop includes the cost of building a
      // whole new list.
      Rule next = rule;
      if (rule.ruleTarget)
        if (const QString* to = renames.find(*rule.ruleTarget)) next.ruleTarget = *to;
      rules << next;
    }
    benchmark::DoNotOptimize(groups);
    benchmark::DoNotOptimize(rules);
  }
}
BENCHMARK(BM_RenameProxyAcrossProfile)->Unit(benchmark::kMillisecond);

void BM_RenameRuleSetAcrossRules(benchmark::State& state) {
  const auto& r = records();
  // set7 occurs in 200 rules: 100 plain RULE-SET lines (57, 157 and so on) and 100 nested in AND
  // (7, 107 and so on), so both forms are exercised.
  const RenameMap renames{{"set7", "set7-renamed"}};
  for (auto _ : state) {
    QList<Rule> rules;
    rules.reserve(r.rules.size());
    for (const auto& rule : r.rules) rules << RuleReferences::renamedRuleSets(rule, renames);
    benchmark::DoNotOptimize(rules);
  }
}
BENCHMARK(BM_RenameRuleSetAcrossRules)->Unit(benchmark::kMillisecond);

void BM_ProxyNamesInUse(benchmark::State& state) {
  const auto& r = records();
  // Collected before the loop, so only the search itself is timed. Targets keep their duplicates,
  // one entry per rule that has a target.
  QStringList names, targets;
  for (const auto& p : r.proxies) names << p.name();
  for (const auto& rule : r.rules)
    if (rule.ruleTarget) targets << *rule.ruleTarget;
  for (auto _ : state) benchmark::DoNotOptimize(proxyNamesInUse(names, {}, r.groups, ProfileOverrides{}, targets));
}
BENCHMARK(BM_ProxyNamesInUse)->Unit(benchmark::kMillisecond);

}  // namespace
