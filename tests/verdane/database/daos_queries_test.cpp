/*
 * Reads one prefilled database through the DAOs and checks that each query returns its own rows in
 * the right order. Filled writes rows that a wrong filter or sort would expose: equal proxies
 * under two profiles, a provider row of another kind, missing list positions. The first test
 * compares the id lists of many queries, the second changes dialer rows step by step, and every
 * step there builds on the state the one before it left.
 */
#include "test_support.h"
#include "verdane/database/daos.h"

using namespace ks;
using namespace ks::db;
using namespace ks::db::test;

namespace {

Profile makeProfile(int64_t id, ProfileType type) {
  Profile p;
  p.id = id;
  p.type = type;
  p.label = QStringLiteral("P%1").arg(id);
  return p;
}

template <class T>
QList<int64_t> idsOf(const QList<T>& items) {
  QList<int64_t> out;
  for (const auto& i : items) out << i.id;
  return out;
}

// For queries whose order the tests do not fix; those with a promised order are compared unsorted.
QList<int64_t> sorted(QList<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Positions 2, none, 0, none for the ids 5, 3, 9, 1: listed 9, 5, then the unpositioned by id (1, 3).
const std::pair<int64_t, std::optional<int64_t>> kPositions[] = {{5, 2}, {3, {}}, {9, 0}, {1, {}}};
const QList<int64_t> kListed{9, 5, 1, 3};

// One database holding rows of every table that the queries below must tell apart.
struct Filled {
  // Members are destroyed in reverse order, so with t declared first the connection in db closes
  // before the temporary database goes.
  TempDb t;
  Database db{t.path()};
  Filled() {
    for (auto [id, type] : {std::pair{10, ProfileType::custom}, {20, ProfileType::custom}, {30, ProfileType::url}})
      db.profilesDao().put(makeProfile(id, type));
    // The 900 ms tell cutting from rounding: the last check of the first test expects
    // 1700000000000, where rounding would give a second more.
    const QDateTime saved = QDateTime::fromMSecsSinceEpoch(1700000000900);
    for (auto [id, order] : kPositions) {
      db.scriptsDao().put(Script{id, QStringLiteral("s%1").arg(id), saved, {}, order});
      db.clashProvidersDao().put(ClashProvider{id, QStringLiteral("r%1").arg(id), QStringLiteral("https://x/%1").arg(id),
                                               RuleProviderBehavior::domain, RuleProviderFormat::text, order});
      MitmModule m;
      m.id = id;
      m.name = QStringLiteral("m%1").arg(id);
      m.order = order;
      m.lastUpdateTime = saved;
      db.mitmModulesDao().put(m);
    }
    auto& c = db.connection();
    // A proxy provider row, which no rule-provider read may return.
    c.execute("INSERT INTO clash_providers (id, kind, label, url, \"order\") VALUES (7, 'proxy', 'pp', 'u', -1)");
    // Row 3 loses both values, to stand for a row stored without them; the defaults are checked on
    // it.
    c.execute("UPDATE clash_providers SET behavior = NULL, format = NULL WHERE id = 3");
    for (int64_t id : {100, 101, 102}) {
      CustomProxy p;
      p.id = id;
      p.definition = Json{{"name", toStd(QStringLiteral("c%1").arg(id))}, {"type", "ss"}};
      // Keys: 102 has "a", 100 has "b", 101 none. The list must read 102, 100, 101, which neither
      // id order nor insertion order would give.
      if (id != 101) p.order = id == 100 ? QStringLiteral("b") : QStringLiteral("a");
      db.customProxiesDao().put(p);
    }
    // Proxy 100 has a row in both profiles, so a rename or delete that forgets the profile shows
    // up in the other one.
    db.proxyDialersDao().set(10, 100, QStringLiteral("G"));
    db.proxyDialersDao().set(10, 101, QStringLiteral("G"));
    db.proxyDialersDao().set(20, 100, QStringLiteral("G"));
    db.proxyDialersDao().set(20, 102, QStringLiteral("c100"));
    db.rulesDao().putRule(Rule::parse("DOMAIN,a.com,G", 1000), 10);
    db.rulesDao().putRule(Rule::parse("DOMAIN,b.com,G", 1001), 20);
    // Put without a profile, which makes it a global rule.
    db.rulesDao().putRule(Rule::parse("DOMAIN,c.com,DIRECT", 1002));
  }
};

}  // namespace

TEST(DaoQueries, FiltersAndOrders) {
  Filled f;
  Database& db = f.db;
  struct Case {
    const char* query;
    QList<int64_t> got;
    QList<int64_t> expected;
  };
  // The queries run while this table is being built, so all results come from the database as
  // Filled left it.
  const Case cases[] = {
      {"scripts in list order", idsOf(db.scriptsDao().query()), kListed},
      {"rule providers in list order, rule kind only", idsOf(db.clashProvidersDao().query()), kListed},
      {"modules in list order", idsOf(db.mitmModulesDao().query()), kListed},
      {"script by id", idsOf(db.scriptsDao().get(5) ? QList<Script>{*db.scriptsDao().get(5)} : QList<Script>{}), {5}},
      {"script ids", sorted(db.scriptsDao().ids()), {1, 3, 5, 9}},
      {"custom proxies, keyed first", idsOf(db.customProxiesDao().query()), {102, 100, 101}},
      {"custom profile ids", sorted(db.profilesDao().customIds()), {10, 20}},
      {"rules of profile 10", idsOf(db.rulesDao().queryProfileRules(10)), {1000}},
      {"global rules", idsOf(db.rulesDao().queryGlobalRules()), {1002}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.query;

  // Id 7 exists among the providers but not among the scripts; an unknown id gives an empty
  // optional.
  EXPECT_FALSE(db.scriptsDao().get(7));
  QStringList names = db.clashProvidersDao().fileNames();
  // Four rule providers, four names: a fifth would mean that the proxy row had been counted.
  EXPECT_EQ(names.size(), 4);
  ClashProvider proxyKind;
  proxyKind.id = 7;
  proxyKind.url = QStringLiteral("u");
  EXPECT_FALSE(names.contains(proxyKind.fileName()));
  // Absent behaviour and format read as their defaults; stored ones are kept.
  for (const auto& p : db.clashProvidersDao().query()) {
    EXPECT_EQ(p.behavior, p.id == 3 ? RuleProviderBehavior::classical : RuleProviderBehavior::domain) << p.id;
    EXPECT_EQ(p.format, p.id == 3 ? RuleProviderFormat::yaml : RuleProviderFormat::text) << p.id;
  }
  // Times keep whole seconds.
  EXPECT_EQ(db.scriptsDao().get(5)->lastUpdateTime.toMSecsSinceEpoch(), 1700000000000);
}

TEST(DaoQueries, DialerRowsStayWithTheirProfile) {
  Filled f;
  ProxyDialersDao& dialers = f.db.proxyDialersDao();
  // Rows become "proxy>target" and are sorted, so the checks do not depend on the order in which
  // they are read.
  auto targets = [&](int64_t profile) {
    QStringList out;
    for (const auto& d : dialers.query(profile)) out << QStringLiteral("%1>%2").arg(d.proxyId).arg(d.target);
    out.sort();
    return out;
  };
  EXPECT_EQ(targets(10), (QStringList{"100>G", "101>G"}));
  // For each profile the answer holds the asked names that its rows use. "none" is used nowhere
  // and adds nothing, and profile 30 has no entry, hence the size of 2.
  const auto naming = dialers.targetsNaming({QStringLiteral("G"), QStringLiteral("c100"), QStringLiteral("none")});
  EXPECT_EQ(naming.value(10), QSet<QString>{"G"});
  EXPECT_EQ(naming.value(20), (QSet<QString>{"G", "c100"}));
  EXPECT_EQ(naming.size(), 2);
  EXPECT_TRUE(dialers.targetsNaming({}).isEmpty());

  // The new name comes before the old one. The result is the number of changed rows: 100 and 101
  // of profile 10, while profile 20 keeps its G.
  EXPECT_EQ(dialers.renameTarget(10, QStringLiteral("H"), QStringLiteral("G")), 2);
  EXPECT_EQ(targets(10), (QStringList{"100>H", "101>H"}));
  EXPECT_EQ(targets(20), (QStringList{"100>G", "102>c100"}));
  EXPECT_EQ(dialers.renameTarget(20, QStringLiteral("X"), QStringLiteral("g")), 0);  // exact names only

  // A second set for the same profile and proxy replaces the target, and nullopt removes the row.
  dialers.set(20, 100, QStringLiteral("Y"));
  dialers.set(20, 102, std::nullopt);
  EXPECT_EQ(targets(20), QStringList{"100>Y"});
  Batch b;
  // An empty list clears this profile's rows when the batch runs; profile 20 must come through
  // unchanged.
  dialers.setProfileDialersWithBatch(10, b, {});
  f.db.runBatch(b);
  EXPECT_TRUE(targets(10).isEmpty());
  EXPECT_EQ(targets(20), QStringList{"100>Y"});

  // Deleting a custom proxy takes its dialer rows in every profile.
  f.db.customProxiesDao().delAll({100});
  EXPECT_TRUE(targets(20).isEmpty());
}
