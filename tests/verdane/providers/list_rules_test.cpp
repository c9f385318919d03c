// The two rule lists: every operation shows at once and writes only what it touches, keys stay
// strictly ascending through any sequence of operations, stored rules without usable keys are
// keyed once as they load, and a failed write rolls the list back.
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/common/storage/ids.h"
#include "verdane/providers/list_rules.h"

using namespace ks;

namespace {

Rule rule(int64_t id, std::optional<QString> order = {}, const QString& host = {}) {
  Rule r = Rule::parse(QStringLiteral("DOMAIN,%1,DIRECT").arg(host.isEmpty() ? QStringLiteral("h%1.example").arg(id) : host), id);
  r.order = std::move(order);
  return r;
}

QList<int64_t> idsOf(const QList<Rule>& rules) {
  QList<int64_t> out;
  for (const auto& r : rules) out << r.id;
  return out;
}

// Every key present, well formed and above the one before.
::testing::AssertionResult ascending(const QList<Rule>& rules) {
  for (qsizetype i = 0; i < rules.size(); ++i) {
    if (!rules[i].order || !isOrderKey(*rules[i].order))
      return ::testing::AssertionFailure() << "rule " << rules[i].id << " has no usable key";
    if (i > 0 && !(*rules[i - 1].order < *rules[i].order))
      return ::testing::AssertionFailure() << "keys " << rules[i - 1].order->toStdString() << " then "
                                           << rules[i].order->toStdString();
  }
  return ::testing::AssertionSuccess();
}

class RuleLists : public kstest::StateDbTest {
 protected:
  template <class P>
  auto loaded(const P& p) {
    subs.push_back(container->listen(p, [](const auto&, const auto&) {}));
    EXPECT_TRUE(kstest::pumpUntil([&] { return container->read(p).hasValue(); }));
    return container->notifier(p);
  }
  template <class P>
  void settle(const P& p) {
    kstest::pumpUntil([&] { return container->notifier(p)->writes().active() == 0; });
    kstest::pump(80);
  }
  template <class P>
  QList<Rule> shown(const P& p) {
    return *container->read(p).valueOrNone();
  }
  QList<Rule> stored(std::optional<int64_t> profile) {
    return onDb([profile](db::Database& d) {
      return profile ? d.rulesDao().queryProfileRules(*profile) : d.rulesDao().queryGlobalRules();
    });
  }
  void storeProfile() {
    onDb([](db::Database& d) { d.profilesDao().put(Profile::custom(1, "c")); });
  }
  std::vector<sc::Subscription> subs;
};

}  // namespace

TEST(MendRuleKeys, GivesUsableAscendingKeysAndTouchesOnlyTheBadOnes) {
  struct Case {
    const char* name;
    std::vector<std::optional<QString>> keys;
    QList<int64_t> changed;  // ids, in list order
  } cases[] = {
      {"all good", {QString("a0"), QString("a1"), QString("a2")}, {}},
      {"keyless after the last good key", {QString("a0"), std::nullopt, std::nullopt}, {2, 3}},
      {"only keyless", {std::nullopt, std::nullopt}, {1, 2}},
      {"empty key", {QString("a0"), QString(""), QString("a1")}, {2}},
      {"a repeated key moves between its neighbours", {QString("a0"), QString("a0"), QString("a1")}, {2}},
      {"a run of repeats", {QString("a0"), QString("a0"), QString("a0"), QString("a1")}, {2, 3}},
      {"damaged keys", {QString("a0"), QString("!x"), QString("a10"), QString("a2")}, {2, 3}},
      {"repeat at the end", {QString("a0"), QString("a1"), QString("a1")}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<Rule> rules;
    for (size_t i = 0; i < c.keys.size(); ++i) rules << rule(int64_t(i + 1), c.keys[i]);
    const MendedRuleKeys m = mendRuleKeys(rules);
    EXPECT_TRUE(ascending(m.rules));
    QList<int64_t> changed;
    for (const auto& [id, key] : m.changed) changed << id;
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(idsOf(m.rules), idsOf(rules));  // never reordered
    for (qsizetype i = 0; i < rules.size(); ++i)
      if (!c.changed.contains(rules[i].id)) {
        EXPECT_EQ(m.rules[i].order, rules[i].order);
      }
  }
}

TEST_F(RuleLists, KeylessStoredRulesAreKeyedAfterTheLastKeyOnceAndMovesSucceed) {
  storeProfile();
  onDb([](db::Database& d) {
    d.rulesDao().putRule(rule(10, QString("a0")), 1);
    d.rulesDao().putRule(rule(11), 1);
    d.rulesDao().putRule(rule(12), 1);
  });
  start();
  auto rules = loaded(profileRulesProvider(1));
  EXPECT_TRUE(ascending(shown(profileRulesProvider(1))));
  settle(profileRulesProvider(1));
  const QList<Rule> written = stored(1);
  EXPECT_TRUE(ascending(written));
  EXPECT_EQ(idsOf(written), (QList<int64_t>{10, 11, 12}));
  EXPECT_TRUE(mendRuleKeys(written).changed.isEmpty());  // nothing left to write again
  // A new rule goes above the first, never a second "a0".
  rules->put(rule(13));
  EXPECT_EQ(idsOf(shown(profileRulesProvider(1))), (QList<int64_t>{13, 10, 11, 12}));
  EXPECT_NE(shown(profileRulesProvider(1))[0].order, QString("a0"));
  // Moving a formerly keyless rule between two formerly keyless ones works.
  rules->order(3, 1);
  EXPECT_EQ(idsOf(shown(profileRulesProvider(1))), (QList<int64_t>{13, 12, 10, 11}));
  settle(profileRulesProvider(1));
  EXPECT_EQ(idsOf(stored(1)), (QList<int64_t>{13, 12, 10, 11}));
  EXPECT_TRUE(ascending(stored(1)));
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

TEST_F(RuleLists, StoredRepeatedKeysNeverMakeAMoveFail) {
  onDb([](db::Database& d) {
    d.rulesDao().putRule(rule(1, QString("a0")));
    d.rulesDao().putRule(rule(2, QString("a0")));
    d.rulesDao().putRule(rule(3, QString("a0")));
  });
  start();
  auto rules = loaded(globalRulesProvider);
  const QList<int64_t> before = idsOf(shown(globalRulesProvider));
  EXPECT_NO_THROW(rules->order(0, 1));
  EXPECT_NO_THROW(rules->order(2, 0));
  EXPECT_TRUE(ascending(shown(globalRulesProvider)));
  const QList<int64_t> after = idsOf(shown(globalRulesProvider));
  settle(globalRulesProvider);
  EXPECT_EQ(idsOf(stored(std::nullopt)), after);
  EXPECT_EQ(QSet<int64_t>(before.begin(), before.end()), QSet<int64_t>(after.begin(), after.end()));
}

// Sequences of operations on both lists: after each step the shown list has ascending keys, and
// once the writes settle the database holds the same rules in the same order.
TEST_F(RuleLists, SequencesKeepKeysAscendingAndTheStoredOrder) {
  using Step = std::function<void(RuleListNotifier&)>;
  auto copyOf = [](int64_t of, int64_t id) {
    return [of, id](RuleListNotifier& n) {
      OrderedMap<int64_t, Rule> copies;
      copies.insert(of, rule(id));
      n.insertAfterEach(copies);
    };
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QList<int64_t> expected;
  } cases[] = {
      {"put into empty, put, edit in place", {[](RuleListNotifier& n) { n.put(rule(1)); }, [](RuleListNotifier& n) { n.put(rule(2)); },
                                               [](RuleListNotifier& n) { n.put(rule(1, n.value().at(1).order, "edited.example")); }},
       {2, 1}},
      {"presets above the first, in order",
       {[](RuleListNotifier& n) { n.put(rule(1)); }, [](RuleListNotifier& n) { n.putAll({rule(5), rule(6), rule(7)}); }},
       {5, 6, 7, 1}},
      {"moves to both ends and in place",
       {[](RuleListNotifier& n) { n.putAll({rule(1), rule(2), rule(3)}); }, [](RuleListNotifier& n) { n.order(2, 0); },
        [](RuleListNotifier& n) { n.order(0, 2); }, [](RuleListNotifier& n) { n.order(1, 1); }},
       {1, 2, 3}},
      {"copies right after their sources, also the last",
       {[](RuleListNotifier& n) { n.putAll({rule(1), rule(2)}); }, copyOf(2, 20), copyOf(1, 10), copyOf(2, 21)},
       {1, 10, 2, 21, 20}},
      {"a copy of a missing rule writes nothing",
       {[](RuleListNotifier& n) { n.putAll({rule(1)}); }, copyOf(99, 100)},
       {1}},
      {"deletes, also of missing ids",
       {[](RuleListNotifier& n) { n.putAll({rule(1), rule(2), rule(3)}); }, [](RuleListNotifier& n) { n.delAll({2, 42}); },
        [](RuleListNotifier& n) { n.delAll({77}); }, [](RuleListNotifier& n) { n.put(rule(4)); }},
       {4, 1, 3}},
      {"a new rule with a key before the first keeps it",
       {[](RuleListNotifier& n) { n.putAll({rule(1), rule(2)}); },
        [](RuleListNotifier& n) { n.put(rule(3, Indexing::generateKeyBetween(std::nullopt, n.value().at(0).order))); }},
       {3, 1, 2}},
      {"a new rule with an unusable key still goes first",
       {[](RuleListNotifier& n) { n.putAll({rule(1), rule(2)}); }, [](RuleListNotifier& n) { n.put(rule(3, QString("zz"))); }},
       {3, 1, 2}},
  };
  for (bool global : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (global ? " (global)" : " (profile)"));
      onDb([](db::Database& d) { d.connection().execute("DELETE FROM rules"); });
      storeProfile();
      start();
      RuleListNotifier* list = global ? static_cast<RuleListNotifier*>(loaded(globalRulesProvider).get())
                                      : static_cast<RuleListNotifier*>(loaded(profileRulesProvider(1)).get());
      for (const Step& step : c.steps) {
        step(*list);
        EXPECT_TRUE(ascending(list->value()));
      }
      EXPECT_EQ(idsOf(list->value()), c.expected);
      if (global) settle(globalRulesProvider);
      else settle(profileRulesProvider(1));
      const QList<Rule> rows = stored(global ? std::nullopt : std::optional<int64_t>(1));
      EXPECT_EQ(idsOf(rows), c.expected);
      EXPECT_EQ(rows, list->value());
      subs.clear();
      container.reset();
      kstest::pump(20);
    }
  }
}

// A rule that has a key keeps it, new or edited; only a rule without one is given a key, before
// the first rule's.
TEST_F(RuleLists, PutKeepsAGivenKeyAndKeysOnlyAKeylessRule) {
  storeProfile();
  start();
  auto rules = loaded(profileRulesProvider(1));
  rules->putAll({rule(1), rule(2)});
  const QString given = Indexing::generateKeyBetween(std::nullopt, rules->value().at(0).order).value();
  rules->put(rule(3, given));
  EXPECT_EQ(rules->value().at(0).order, given);
  const std::optional<QString> kept = rules->value().at(1).order;
  rules->put(rule(1, kept, "edited.example"));
  EXPECT_EQ(rules->value().at(1).order, kept);
  EXPECT_EQ(rules->value().at(1).rawValue(), rule(1, kept, "edited.example").rawValue());
  rules->put(rule(4));
  EXPECT_EQ(idsOf(rules->value()), (QList<int64_t>{4, 3, 1, 2}));
  ASSERT_TRUE(rules->value().at(0).order.has_value());
  EXPECT_LT(*rules->value().at(0).order, given);
  settle(profileRulesProvider(1));
  EXPECT_EQ(idsOf(stored(1)), (QList<int64_t>{4, 3, 1, 2}));
}

TEST_F(RuleLists, AMoveWritesOnlyTheMovedRule) {
  storeProfile();
  onDb([](db::Database& d) {
    for (int i = 0; i < 5; ++i) d.rulesDao().putRule(rule(i + 1, Indexing::generateNKeys(5)[i]), 1);
  });
  start();
  auto rules = loaded(profileRulesProvider(1));
  const QList<Rule> before = stored(1);
  rules->order(4, 1);
  settle(profileRulesProvider(1));
  const QList<Rule> after = stored(1);
  int changed = 0;
  for (const Rule& a : after)
    for (const Rule& b : before)
      if (a.id == b.id && a.order != b.order) ++changed;
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(idsOf(after), (QList<int64_t>{1, 5, 2, 3, 4}));
}

TEST_F(RuleLists, AFailedWriteRollsBackAndSaysSo) {
  storeProfile();
  onDb([](db::Database& d) { d.rulesDao().putRule(rule(1, QString("a0")), 1); });
  start();
  auto rules = loaded(profileRulesProvider(1));
  refuse("rules", "NEW.id = 2");
  // A fast failure may roll back before put returns, so what showed is recorded as it shows.
  std::vector<QList<int64_t>> seen;
  subs.push_back(container->listen(profileRulesProvider(1), [&](const auto&, const auto& next) {
    if (next.hasValue()) seen.push_back(idsOf(*next.valueOrNone()));
  }));
  rules->put(rule(2));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (QList<int64_t>{2, 1}));  // at once
  settle(profileRulesProvider(1));
  EXPECT_TRUE(kstest::pumpUntil([&] { return idsOf(shown(profileRulesProvider(1))) == QList<int64_t>{1}; }));
  EXPECT_EQ(dialogs.banners, QStringList{"Failed to save the change; it has been rolled back"});
}
