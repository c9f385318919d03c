/*
 * Checks how table access turns rows, given as column names with SQL values, into writes, deletes,
 * counts and typed reads. Writes go either straight to a Database, or into a Batch that changes
 * nothing until runBatch is called on a Database. Tests that need storage open their own temporary
 * file, while the checks on refused names and nulls look only at what is built and open none.
 * Typed reads of provider rows pass through one shared reader that throws on a behavior it does
 * not know, which the skipping test relies on. The last test covers the codec for the app settings
 * record.
 */
#include "test_support.h"
#include "verdane/database/app_database.h"
#include "verdane/database/table_access.h"
#include <QCoreApplication>
#include <qcoro/qcorotimer.h>
#include <QTimer>

using namespace ks;
using namespace ks::db;
using namespace ks::db::test;

namespace {

// Fills the required columns, so the row can be inserted and not just used to update. The behavior
// is taken unchecked, which lets a test store a value that readProvider refuses.
Row provider(int64_t id, const QString& label, const QString& behavior = "classical") {
  return Row{{"id", sqlInt(id)},        {"kind", QString("rule")}, {"label", label}, {"url", QString("http://u/") + label},
             {"behavior", behavior},    {"format", QString("yaml")}, {"order", sqlNull()}};
}

struct Named {
  int64_t id;
  QString label;
};

// Reads a provider row, refusing an unknown behavior name as the provider DAO does.
Named readProvider(const SqlRow& r) {
  const QString b = r.text("behavior");
  // The throw is what makes a row unreadable: with "someday" the read logs a warning and leaves
  // the row out of the list.
  if (b != "classical" && b != "domain" && b != "ipcidr") throw FormatError("Unknown RuleProviderBehavior: " + b);
  return Named{r.integer("id"), r.text("label")};
}

QStringList labels(const QList<Named>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.label;
  return out;
}

TEST(TableAccess, ChunkedDeletesOfManyKeys) {
  const TableAccess& t = tableAccess("scripts");
  QList<SqlValue> keys;
  // 1801 is two full chunks of 900 plus one key, so both the chunk limit and a short last chunk
  // are covered.
  for (int i = 0; i < 1801; ++i) keys << sqlInt(i);
  Batch batch;
  t.deleteInChunks(batch, "id", keys);
  ASSERT_EQ(batch.items().size(), 3);
  QList<qsizetype> sizes;
  for (const auto& item : batch.items()) sizes << item.params.size();
  EXPECT_EQ(sizes, (QList<qsizetype>{900, 900, 1}));
  // Keys equal their index, so the third chunk must begin with 1800; another value would mean a
  // key lost or repeated at a chunk border.
  EXPECT_EQ(batch.items()[2].params[0], sqlInt(1800));
  // No keys must add no statement at all.
  Batch none;
  t.deleteInChunks(none, "id", {});
  EXPECT_TRUE(none.isEmpty());

  // Run against a file: every key goes, others stay.
  TempDb f;
  Database db(f.path());
  Batch fill;
  // Stores ids 0 to 1804. The deletes cover 0 to 1800, which leaves 1801 to 1804, the four rows
  // counted below.
  for (int i = 0; i < 1805; ++i)
    t.put(fill, Row{{"id", sqlInt(i)}, {"label", QString("s")}, {"last_update_time", sqlInt(1)}});
  db.runBatch(fill);
  db.runBatch(batch);
  EXPECT_EQ(t.count(db.connection()), 4);
}

TEST(TableAccess, PartialPutUpdatesOnlyGivenColumns) {
  TempDb f;
  Database db(f.path());
  const TableAccess& t = tableAccess("clash_providers");
  const int64_t rowid = t.put(db, provider(7, "first"));
  EXPECT_GT(rowid, 0);
  EXPECT_EQ(t.put(db, Row{{"id", sqlInt(7)}, {"label", QString("renamed")}}), rowid);
  const auto row = db.connection().query("SELECT * FROM clash_providers WHERE id = 7");
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0].text("label"), "renamed");
  // The second put did not name url or behavior. Their old values show that the row was updated in
  // place, since deleting and inserting it again would have lost them.
  EXPECT_EQ(row[0].text("url"), "http://u/first");
  EXPECT_EQ(row[0].text("behavior"), "classical");
  // A key-only row that exists changes nothing and still names the row.
  EXPECT_EQ(t.put(db, Row{{"id", sqlInt(7)}}), rowid);
  // The same through a batch; a partial row of a new key lacks required columns and is refused.
  Batch b;
  t.put(b, Row{{"id", sqlInt(7)}, {"url", QString("http://v/")}});
  db.runBatch(b);
  EXPECT_EQ(db.connection().query("SELECT url, label FROM clash_providers")[0].text("url"), "http://v/");
  EXPECT_THROW(t.put(db, Row{{"id", sqlInt(8)}, {"label", QString("new")}}), DatabaseError);
  EXPECT_EQ(t.count(db.connection()), 1);
}

TEST(TableAccess, RefusesNamesOutsideTheCatalogueAndRowsWithoutKey) {
  const TableAccess& t = tableAccess("scripts");
  // SQL can bind values but not table or column names, so a name has to match the catalogue before
  // it becomes part of a statement.
  EXPECT_THROW(t.equals("id = 1 OR 1", sqlInt(1)), StateError);
  EXPECT_THROW(tableAccess("scripts; DROP TABLE profiles"), StateError);
  Batch b;
  EXPECT_THROW(tableAccess("disabled_rules").put(b, Row{{"profile_id", sqlInt(1)}}), ArgumentError)
      << "a key that is not the row id must be named";
  // The column label exists, but a name that brings its own quotes does not match it.
  EXPECT_THROW(t.put(b, Row{{"id", sqlInt(1)}, {"\"label\"", QString("x")}}), StateError);
  // The ordering column is checked when the read is built, before any get.
  EXPECT_THROW(t.readable<int64_t>([](const SqlRow& r) { return r.integer("id"); }, {}, {{"rowid; --"}}), StateError);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(tableAccess("disabled_rules").key(), (QStringList{"profile_id", "rule_id"}));

  // A null in a column declared NOT NULL is refused before anything is written; a nullable one
  // takes it.
  struct Case {
    const char* table;
    const char* column;
    bool refused;
  };
  const Case cases[] = {{"rules", "id", true},           {"rules", "no_resolve", true}, {"rules", "src", true},
                        {"rules", "custom_exit", true},  {"rules", "content", false},   {"rules", "profile_id", false},
                        {"rules", "rule_action", false} /* converted: left to SQLite */,
                        {"disabled_rules", "rule_id", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    const TableAccess& table = tableAccess(c.table);
    Row row;
    for (const QString& k : table.key()) row.insert(k, sqlInt(1));
    // Where the column is itself part of the key, as with rules.id, the null replaces the 1 set
    // just above.
    row.insert(c.column, sqlNull());
    Batch batch;
    // Accepted cases stop at building the statement; the batch is not run, so SQLite's own
    // constraints are not tested here.
    if (!c.refused) {
      EXPECT_NO_THROW(table.put(batch, row));
      continue;
    }
    try {
      table.put(batch, row);
      ADD_FAILURE() << "not refused";
    } catch (const ArgumentError& e) {
      EXPECT_TRUE(e.message().endsWith(QStringLiteral(
          "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.")));
    }
    EXPECT_TRUE(batch.isEmpty());
  }
}

// A row without its row id is inserted, and SQLite gives it one; nothing reports the id missing.
TEST(TableAccess, ARowWithoutItsRowIdGetsOneFromSqlite) {
  TempDb f;
  Database db(f.path());
  const TableAccess& rules = tableAccess("rules");
  const Row row{{"rule_action", QString("DOMAIN")}, {"content", QString("a.com")}, {"rule_target", QString("DIRECT")}};
  const int64_t first = rules.put(db, row);
  const int64_t second = rules.put(db, row);
  EXPECT_GT(first, 0);
  // With no id given the equal rows do not collide, and SQLite numbers the second one after the
  // highest row id in use.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(rules.count(db.connection()), 2);
  Batch b;
  EXPECT_THROW(rules.put(b, Row{{"rule_action", QString("DOMAIN")}, {"src", sqlNull()}}), ArgumentError)
      << "a null in a NOT NULL column is still refused";
  EXPECT_TRUE(b.isEmpty());
}

TEST(TableAccess, RemoveSetAllAndCounts) {
  TempDb f;
  Database db(f.path());
  const TableAccess& t = tableAccess("clash_providers");
  for (int i = 1; i <= 4; ++i) t.put(db, provider(i, QString("p%1").arg(i)));
  // The result counts rows deleted, not keys asked for: 99 matches nothing, so three keys give 2.
  EXPECT_EQ(t.remove(db, t.isIn("id", {sqlInt(1), sqlInt(2), sqlInt(99)})), 2);
  // An empty list must match no row; dropping the condition instead would empty the table.
  EXPECT_EQ(t.remove(db, t.isIn("id", {})), 0);
  EXPECT_EQ(t.count(db.connection(), t.equals("label", QString("p3"))), 1);

  // setAll: the condition's rows go, then the rows are put, all in the caller's batch.
  Batch batch;
  t.setAll(batch, {provider(3, "p3-new"), provider(5, "p5")}, t.equals("kind", QString("rule")) && t.isIn("id", {sqlInt(3), sqlInt(4)}));
  // The count is 2 before the batch (ids 3 and 4) and after it (3 and 5), so the labels read below
  // are what prove the change.
  EXPECT_EQ(t.count(db.connection()), 2);  // nothing ran yet
  int notified = 0;
  // Subscribed after the direct writes, so only the batch is counted: its delete and two puts give
  // one notification.
  db.subscribe({"clash_providers"}, [&](const QSet<QString>&) { ++notified; });
  db.runBatch(batch);
  EXPECT_EQ(notified, 1);
  const auto read = t.readable<Named>(&readProvider, {}, {{"id"}}).get(db);
  EXPECT_EQ(labels(read), (QStringList{"p3-new", "p5"}));
  // In SQL "= NULL" is true for no row, so a count of 2 shows that equals handles a null value
  // with a null test.
  EXPECT_EQ(t.count(db.connection(), t.equals("order", sqlNull())), 2);
}

TEST(TableAccess, ReadableSkipsAnUnreadableRow) {
  TempDb f;
  Database db(f.path());
  const TableAccess& t = tableAccess("clash_providers");
  t.put(db, provider(1, "one"));
  t.put(db, provider(2, "two", "someday"));  // a member name this version does not know
  t.put(db, provider(3, "three"));
  LogCapture log;
  // Descending by id gives 3, 2, 1; without the unreadable row 2, "three" and "one" remain.
  const auto r = t.readable<Named>(&readProvider, {}, {{"id", true}});
  EXPECT_EQ(labels(r.get(db)), (QStringList{"three", "one"}));
  EXPECT_EQ(log.count("Skipped unreadable clash_providers row: "), 1);
  // A single-row read of the bad row gives none; of a good row, the row.
  EXPECT_FALSE(t.readable<Named>(&readProvider, t.equals("id", sqlInt(2))).single(db).has_value());
  EXPECT_EQ(t.readable<Named>(&readProvider, t.equals("id", sqlInt(3))).single(db)->label, "three");
  // One warning came from the list read and one from the single read of row 2; reading row 3 adds
  // none.
  EXPECT_EQ(log.count("Skipped unreadable "), 2);
}

TEST(TableAccess, WatchRereadsAfterCommittedWrites) {
  // QCoreApplication keeps references to argc and argv, so they must outlive it.
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TempDb f;
  AppDatabase database([&] { return f.path(); });
  const TableAccess& t = tableAccess("clash_providers");
  QList<QStringList> seen;
  auto watch = t.readable<Named>(&readProvider, {}, {{"id"}}).watch(database, [&](const QList<Named>& rows) {
    seen << labels(rows);
    // Writing from the first callback ensures the empty table was seen first; the commit then
    // causes the second read, which ends the loop with 0.
    if (seen.size() == 1) database.run([&t](Database& db) { t.put(db, provider(4, "four")); });
    if (seen.size() == 2) app.quit();
  });
  QTimer::singleShot(20000, &app, [&] { app.exit(1); });  // a guard, not a timing assertion
  ASSERT_EQ(app.exec(), 0);
  EXPECT_EQ(seen, (QList<QStringList>{{}, {"four"}}));
}

}  // namespace

#include "verdane/database/app_config_codec.h"
#include "verdane/models/app/app_config.h"

namespace {

TEST(AppConfigCodec, ReadsTheAppSettingsRecord) {
  const storage::ConfigCodec codec = appConfigCodec();
  // An absent record reads as the fresh defaults.
  EXPECT_EQ(codec.realFromJson(std::nullopt), Config::freshDefault().toJson());
  const Json stored = Config::freshDefault().toJson();
  EXPECT_EQ(codec.realFromJson(stored), Config::realFromJson(&stored).toJson());
  EXPECT_ANY_THROW(codec.strictFromJson(Json{{"themeProps", "not a map"}}));
}

}  // namespace
