// A group's members as one ordered list: reading out of the record, writing an edited list back,
// and the picker's offers and picks.
#include "platform/base/value.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/profiles/custom/group_members.h"
#include "verdane/views/profiles/custom/member_offers.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

Member proxy(const char* n) { return {MemberKind::proxy, n}; }
Member provider(const char* n) { return {MemberKind::provider, n}; }
Member filter(const char* n) { return {MemberKind::filter, n}; }
Member exclude(const char* n) { return {MemberKind::excludeFilter, n}; }
const Member allProxies{MemberKind::allProxies, "*"};
const Member allProviders{MemberKind::allProviders, "*"};

QString text(const Members& ms) {
  QStringList out;
  for (const Member& m : ms) out << memberKindName(m.kind) + ":" + m.name;
  return out.join(", ");
}

// Every ordering of every subset of `pool` (in pool order first).
void eachOrdering(const Members& pool, const std::function<void(const Members&)>& visit) {
  const int n = int(pool.size());
  for (int mask = 0; mask < (1 << n); ++mask) {
    std::vector<int> idx;
    for (int i = 0; i < n; ++i)
      if (mask & (1 << i)) idx.push_back(i);
    do {
      Members ms;
      for (int i : idx) ms << pool[i];
      visit(ms);
    } while (std::next_permutation(idx.begin(), idx.end()));
  }
}

TEST(MemberModel, EveryOrderOfSmallListsReadsBackAsWritten) {
  const Members groupPool{proxy("A"), proxy("B"), provider("P"), provider("Q"), allProxies, filter("F"), exclude("X")};
  int lists = 0;
  eachOrdering(groupPool, [&](const Members& ms) {
    ProxyGroup g;
    g.name = "G";
    const ProxyGroup written = GroupMembers::withMembers(g, ms);
    ASSERT_EQ(text(membersOf(written)), text(ms));
    // Writing what was read changes nothing.
    ASSERT_TRUE(GroupMembers::withMembers(written, membersOf(written)) == written) << text(ms).toStdString();
    ++lists;
  });
  EXPECT_EQ(lists, 13700);

  const Members filterPool{filter("F1"), filter("F2"), exclude("X1"), exclude("X2")};
  eachOrdering(filterPool, [&](const Members& ms) {
    const ProxyProviderOptions written = ProviderFilters::withMembers({}, ms);
    ASSERT_EQ(text(membersOf(written)), text(ms));
  });
}

TEST(MemberModel, ReadingAGroup) {
  ProxyGroup g;
  g.proxies = QStringList{"A", "B"};
  g.use = QStringList{"P", "Q"};
  g.usePosition = OrderedMap<QString, int64_t>{{"P", 1}};
  EXPECT_EQ(text(membersOf(g)), text({proxy("A"), provider("P"), proxy("B"), provider("Q")}));

  struct Case {
    const char* name;
    std::optional<OrderedMap<QString, int64_t>> positions;
    Members read;
  } cases[] = {
      {"position 0", OrderedMap<QString, int64_t>{{"P", 0}}, {provider("P"), proxy("A"), proxy("B")}},
      {"position 1", OrderedMap<QString, int64_t>{{"P", 1}}, {proxy("A"), provider("P"), proxy("B")}},
      {"no position", std::nullopt, {proxy("A"), proxy("B"), provider("P")}},
      {"position past the proxies", OrderedMap<QString, int64_t>{{"P", 7}}, {proxy("A"), proxy("B"), provider("P")}},
  };
  for (const Case& c : cases) {
    ProxyGroup h;
    h.proxies = QStringList{"A", "B"};
    h.use = QStringList{"P"};
    h.usePosition = c.positions;
    EXPECT_EQ(text(membersOf(h)), text(c.read)) << c.name;
  }

  // Without a layout: proxies and providers, the two inclusions, then filter and exclude parts;
  // empty parts between separators are dropped.
  ProxyGroup all;
  all.proxies = QStringList{"A"};
  all.includeAllProviders = true;
  all.includeAllProxies = true;
  all.filter = "f1``f2";
  all.excludeFilter = "x";
  EXPECT_EQ(text(membersOf(all)),
            text({proxy("A"), allProxies, allProviders, filter("f1"), filter("f2"), exclude("x")}));
  // Provider options never yield group kinds.
  ProxyProviderOptions o;
  o.filter = "a`b";
  EXPECT_EQ(text(membersOf(o)), text({filter("a"), filter("b")}));
}

TEST(MemberModel, WritingStoresOnlyWhatTheFieldsCannotSay) {
  ProxyGroup base;
  base.proxies = QStringList{"A", "B"};
  base.use = QStringList{"P"};
  struct Case {
    const char* name;
    Members members;
    std::optional<QStringList> layout;
    std::optional<OrderedMap<QString, int64_t>> positions;
  } cases[] = {
      {"provider last", {proxy("A"), proxy("B"), provider("P")}, std::nullopt, std::nullopt},
      {"provider first", {provider("P"), proxy("A"), proxy("B")}, std::nullopt, OrderedMap<QString, int64_t>{{"P", 0}}},
      {"filter before proxies", {filter("F"), proxy("A")}, QStringList{"filter"}, std::nullopt},
      {"filter after proxies", {proxy("A"), filter("F")}, std::nullopt, std::nullopt},
      {"alternating", {proxy("A"), filter("F"), proxy("B"), filter("G")}, QStringList{"proxy", "filter"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const ProxyGroup out = GroupMembers::withMembers(base, c.members);
    EXPECT_EQ(out.memberLayout, c.layout) << c.name;
    EXPECT_TRUE(valueEquals(out.usePosition, c.positions)) << c.name;
    EXPECT_EQ(text(membersOf(out)), text(c.members)) << c.name;
  }
  // Removing the all-proxies member unsets the flag instead of storing false.
  ProxyGroup inc = base;
  inc.includeAllProxies = true;
  EXPECT_EQ(GroupMembers::withMembers(inc, {proxy("A")}).includeAllProxies, std::nullopt);
  EXPECT_EQ(GroupMembers::withMembers(inc, {proxy("A")}).proxies, QStringList{"A"});
  EXPECT_EQ(GroupMembers::withMembers(inc, {}).proxies, std::nullopt);
  // Dragging all-proxies to the front and back again stores a layout and clears it.
  const ProxyGroup front = GroupMembers::withMembers(inc, {allProxies, proxy("A"), proxy("B"), provider("P")});
  EXPECT_EQ(front.memberLayout, QStringList{"allProxies"});
  EXPECT_EQ(GroupMembers::withMembers(front, {proxy("A"), proxy("B"), provider("P"), allProxies}).memberLayout,
            std::nullopt);
  // A filter text with an empty part is written back without it.
  ProxyGroup f;
  f.filter = "a``b";
  EXPECT_EQ(GroupMembers::withMembers(f, {filter("b"), filter("a")}).filter, QString("b`a"));
}

TEST(MemberOffers, CategoriesAgainstTheOrigin) {
  const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English)));
  ProxyGroup g;
  g.name = "Self";
  g.proxies = QStringList{"DIRECT", "X"};
  MemberOfferInputs in;
  in.customProxies = {{"X", "ss"}, {"Y", "vmess"}};
  in.groups = {{"Self", "select"}, {"Other", "url-test"}};
  in.providers = {{"Sub", QString("URL")}};
  in.presets = {{"HK", "港|HK"}, {"Two", "a`b"}, {"Empty", ""}};
  g.filter = "a";
  const QList<MemberCategory> cats = memberCategoriesOf(g, in, l);
  QStringList titles;
  for (const auto& c : cats) titles << c.title + "=" + QString::number(c.entries.size());
  EXPECT_EQ(titles.join(" ").toStdString(), "Basic strategies=5 Auto-include=2 Local proxies=1 Proxy group=1 Proxy providers=1 "
                              "Filters=3 Exclude filter=3");
  EXPECT_EQ(cats[3].entries[0].name, "Other") << "a group never sees itself";
  EXPECT_EQ(cats[2].entries[0].subtitle, QString("vmess"));

  // No custom proxies and no providers: no auto-include category.
  MemberOfferInputs bare;
  for (const auto& c : memberCategoriesOf(ProxyGroup{}, bare, l)) EXPECT_NE(c.title, "Auto-include");

  // Picks add after the origin's names; unticking returns to the origin; a two-part preset adds
  // only its missing part; an empty preset adds nothing.
  QList<Member> picks = toggledPick({}, proxy("Y"));
  picks = toggledPick(picks, proxy("Other"));
  picks = toggledPick(picks, {MemberKind::filter, "a`b"});
  picks = toggledPick(picks, {MemberKind::filter, ""});
  ProxyGroup out = withPicks(g, picks);
  EXPECT_EQ(out.proxies, (QStringList{"DIRECT", "X", "Y", "Other"}));
  EXPECT_EQ(out.filter, QString("a`b"));
  picks = toggledPick(picks, proxy("Y"));
  EXPECT_EQ(withPicks(g, picks).proxies, (QStringList{"DIRECT", "X", "Other"}));
  EXPECT_EQ(withPicks(g, {}).proxies, g.proxies);

  // Search keeps entries whose subtitle matches (a proxy type).
  const auto found = searchMemberCategories(cats, SearchQuery("vmess"));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].entries[0].name, "Y");
  // Provider filters only offer the filter categories.
  for (const auto& c : memberCategoriesOf(ProxyProviderOptions{}, in, l))
    EXPECT_TRUE(c.title == "Filters" || c.title == "Exclude filter") << c.title.toStdString();
}

// A provider's source is found under the name the provider list gives its profile: the trimmed
// label, else the default label; custom profiles serve as no provider.
TEST(MemberOffers, ProviderSourcesFollowTheProviderNames) {
  const AppLocalizations& l = appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English)));
  const QList<Profile> profiles{Profile::normal(1, " Work ", "https://sub.example/a"), Profile::normal(2, "Disk"),
                                Profile::normal(3, "  ", "https://blank.example/b"), Profile::custom(4, "Mine")};
  struct Case {
    const char* name;
    std::optional<QString> source;
  } cases[] = {
      {"Work", QString("URL")},          // surrounding blanks are not part of the name
      {"Disk", QString("File")},
      {"blank.example", QString("URL")},  // a blank label goes by the default label
      {"Mine", std::nullopt},             // a custom profile is no provider
      {"Gone", std::nullopt},
  };
  QList<QString> names;
  for (const Case& c : cases) names << c.name;
  const auto sources = providerSourcesOf(names, profiles, l);
  ASSERT_EQ(sources.size(), names.size());
  for (qsizetype i = 0; i < sources.size(); ++i) {
    EXPECT_EQ(sources[i].first, names[i]);
    EXPECT_EQ(sources[i].second, cases[i].source) << cases[i].name;
  }
}

}  // namespace
}  // namespace ks::views
