/*
 * Opens the SQLite file, brings its schema to the current version and carries the writes and
 * change notices of the table objects. Tables written through write or runBatch gather in
 * pending_; when the outermost transaction ends, flushChanges empties that set and, after a
 * commit, calls the subscribers whose tables it meets. Larger jobs such as restore nest these same
 * calls, so they commit as one and give one notice. Creating or upgrading the schema goes straight
 * to the connection and announces nothing.
 */
#include "database.h"
#include "daos.h"
#include "schema.h"
#include "table_access.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/file_helpers.h"
#include <QFile>

namespace ks::db {

// Defined here so that the header can do with forward declarations. The destructor is defaulted in
// this file for the same reason: unique_ptr needs the complete type to delete it.
struct Database::Daos {
  explicit Daos(Database& db)
      : profiles(db), scripts(db), rules(db), groups(db), iconRecords(db), iconSets(db), providers(db),
        proxies(db), dialers(db), ipQualities(db), modules(db) {}
  ProfilesDao profiles;
  ScriptsDao scripts;
  RulesDao rules;
  ProxyGroupsDao groups;
  IconRecordsDao iconRecords;
  IconSetsDao iconSets;
  ClashProvidersDao providers;
  CustomProxiesDao proxies;
  ProxyDialersDao dialers;
  IpQualitiesDao ipQualities;
  MitmModulesDao modules;
};

void logSkippedRow(const QString& table, const std::exception& e) {
  commonPrint().log(QStringLiteral("Skipped unreadable %1 row: %2").arg(table, errorText(e)), LogLevel::warning);
}

// Values must be bound in the order of columns. For table t, columns id and name and key id, the
// text is INSERT INTO t (id, name) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET name =
// excluded.name, with each name passed through quoteIdent.
QString upsertSql(const QString& table, const QStringList& columns, const QStringList& key) {
  QStringList cols, marks, sets, keys;
  for (const auto& c : columns) {
    cols << quoteIdent(c);
    marks << QStringLiteral("?");
    if (!key.contains(c)) sets << QStringLiteral("%1 = excluded.%1").arg(quoteIdent(c));
  }
  for (const auto& k : key) keys << quoteIdent(k);
  QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                    .arg(quoteIdent(table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                         keys.join(QStringLiteral(", ")));
  // When the key covers every column, sets is empty and a bare DO UPDATE SET would be a syntax
  // error.
  sql += sets.isEmpty() ? QStringLiteral("DO NOTHING") : QStringLiteral("DO UPDATE SET ") + sets.join(QStringLiteral(", "));
  return sql;
}

void deleteInChunks(Batch& batch, const QString& table, const QString& column, const QList<int64_t>& keys) {
  QList<SqlValue> values;
  values.reserve(keys.size());
  for (int64_t k : keys) values << sqlInt(k);
  tableAccess(table).deleteInChunks(batch, column, values);
}

// For 3 this gives "?, ?, ?". For 0 it gives an empty text, and SQLite takes IN () as a list that
// matches no row.
QString sqlMarks(qsizetype n) {
  QStringList m;
  for (qsizetype i = 0; i < n; ++i) m << QStringLiteral("?");
  return m.join(QStringLiteral(", "));
}

namespace {
// The database holds the user's profiles and secrets: its file is its owner's only. SQLite gives
// the -wal and -shm files the database file's mode, so a new file is made here first, empty.
void keepToOwner(const QString& path) {
  if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return;
  QFile file(path);
  // The owner-only mode is given at creation, so the file is at no time open to others. NewOnly
  // fails rather than truncate a file that appeared since the check. An empty file reads as
  // user_version 0 and so gets the schema.
  if (!file.exists()) file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // This covers files from earlier runs too: the log and the journal hold copies of database
  // pages, so they need the same mode.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) storage::restrictFileToOwner(path + QLatin1String(suffix));
}
}  // namespace

Database::Database(const QString& path, Options options) : options_(std::move(options)) {
  if (!options_.readOnly) keepToOwner(path);
  Connection::Options co;
  co.readOnly = options_.readOnly;
  conn_ = std::make_unique<Connection>(path, co);
  daos_ = std::make_unique<Daos>(*this);
  // A read-only object stops here: it neither creates, upgrades nor refuses a schema, and its
  // openedVersion_ stays 0.
  if (options_.readOnly) return;
  const int64_t version = conn_->userVersion();
  openedVersion_ = version;
  if (version > kSchemaVersion) {
    // Relabelling a newer file would let this version write rows in shapes it does not know.
    throw DatabaseError(QStringLiteral("The database was written by a newer version of the app (schema %1); "
                                       "this version reads schemas up to %2. Update the app to open it.")
                            .arg(version)
                            .arg(kSchemaVersion));
  }
  if (version != kSchemaVersion) {
    // The new version number is stored in the same transaction as the schema steps, so a failure
    // rolls back both and the next opening starts again from the old version.
    conn_->transaction([&] {
      if (version == 0) createSchema();
      // An upgrade keeps the indexes the file has: only its own steps create any.
      else upgrade(version);
      conn_->setUserVersion(kSchemaVersion);
    });
  }
  conn_->execScript(QStringLiteral("PRAGMA foreign_keys = ON"));
}

Database::~Database() = default;

void Database::createSchema() {
  for (const TableDef* t : allTables()) conn_->execScript(t->createSql());
  for (const IndexDef& i : allIndexes()) conn_->execScript(i.sql);
}

QSet<QString> Database::columnsOf(const QString& table) {
  QSet<QString> out;
  conn_->forEach(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {sqlText(table)},
                 [&](const SqlRow& r) { out.insert(r.text(QStringLiteral("name"))); });
  return out;
}

// The notice goes out at once only when no transaction is open, neither one counted by txDepth_
// nor one begun on the connection itself; otherwise the name waits in pending_.
void Database::markChanged(const QString& table) {
  pending_.insert(table);
  if (txDepth_ == 0 && !conn_->inTransaction()) flushChanges(true);
}

// The table is marked after the statement, so one that throws leaves no mark, while one that
// matches no row still does.
int64_t Database::write(const QString& table, const QString& sql, const QList<SqlValue>& params) {
  const int64_t n = conn_->execute(sql, params);
  markChanged(table);
  return n;
}

void Database::runBatch(const Batch& batch) {
  if (batch.isEmpty()) return;
  transaction([&] {
    for (const auto& item : batch.items()) {
      // Items added by touch have no SQL; they only name a table that a cascade changes.
      if (!item.sql.isEmpty()) conn_->execute(item.sql, item.params);
      pending_.insert(item.table);
    }
  });
}

// The set is swapped out first, so a callback that writes starts a fresh one. After a rollback the
// names are simply dropped.
void Database::flushChanges(bool committed) {
  QSet<QString> changed;
  std::swap(changed, pending_);
  if (!committed || changed.isEmpty()) return;
  std::vector<std::function<void(const QSet<QString>&)>> calls;
  {
    // The callbacks are copied under the lock but called without it, so one may subscribe or
    // unsubscribe without a deadlock. Each gets the whole changed set, not just its own tables.
    std::lock_guard lock(listenersMutex_);
    for (const auto& [handle, entry] : listeners_)
      if (entry.first.intersects(changed)) calls.push_back(entry.second);
  }
  for (const auto& fn : calls) fn(changed);
}

int Database::subscribe(const QSet<QString>& tables, std::function<void(const QSet<QString>&)> fn) {
  std::lock_guard lock(listenersMutex_);
  const int handle = nextHandle_++;
  listeners_[handle] = {tables, std::move(fn)};
  return handle;
}

void Database::unsubscribe(int handle) {
  std::lock_guard lock(listenersMutex_);
  listeners_.erase(handle);
}

int64_t Database::deleteProfile(int64_t id) {
  int64_t n = 0;
  // Inside the transaction write only records its table, so the profile and the four cascaded
  // tables reach the watchers in one notice.
  transaction([&] {
    n = write(QStringLiteral("profiles"), QStringLiteral("DELETE FROM profiles WHERE id = ?"), {sqlInt(id)});
    // The cascades empty these tables' rows of the profile.
    for (const char* t : {"rules", "disabled_rules", "proxy_groups", "proxy_dialers"}) pending_.insert(QLatin1String(t));
  });
  return n;
}

void Database::restore(const MigrationData& data) {
  if (data.profiles.isEmpty() && data.scripts.isEmpty() && data.rules.isEmpty() && data.disabledRules.isEmpty() &&
      data.proxyGroups.isEmpty() && data.clashProviders.isEmpty())
    return;
  transaction([&] {
    // Foreign keys are now checked at the commit instead of at each insert. Records whose owner is
    // missing can thus go in, and purgeOrphans must remove them before this transaction ends.
    conn_->execScript(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
    Batch batch;
    profilesDao().putAllWithBatch(batch, data.profiles);
    scriptsDao().putAllWithBatch(batch, data.scripts);
    rulesDao().putAllWithBatch(batch, data.rules, data.disabledRules);
    proxyGroupsDao().putAllWithBatch(batch, data.proxyGroups);
    clashProvidersDao().putAllWithBatch(batch, data.clashProviders);
    runBatch(batch);
    purgeOrphans();
  });
}

void Database::purgeOrphans() {
  transaction([&] {
    // Rules go first because the next statement checks marks against the rules that are left.
    // Rules with a NULL profile_id are global and stay.
    write(QStringLiteral("rules"),
          QStringLiteral("DELETE FROM rules WHERE profile_id IS NOT NULL AND profile_id NOT IN (SELECT id FROM profiles)"));
    write(QStringLiteral("disabled_rules"),
          QStringLiteral("DELETE FROM disabled_rules WHERE profile_id NOT IN (SELECT id FROM profiles) "
                         "OR rule_id NOT IN (SELECT id FROM rules)"));
    write(QStringLiteral("proxy_groups"),
          QStringLiteral("DELETE FROM proxy_groups WHERE profile_id NOT IN (SELECT id FROM profiles)"));
    write(QStringLiteral("proxy_dialers"),
          QStringLiteral("DELETE FROM proxy_dialers WHERE profile_id NOT IN (SELECT id FROM profiles) "
                         "OR proxy_id NOT IN (SELECT id FROM custom_proxies)"));
  });
}

ProfilesDao& Database::profilesDao() { return daos_->profiles; }
ScriptsDao& Database::scriptsDao() { return daos_->scripts; }
RulesDao& Database::rulesDao() { return daos_->rules; }
ProxyGroupsDao& Database::proxyGroupsDao() { return daos_->groups; }
IconRecordsDao& Database::iconRecordsDao() { return daos_->iconRecords; }
IconSetsDao& Database::iconSetsDao() { return daos_->iconSets; }
ClashProvidersDao& Database::clashProvidersDao() { return daos_->providers; }
CustomProxiesDao& Database::customProxiesDao() { return daos_->proxies; }
ProxyDialersDao& Database::proxyDialersDao() { return daos_->dialers; }
IpQualitiesDao& Database::ipQualitiesDao() { return daos_->ipQualities; }
MitmModulesDao& Database::mitmModulesDao() { return daos_->modules; }

}  // namespace ks::db
