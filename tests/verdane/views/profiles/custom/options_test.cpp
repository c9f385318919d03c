// The optional settings of groups and proxy providers, and the names of copied groups.
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/profiles/custom/group_options.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Labels and section titles below are compared as English text, so the locale is fixed here
// instead of following the machine that runs the tests.
const AppLocalizations& en() {
  return appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English)));
}

// Keeps the order of the list, so one string comparison checks both which options are offered and
// how they are ordered.
QString labels(const QList<GroupOption>& options) {
  QStringList out;
  for (GroupOption o : options) out << groupOptionLabel(en(), o);
  return out.join(", ");
}

// Each expected text is the shared start plus what the type adds. For load balancing the strategy
// matters too: unset and sticky sessions both offer the inbound-user hash, while round robin drops
// it but keeps the strategy itself.
TEST(GroupOptions, WhatEachTypeShows) {
  const QString common = "Empty fallback, Test URL, Test interval, Timeout, Max failures, Test when used, Expected status";
  struct Case {
    GroupType type;
    std::optional<LoadBalanceStrategy> strategy;
    QString shown;
  } cases[] = {
      {GroupType::Selector, {}, common + ", Default selection, Hide from list, Disable UDP"},
      {GroupType::URLTest, {}, common + ", Tolerance, Hide from list, Disable UDP"},
      {GroupType::Fallback, {}, common + ", Hide from list, Disable UDP"},
      {GroupType::Relay, {}, common + ", Hide from list, Disable UDP"},
      {GroupType::LoadBalance, {}, common + ", Strategy, Hash by inbound user, Hide from list, Disable UDP"},
      {GroupType::LoadBalance, LoadBalanceStrategy::stickySessions,
       common + ", Strategy, Hash by inbound user, Hide from list, Disable UDP"},
      {GroupType::LoadBalance, LoadBalanceStrategy::roundRobin, common + ", Strategy, Hide from list, Disable UDP"},
  };
  for (const Case& c : cases) {
    ProxyGroup g;
    g.type = c.type;
    g.strategy = c.strategy;
    // The type is all that is printed beside a mismatch, so the three load-balance rows are told
    // apart by their label lists.
    EXPECT_EQ(labels(applicableGroupOptions(g)), c.shown) << enumWire(c.type).toStdString();
  }
  // The add sheet's sections: Other first whenever the empty fallback is offered.
  EXPECT_EQ(groupOptionSection(en(), GroupOption::emptyFallback), "Other");
  EXPECT_EQ(groupOptionSection(en(), GroupOption::tolerance), "Health check");
}

// Round trip for each option, always from the same bare group so that options do not pile up:
// resetting must make exactly that option count as shown, and clearing must give back a group
// equal to the start. A reset that left a second field behind would fail here.
TEST(GroupOptions, AddingStartsAtItsValueAndRemovingUnsets) {
  ProxyGroup g;
  for (GroupOption o : allGroupOptions()) {
    const ProxyGroup added = groupOptionReset(g, o);
    EXPECT_EQ(groupOptionsShownIn(added), QList<GroupOption>{o}) << groupOptionLabel(en(), o).toStdString();
    EXPECT_TRUE(groupOptionClear(added, o) == g) << groupOptionLabel(en(), o).toStdString();
  }
  EXPECT_EQ(groupOptionReset(g, GroupOption::interval).interval, 300);
  EXPECT_EQ(groupOptionReset(g, GroupOption::timeout).timeout, 5000);
  EXPECT_EQ(groupOptionReset(g, GroupOption::maxFailedTimes).maxFailedTimes, 5);
  EXPECT_EQ(groupOptionReset(g, GroupOption::emptyFallback).emptyFallback, QString("COMPATIBLE"));
  // Only the end of the address is pinned, so the host can change without touching this test.
  EXPECT_TRUE(groupOptionReset(g, GroupOption::url).url->endsWith("/generate_204"));
  EXPECT_EQ(groupOptionReset(g, GroupOption::hashKey).hashKey, QString(""));
  // An empty fallback text shows as COMPATIBLE but stays stored as it is.
  g.emptyFallback = QString();
  EXPECT_EQ(emptyFallbackOf(g), "COMPATIBLE");
  // The resets above return new groups and leave g bare, so the fallback is the one option set by
  // now.
  EXPECT_EQ(groupOptionsShownIn(g), QList<GroupOption>{GroupOption::emptyFallback});
  g.hashKey = "src";
  // Having a hash key is not enough: "src" leaves the switch off and "in-user" turns it on.
  EXPECT_FALSE(hashByInUser(g));
  g.hashKey = "in-user";
  EXPECT_TRUE(hashByInUser(g));
}

// Copies are chosen by id and numbered by name, so the other fields keep their defaults.
ProxyGroup named(int64_t id, const QString& name) {
  ProxyGroup g;
  g.id = id;
  g.name = name;
  return g;
}

// A dash with two digits is dropped before counting, and counting starts at 01. Copying "A-07"
// while "A-01" is taken therefore gives "A-02", not "A-08".
TEST(GroupCopies, TakeTheFirstFreeNumberedName) {
  struct Case {
    const char* name;
    QList<ProxyGroup> groups;
    // The groups to copy; the others in the list only occupy names. With both "A" and "A-01"
    // copied, the first new name is "A-02", which is then taken as well, so the second is "A-03".
    QSet<int64_t> ids;
    QStringList proxies;
    QStringList copies;
  } cases[] = {
      {"next after the taken ones", {named(1, "HK-01"), named(2, "HK-02")}, {1}, {}, {"HK-03"}},
      {"no suffix", {named(1, "Auto")}, {1}, {}, {"Auto-01"}},
      {"one digit is no suffix", {named(1, "A-7")}, {1}, {}, {"A-7-01"}},
      {"a gap is filled", {named(1, "A-07"), named(2, "A-01")}, {1}, {}, {"A-02"}},
      {"custom proxy names are taken", {named(1, "X")}, {1}, {"X-01"}, {"X-02"}},
      {"several copies never share a name", {named(1, "A"), named(2, "A-01")}, {1, 2}, {}, {"A-02", "A-03"}},
      {"base targets are taken", {named(1, "DIRECT-01"), named(2, "DIRECT")}, {2}, {}, {"DIRECT-02"}},
  };
  for (const Case& c : cases) {
    // Stays empty unless the row lists proxies, so the other rows also cover copying without
    // profile data.
    std::optional<CustomProfileData> data;
    if (!c.proxies.isEmpty()) {
      data.emplace();
      for (const QString& p : c.proxies) data->proxies.insert(p);
    }
    // Starts above every id in the table, so an id of at least 100 shows that the copy got a fresh
    // one instead of keeping its source's.
    int64_t next = 100;
    const auto out = duplicatedGroups(c.groups, c.ids, data, [&next] { return next++; });
    QStringList names;
    for (const auto& [source, copy] : out.entries()) {
      names << copy.name;
      EXPECT_GE(copy.id, 100) << c.name;
    }
    EXPECT_EQ(names, c.copies) << c.name;
  }
}

TEST(ProviderOptions, TableAndSafeStart) {
  const ProxyProviderOptions none;
  for (ProviderOption o : allProviderOptions()) {
    // The same round trip as for groups, from options with nothing set.
    const ProxyProviderOptions added = providerOptionReset(none, o);
    EXPECT_EQ(providerOptionsShownIn(added), QList<ProviderOption>{o}) << providerOptionLabel(en(), o).toStdString();
    EXPECT_TRUE(providerOptionClear(added, o) == none);
  }
  EXPECT_EQ(providerOptionReset(none, ProviderOption::interval).healthCheck.interval, 300);
  // UDP starts at the value its unset switch already displays, as does the certificate switch
  // below, so adding either does not flip what the user sees.
  EXPECT_EQ(providerOptionReset(none, ProviderOption::udp).proxyOverride.udp, true);
  EXPECT_EQ(providerOptionReset(none, ProviderOption::ipVersion).proxyOverride.ipVersion, IpVersion::dual);
  // Skipping certificate checks starts off and shows off while unset; lazy and UDP show on.
  EXPECT_EQ(providerOptionReset(none, ProviderOption::skipCertVerify).proxyOverride.skipCertVerify, false);
  EXPECT_FALSE(providerSwitchValue(none, ProviderOption::skipCertVerify));
  EXPECT_TRUE(providerSwitchValue(none, ProviderOption::udp));
  EXPECT_TRUE(providerSwitchValue(none, ProviderOption::lazy));
  QStringList sections;
  for (ProviderOption o : allProviderOptions()) sections << providerOptionSection(en(), o);
  // Keeps the first occurrence of each title, so the expected list is the order in which the
  // sections first appear.
  sections.removeDuplicates();
  EXPECT_EQ(sections, (QStringList{"Health check", "Name", "Connection"}));
}

// The NTP setting is there to show that saving one provider leaves the rest of the overrides
// alone.
TEST(ProviderOptions, SavingMovesTheEntryToTheEndOrRemovesIt) {
  ProfileOverrides base;
  base.ntp.enable = true;
  ProxyProviderOptions a, b;
  a.healthCheck.interval = 60;
  b.proxyOverride.udp = false;
  base.proxyProviders.insert("A", a);
  base.proxyProviders.insert("B", b);
  ProxyProviderOptions changed = a;
  changed.healthCheck.timeout = 10;
  const ProfileOverrides saved = withProviderOptions(base, "A", changed);
  // Keys come in insertion order: "A" went in first, so an update in place would give A, B.
  EXPECT_EQ(saved.proxyProviders.keys(), (std::vector<QString>{"B", "A"}));
  EXPECT_TRUE(*saved.proxyProviders.find("A") == changed);
  EXPECT_TRUE(saved.ntp == base.ntp);
  // Options with nothing set mean removal. This starts from the base again, not from the saved
  // result, so "A" alone remains.
  const ProfileOverrides removed = withProviderOptions(base, "B", {});
  EXPECT_EQ(removed.proxyProviders.keys(), (std::vector<QString>{"A"}));
}

}  // namespace
}  // namespace ks::views
