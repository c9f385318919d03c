/*
 * Edits lists through their providers and checks each edit against what the container shows, what
 * the database rows hold and which banners the user was given. Rows are seeded through onDb before
 * the provider that reads them is loaded, then the fixture subscribes, and the edit goes through
 * the provider's notifier. The shown list changes right away while the write runs on, so settle()
 * has to stand between an edit and a look at the rows. Groups and custom proxies are ordered by
 * string keys such as "a0", so a move can rewrite one row. Icon sets and scripts are ordered by
 * whole numbers and get renumbered.
 */
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/common/storage/ids.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"

using namespace ks;

namespace {

// The profile is fixed to 1, so a group for another profile must have profileId set again before
// it is stored. Without an order the group is keyless, which some tests need on purpose.
ProxyGroup group(int64_t id, const QString& name, QStringList proxies = {}, std::optional<QString> order = {}) {
  ProxyGroup g;
  g.id = id;
  g.profileId = 1;
  g.name = name;
  g.proxies = std::move(proxies);
  g.order = std::move(order);
  return g;
}

// The name sits inside the definition, not in a field of its own. A rename is therefore a put with
// the same id and another name in the definition.
CustomProxy proxy(int64_t id, const QString& name, std::optional<QString> order = {}) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", toStd(name)}, {"type", "ss"}, {"server", "s.example"}, {"port", 1}};
  p.order = std::move(order);
  return p;
}

class CustomLists : public kstest::StateDbTest {
 protected:
  template <class P>
  auto loaded(const P& p) {
    // The callbacks do nothing. Holding the subscription keeps the provider watched while the test
    // works with its notifier.
    subs.push_back(container->listen(p, [](const auto&, const auto&) {}));
    // Decided at compile time by the provider's value. One with hasValue() is waited for until it
    // has loaded, while a plain value such as the profile list has no loading state to ask about
    // and only gets a fixed time.
    if constexpr (requires { container->read(p).hasValue(); })
      EXPECT_TRUE(kstest::pumpUntil([&] { return container->read(p).hasValue(); }));
    else
      kstest::pump(50);
    return container->notifier(p);
  }
  // Waits until the list's writes have settled and any read-back has landed.
  template <class P>
  void settle(const P& p) {
    // The result is not checked, so running out of time here does not fail the test by itself. The
    // expectations after the call have to show it.
    kstest::pumpUntil([&] { return container->notifier(p)->writes().active() == 0; });
    kstest::pump(60);
  }
  // Takes the value out without a check, so the provider must have loaded first. It returns a
  // copy, which lets a test hold a snapshot and compare it after an edit.
  template <class P>
  auto shown(const P& p) {
    return *container->read(p).valueOrNone();
  }
  QStringList names(const QList<ProxyGroup>& groups) {
    QStringList out;
    for (const auto& g : groups) out << g.name;
    return out;
  }
  std::vector<sc::Subscription> subs;
};

}  // namespace

TEST_F(CustomLists, GroupNamesStayUniqueAndAPlainSaveIsAReplace) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    d.proxyGroupsDao().put(group(10, "A", {"DIRECT"}, "a0"), 1);
    d.proxyGroupsDao().put(group(11, "B", {"DIRECT"}, "a1"), 1);
  });
  start();
  auto groups = loaded(proxyGroupsProvider(1));
  // Id 11 asks for the name that id 10 holds, so put() answers false and the whole edit is
  // dropped: the proxies stay at DIRECT as well, not just the name.
  EXPECT_FALSE(groups->put(group(11, "A", {"REJECT"})));
  EXPECT_EQ(shown(proxyGroupsProvider(1))[1].proxies, QStringList{"DIRECT"});
  // The group keeps its own name here. The row being saved must not count as a clash with itself,
  // or no group could be edited without a rename.
  EXPECT_TRUE(groups->put(group(11, "B", {"REJECT"}, "a1")));
  settle(proxyGroupsProvider(1));
  const auto stored = onDb([](db::Database& d) { return d.proxyGroupsDao().query(1); });
  EXPECT_EQ(stored[1].proxies, QStringList{"REJECT"});
  EXPECT_EQ(names(stored), (QStringList{"A", "B"}));
  // A new group in a list of keyless groups gets the key of two open ends.
  EXPECT_TRUE(groups->put(group(12, "C")));
  // The last group has the key "a1" and nothing comes after it, so the new key is made between
  // "a1" and an open end and sorts last.
  EXPECT_EQ(shown(proxyGroupsProvider(1)).last().order, Indexing::generateKeyBetween(QStringLiteral("a1"), std::nullopt));
  settle(proxyGroupsProvider(1));
  // The refused put leaves no banner either. Its false return is the only report.
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

TEST_F(CustomLists, RenamedGroupIsFollowedEverywhereInItsProfile) {
  Profile p = Profile::custom(1, "c");
  // The group's name can be a key of this map as well as a value in it. After A becomes B, {A:
  // DIRECT, C: A} has to read {B: DIRECT, C: B}, with no entry left under A.
  p.selectedMap.insert("A", "DIRECT");
  p.selectedMap.insert("C", "A");
  onDb([p](db::Database& d) {
    d.profilesDao().put(p);
    d.proxyGroupsDao().put(group(10, "A", {"DIRECT"}, "a0"), 1);
    d.proxyGroupsDao().put(group(11, "C", {"A", "DIRECT"}, "a1"), 1);
    d.customProxiesDao().put(proxy(5, "P", "a0"));
    d.proxyDialersDao().set(1, 5, QStringLiteral("A"));
    Rule r = Rule::parse("DOMAIN,x.example,A", 7);
    d.rulesDao().putRule(r, 1);
  });
  start();
  loaded(profilesProvider);
  // The profile list has no loading state, so loaded() cannot tell when it is filled. The rename
  // must start with the profile in memory, or the last check would not show that the copy is
  // updated.
  kstest::pumpUntil([&] { return !container->read(profilesProvider).isEmpty(); });
  auto groups = loaded(proxyGroupsProvider(1));
  // Id 10 is stored as "A", so the same id with the name "B" is a rename and not a new group.
  EXPECT_TRUE(groups->put(group(10, "B", {"DIRECT"}, "a0")));
  EXPECT_EQ(shown(proxyGroupsProvider(1))[1].proxies, (QStringList{"B", "DIRECT"}));  // at once
  settle(proxyGroupsProvider(1));
  // settle() watches the writes of the group list only. This leaves time for what the rename sets
  // off in other providers.
  kstest::pump(100);
  onDb([](db::Database& d) {
    EXPECT_EQ(d.proxyGroupsDao().query(1)[1].proxies, (QStringList{"B", "DIRECT"}));
    EXPECT_EQ(d.rulesDao().queryProfileRules(1)[0].ruleTarget, QStringLiteral("B"));
    EXPECT_EQ(d.proxyDialersDao().query(1)[0].target, "B");
    const Profile stored = *d.profilesDao().get(1);
    EXPECT_EQ(stored.selectedMap.value("B"), "DIRECT");
    EXPECT_FALSE(stored.selectedMap.contains("A"));
    EXPECT_EQ(stored.selectedMap.value("C"), "B");
  });
  // The in-memory profile follows once the rewrite has committed.
  EXPECT_TRUE(kstest::pumpUntil([&] {
    const auto& list = container->read(profilesProvider);
    return !list.isEmpty() && list[0].selectedMap.value("B") == "DIRECT";
  }));
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

// A custom proxy is not tied to one profile, so its rename reaches all profiles that use the name.
// In profile 2 the name P belongs to group 20, so P there means the group and must stay. Going
// from P to Q changes the member and the rule target in profile 1 and neither of them in profile
// 2.
TEST_F(CustomLists, RenamedCustomProxySkipsProfilesWhereTheNameIsAGroup) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "follows"));
    d.profilesDao().put(Profile::custom(2, "keeps"));
    d.proxyGroupsDao().put(group(10, "G", {"P"}, "a0"), 1);
    ProxyGroup other = group(20, "P", {"P"}, "a0");
    // Must agree with the profile given to put() below, as group() has set it to 1.
    other.profileId = 2;
    d.proxyGroupsDao().put(other, 2);
    d.customProxiesDao().put(proxy(5, "P", "a0"));
    d.rulesDao().putRule(Rule::parse("DOMAIN,x.example,P", 7), 1);
    d.rulesDao().putRule(Rule::parse("DOMAIN,y.example,P", 8), 2);
  });
  start();
  loaded(profilesProvider);
  auto proxies = loaded(customProxiesProvider);
  proxies->put(proxy(5, "Q", "a0"));
  EXPECT_EQ(shown(customProxiesProvider)[0].name(), "Q");
  settle(customProxiesProvider);
  kstest::pump(100);
  onDb([](db::Database& d) {
    EXPECT_EQ(d.proxyGroupsDao().query(1)[0].proxies, QStringList{"Q"});
    EXPECT_EQ(d.rulesDao().queryProfileRules(1)[0].ruleTarget, QStringLiteral("Q"));
    EXPECT_EQ(d.proxyGroupsDao().query(2)[0].proxies, QStringList{"P"});
    EXPECT_EQ(d.rulesDao().queryProfileRules(2)[0].ruleTarget, QStringLiteral("P"));
    EXPECT_EQ(d.customProxiesDao().query()[0].name(), "Q");
  });
}

// Stored rows that share a key leave no key between them: the move fails to its caller before
// anything is applied, and the list stays as it was.
TEST_F(CustomLists, AMoveWithNoKeyBetweenItsNeighboursFailsToItsCallerAndChangesNothing) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    d.proxyGroupsDao().put(group(10, "A", {}, "a0"), 1);
    d.proxyGroupsDao().put(group(11, "B", {}, "a0"), 1);
    d.proxyGroupsDao().put(group(12, "C", {}, "a1"), 1);
    d.customProxiesDao().put(proxy(5, "P", "a0"));
    d.customProxiesDao().put(proxy(6, "R", "a0"));
    d.customProxiesDao().put(proxy(7, "S", "a1"));
  });
  start();
  auto groups = loaded(proxyGroupsProvider(1));
  auto proxies = loaded(customProxiesProvider);
  // Whole lists are kept, so the comparison after the failed move covers keys and members as well
  // as the order.
  const QList<ProxyGroup> groupsBefore = shown(proxyGroupsProvider(1));
  const QList<CustomProxy> proxiesBefore = shown(customProxiesProvider);
  // Stops the test early if a row is absent, because the moves below use index 2.
  ASSERT_EQ(groupsBefore.size(), 3);
  ASSERT_EQ(proxiesBefore.size(), 3);
  // The last row between the two that share "a0".
  EXPECT_THROW(groups->order(2, 1), AppException);
  EXPECT_EQ(shown(proxyGroupsProvider(1)), groupsBefore);
  // Custom proxies keep the same rule: R and P both hold "a0", and no string sorts strictly
  // between two equal keys.
  EXPECT_THROW(proxies->order(2, 1), AppException);
  EXPECT_EQ(shown(customProxiesProvider), proxiesBefore);
  // The exception is the caller's to handle, so the user is not told a second time by a banner.
  EXPECT_TRUE(dialogs.banners.isEmpty());
  settle(proxyGroupsProvider(1));
  settle(customProxiesProvider);
  EXPECT_EQ(names(onDb([](db::Database& d) { return d.proxyGroupsDao().query(1); })), (QStringList{"A", "B", "C"}));
  // A move that has room still works.
  groups->order(0, 2);
  // A lands behind C, whose key is "a1". The far side is open, so a key can be made even though
  // two other rows still share "a0".
  EXPECT_EQ(names(shown(proxyGroupsProvider(1))), (QStringList{"B", "C", "A"}));
}

TEST_F(CustomLists, MovingWritesOnlyTheMovedRow) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    d.proxyGroupsDao().put(group(10, "A", {}, "a0"), 1);
    d.proxyGroupsDao().put(group(11, "B", {}, "a1"), 1);
    d.proxyGroupsDao().put(group(12, "C", {}, "a2"), 1);
  });
  start();
  auto groups = loaded(proxyGroupsProvider(1));
  // The second index is the place the row has after the move, here the front.
  groups->order(2, 0);
  EXPECT_EQ(names(shown(proxyGroupsProvider(1))), (QStringList{"C", "A", "B"}));
  // At the front only the upper side is bounded, so the new key sorts below "a0" and A and B need
  // no change.
  EXPECT_LT(*shown(proxyGroupsProvider(1))[0].order, QStringLiteral("a0"));
  settle(proxyGroupsProvider(1));
  // The list is now C, A, B, so index 0 is C again. It goes behind B and needs a key above "a1".
  groups->order(0, 2);
  EXPECT_GT(*shown(proxyGroupsProvider(1))[2].order, QStringLiteral("a1"));
  settle(proxyGroupsProvider(1));
  const auto stored = onDb([](db::Database& d) { return d.proxyGroupsDao().query(1); });
  EXPECT_EQ(names(stored), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(stored[0].order, QStringLiteral("a0"));  // untouched rows keep their keys
  EXPECT_EQ(stored[1].order, QStringLiteral("a1"));

  // insertAfterEach: an unknown anchor inserts nothing, and without any match nothing is written.
  OrderedMap<int64_t, ProxyGroup> none;
  none.insert(99, group(13, "X"));
  groups->insertAfterEach(none);
  // The two writes are the two moves above. The call with the unknown anchor 99 has added none.
  EXPECT_EQ(groups->writes().started(), 2);
  OrderedMap<int64_t, ProxyGroup> anchored;
  // The map's key is the id of the group to insert after. A2 goes between A at "a0" and B at "a1",
  // while the entry for 99 is left out without stopping this one.
  anchored.insert(10, group(14, "A2"));
  anchored.insert(99, group(15, "Y"));
  groups->insertAfterEach(anchored);
  EXPECT_EQ(names(shown(proxyGroupsProvider(1))), (QStringList{"A", "A2", "B", "C"}));
  settle(proxyGroupsProvider(1));
  EXPECT_EQ(names(onDb([](db::Database& d) { return d.proxyGroupsDao().query(1); })), (QStringList{"A", "A2", "B", "C"}));
}

TEST_F(CustomLists, ReplacingAndSwitchingOffLists) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    d.customProxiesDao().put(proxy(5, "P", "a0"));
    d.customProxiesDao().put(proxy(6, "R", "a1"));
    d.rulesDao().putRule(Rule::parse("DOMAIN,x.example,DIRECT", 7));
    d.rulesDao().putRule(Rule::parse("DOMAIN,y.example,DIRECT", 8));
    // Rule 7 starts out switched off in profile 1, which makes the first put() below a repeat.
    d.rulesDao().putDisabled(1, 7);
  });
  start();
  auto dialers = loaded(proxyDialersProvider(1));
  OrderedMap<int64_t, QString> map;
  map.insert(5, "G");
  // Maps custom proxy ids to their targets for this profile. One entry must leave exactly one row.
  dialers->setAll(map);
  settle(proxyDialersProvider(1));
  const auto rows = onDb([](db::Database& d) { return d.proxyDialersDao().query(1); });
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].target, "G");
  auto proxies = loaded(customProxiesProvider);
  // An empty list is a valid replacement: it clears the rows and is not taken as "nothing to do".
  proxies->setAll({});
  EXPECT_TRUE(shown(customProxiesProvider).isEmpty());
  settle(customProxiesProvider);
  EXPECT_TRUE(onDb([](db::Database& d) { return d.customProxiesDao().query(); }).isEmpty());

  auto disabled = loaded(profileDisabledRuleIdsProvider(1));
  disabled->put(7);
  // Rule 7 is already listed, so putting it again must not add a second entry.
  EXPECT_EQ(shown(profileDisabledRuleIdsProvider(1)), QList<int64_t>{7});
  disabled->put(8);
  // A new id goes to the front of the list, not to the end.
  EXPECT_EQ(shown(profileDisabledRuleIdsProvider(1)), (QList<int64_t>{8, 7}));
  settle(profileDisabledRuleIdsProvider(1));
  disabled->del(7);
  settle(profileDisabledRuleIdsProvider(1));
  EXPECT_EQ(onDb([](db::Database& d) { return d.rulesDao().queryDisabledRuleIds(1); }), QList<int64_t>{8});

  // The name carries the argument, so the same provider for two profiles can be told apart.
  EXPECT_EQ(sc::nameOf(profileGroupsCountProvider(1)), "profileGroupsCountProvider(1)");
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

TEST_F(CustomLists, FailedGroupWriteRollsBackAndTellsTheUser) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    d.proxyGroupsDao().put(group(10, "A", {}, "a0"), 1);
  });
  // The database turns down a group row that meets this condition. "A" is stored already and does
  // not meet it, so only the later put fails.
  refuse("proxy_groups", "NEW.name = 'Bad'");
  start();
  auto groups = loaded(proxyGroupsProvider(1));
  // True means the name was free and the edit was taken up. It does not say that the row was
  // stored, since the write fails only afterwards.
  EXPECT_TRUE(groups->put(group(11, "Bad")));
  settle(proxyGroupsProvider(1));
  // The group shown at first is taken out again once its write has failed, and what was there
  // before stays.
  EXPECT_EQ(names(shown(proxyGroupsProvider(1))), QStringList{"A"});
  EXPECT_EQ(dialogs.banners, QStringList{"Failed to save the change; it has been rolled back"});
}

TEST_F(CustomLists, StoredItemsKeepTheirPositionsAsOrder) {
  // In these lists the order is a position counted from 0, or none, and not a string key.
  auto set = [](int64_t id, std::optional<int64_t> order) {
    IconSet s;
    s.id = id;
    s.name = QStringLiteral("s%1").arg(id);
    s.order = order;
    return s;
  };
  onDb([&](db::Database& d) { d.iconSetsDao().putAll({set(1, 0), set(2, 1), set(3, 2)}); });
  start();
  auto sets = loaded(iconSetsProvider);
  // Moving the last set to the front shifts the other two, so all three rows get new numbers,
  // unlike a move among string keys.
  sets->order(2, 0);
  settle(iconSetsProvider);
  auto stored = onDb([](db::Database& d) { return d.iconSetsDao().query(); });
  QList<int64_t> ids;
  // Each row adds its id and then its order, with -1 for no order. The expected list below
  // therefore reads as the pairs (3, 0), (1, 1), (2, 2).
  for (const auto& s : stored) ids << s.id << s.order.value_or(-1);
  EXPECT_EQ(ids, (QList<int64_t>{3, 0, 1, 1, 2, 2}));
  sets->del(42);  // unknown: the list stays, the delete still runs
  settle(iconSetsProvider);
  EXPECT_EQ(shown(iconSetsProvider).size(), 3);

  Script a;
  a.id = 1;
  a.label = "a";
  a.order = 0;
  a.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
  Script b = a;
  b.id = 2;
  b.label = "b";
  // Orders 0 and 5 leave a gap, which the move to the same index closes further down.
  b.order = 5;
  // start() has already run, but nothing has loaded the scripts yet, so the first load still finds
  // these rows.
  onDb([&](db::Database& d) { d.scriptsDao().putAll({a, b}); });
  auto scripts = loaded(scriptsProvider);
  const int64_t before = scripts->writes().started();
  scripts->del(99);
  EXPECT_EQ(scripts->writes().started(), before);  // unknown id: nothing happens
  scripts->order(1, 1);  // same index, but a gap: renumbered
  // The script at index 1 goes from order 5 to order 1.
  EXPECT_EQ(shown(scriptsProvider)[1].order, 1);
  settle(scriptsProvider);
  EXPECT_EQ(onDb([](db::Database& d) { return d.scriptsDao().query(); })[1].order, 1);
  EXPECT_TRUE(dialogs.banners.isEmpty());

  // A new item goes to the end with the order it brings (none: after every ordered one), and
  // only its row is written: the others keep theirs.
  sets->put(set(5, std::nullopt));
  EXPECT_EQ(shown(iconSetsProvider).last().order, std::nullopt);
  settle(iconSetsProvider);
  QList<std::pair<int64_t, int64_t>> rows;
  for (const auto& s : onDb([](db::Database& d) { return d.iconSetsDao().query(); })) rows.append({s.id, s.order.value_or(-1)});
  EXPECT_EQ(rows, (QList<std::pair<int64_t, int64_t>>{{3, 0}, {1, 1}, {2, 2}, {5, -1}}));
}

TEST_F(CustomLists, NewGroupAfterKeylessGroupsTakesTheOpenEndsKey) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    // No order is given, so the stored group has no key that a new one could be placed after.
    d.proxyGroupsDao().put(group(10, "A"), 1);
  });
  start();
  auto groups = loaded(proxyGroupsProvider(1));
  EXPECT_TRUE(groups->put(group(11, "B")));
  // With no key on the last group both sides are open, and the new group gets the same key as the
  // first one in an empty list.
  EXPECT_EQ(shown(proxyGroupsProvider(1)).last().order, Indexing::generateKeyBetween(std::nullopt, std::nullopt));
  settle(proxyGroupsProvider(1));
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

// A rule provider stored under a new label takes every custom profile with it in one
// transaction: RULE-SET and logic rules, nameserver policies and the fake-ip filter; an unchanged
// label writes its row only. A list that is not loaded yet still finds the rename.
TEST_F(CustomLists, RenamedRuleProviderIsFollowedInEveryCustomProfile) {
  ClashProvider ads;
  ads.id = 30;
  ads.label = "ads";
  ads.url = "https://rules.example/ads.yaml";
  Profile custom = Profile::custom(1, "custom");
  // The label appears with its prefix once as a map key and once as a list entry, so the rename
  // has to handle both forms.
  custom.overrides.dns.nameserverPolicy.insert("rule-set:ads", "1.1.1.1");
  custom.overrides.dns.fakeIpFilter = {"rule-set:ads"};
  custom.overrides.dnsOverrideKeys.insert(DnsOverrideKey::nameserverPolicy);
  custom.overrides.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilter);
  onDb([&](db::Database& d) {
    d.profilesDao().put(custom);
    d.profilesDao().put(Profile::custom(2, "other"));
    d.clashProvidersDao().put(ads);
    d.rulesDao().putRule(Rule::parse("RULE-SET,ads,DIRECT", 7), 1);
    // Here the label is buried in the text of a logic rule in another profile. It has to be
    // replaced within content, as the rule has no provider field of its own to update.
    d.rulesDao().putRule(Rule::parse("AND,((RULE-SET,ads),(NETWORK,tcp)),REJECT", 8), 2);
  });
  // The cases build on each other through the same database: the first leaves "blocked" stored,
  // and that is where the second starts. Their order cannot be changed.
  struct Case {
    const char* name;
    bool loadList;
    QString from, to;
  };
  for (const Case& c : {Case{"loaded list", true, "ads", "blocked"}, Case{"list not loaded", false, "blocked", "ads2"}}) {
    SCOPED_TRACE(c.name);
    // Each round needs a fresh container, since the one before was dropped at the end of the loop.
    // The database keeps its rows.
    start();
    loaded(profilesProvider);
    // In the second case only the notifier is fetched and no list is waited for, so the put cannot
    // count on finding the old label in a loaded list.
    auto providers = c.loadList ? loaded(clashProvidersProvider) : container->notifier(clashProvidersProvider);
    ClashProvider renamed = ads;
    renamed.label = c.to;
    providers->put(renamed);
    if (c.loadList) {
      EXPECT_EQ(shown(clashProvidersProvider)[0].label, c.to);
    }
    EXPECT_TRUE(kstest::pumpUntil([&] {
      // value(0) gives an empty provider when there are no rows, so the polling does not index
      // into an empty list.
      return onDb([](db::Database& d) { return d.clashProvidersDao().query(); }).value(0).label == c.to;
    }));
    EXPECT_TRUE(kstest::pumpUntil([&] { return container->notifier(profilesProvider)->writes().active() == 0; }));
    kstest::pump(60);
    onDb([&](db::Database& d) {
      EXPECT_EQ(d.rulesDao().queryProfileRules(1)[0].ruleProvider.value_or(QString()), c.to);
      const QString logic = d.rulesDao().queryProfileRules(2)[0].content.value_or(QString());
      // The closing bracket makes the label match as a whole: "RULE-SET,ads)" is not found in
      // "RULE-SET,ads2)".
      EXPECT_TRUE(logic.contains("RULE-SET," + c.to + ")")) << logic.toStdString();
      EXPECT_FALSE(logic.contains("RULE-SET," + c.from + ")")) << logic.toStdString();
      const Profile stored = *d.profilesDao().get(1);
      EXPECT_EQ(stored.overrides.dns.nameserverPolicy.keys(), std::vector<QString>{"rule-set:" + c.to});
      EXPECT_EQ(stored.overrides.dns.fakeIpFilter, QStringList{"rule-set:" + c.to});
    });
    for (const Profile& p : container->read(profilesProvider))
      if (p.id == 1) {
        EXPECT_EQ(p.overrides.dns.fakeIpFilter, QStringList{"rule-set:" + c.to});
      }
    // The subscriptions belong to the container, so they go first. The pump then lets events still
    // queued run out before the next round starts.
    subs.clear();
    container.reset();
    kstest::pump(30);
    ads.label = c.to;
  }
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join(' ').toStdString();
}

// A group the app cannot read fails the profile's list instead of leaving it out, so that no
// later save of the list can drop the stored row.
TEST_F(CustomLists, AnUnreadableGroupFailsTheListAndStaysStored) {
  onDb([](db::Database& d) {
    d.profilesDao().put(Profile::custom(1, "c"));
    d.proxyGroupsDao().put(group(10, "A", {"DIRECT"}, "a0"), 1);
    d.proxyGroupsDao().put(group(11, "B", {"DIRECT"}, "a1"), 1);
    // Plain SQL gets past the typed dao and puts a type into the row that cannot be read back.
    d.connection().execute(QStringLiteral("UPDATE proxy_groups SET type = 'nonsense' WHERE id = 11"));
  });
  start();
  // loaded() would not do here, as it waits for a value and this list ends in an error.
  subs.push_back(container->listen(proxyGroupsProvider(1), [](const auto&, const auto&) {}));
  ASSERT_TRUE(kstest::pumpUntil([&] { return !container->read(proxyGroupsProvider(1)).isLoading(); }));
  EXPECT_TRUE(container->read(proxyGroupsProvider(1)).hasError());
  // Group A could be read, yet no partial list is offered: a caller saving such a list would not
  // know about B.
  EXPECT_FALSE(container->read(proxyGroupsProvider(1)).hasValue());
  // Asks for the ids alone, because reading the full row as a group is the step that fails.
  const auto rows = onDb([](db::Database& d) { return d.connection().query(QStringLiteral("SELECT id FROM proxy_groups")); });
  EXPECT_EQ(rows.size(), 2);
}
