/*
 * Drives the database layer on temporary files, from opening and versioning through the DAOs to
 * restore, write-ahead log and settings migration. Rows are written through the DAOs, then read or
 * damaged with plain SQL on db.connection(), which shows the stored form that the DAOs hide. Where
 * isolation or durability matters, a second Database on the same path acts as an independent
 * reader. LogCapture counts the warnings that tolerant reads leave, so it has to exist before the
 * read under test.
 */
#include "test_support.h"
#include "verdane/database/daos.h"
#include "verdane/database/schema.h"
#include "verdane/common/storage/ids.h"
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace ks;
using namespace ks::db;
using namespace ks::db::test;

namespace {

// The default type is custom, which matters to queries like customIds that tell custom profiles
// from the rest.
Profile makeProfile(int64_t id, ProfileType type = ProfileType::custom, std::optional<int64_t> order = std::nullopt) {
  Profile p;
  p.id = id;
  p.type = type;
  p.label = QStringLiteral("P%1").arg(id);
  p.order = order;
  return p;
}

// putRule takes the owner as an argument of its own. The profileId set here counts where rules are
// handed over in bulk, as in the restore data.
Rule makeRule(int64_t id, const QString& line, std::optional<int64_t> profile = std::nullopt) {
  Rule r = Rule::parse(line, id);
  r.profileId = profile;
  return r;
}

QStringList ids(const QList<Rule>& rules) {
  QStringList out;
  for (const auto& r : rules) out << QString::number(r.id);
  return out;
}

}  // namespace

TEST(DatabaseOpen, NewFileGetsTheCatalogueAndForeignKeys) {
  TempDb t;
  Database db(t.path());
  auto& c = db.connection();
  EXPECT_EQ(c.userVersion(), kSchemaVersion);
  // The version found on opening, before the schema was created: SQLite reports 0 for a new file.
  EXPECT_EQ(db.openedVersion(), 0);
  QStringList names;
  // Ordering by rowid lists tables and indexes as they were created, so the expectation also fixes
  // the order of the catalogue. SQLite's own sqlite_ entries, such as automatic indexes, are left
  // out.
  for (const auto& r : c.query("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY rowid"))
    names << r.text("name");
  EXPECT_EQ(names, (QStringList{"profiles", "scripts", "rules", "disabled_rules", "proxy_groups", "icon_records", "icon_sets",
                                "clash_providers", "custom_proxies", "proxy_dialers", "ip_qualities", "mitm_modules",
                                "idx_rule_target", "idx_rules_profile_order", "idx_proxy_groups_profile_order",
                                "last_accessed_url"}));
  // Foreign keys and the busy timeout belong to a connection and must be set at every open,
  // whereas WAL mode is stored in the file. The deletes that take dependent rows along rely on the
  // first.
  EXPECT_EQ(sqlValueText(*c.scalar("PRAGMA foreign_keys")), "1");
  EXPECT_EQ(sqlValueText(*c.scalar("PRAGMA journal_mode")), "wal");
  EXPECT_EQ(sqlValueText(*c.scalar("PRAGMA busy_timeout")), "5000");
}

// The database and its -wal and -shm files are the owner's only, new or from before.
TEST(DatabaseOpen, FilesAreTheOwnersOnly) {
  // Gives 0 when the file is missing, so an absent -wal or -shm fails the comparison as well.
  auto modeOf = [](const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
  };
  TempDb fresh, old;
  {
    // The block closes this connection, so that the file is an ordinary one from before when its
    // mode is widened to 0644 and Database opens it.
    Connection c(old.path());
    c.execScript("CREATE TABLE x (y INTEGER)");
  }
  ::chmod(old.path().toLocal8Bit().constData(), 0644);
  for (const TempDb* t : {&fresh, &old}) {
    Database db(t->path());
    // The write makes SQLite create -wal and -shm. They have to be looked at while db is open,
    // because closing the last connection normally removes them.
    db.profilesDao().put(makeProfile(1));
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(modeOf(t->path() + suffix), 0600u) << suffix;
  }
}

TEST(DatabaseOpen, NewerFileIsRefusedAndKeptAsItIs) {
  TempDb t;
  {
    // A file one version ahead, with a table of its own and none of the app's.
    Connection c(t.path());
    c.execScript("CREATE TABLE future (x INTEGER)");
    c.setUserVersion(kSchemaVersion + 1);
  }
  try {
    Database db(t.path());
    // Without this line an open that succeeds would let the test pass, since the expectation on
    // the message sits in the catch block.
    ADD_FAILURE() << "opened a newer file";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.message().contains(QString("newer version of the app (schema %1)").arg(kSchemaVersion + 1)))
        << e.message().toStdString();
  }
  // A bare Connection reads the file, as Database would refuse it again. The missing profiles
  // table shows that the refusal came before any table was created.
  Connection c(t.path());
  EXPECT_EQ(c.userVersion(), kSchemaVersion + 1);
  EXPECT_TRUE(c.query("SELECT name FROM sqlite_master WHERE name = 'profiles'").isEmpty());
}

TEST(DatabaseOpen, CurrentFileRunsNoStep) {
  TempDb t;
  { Database db(t.path()); db.profilesDao().put(makeProfile(1)); }
  Database again(t.path());
  // Where a new file reports 0, a current one reports the schema version itself, and the row
  // written before is still there.
  EXPECT_EQ(again.openedVersion(), kSchemaVersion);
  EXPECT_EQ(again.profilesDao().ids(), QList<int64_t>{1});
}

// An encrypted profile's key is kept for its later updates, never in the clear; a key an older
// version stored in the clear still reads.
TEST(Profiles, TheAgeSecretKeyIsStoredProtected) {
  TempDb t;
  Database db(t.path());
  const QString key = QStringLiteral("AGE-SECRET-KEY-1QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ");
  Profile p = makeProfile(6);
  p.ageSecretKey = key;
  db.profilesDao().put(p);
  auto& c = db.connection();
  // Read with SQL, because the DAO would return the readable key and hide how the column is
  // stored.
  const QString stored = c.query("SELECT age_secret_key FROM profiles WHERE id = 6").first().text("age_secret_key");
  // The first 16 characters are the fixed prefix "AGE-SECRET-KEY-1"; the 20 after it belong to the
  // key itself, so a partly readable column is caught too.
  EXPECT_FALSE(stored.contains(key.mid(16, 20)));
  EXPECT_TRUE(stored.startsWith(QStringLiteral("v1.")));
  ASSERT_TRUE(db.profilesDao().get(6));
  EXPECT_EQ(db.profilesDao().get(6)->ageSecretKey, key);
  // Puts the readable key straight into the column, as an old row would have it. The DAO must tell
  // the two forms apart when reading.
  c.execute(QStringLiteral("UPDATE profiles SET age_secret_key = ? WHERE id = 6"), {SqlValue(key)});
  EXPECT_EQ(db.profilesDao().get(6)->ageSecretKey, key);
  // A protected text that does not decode reads as no key; the row written back holds none.
  c.execute(QStringLiteral("UPDATE profiles SET age_secret_key = ? WHERE id = 6"),
            {SqlValue(QStringLiteral("v1.AAAAAAAAAAAAAAAAAAAA.AAAA"))});
  const std::optional<Profile> damaged = db.profilesDao().get(6);
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->ageSecretKey.isEmpty());
  db.profilesDao().put(*damaged);
  // An empty key is stored as NULL, not as an empty or protected text. Reading a damaged key and
  // saving the profile therefore drops the damaged text for good.
  EXPECT_TRUE(isNull(c.query("SELECT age_secret_key FROM profiles WHERE id = 6").first().value("age_secret_key")));
}

TEST(Profiles, RoundTripAndColumnForms) {
  TempDb t;
  Database db(t.path());
  Profile p = makeProfile(5, ProfileType::url, 3);
  p.url = "https://example.com/sub";
  // Stored in whole seconds: the 123 ms are cut, and the value reads back as 1700000000000.
  p.lastUpdateDate = QDateTime::fromMSecsSinceEpoch(1700000000123);
  // 1500 microseconds are cut to 1 ms in the column, and 1 ms is what comes back.
  p.autoUpdateDuration = std::chrono::microseconds(1500);
  p.selectedMap.insert("G", "a");
  p.unfoldSet.insert("G");
  // Any script id makes the stored extend_type "script"; clearing it further down turns the column
  // into "standard".
  p.scriptId = 77;
  p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
  db.profilesDao().put(p);
  auto& c = db.connection();
  const auto row = c.query("SELECT * FROM profiles").first();
  EXPECT_TRUE(isNull(row.value("age_secret_key")));
  EXPECT_EQ(row.text("extend_type"), "script");
  // Empty values have two stored forms: an empty exit map is written as "{}", while default
  // overrides are written as NULL and read back as ProfileOverrides{}.
  EXPECT_EQ(row.text("exit_targets"), "{}");
  EXPECT_EQ(row.integer("auto_update_duration_millis"), 1);
  EXPECT_EQ(row.integer("last_update_date"), 1700000000);
  EXPECT_TRUE(isNull(row.value("overrides")));
  const auto back = db.profilesDao().get(5);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->lastUpdateDate->toMSecsSinceEpoch(), 1700000000000);
  EXPECT_EQ(back->autoUpdateDuration, std::chrono::milliseconds(1));
  EXPECT_EQ(back->selectedMap.value("G"), "a");
  EXPECT_EQ(back->subscriptionInfo, p.subscriptionInfo);
  EXPECT_EQ(back->overrides, ProfileOverrides{});
  // match_target survives an upsert of the whole profile.
  c.execute("UPDATE profiles SET match_target = 'X'");
  p.scriptId.reset();
  // p was not told about the X, so it survives only if the upsert leaves that column alone.
  db.profilesDao().put(p);
  const auto row2 = c.query("SELECT match_target, extend_type FROM profiles").first();
  EXPECT_EQ(row2.text("match_target"), "X");
  EXPECT_EQ(row2.text("extend_type"), "standard");
  EXPECT_FALSE(db.profilesDao().get(6));
}

TEST(Profiles, OrderAndCompareAgree) {
  TempDb t;
  Database db(t.path());
  // Position first, then id, with unpositioned rows at the end: 40 has 0, 10 and 20 share 1 and
  // fall back to their ids, 5 and 30 have none.
  const QList<Profile> ps{makeProfile(30), makeProfile(20, ProfileType::file, 1), makeProfile(10, ProfileType::file, 1),
                          makeProfile(40, ProfileType::file, 0), makeProfile(5)};
  for (const auto& p : ps) db.profilesDao().put(p);
  QList<int64_t> got;
  for (const auto& p : db.profilesDao().query()) got << p.id;
  EXPECT_EQ(got, (QList<int64_t>{40, 10, 20, 5, 30}));
  QList<Profile> sorted = ps;
  // The in-memory comparison must give the same order as the SQL, or a list sorted by the app
  // would jump when it is read again.
  std::sort(sorted.begin(), sorted.end(), [](const Profile& a, const Profile& b) { return ProfilesDao::compare(a, b) < 0; });
  QList<int64_t> mem;
  for (const auto& p : sorted) mem << p.id;
  EXPECT_EQ(mem, got);
  // A url profile, which customIds must leave out along with the file profiles 10, 20 and 40. That
  // leaves 5 and 30.
  db.profilesDao().put(makeProfile(999999, ProfileType::url));
  auto custom = db.profilesDao().customIds();
  std::sort(custom.begin(), custom.end());
  EXPECT_EQ(custom, (QList<int64_t>{5, 30}));
}

TEST(TolerantReads, BadRowsAreSkippedAndLoggedDamagedColumnsFallBack) {
  TempDb t;
  Database db(t.path());
  LogCapture log;
  for (int64_t id : {1, 2, 3}) db.profilesDao().put(makeProfile(id, ProfileType::file, id));
  auto& c = db.connection();
  // Two degrees of damage: an unknown type makes the whole row unreadable, whereas a list in place
  // of the map costs only that column, which falls back to an empty map.
  c.execute("UPDATE profiles SET type = 'weird' WHERE id = 2");
  c.execute("UPDATE profiles SET selected_map = '[1,2]' WHERE id = 3");
  const auto list = db.profilesDao().query();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].id, 1);
  EXPECT_EQ(list[1].id, 3);
  EXPECT_TRUE(list[1].selectedMap.isEmpty());
  EXPECT_EQ(log.count("Skipped unreadable profiles row"), 1);
  EXPECT_EQ(log.count("Discarded damaged string map and restored defaults"), 1);
  // ids() still reports profile 2, although query() skipped it. Code that compares both must
  // expect the difference.
  EXPECT_EQ(db.profilesDao().ids().size(), 3);

  // Proxy groups: damaged options are dropped one by one, but a bad type fails the profile's
  // whole list (and the stored rows stay as they are), while other profiles still read.
  Profile owner = makeProfile(9);
  db.profilesDao().put(owner);
  db.profilesDao().put(makeProfile(10));
  ProxyGroup g;
  g.id = 100;
  g.name = "A";
  g.interval = 300;
  g.hidden = true;
  db.proxyGroupsDao().put(g, 9);
  // The same g is reused, so 102 starts with the interval and hidden flag of 100, and later
  // differences come from the damage alone.
  g.id = 102;
  g.name = "C";
  db.proxyGroupsDao().put(g, 9);
  g.id = 103;
  g.name = "D";
  db.proxyGroupsDao().put(g, 10);
  c.execute("UPDATE proxy_groups SET definition = '{\"interval\":\"x\",\"hidden\":true}' WHERE id = 102");
  const auto groups = db.proxyGroupsDao().query(9);
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].interval, 300);
  // The text "x" in place of a number drops the interval; hidden, stored next to it, keeps its
  // value.
  EXPECT_FALSE(groups[1].interval);
  EXPECT_EQ(groups[1].hidden, true);
  EXPECT_EQ(log.count("Discarded damaged proxy group options values interval"), 1);
  g.id = 101;
  g.name = "B";
  db.proxyGroupsDao().put(g, 9);
  c.execute("UPDATE proxy_groups SET type = 'nonsense' WHERE id = 101");
  // Groups differ from profiles here: query throws instead of leaving the row out, and no
  // "Skipped" line is logged. A caller thus cannot take a shortened list for the full one and
  // write it back over the stored rows.
  EXPECT_THROW(db.proxyGroupsDao().query(9), std::exception);
  EXPECT_EQ(log.count("Skipped unreadable proxy_groups row"), 0);
  EXPECT_EQ(c.query("SELECT id FROM proxy_groups WHERE profile_id = 9").size(), 3);
  EXPECT_EQ(db.proxyGroupsDao().query(10).size(), 1);
}

TEST(Rules, AddedRulesOrderAndDisabledMarks) {
  TempDb t;
  Database db(t.path());
  db.profilesDao().put(makeProfile(1, ProfileType::url));
  db.profilesDao().put(makeProfile(2, ProfileType::url));
  auto& dao = db.rulesDao();
  struct Case { int64_t id; const char* line; std::optional<int64_t> owner; std::optional<QString> key; };
  // Keys sort as text and missing keys come last. Global: 11 (a0), 10 (a1), 12. Profile 1: 22 (a),
  // 20 (b), 21.
  const QList<Case> cases{{10, "DOMAIN,a,DIRECT", std::nullopt, "a1"}, {11, "DOMAIN,b,DIRECT", std::nullopt, "a0"},
                          {12, "DOMAIN,c,DIRECT", std::nullopt, std::nullopt}, {20, "DOMAIN,d,DIRECT", 1, "b"},
                          {21, "DOMAIN,e,DIRECT", 1, std::nullopt}, {22, "DOMAIN,f,DIRECT", 1, "a"},
                          {30, "DOMAIN,g,DIRECT", 2, "a"}};
  for (const auto& k : cases) {
    Rule r = makeRule(k.id, k.line);
    r.order = k.key;
    dao.putRule(r, k.owner);
  }
  dao.putDisabled(1, 11);
  // A repeated mark is accepted without a second row: delDisabled further down removes exactly 1.
  dao.putDisabled(1, 11);
  // Profile 2 disables rule 10, yet the rule must stay in the list of profile 1.
  dao.putDisabled(2, 10);
  EXPECT_EQ(ids(dao.queryGlobalRules()), (QStringList{"11", "10", "12"}));
  EXPECT_EQ(ids(dao.queryProfileRules(1)), (QStringList{"22", "20", "21"}));
  // A profile's own rules come before the global ones, and 11 is missing because profile 1 has
  // disabled it. Once the mark is deleted the list grows from 5 to 6.
  EXPECT_EQ(ids(dao.queryAddedRules(1)), (QStringList{"22", "20", "21", "10", "12"}));
  EXPECT_EQ(dao.delDisabled(1, 11), 1);
  EXPECT_EQ(ids(dao.queryAddedRules(1)).size(), 6);
  // Ordering an unknown rule changes no row and is no error; the result is the number of rows
  // touched.
  EXPECT_EQ(dao.order("zz", 999), 0);
  // A mark for a rule that no longer exists is refused.
  EXPECT_THROW(dao.putDisabled(1, 12345), DatabaseError);
}

TEST(Rules, ReplacingOrReorderingKeepsDisabledMarks) {
  TempDb t;
  Database db(t.path());
  db.profilesDao().put(makeProfile(1));
  auto& dao = db.rulesDao();
  QList<Rule> list{makeRule(1, "DOMAIN,a,DIRECT"), makeRule(2, "DOMAIN,b,DIRECT"), makeRule(3, "DOMAIN,c,DIRECT")};
  {
    Batch b;
    dao.setProfileRulesWithBatch(1, b, list);
    db.runBatch(b);
  }
  dao.putDisabled(1, 2);
  dao.putDisabled(1, 3);
  // Reorder (one key) and replace with a list in another order, without rule 3.
  const auto keyed = dao.queryProfileRules(1);
  // The key is generated to sort before the first rule's key, so rule 3 moves to the front with
  // one row written and the others untouched.
  dao.order(Indexing::generateKeyBetween(std::nullopt, keyed.first().order).value(), 3);
  {
    Batch b;
    // Rules 2 and 1 are listed in swapped order, 4 is new and 3 is left out. The result must
    // follow this list and not the keys stored before.
    dao.setProfileRulesWithBatch(1, b, {list[1], list[0], makeRule(4, "DOMAIN,d,DIRECT")});
    db.runBatch(b);
  }
  EXPECT_EQ(ids(dao.queryProfileRules(1)), (QStringList{"2", "1", "4"}));
  // A mark goes with its rule, as that of 3 does here. For the mark of 2 to survive, its row must
  // be updated in place and not deleted and inserted again.
  EXPECT_EQ(dao.queryDisabledRuleIds(1), QList<int64_t>{2});
  // An empty list empties the profile and leaves global rules alone.
  dao.putRule(makeRule(50, "MATCH,DIRECT"));
  {
    Batch b;
    dao.setProfileRulesWithBatch(1, b, {});
    db.runBatch(b);
  }
  EXPECT_TRUE(dao.queryProfileRules(1).isEmpty());
  EXPECT_EQ(dao.queryGlobalRules().size(), 1);
}

TEST(Rules, RenamesAndLookups) {
  TempDb t;
  Database db(t.path());
  db.profilesDao().put(makeProfile(1));
  db.profilesDao().put(makeProfile(2, ProfileType::url));
  auto& dao = db.rulesDao();
  // The five rules cover a plain use, a use nested in OR, a longer name that merely starts with
  // "ads", a use in a url profile and a global one.
  dao.putRule(makeRule(1, "RULE-SET,ads,REJECT"), 1);
  dao.putRule(makeRule(2, "OR,((RULE-SET,ads),(DOMAIN,x)),Proxy"), 1);
  dao.putRule(makeRule(3, "AND,((rule-set,adsmore),(DOMAIN,y)),Proxy"), 1);
  dao.putRule(makeRule(4, "RULE-SET,ads,REJECT"), 2);
  dao.putRule(makeRule(5, "RULE-SET,ads,REJECT"));
  // Profile 2 uses "ads" as well but is a url profile, so it is not reported.
  EXPECT_EQ(dao.profileIdsUsingRuleProvider("ads"), QSet<int64_t>{1});
  // An empty set of profiles means none, not all of them.
  EXPECT_EQ(dao.renameRuleProvider({}, "new", "ads"), 0);
  // Two rows change, rules 1 and 2. In the nested one just the name after RULE-SET is replaced,
  // and "adsmore" in rule 3 stays, because names are compared whole.
  EXPECT_EQ(dao.renameRuleProvider({1}, "blk", "ads"), 2);
  const auto rules = dao.queryProfileRules(1);
  EXPECT_EQ(rules[0].ruleProvider, "blk");
  EXPECT_TRUE(rules[1].content->contains("RULE-SET,blk"));
  EXPECT_TRUE(rules[2].content->contains("rule-set,adsmore"));
  EXPECT_EQ(dao.queryGlobalRules().first().ruleProvider, "ads");
  // Rules 2 and 3 had the target Proxy; rule 1 points to REJECT and is not counted.
  EXPECT_EQ(dao.renameRuleTarget(1, "P2", "Proxy"), 2);
  const auto named = dao.targetsNaming({"P2", "REJECT"});
  // Unlike the provider lookup above, this one reports the url profile 2 too.
  EXPECT_EQ(named.value(1), (QSet<QString>{"P2", "REJECT"}));
  EXPECT_EQ(named.value(2), QSet<QString>{"REJECT"});
  EXPECT_TRUE(dao.targetsNaming({}).isEmpty());
  // A name with quotes is bound, not spliced.
  EXPECT_EQ(dao.renameRuleTarget(1, "x'); DROP TABLE rules; --", "P2"), 2);
  EXPECT_EQ(dao.queryProfileRules(1).size(), 3);
}

TEST(Groups, DefinitionRenameRewriteAndChunkedDelete) {
  TempDb t;
  Database db(t.path());
  db.profilesDao().put(makeProfile(1));
  db.profilesDao().put(makeProfile(2));
  auto& dao = db.proxyGroupsDao();
  ProxyGroup g;
  g.id = 1;
  g.name = "G";
  g.type = GroupType::URLTest;
  g.use = QStringList{"old", "x", "old"};
  // Both the old and the new name have a position, to show what a rename does when the two
  // collide.
  g.usePosition = OrderedMap<QString, int64_t>{{"old", 1}, {"new", 2}};
  g.interval = 60;
  dao.put(g, 1);
  // The definition column holds just the options that are set, and use is kept in a column of its
  // own. The exact text is compared, so the order of the keys counts as well.
  EXPECT_EQ(db.connection().query("SELECT definition FROM proxy_groups").first().text("definition"),
            R"({"use-position":{"old":1,"new":2},"interval":60})");
  // A row that does not read as a group fails the rename, and the caller's transaction with it.
  {
    ProxyGroup bad;
    bad.id = 2;
    bad.name = "Bad";
    bad.use = QStringList{"old"};
    dao.put(bad, 2);
    db.connection().execute("UPDATE proxy_groups SET type = 'nonsense' WHERE id = 2");
    // Group 1 is readable and would be renamed, group 2 is not. The exception has to roll the
    // transaction back, so that group 1 still has its old names afterwards.
    EXPECT_THROW(db.transaction([&] { dao.renameUse({1, 2}, "new", "old"); }), std::exception);
    EXPECT_EQ(db.connection().query("SELECT use FROM proxy_groups WHERE id = 1").first().text("use"),
              R"(["old","x","old"])");
    db.connection().execute("DELETE FROM proxy_groups WHERE id = 2");
  }
  dao.renameUse({1}, "new", "old");
  const auto back = dao.query(1).first();
  // Both occurrences are renamed and the repetition stays. Of the positions, "new" keeps its own 2
  // and the 1 of "old" is dropped.
  EXPECT_EQ(back.use, (QStringList{"new", "x", "new"}));
  EXPECT_EQ(back.usePosition->size(), 1);
  EXPECT_EQ(back.usePosition->value("new"), 2);
  EXPECT_EQ(dao.profileIdsUsing("new"), QList<int64_t>{1});
  // "ne" is only the beginning of a stored name and must not match.
  EXPECT_TRUE(dao.profileIdsUsing("ne").isEmpty());
  // Rewriting with an unchanged group must be accepted too; the second call then renames the group
  // to H.
  dao.rewrite(dao.query(1), [](const ProxyGroup& x) { return x; });
  dao.rewrite(dao.query(1), [](ProxyGroup x) { x.name = "H"; return x; });
  EXPECT_EQ(dao.names(), QStringList{"H"});
  EXPECT_TRUE(dao.names(1).isEmpty());
  QList<int64_t> many;
  for (int64_t i = 0; i < 2000; ++i) many << i + 10;
  Batch b;
  deleteInChunks(b, "proxy_groups", "id", many);
  // SQLite limits the bound values of a statement, so a long id list is split. 2000 ids give three
  // statements with 200 in the last, which leaves 1800 for the two before it.
  EXPECT_EQ(b.items().size(), 3);
  EXPECT_EQ(b.items()[2].params.size(), 200);
  Batch none;
  // No ids, no statement: an empty list must not turn into a delete without a condition.
  deleteInChunks(none, "rules", "id", {});
  EXPECT_TRUE(none.isEmpty());
  dao.delAll({1});
  EXPECT_EQ(dao.profileGroupsCount(1), 0);
}

TEST(Cascades, DeletingAProfileTakesItsRowsAlong) {
  TempDb t;
  Database db(t.path());
  db.profilesDao().put(makeProfile(1));
  db.profilesDao().put(makeProfile(2));
  db.rulesDao().putRule(makeRule(1, "DOMAIN,a,DIRECT"), 1);
  db.rulesDao().putRule(makeRule(2, "DOMAIN,b,DIRECT"));
  db.rulesDao().putDisabled(1, 2);
  // Both profiles disable global rule 2. Deleting profile 1 must take its own mark and leave that
  // of profile 2.
  db.rulesDao().putDisabled(2, 2);
  ProxyGroup g;
  g.id = 5;
  g.name = "G";
  db.proxyGroupsDao().put(g, 1);
  CustomProxy p;
  p.id = 7;
  p.definition = Json{{"name", "n"}, {"type", "ss"}};
  p.emptyOptions.insert(ProxyField::password);
  db.customProxiesDao().put(p);
  db.proxyDialersDao().set(1, 7, QString("G"));
  int notified = 0;
  db.subscribe({"proxy_groups"}, [&](const QSet<QString>&) { ++notified; });
  EXPECT_EQ(db.deleteProfile(1), 1);
  EXPECT_EQ(db.deleteProfile(1), 0);
  // Two calls, two notifications: the second delete removes nothing and returns 0, but subscribers
  // still hear of it.
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(db.rulesDao().queryProfileRules(1).isEmpty());
  EXPECT_EQ(db.rulesDao().queryGlobalRules().size(), 1);
  EXPECT_EQ(db.rulesDao().queryDisabledRuleIds(2), QList<int64_t>{2});
  EXPECT_TRUE(db.proxyDialersDao().query(1).isEmpty());
  // The custom proxy belongs to no profile and stays, though its dialer row under profile 1 is
  // gone. Its set of empty options must survive storage as well.
  EXPECT_EQ(db.customProxiesDao().query().first().emptyOptions.size(), 1);
}

TEST(Restore, WritesPurgesAndSkipsEmpty) {
  TempDb t;
  Database db(t.path());
  db.profilesDao().put(makeProfile(1));
  int notified = 0;
  db.subscribe({"profiles", "rules"}, [&](const QSet<QString>&) { ++notified; });
  // Empty data must not wake the subscribers.
  db.restore({});
  EXPECT_EQ(notified, 0);
  MigrationData d;
  Profile replaced = makeProfile(1);
  replaced.label = "again";
  d.profiles << replaced;
  // Rule 2 names profile 42, which does not exist, so it is purged. Rule 1 of profile 1 and the
  // global rule 3 remain, which makes the count of 2.
  d.rules << makeRule(1, "DOMAIN,a,DIRECT", 1) << makeRule(2, "DOMAIN,b,DIRECT", 42) << makeRule(3, "MATCH,DIRECT");
  // The mark on rule 2 has to go with the purged rule; the one on rule 3 stays.
  d.disabledRules << DisabledRule{1, 2} << DisabledRule{1, 3};
  db.restore(d);
  // Profiles and rules both changed, yet the subscriber is called once for the whole restore.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(db.profilesDao().get(1)->label, "again");
  auto& c = db.connection();
  EXPECT_EQ(sqlValueText(*c.scalar("SELECT COUNT(*) FROM rules")), "2");
  EXPECT_EQ(db.rulesDao().queryDisabledRuleIds(1), QList<int64_t>{3});
}

TEST(SmallTables, IconsAndIpQualities) {
  TempDb t;
  Database db(t.path());
  auto& icons = db.iconRecordsDao();
  // Times rise with i, so with five more than the cap the oldest, u0 to u4, are removed. The
  // newest comes first in the list and u5 is the last one left.
  for (int i = 0; i < IconRecordsDao::kCap + 5; ++i) icons.put(QStringLiteral("u%1").arg(i), 1000 + i);
  const auto list = icons.query();
  EXPECT_EQ(list.size(), IconRecordsDao::kCap);
  EXPECT_EQ(list.first().url, QStringLiteral("u%1").arg(IconRecordsDao::kCap + 4));
  EXPECT_EQ(list.last().url, "u5");
  EXPECT_EQ(icons.del("u5"), 1);

  auto& ipq = db.ipQualitiesDao();
  const QDateTime now = QDateTime::fromSecsSinceEpoch(2000000000);
  const auto age = std::chrono::seconds(259200);
  const Json q{{"ip", "1.2.3.4"}, {"source", "geoLookup"}, {"type", "hosting"}, {"organization", "Org"}, {"asn", 13335},
               {"isProxy", true}};
  // Stored as of 10 seconds before now. At now the row is 10 s old and fresh; 259200 s later it is
  // 259210 s old, past the limit.
  ipq.put(q, now.addSecs(-10), age, now);
  EXPECT_TRUE(ipq.fresh("1.2.3.4", age, now));
  EXPECT_FALSE(ipq.fresh("1.2.3.4", age, now.addSecs(259200)));
  // A row the IP quality reader cannot read is skipped with a warning naming the table.
  struct Damage { const char* key; Json value; };
  // One field at a time is spoiled, by an unknown name or by a value of the wrong type. isVpn is
  // not in q at all, so an extra field with a bad type also makes the row unreadable.
  const Damage damages[] = {{"source", "ipapi"}, {"type", "campus"}, {"organization", 7}, {"asn", "AS1"}, {"isVpn", "yes"}};
  for (const auto& d : damages) {
    SCOPED_TRACE(d.key);
    Json bad = q;
    bad[d.key] = d.value;
    db.connection().execute(QStringLiteral("UPDATE ip_qualities SET quality = '%1'").arg(jsonText(bad)));
    // Created anew for each case, so the expected count of 1 belongs to this damage alone.
    LogCapture log;
    EXPECT_FALSE(ipq.fresh("1.2.3.4", age, now));
    EXPECT_EQ(log.count("Skipped unreadable ip_qualities row"), 1);
  }
  // Well-formed JSON with nothing but the address: missing fields make the row unreadable too.
  db.connection().execute("UPDATE ip_qualities SET quality = '{\"ip\":\"1.2.3.4\"}'");
  LogCapture log;
  EXPECT_FALSE(ipq.fresh("1.2.3.4", age, now));
  EXPECT_EQ(log.count("Skipped unreadable ip_qualities row"), 1);

  IconSet s;
  s.id = 3;
  s.name = "set";
  s.icons = {{"a", "https://x/a.png"}};
  db.iconSetsDao().put(s);
  EXPECT_EQ(db.iconSetsDao().query().first(), s);
}

// A set is read whole, by id, or without its icons; a row whose icons cannot be read is left out.
TEST(IconSets, ReadWholeByIdOrWithoutIcons) {
  TempDb t;
  Database db(t.path());
  IconSet a{1, "First", "https://sets.example/a.json", {{"a", "https://x/a.png"}, {"b", "https://x/b.png"}}, QDateTime::fromSecsSinceEpoch(1700000000), 0};
  IconSet b{2, "Second", "", {{"c", "https://x/c.png"}}, std::nullopt, 1};
  IconSet c{3, "Damaged", "", {{"d", "https://x/d.png"}}, std::nullopt, 2};
  db.iconSetsDao().putAll({a, b, c});
  // The icon loses its url, which makes the icons of set 3 unreadable while its other columns stay
  // intact.
  db.connection().execute("UPDATE icon_sets SET icons = '[{\"name\":\"d\"}]' WHERE id = 3");
  LogCapture log;
  EXPECT_EQ(db.iconSetsDao().query(), (QList<IconSet>{a, b}));
  EXPECT_EQ(db.iconSetsDao().find(2), b);
  EXPECT_FALSE(db.iconSetsDao().find(4));
  // Set 3 is included here, because its icons are not looked at. That is also why the log below
  // holds one line, from query() alone.
  const QList<IconSet> heads = db.iconSetsDao().queryWithoutIcons(), stored{a, b, c};
  ASSERT_EQ(heads.size(), stored.size());
  for (qsizetype i = 0; i < heads.size(); ++i) {
    IconSet head = stored[i];
    head.icons.clear();
    EXPECT_EQ(heads[i], head) << head.name.toStdString();
  }
  EXPECT_EQ(log.count("Skipped unreadable icon_sets row"), 1);
}

// The app ends without closing its connection: a commit that fills the log (here an icon set of
// about 4.6 MB) leaves it empty behind it, the rows in the file. A small one leaves it as it is.
TEST(WriteAheadLog, ALargeCommitLeavesItEmpty) {
  TempDb t;
  Database db(t.path());
  const QString log = t.path() + QStringLiteral("-wal");
  db.iconSetsDao().put(IconSet{1, "Small", "", {{"a", "https://x/a.png"}}, std::nullopt, 0});
  // The small commit stays in the log, which gives the large one something to clear.
  EXPECT_GT(QFileInfo(log).size(), 0);
  IconSet large{2, "Large", "", {}, std::nullopt, 1};
  for (int i = 0; i < 60000; ++i) large.icons.append({QStringLiteral("icon_%1.svg").arg(i), QStringLiteral("https://icons.example/glyphs/%1.svg").arg(i)});
  db.iconSetsDao().put(large);
  // An ordinary checkpoint lets the log be reused from its start but does not shrink it; a size of
  // 0 takes one that truncates.
  EXPECT_EQ(QFileInfo(log).size(), 0);
  // A connection of its own, so nothing comes from the writer's cache. With the log empty, the
  // rows must be in the main file.
  Database reader(t.path(), Database::Options{true, {}});
  EXPECT_EQ(reader.iconSetsDao().find(2), large);
}

// One read sees one database state: a write that lands between the list of sets and a set's icons
// (here at the damaged row's log line, from another connection) shows in the next read only.
TEST(IconSets, AReadSeesOneDatabaseState) {
  TempDb t;
  Database db(t.path());
  IconSet damaged{1, "Damaged", "", {{"d", "https://x/d.png"}}, std::nullopt, 0};
  IconSet second{2, "Second", "", {{"c", "https://x/c.png"}}, std::nullopt, 1};
  db.iconSetsDao().putAll({damaged, second});
  db.connection().execute("UPDATE icon_sets SET icons = '[{\"name\":\"d\"}]' WHERE id = 1");
  IconSet changed = second;
  changed.name = "Renamed";
  changed.icons = {{"e", "https://x/e.png"}, {"f", "https://x/f.png"}};
  Database reader(t.path(), Database::Options{true, {}});
  LogCapture quiet;
  bool wrote = false;
  // The sink runs in the middle of reader's query, at the moment the damaged row is reported. Set
  // 2 changes at that point, before query has returned.
  commonPrint().setSink([&](LogLevel, const QString& line) {
    if (wrote || !line.contains("Skipped unreadable icon_sets row")) return;
    // Set before the write, so that a line logged during put cannot start it again.
    wrote = true;
    db.iconSetsDao().put(changed);
  });
  const QList<IconSet> during = reader.iconSetsDao().query();
  EXPECT_TRUE(wrote);
  // Set 2 must appear with both its old name and its old icons; a mixture would mean that the read
  // had spanned two states.
  EXPECT_EQ(during, QList<IconSet>{second});
  // The sink refers to locals of this test and must be taken out before they end.
  commonPrint().setSink({});
  EXPECT_EQ(reader.iconSetsDao().query(), QList<IconSet>{changed});
  // A transaction left open would hold the connection to its old state and keep the log from being
  // cut.
  EXPECT_FALSE(reader.connection().inTransaction());
  // Inside a write transaction the read joins it and sees its own changes.
  db.transaction([&] {
    // SQLite has no nested BEGIN, so a read that always opened its own transaction would fail
    // here.
    db.connection().execute("UPDATE icon_sets SET name = 'Inside' WHERE id = 2");
    EXPECT_EQ(db.iconSetsDao().find(2)->name, "Inside");
  });
  EXPECT_EQ(reader.iconSetsDao().find(2)->name, "Inside");
}

namespace {
// SQLite calls this whenever the connection meets a lock; calls is the counter that was registered
// with it.
int countBusy(void* calls, int) {
  ++*static_cast<int*>(calls);
  return 0;  // give up at once: the test counts the waits, it does not make them
}
}  // namespace

// The cut after a large commit never waits for a reader still on an older state (a detached read
// on its own connection): the commit ends, the log stays, and a commit after the read ends cuts it.
TEST(WriteAheadLog, ALargeCommitNeverWaitsForAReader) {
  TempDb t;
  Database db(t.path());
  const QString log = t.path() + QStringLiteral("-wal");
  db.iconSetsDao().put(IconSet{1, "Small", "", {{"a", "https://x/a.png"}}, std::nullopt, 0});
  Database reader(t.path(), Database::Options{true, {}});
  reader.connection().execScript("BEGIN");
  // BEGIN alone takes no snapshot: SQLite fixes the state at the first read, so this query is
  // needed to make the reader hold the old one.
  EXPECT_EQ(reader.iconSetsDao().queryWithoutIcons().size(), 1);
  int waits = 0;
  // A connection has one busy handler, so this replaces the timeout set at opening. It has to come
  // after db was opened.
  sqlite3_busy_handler(db.connection().handle(), &countBusy, &waits);
  IconSet large{2, "Large", "", {}, std::nullopt, 1};
  for (int i = 0; i < 60000; ++i) large.icons.append({QStringLiteral("icon_%1.svg").arg(i), QStringLiteral("https://icons.example/glyphs/%1.svg").arg(i)});
  db.iconSetsDao().put(large);
  // No lock was waited for. The log keeps its content, since the reader may still need the state
  // from before the commit.
  EXPECT_EQ(waits, 0);
  EXPECT_GT(QFileInfo(log).size(), 0);
  // The reader still sees the state it began with.
  EXPECT_EQ(reader.iconSetsDao().queryWithoutIcons().size(), 1);
  reader.connection().execScript("ROLLBACK");
  // A small commit, which in the first log test left the log alone. Here the log is still full
  // from the large one, and with the reader gone it can be cut.
  db.iconSetsDao().put(IconSet{3, "After", "", {{"b", "https://x/b.png"}}, std::nullopt, 2});
  EXPECT_EQ(QFileInfo(log).size(), 0);
  EXPECT_EQ(reader.iconSetsDao().find(2), large);
  EXPECT_EQ(reader.iconSetsDao().queryWithoutIcons().size(), 3);
}

#include "verdane/database/app_migration_store.h"
#include <QFile>

TEST(Restore, MigratedRowsRollBackWhenTheSettingsSaveFails) {
  TempDb t;
  LogCapture quiet;
  Database db(t.path());
  // Preferences under a path whose folder is a file: every save fails.
  { QFile blocker(t.dir.filePath("blocker")); ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); }
  // Its folder would have to be the file "blocker", so saving cannot work whatever rights the test
  // runs with.
  storage::Preferences broken(t.dir.filePath("blocker/shared_preferences.json"));
  storage::ConfigCodec codec;
  codec.realFromJson = [](const std::optional<Json>& m) { return m ? *m : Json::object(); };
  codec.strictFromJson = [](const Json& m) { return m; };
  // Ignores its input and returns one profile and one global rule, so any row found later can only
  // come from this migration.
  codec.legacyMigrate = [](const Json&) {
    storage::MigrationData d;
    d.configMap = Json{{"migrated", true}};
    d.profiles << makeProfile(1);
    d.rules << makeRule(5, "DOMAIN,a,DIRECT");
    return d;
  };
  AppMigrationStore failing(broken, db);
  // The old layout is read from the settings: set it in memory (the file cannot be written).
  broken.setString("config", R"({"proxiesStyle":"x"})");
  EXPECT_THROW(storage::Migration(failing, codec).run(), StateError);
  // The rows and the settings must succeed together. Rows left behind by a failed save would meet
  // the same migration again at the next start.
  EXPECT_TRUE(db.profilesDao().ids().isEmpty());
  EXPECT_TRUE(db.rulesDao().queryGlobalRules().isEmpty());
  storage::Preferences good(t.dir.filePath("shared_preferences.json"));
  good.setString("config", R"({"proxiesStyle":"x"})");
  AppMigrationStore working(good, db);
  storage::Migration(working, codec).run();
  // Run twice on purpose: after the first run the settings hold version 1, and the second must
  // neither fail nor add rows.
  storage::Migration(working, codec).run();
  EXPECT_EQ(db.profilesDao().ids(), QList<int64_t>{1});
  EXPECT_EQ(db.rulesDao().queryGlobalRules().size(), 1);
  EXPECT_EQ(good.getVersion(), 1);
}
