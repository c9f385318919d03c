// Issues of a custom profile around the background threshold: 2,000 items (groups, members and
// rules) validated on the UI thread, and the same profile handed to a worker (copy, compute and
// return); half of the 1,000 proxies dial through their own group, which loops.
#include "verdane/providers/custom_issues.h"
#include <QtConcurrent>
#include <benchmark/benchmark.h>

using namespace ks;

namespace {

struct Fixture {
  QList<ProxyGroup> groups;
  QList<CustomProxy> proxies;
  OrderedMap<int64_t, QString> dialers;
  QList<Rule> rules;
};

// A fresh data record each time: its caches start empty, as after an edit.
CustomProfileIssues issuesOf(const Fixture& f) {
  const CustomProfileData data = buildCustomProfileData(f.groups, f.proxies, f.dialers, {}, {});
  return collectIssues(issuesInputOf(data, f.proxies, f.rules, ProfileOverrides{}));
}

Fixture input(int groups, int membersPerGroup, int rules) {
  QList<ProxyGroup> gs;
  QList<CustomProxy> proxies;
  OrderedMap<int64_t, QString> dialers;
  for (int i = 0; i < groups * membersPerGroup; ++i) {
    CustomProxy p;
    p.id = i + 1;
    p.definition = Json{{"name", "p" + std::to_string(i)}, {"type", "ss"}, {"server", "h"}};
    proxies << p;
    dialers.insert(p.id, i % 2 ? QStringLiteral("g%1").arg(i / membersPerGroup) : QStringLiteral("DIRECT"));
  }
  for (int g = 0; g < groups; ++g) {
    ProxyGroup group;
    group.id = g + 1;
    group.name = QStringLiteral("g%1").arg(g);
    QStringList members;
    for (int m = 0; m < membersPerGroup; ++m) members << QStringLiteral("p%1").arg(g * membersPerGroup + m);
    members << QStringLiteral("g%1").arg((g + 1) % groups);
    group.proxies = members;
    gs << group;
  }
  QList<Rule> rs;
  for (int r = 0; r < rules; ++r) rs << Rule::parse(QStringLiteral("DOMAIN,s%1.example,g%2").arg(r).arg(r % groups), r + 1);
  return Fixture{gs, proxies, dialers, rs};
}

void BM_IssuesOnTheUiThread(benchmark::State& state) {
  const Fixture f = input(40, 24, 1000);  // 40 groups + 1,000 members + 1,000 rules
  for (auto _ : state) benchmark::DoNotOptimize(issuesOf(f));
}
BENCHMARK(BM_IssuesOnTheUiThread)->Unit(benchmark::kMillisecond);

void BM_IssuesInAWorker(benchmark::State& state) {
  const Fixture f = input(40, 24, 1000);
  for (auto _ : state) {
    auto done = QtConcurrent::run([f] { return issuesOf(f); });
    benchmark::DoNotOptimize(done.result());
  }
}
BENCHMARK(BM_IssuesInAWorker)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
