// The group editor's UI-thread work per keystroke in a profile of 300 groups x 1,000 members (the
// scoped group replaced, the members list read and a reorder written back; the issue check
// itself runs in a worker from 2,000 members on: its input is handed over, not computed), and the
// icon picker over 5,000 icons: the worker's name matching, and the per-frame work on the UI
// thread once the matches are in (ranking, sources, a search). Aims: 8 ms each on the UI thread.
#include "verdane/views/profiles/custom/group_members.h"
#include "verdane/views/profiles/custom/group_options.h"
#include "verdane/views/profiles/custom/icon_sources.h"
#include "verdane/providers/checks_group_issues.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;
using namespace ks::views;

CustomProfileData bigProfile() {
  CustomProfileData data;
  for (int p = 0; p < 1000; ++p) data.proxies.insert(QStringLiteral("proxy-%1").arg(p));
  for (int g = 0; g < 300; ++g) {
    ProxyGroup group;
    group.id = g + 1;
    group.name = QStringLiteral("group-%1").arg(g);
    QStringList members;
    for (int p = 0; p < 1000; ++p) members << QStringLiteral("proxy-%1").arg(p);
    group.proxies = members;
    group.use = QStringList{QStringLiteral("sub")};
    group.usePosition = OrderedMap<QString, int64_t>{{QStringLiteral("sub"), 500}};
    group.filter = QStringLiteral("HK`SG");
    data.proxyGroups << group;
  }
  return data;
}

void BM_GroupEditorKeystroke(benchmark::State& state) {
  const CustomProfileData data = bigProfile();
  ProxyGroup edited = data.proxyGroups[150];
  int n = 0;
  for (auto _ : state) {
    // The name field's change replaces the group; the members list reads it again.
    edited.name = QStringLiteral("group-150-%1").arg(++n);
    const Members members = membersOf(edited);
    benchmark::DoNotOptimize(members);
    // What the live check hands to its worker.
    GroupIssuesInput input{data, edited};
    benchmark::DoNotOptimize(input);
    benchmark::DoNotOptimize(applicableGroupOptions(edited));
  }
}
BENCHMARK(BM_GroupEditorKeystroke)->Unit(benchmark::kMillisecond);

void BM_GroupMembersReorder(benchmark::State& state) {
  const CustomProfileData data = bigProfile();
  const ProxyGroup group = data.proxyGroups[7];
  for (auto _ : state) {
    Members members = membersOf(group);
    members.move(999, 0);
    benchmark::DoNotOptimize(GroupMembers::withMembers(group, members));
  }
}
BENCHMARK(BM_GroupMembersReorder)->Unit(benchmark::kMillisecond);

QList<IconSet> iconSets() {
  QList<IconSet> sets;
  for (int s = 0; s < 10; ++s) {
    IconSet set;
    set.id = s + 1;
    set.name = QStringLiteral("set-%1").arg(s);
    for (int i = 0; i < 500; ++i)
      set.icons << IconSetIcon{QStringLiteral("icon_%1_%2.png").arg(s).arg(i), QStringLiteral("https://icons.test/%1/%2.png").arg(s).arg(i)};
    sets << set;
  }
  return sets;
}

void BM_IconMatchInWorker(benchmark::State& state) {
  const QList<IconSetIcon> icons = allSetIcons(iconSets());
  QStringList names;
  for (const IconSetIcon& i : icons) names << i.name;
  for (auto _ : state) benchmark::DoNotOptimize(matchIconNamesJob({names, QStringLiteral("icon 3")}));
}
BENCHMARK(BM_IconMatchInWorker)->Unit(benchmark::kMillisecond);

void BM_IconPickerFrame(benchmark::State& state) {
  const QList<IconSet> sets = iconSets();
  const QList<IconSetIcon> icons = allSetIcons(sets);
  QStringList names;
  for (const IconSetIcon& i : icons) names << i.name;
  const QList<ScoredIcon> matches = scoredBy(icons, matchIconNamesJob({names, QStringLiteral("icon 3")}).matches);
  QStringList records;
  for (int r = 0; r < 1000; ++r) records << QStringLiteral("https://recent.test/%1.png").arg(r);
  for (auto _ : state) {
    const QList<IconSource> sources = iconSourcesOf(sets, records, matches, QStringLiteral("icon 3"), QStringLiteral("Suggested"));
    benchmark::DoNotOptimize(searchIconSources(sources, SearchQuery(QStringLiteral("icon 3")), QStringLiteral("Local image")));
  }
}
BENCHMARK(BM_IconPickerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
