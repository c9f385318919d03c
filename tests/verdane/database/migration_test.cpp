// Every older schema version as a hand-built file, upgraded and compared with a new file.
#include "test_support.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/database/daos.h"
#include "verdane/database/schema.h"
#include <QFile>

using namespace ks;
using namespace ks::db;
using namespace ks::db::test;

namespace {

// Gives the CREATE TABLE statement of today's definition minus the named columns, working on a
// copy so the shared definition stays whole. Fixtures built this way follow the current schema: a
// column added in a new version must also join the drop lists for the versions before it, or their
// files would already contain it. A name that matches no column is ignored silently.
QString without(const TableDef& t, const QStringList& drop) {
  TableDef copy = t;
  copy.columns.erase(std::remove_if(copy.columns.begin(), copy.columns.end(),
                                    [&](const ColumnDef& c) { return drop.contains(c.name); }),
                     copy.columns.end());
  return copy.createSql();
}

// The tables of a file written at schema version v, as the upgrade steps expect them.
QStringList fixtureSchema(int v) {
  QStringList s;
  // The statement is left without its closing parenthesis so that match_target can still be
  // appended for versions 4 to 16; the branch below closes it. The mode column is called
  // overwrite_type up to version 9 and extend_type from 10 on.
  QString profiles = QStringLiteral(
      "CREATE TABLE profiles (id INTEGER NOT NULL PRIMARY KEY, label TEXT NOT NULL, current_group_name TEXT NULL, "
      "url TEXT NOT NULL, last_update_date INTEGER NULL, %1 TEXT NOT NULL, script_id INTEGER NULL, "
      "auto_update_duration_millis INTEGER NOT NULL, subscription_info TEXT NULL, auto_update INTEGER NOT NULL, "
      "selected_map TEXT NOT NULL, unfold_set TEXT NOT NULL, \"order\" INTEGER NULL")
                         .arg(v < 10 ? "overwrite_type" : "extend_type");
  // From version 17 on the table is today's definition less the columns that came later. Version
  // 18 lacks both age_secret_key and exit_targets, version 20 only exit_targets.
  if (v >= 17) {
    QStringList drop;
    if (v < 19) drop << "age_secret_key";
    if (v < 25) drop << "exit_targets";
    s << without(tables::profiles(), drop);
  } else {
    if (v >= 4) profiles += ", match_target TEXT NULL";
    s << profiles + ")";
  }
  QStringList scriptDrop;
  if (v < 4) scriptDrop << "url";
  if (v < 5) scriptDrop << "order";
  s << without(tables::scripts(), scriptDrop);
  // Rules have three layouts: version 1 keeps the whole line in value, versions 2 to 16 split it
  // into columns, and from 17 on the current definition applies, without custom_exit before 25.
  if (v == 1) s << "CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, value TEXT NOT NULL)";
  else if (v < 17)
    s << "CREATE TABLE rules (id INTEGER NOT NULL PRIMARY KEY, rule_action TEXT NOT NULL DEFAULT \"\", content TEXT, "
         "rule_target TEXT, rule_provider TEXT, sub_rule TEXT, no_resolve INTEGER NOT NULL DEFAULT 0, "
         "src INTEGER NOT NULL DEFAULT 0)";
  else s << without(tables::rules(), v < 25 ? QStringList{"custom_exit"} : QStringList{});
  // Before version 17 a separate mapping table says which profile a rule belongs to, in what scene
  // and at what position. Later files have no such table; they hold the disabled rules in a table
  // of their own.
  if (v < 17) {
    s << "CREATE TABLE profile_rule_mapping (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NULL, "
         "rule_id INTEGER NOT NULL, scene TEXT NULL, \"order\" TEXT NULL)";
  } else {
    // Statements run in list order, so the indexes have to follow the tables they cover; rules was
    // appended above.
    s << tables::disabledRules().createSql() << tables::proxyDialers().createSql();
    for (const char* i : {"idx_rule_target", "idx_rules_profile_order"}) s << indexNamed(i).sql;
  }
  // Up to version 17 a proxy group has one column per option. The index on profile and order
  // already exists at 17, so that version pairs the old table with the current index.
  if (v < 18) {
    s << "CREATE TABLE proxy_groups (id INTEGER NOT NULL PRIMARY KEY, profile_id INTEGER NOT NULL, name TEXT NOT NULL, "
         "type TEXT NOT NULL, proxies TEXT NULL, use TEXT NULL, url TEXT, interval INTEGER, timeout INTEGER, "
         "max_failed_times INTEGER, filter TEXT, exclude_filter TEXT, exclude_type TEXT, expected_status TEXT, "
         "tolerance INTEGER, strategy TEXT, hash_key TEXT, default_selected TEXT, empty_fallback TEXT, icon TEXT, "
         "lazy INTEGER, disable_u_d_p INTEGER, include_all INTEGER, include_all_proxies INTEGER, "
         "include_all_providers INTEGER, hidden INTEGER, \"order\" TEXT NULL)";
    if (v == 17) s << indexNamed("idx_proxy_groups_profile_order").sql;
  } else {
    s << tables::proxyGroups().createSql() << indexNamed("idx_proxy_groups_profile_order").sql;
  }
  if (v >= 2) s << tables::iconRecords().createSql();
  if (v >= 6) s << tables::clashProviders().createSql();
  // Versions below 10 have no custom_proxies table at all, which is why the second branch tests
  // for 17 instead of being a plain else. Only versions 10 to 16 have profile_id and the index on
  // it.
  if (v >= 10 && v < 17) {
    s << "CREATE TABLE custom_proxies (id INTEGER NOT NULL PRIMARY KEY, definition TEXT NOT NULL, \"order\" TEXT NULL, "
         "profile_id INTEGER NULL)"
      << "CREATE INDEX idx_custom_proxies_profile_order ON custom_proxies (profile_id, \"order\")";
  } else if (v >= 17) {
    s << without(tables::customProxies(), v < 20 ? QStringList{"empty_options"} : QStringList{});
  }
  if (v >= 17) s << tables::iconSets().createSql();
  if (v >= 21) s << tables::ipQualities().createSql();
  // The module table starts at version 22 without the three consent columns, gains asks_consent
  // and accepted at 26, and consent_digest at 27. Below 22 no branch applies and the table is
  // absent.
  if (v >= 22 && v < 26) s << without(tables::mitmModules(), {"asks_consent", "accepted", "consent_digest"});
  else if (v == 26) s << without(tables::mitmModules(), {"consent_digest"});
  else if (v >= 27) s << tables::mitmModules().createSql();
  return s;
}

// Writes the file through a bare Connection, so no upgrade runs while it is being built. The data
// statements come after all tables exist and must fit the columns of version v. The stored user
// version is what later tells Database where to start, and the connection is closed on return,
// before a test opens the file.
void buildFixture(const QString& path, int v, const QStringList& data = {}) {
  Connection c(path);
  for (const auto& sql : fixtureSchema(v)) c.execScript(sql);
  for (const auto& sql : data) c.execScript(sql);
  c.setUserVersion(v);
}

// Builds the INSERT for one profile with the columns that version v has. The url and mode are put
// in quotes here, but scriptId and match go in as raw SQL: "NULL" means no value, and a text has
// to bring its own quotes, as in "' DIRECT '". Below version 4 match is ignored because the column
// does not exist.
QString profileRow(int v, int64_t id, const QString& url, const QString& mode, const QString& scriptId = "NULL",
                   const QString& match = "NULL") {
  QString cols = "id, label, url, last_update_date, %1, script_id, auto_update_duration_millis, auto_update, selected_map, "
                 "unfold_set";
  // The first arg call fills both %1 places with the id; the second fills %2 to %4 in one go. Id 1
  // with an empty url and mode standard gives 1, 'p1', '', NULL, 'standard', NULL and the fixed
  // rest.
  QString vals = QString("%1, 'p%1', '%2', NULL, '%3', %4, 86400000, 1, '{}', '[]'").arg(id).arg(url, mode, scriptId);
  cols = cols.arg(v < 10 ? "overwrite_type" : "extend_type");
  if (v >= 4) {
    cols += ", match_target";
    vals += ", " + match;
  }
  // The type column is new in 17 and gets the same split that the upgrade has to derive for older
  // files: an empty url means file, anything else url.
  if (v >= 17) {
    cols += ", type";
    vals += QString(", '%1'").arg(url.isEmpty() ? "file" : "url");
  }
  return QString("INSERT INTO profiles (%1) VALUES (%2)").arg(cols, vals);
}

// Columns, declarations, keys, foreign keys and indexes of every table.
QStringList schemaOf(Connection& c) {
  // The result is a list of plain text lines, so two files can be compared with one equality check
  // and a mismatch shows the table concerned.
  QStringList out;
  for (const auto* t : allTables()) {
    QStringList cols;
    for (const auto& r : c.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {t->name}))
      cols << QString("%1 %2 %3 %4 %5")
                  .arg(r.text("name"), r.text("type"), sqlValueText(r.value("notnull")), sqlValueText(r.value("dflt_value")),
                       sqlValueText(r.value("pk")));
    // Column order is not compared: ALTER TABLE appends new columns at the end, while a new file
    // has them in declaration order.
    std::sort(cols.begin(), cols.end());
    out << t->name + ": " + cols.join("; ");
    // SQLite reports a null target column when a foreign key names only the table, so that field
    // goes through sqlValueText and not through text.
    QStringList fks;
    for (const auto& r : c.query("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)", {t->name}))
      fks << QString("%1 -> %2.%3 %4").arg(r.text("from"), r.text("table"), sqlValueText(r.value("to")), r.text("on_delete"));
    std::sort(fks.begin(), fks.end());
    out << t->name + " fk: " + fks.join("; ");
  }
  // Indexes that SQLite creates itself for key constraints have no SQL text and are filtered out.
  // The others are compared by name and table only, so a difference in the indexed columns would
  // not show here.
  QStringList idx;
  for (const auto& r : c.query("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
    idx << r.text("name") + " on " + r.text("tbl_name");
  std::sort(idx.begin(), idx.end());
  out << "indexes: " + idx.join("; ");
  // The table names are read from the file and not from allTables(), so a table that an upgrade
  // forgets to drop makes the lists differ.
  QStringList extra;
  for (const auto& r : c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
    extra << r.text("name");
  std::sort(extra.begin(), extra.end());
  out << "tables: " + extra.join(", ");
  return out;
}

}  // namespace

TEST(SchemaMigration, EveryOlderVersionUpgradesToTheNewSchema) {
  TempDb fresh;
  QStringList expected;
  {
    // Opening a path with no schema yet creates the current one, which serves as the reference for
    // all versions below.
    Database db(fresh.path());
    expected = schemaOf(db.connection());
  }
  // No upgrade step creates the icon records' index: only a new file has it.
  for (QString& line : expected)
    if (line.startsWith("indexes: ")) {
      // The prefix "indexes: " is 9 characters long; what follows splits back into single entries.
      // The assertion stops the test if the exempted index is no longer in a new file, so the
      // exception cannot outlive its reason.
      QStringList names = line.mid(9).split("; ");
      ASSERT_TRUE(names.removeOne("last_accessed_url on icon_records"));
      line = "indexes: " + names.join("; ");
    }
  LogCapture quiet;
  // The loop covers each version below the current one, so raising kSchemaVersion adds a round by
  // itself. fixtureSchema then has to describe the version that was current until now.
  for (int v = 1; v < kSchemaVersion; ++v) {
    TempDb t;
    // One profile without and one with a url, to check that the type is derived for files older
    // than 17 and kept for newer ones.
    QStringList data{profileRow(v, 1, "", "standard"), profileRow(v, 2, "https://x", "standard")};
    // A mapping row with a null profile id makes rule 1 global. From version 17 on the order key
    // is stored in the rule itself, so the insert below carries it instead.
    if (v < 17) data << "INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene, \"order\") VALUES (1, NULL, 1, NULL, 'a0')";
    if (v == 1) data << "INSERT INTO rules (id, value) VALUES (1, 'DOMAIN,a.com,DIRECT')";
    else if (v < 17)
      data << "INSERT INTO rules (id, rule_action, content, rule_target) VALUES (1, 'DOMAIN', 'a.com', 'DIRECT')";
    else data << "INSERT INTO rules (id, rule_action, content, rule_target, \"order\") VALUES (1, 'DOMAIN', 'a.com', 'DIRECT', 'a0')";
    buildFixture(t.path(), v, data);
    Database::Options o;
    // The lambda refers to t, which is declared before the database and so outlives it.
    o.modulesDir = [&] { return t.dir.path(); };
    // An exception is recorded with its version and the loop goes on, so one run can report
    // several broken versions. A failed ASSERT, by contrast, returns from the whole test.
    try {
      Database db(t.path(), o);
      EXPECT_EQ(db.openedVersion(), v);
      EXPECT_EQ(schemaOf(db.connection()), expected) << "from version " << v;
      EXPECT_EQ(db.connection().userVersion(), kSchemaVersion);
      const auto profiles = db.profilesDao().query();
      ASSERT_EQ(profiles.size(), 2) << v;
      EXPECT_EQ(profiles[0].type, ProfileType::file) << v;
      EXPECT_EQ(profiles[1].type, ProfileType::url) << v;
      const auto rules = db.rulesDao().queryGlobalRules();
      ASSERT_EQ(rules.size(), 1) << v;
      // For version 1 the line was split into columns by the upgrade; rawValue joins them again
      // and must give the same text.
      EXPECT_EQ(rules[0].rawValue(), "DOMAIN,a.com,DIRECT") << v;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "version " << v << ": " << e.what();
    }
  }
}

TEST(SchemaMigration, Version1RuleLinesBecomeColumns) {
  TempDb t;
  // Two rules of different shape: one with a hyphen in its type, one with the trailing no-resolve
  // option. Their mapping keys, 'b' for rule 1 and 'a' for rule 2, run against the ids so that a
  // change of order can be seen.
  buildFixture(t.path(), 1,
               {profileRow(1, 1, "", "standard"),
                "INSERT INTO rules (id, value) VALUES (1, 'DOMAIN-KEYWORD,ads,REJECT'), (2, 'IP-CIDR,1.0.0.0/8,DIRECT,no-resolve')",
                "INSERT INTO profile_rule_mapping VALUES (1, NULL, 1, NULL, 'b'), (2, NULL, 2, NULL, 'a')"});
  Database db(t.path());
  auto& c = db.connection();
  EXPECT_FALSE(db.columnsOf("rules").contains("value"));
  const auto row = c.query("SELECT * FROM rules WHERE id = 1").first();
  // The hyphen of the type in the text line becomes an underscore in the column.
  EXPECT_EQ(row.text("rule_action"), "DOMAIN_KEYWORD");
  EXPECT_EQ(row.text("content"), "ads");
  EXPECT_EQ(row.text("rule_target"), "REJECT");
  EXPECT_EQ(row.integer("no_resolve"), 0);
  EXPECT_EQ(c.query("SELECT no_resolve FROM rules WHERE id = 2").first().integer("no_resolve"), 1);
  // Keys are redrawn with the former order reversed.
  QStringList order;
  // Sorted by the old keys the rules would come out as 2, 1; reversed they are 1, 2.
  for (const auto& r : db.rulesDao().queryGlobalRules()) order << QString::number(r.id);
  EXPECT_EQ(order, (QStringList{"1", "2"}));
}

TEST(SchemaMigration, Version16MappingsCustomProxiesAndLegacyRules) {
  TempDb t;
  const int v = 16;
  // The mapping values are id, profile, rule, scene and order. Rules 1 to 3 are global, 4 and 5
  // were added by profile 2, and 7 by profile 1. Special cases are rule 8, mapped to a profile 99
  // that does not exist, rule 1, mapped twice with keys 'a' and 'z', and mapping 10, which
  // disables rule 2 for profile 1.
  buildFixture(t.path(), v,
               {profileRow(v, 1, "https://a", "standard"), profileRow(v, 2, "https://b", "rule"),
                "INSERT INTO rules (id, rule_action, content, rule_target, sub_rule) VALUES "
                "(1, 'DOMAIN', 'g1', 'DIRECT', NULL), (2, 'DOMAIN', 'g2', 'DIRECT', NULL), (3, 'DOMAIN', 'g3', 'DIRECT', NULL),"
                "(4, 'DOMAIN', 'own1', 'DIRECT', NULL), (5, 'DOMAIN', 'own2', 'DIRECT', NULL),"
                "(6, 'DIRECT', '', '', NULL), (7, 'SUB-RULE,(NETWORK,tcp),sub1', '(NETWORK,tcp)', '', ''),"
                "(8, 'DOMAIN', 'gone', 'DIRECT', NULL)",
                "INSERT INTO profile_rule_mapping VALUES (1, NULL, 1, NULL, 'a'), (2, NULL, 2, NULL, 'b'), "
                "(3, NULL, 3, NULL, 'c'), (4, 2, 4, 'added', 'a'), (5, 2, 5, 'added', 'b'), (6, NULL, 6, NULL, 'd'),"
                "(7, 1, 7, 'added', 'a'), (8, 99, 8, 'added', 'a'), (9, NULL, 1, NULL, 'z'), (10, 1, 2, 'disabled', NULL)",
                "INSERT INTO custom_proxies VALUES (1, '{\"name\":\"shared\"}', 'a', NULL), (2, '{\"name\":\"mine\"}', 'b', 1)"});
  Database db(t.path());
  auto& rules = db.rulesDao();
  // Rule 6 had a target in its type column and no payload: gone with its mapping.
  EXPECT_TRUE(db.connection().query("SELECT id FROM rules WHERE id IN (6, 8)").isEmpty());
  // Rule 7 had its whole line in the type column. It is taken apart without splitting at the comma
  // inside the parentheses, so sub1 ends up as the sub rule, and the empty target becomes null.
  const auto sub = db.connection().query("SELECT * FROM rules WHERE id = 7").first();
  EXPECT_EQ(sub.text("rule_action"), "SUB_RULE");
  EXPECT_EQ(sub.text("sub_rule"), "sub1");
  EXPECT_TRUE(isNull(sub.value("rule_target")));
  // The profile in another mode loses its added rules and gets every global rule disabled.
  EXPECT_TRUE(rules.queryProfileRules(2).isEmpty());
  // Rules 4 and 5 were its own and are gone, 6 was removed and 7 belongs to profile 1, which
  // leaves 1, 2 and 3. Sorting keeps the check independent of the query's order.
  auto disabled = rules.queryDisabledRuleIds(2);
  std::sort(disabled.begin(), disabled.end());
  EXPECT_EQ(disabled, (QList<int64_t>{1, 2, 3}));
  // Profile 1 was already in standard mode, so it keeps just the one rule it had disabled.
  EXPECT_EQ(rules.queryDisabledRuleIds(1), QList<int64_t>{2});
  // Of the two mappings of rule 1 the key 'a' counts, not 'z'.
  EXPECT_EQ(rules.queryGlobalRules().first().order, "a");
  const auto p2 = db.connection().query("SELECT extend_type FROM profiles WHERE id = 2").first();
  EXPECT_EQ(p2.text("extend_type"), "standard");
  // Custom proxies of single profiles are dropped with their index.
  const auto proxies = db.customProxiesDao().query();
  // The proxy without a profile survives with its id and order key; the one tied to profile 1 does
  // not.
  ASSERT_EQ(proxies.size(), 1);
  EXPECT_EQ(proxies[0].id, 1);
  EXPECT_EQ(proxies[0].order, "a");
  EXPECT_TRUE(db.connection().query("SELECT name FROM sqlite_master WHERE name = 'idx_custom_proxies_profile_order'").isEmpty());
}

TEST(SchemaMigration, Version17GroupOptionsMoveIntoTheDefinition) {
  TempDb t;
  buildFixture(t.path(), 17,
               {profileRow(17, 1, "", "standard"),
                "INSERT INTO proxy_groups (id, profile_id, name, type, interval, lazy, disable_u_d_p) VALUES "
                "(1, 1, 'G', 'url-test', 300, 1, 0)",
                "INSERT INTO proxy_groups (id, profile_id, name, type, lazy) VALUES (2, 1, 'H', 'select', 'yes')"});
  Database db(t.path());
  const auto rows = db.connection().query("SELECT id, definition FROM proxy_groups ORDER BY id");
  // Only columns with a value are written, the numbers 1 and 0 turn into booleans, and
  // disable_u_d_p gets the key disable-udp. The comparison is on the exact text, so the order of
  // the keys matters too.
  EXPECT_EQ(rows[0].text("definition"), R"({"interval":300,"lazy":true,"disable-udp":false})");
  // SQLite keeps 'yes' as text even in an INTEGER column. Such a value cannot become a boolean and
  // is left out, which leaves an empty definition instead of a failed upgrade.
  EXPECT_EQ(rows[1].text("definition"), "{}");
}

TEST(SchemaMigration, Version23ScriptModesMerge) {
  TempDb t;
  const int v = 23;
  // Both profiles are in script mode, but only script 6 exists; profile 1 points to a script 5
  // that has no row.
  buildFixture(t.path(), v,
               {profileRow(v, 1, "https://a", "script", "5"), profileRow(v, 2, "https://b", "script", "6"),
                "INSERT INTO scripts (id, label, last_update_time) VALUES (6, 's', 0)",
                "INSERT INTO rules (id, rule_action, content, rule_target) VALUES (1, 'DOMAIN', 'a', 'DIRECT'), "
                "(2, 'DOMAIN', 'b', 'DIRECT')"});
  Database db(t.path());
  const auto p1 = db.connection().query("SELECT extend_type, script_id FROM profiles WHERE id = 1").first();
  EXPECT_EQ(p1.text("extend_type"), "standard");
  // The dangling reference is cleared, while profile 2 below keeps its script. Profile 1 also ends
  // up with both global rules disabled.
  EXPECT_TRUE(isNull(p1.value("script_id")));
  EXPECT_EQ(db.profilesDao().get(2)->scriptId, 6);
  EXPECT_EQ(db.rulesDao().queryDisabledRuleIds(1).size(), 2);
}

TEST(SchemaMigration, Version24FinalTargetMovesToExitChoices) {
  TempDb t;
  const int v = 24;
  // The inner quotes belong to the SQL value, and the spaces around DIRECT are there to show that
  // the target is trimmed.
  buildFixture(t.path(), v,
               {profileRow(v, 1, "https://a", "standard", "NULL", "' DIRECT '"),
                "INSERT INTO rules (id, rule_action, content, rule_target) VALUES (1, 'DOMAIN', 'a', 'match'), "
                "(2, 'DOMAIN', 'b', 'DIRECT')"});
  Database db(t.path());
  const auto p = db.profilesDao().get(1);
  EXPECT_EQ(p->exitTargets.value("MATCH"), "DIRECT");
  // The column itself stays in the table; its value moves to the MATCH entry of exitTargets and is
  // then cleared.
  EXPECT_TRUE(isNull(db.connection().query("SELECT match_target FROM profiles").first().value("match_target")));
  const auto rules = db.connection().query("SELECT id, custom_exit FROM rules ORDER BY id");
  // Rule 1 names 'match' as its target and gets the flag; rule 2 goes straight to DIRECT and does
  // not.
  EXPECT_EQ(rules[0].integer("custom_exit"), 1);
  EXPECT_EQ(rules[1].integer("custom_exit"), 0);
}

TEST(SchemaMigration, Version25RecordsModuleConsent) {
  TempDb t;
  const int v = 25;
  // file: the module file's bytes, none for a missing file.
  struct Case { int64_t id; int enabled; int scripts; std::optional<QByteArray> file; int asks; std::optional<int64_t> accepted; };
  const QByteArray plain = "#!name=Plain\n#!desc=Nothing to ask\n";
  // Not UTF-8 text: the file cannot be read, so it counts as asking.
  const QByteArray notUtf8 = "#!name=Pl\xff\xfein\n#!desc=Nothing to ask\n";
  // Enabled module 1 has nothing to ask and gets no answer, while disabled module 2 gets 0.
  // Modules 3 and 5 count as asking because their file is missing or unreadable, and being enabled
  // they are taken as accepted. Module 4 has a harmless-looking file but 2 scripts in its row,
  // which is enough for accepted 1 although asks_consent stays 0.
  const QList<Case> cases{{1, 1, 0, plain, 0, std::nullopt}, {2, 0, 0, plain, 0, 0}, {3, 1, 0, std::nullopt, 1, 1},
                          {4, 1, 2, plain, 0, 1}, {5, 1, 0, notUtf8, 1, 1}};
  QStringList data;
  for (const auto& k : cases) {
    data << QString("INSERT INTO mitm_modules (id, name, enabled, scripts, last_update_time) VALUES (%1, 'm', %2, %3, 0)")
                .arg(k.id).arg(k.enabled).arg(k.scripts);
    if (k.file) {
      // A module's file is found by its row id, as in 4.txt. It has to be written before Database
      // is opened, because the upgrade reads it from modulesDir.
      QFile f(t.dir.filePath(QString("%1.txt").arg(k.id)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(*k.file);
    }
  }
  buildFixture(t.path(), v, data);
  Database::Options o;
  o.modulesDir = [&] { return t.dir.path(); };
  Database db(t.path(), o);
  for (const auto& k : cases) {
    const auto row = db.connection().query("SELECT asks_consent, accepted FROM mitm_modules WHERE id = ?", {k.id}).first();
    EXPECT_EQ(row.integer("asks_consent"), k.asks) << k.id;
    // An optional is compared here because null, no answer, and 0 are different results.
    EXPECT_EQ(row.optInteger("accepted"), k.accepted) << k.id;
  }
}

// Modules accepted before answers carried a digest take the digest of their current file; the
// others, and an accepted module whose file is gone, keep none.
TEST(SchemaMigration, Version26AcceptedModulesTakeTheirCurrentDigest) {
  TempDb t;
  const QString text = "#!name=Scripted\n[Script]\nhttp-response ^https://a\\.test/ script-path=https://s.test/a.js\n"
                       "[MITM]\nhostname = %APPEND% a.test\n";
  // The field accepted is the stored answer, with nullopt written as NULL; file says whether the
  // module's file is created, and digest whether one is expected after the upgrade.
  struct Case { int64_t id; std::optional<int> accepted; bool file; bool digest; };
  const QList<Case> cases{{1, 1, true, true}, {2, 0, true, false}, {3, std::nullopt, true, false}, {4, 1, false, false}};
  QStringList data;
  for (const auto& k : cases) {
    data << QString("INSERT INTO mitm_modules (id, name, enabled, scripts, asks_consent, accepted, last_update_time) "
                    "VALUES (%1, 'm', 1, 1, 0, %2, 0)")
                .arg(k.id)
                .arg(k.accepted ? QString::number(*k.accepted) : QString("NULL"));
    if (k.file) {
      QFile f(t.dir.filePath(QString("%1.txt").arg(k.id)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text.toUtf8());
    }
  }
  buildFixture(t.path(), 26, data);
  Database::Options o;
  o.modulesDir = [&] { return t.dir.path(); };
  Database db(t.path(), o);
  // The expected digest comes from the same parser on the same text, so the test holds when the
  // digest's format changes, as long as the upgrade uses the file's current content.
  const QString expected = parseMitmModule(text, {}, {}).consentDigest();
  for (const auto& k : cases) {
    std::optional<MitmModule> found;
    for (const auto& m : db.mitmModulesDao().query())
      if (m.id == k.id) found = m;
    ASSERT_TRUE(found) << k.id;
    EXPECT_EQ(found->consentDigest, k.digest ? std::optional<QString>(expected) : std::nullopt) << k.id;
  }
}

TEST(SchemaMigration, FailedUpgradeRollsBackAndKeepsTheVersion) {
  TempDb t;
  // A file at version 1 without the mapping table cannot be upgraded.
  {
    // The block closes this connection before Database opens the same file.
    Connection c(t.path());
    // Dropping each statement that mentions the mapping table leaves an otherwise complete version
    // 1 file, so the failure comes from the missing table.
    for (const auto& sql : fixtureSchema(1))
      if (!sql.contains("profile_rule_mapping")) c.execScript(sql);
    c.execScript("INSERT INTO rules (id, value) VALUES (1, 'DOMAIN,a,DIRECT')");
    c.setUserVersion(1);
  }
  EXPECT_THROW(Database db(t.path()), DatabaseError);
  // A bare connection is used for the checks, since opening a Database would start the upgrade
  // again.
  Connection c(t.path());
  EXPECT_EQ(c.userVersion(), 1);
  // The value column and its line must still be there, so whatever steps ran before the failure
  // have been undone, and the unchanged version lets a later opening start from the same point.
  EXPECT_EQ(c.query("SELECT value FROM rules").first().text("value"), "DOMAIN,a,DIRECT");
}
