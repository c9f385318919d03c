#pragma once
// The app's database: one SQLite file, created or upgraded when it opens, foreign keys on,
// with the data-access objects of every table. The object is used from one worker at a time
// (AppDatabase runs its statements in order); detached reads open their own read-only
// connection.
#include "records.h"
#include "sql.h"
#include "verdane/models/app/migration_data.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/proxy_group.h"
#include "verdane/models/config/rule.h"
#include <QSet>
#include <map>
#include <memory>
#include <mutex>

namespace ks::db {

class ProfilesDao;
class ScriptsDao;
class RulesDao;
class ProxyGroupsDao;
class IconRecordsDao;
class IconSetsDao;
class ClashProvidersDao;
class CustomProxiesDao;
class ProxyDialersDao;
class IpQualitiesDao;
class MitmModulesDao;

// Statements that run together in one transaction; each names the table it writes.
class Batch {
 public:
  struct Item {
    QString table;
    QString sql;
    QList<SqlValue> params;
  };
  void add(const QString& table, const QString& sql, QList<SqlValue> params = {}) {
    items_.append({table, sql, std::move(params)});
  }
  // Names a table that the batch changes through a cascade, for change notification.
  void touch(const QString& table) { items_.append({table, QString(), {}}); }
  const QList<Item>& items() const { return items_; }
  bool isEmpty() const { return items_.isEmpty(); }

 private:
  QList<Item> items_;
};


class Database {
 public:
  struct Options {
    bool readOnly = false;
    // The folder of rewrite-module files, read by the upgrade that records module consent.
    std::function<QString()> modulesDir;
  };
  // Opens the file: a new file gets the schema, an older one is upgraded in one transaction,
  // a newer one is refused (DatabaseError) and left as it is.
  Database(const QString& path, Options options);
  explicit Database(const QString& path) : Database(path, Options{}) {}
  ~Database();

  Connection& connection() { return *conn_; }
  const QString& path() const { return conn_->path(); }
  // The user_version the file had when it was opened (0: a new file).
  int64_t openedVersion() const { return openedVersion_; }

  // Runs the batch in one transaction, then tells the watchers of the tables it wrote.
  void runBatch(const Batch& batch);
  // Runs fn in a transaction; watchers hear of the written tables at the outermost commit.
  template <class F>
  auto transaction(F&& fn) -> decltype(fn()) {
    ++txDepth_;
    struct Leave {
      Database& db;
      bool ok = false;
      ~Leave() {
        if (--db.txDepth_ == 0) db.flushChanges(ok);
      }
    } leave{*this};
    if constexpr (std::is_void_v<decltype(fn())>) {
      conn_->transaction(std::forward<F>(fn));
      leave.ok = true;
    } else {
      auto r = conn_->transaction(std::forward<F>(fn));
      leave.ok = true;
      return r;
    }
  }
  // One writing statement; the table is recorded for change notification.
  int64_t write(const QString& table, const QString& sql, const QList<SqlValue>& params = {});
  void markChanged(const QString& table);

  // Change notification: fn runs on the writing thread after each commit that wrote one of
  // the tables. Returns a handle for unsubscribe.
  int subscribe(const QSet<QString>& tables, std::function<void(const QSet<QString>&)> fn);
  void unsubscribe(int handle);

  // Deletes the profile; its rules, marks, groups and dialers go with it (foreign keys).
  int64_t deleteProfile(int64_t id);
  // Writes the records of a migration in one transaction and purges rows whose owners are gone;
  // its settings map is the caller's.
  void restore(const MigrationData& data);
  void purgeOrphans();

  ProfilesDao& profilesDao();
  ScriptsDao& scriptsDao();
  RulesDao& rulesDao();
  ProxyGroupsDao& proxyGroupsDao();
  IconRecordsDao& iconRecordsDao();
  IconSetsDao& iconSetsDao();
  ClashProvidersDao& clashProvidersDao();
  CustomProxiesDao& customProxiesDao();
  ProxyDialersDao& proxyDialersDao();
  IpQualitiesDao& ipQualitiesDao();
  MitmModulesDao& mitmModulesDao();

  // The column names of a table (empty when it does not exist).
  QSet<QString> columnsOf(const QString& table);

 private:
  void createSchema();
  void upgrade(int64_t from);
  void flushChanges(bool committed);
  friend class Migrator;

  std::unique_ptr<Connection> conn_;
  Options options_;
  int64_t openedVersion_ = 0;
  int txDepth_ = 0;
  QSet<QString> pending_;
  std::mutex listenersMutex_;
  std::map<int, std::pair<QSet<QString>, std::function<void(const QSet<QString>&)>>> listeners_;
  int nextHandle_ = 1;
  struct Daos;
  std::unique_ptr<Daos> daos_;
};

// Reads rows tolerantly: a row that cannot be read or converted is skipped with the warning
// "Skipped unreadable <table> row: <error>".
template <class T, class Convert>
QList<T> readRows(Connection& c, const QString& table, const QString& sql, const QList<SqlValue>& params,
                  Convert&& convert);
void logSkippedRow(const QString& table, const std::exception& e);

template <class T, class Convert>
QList<T> readRows(Connection& c, const QString& table, const QString& sql, const QList<SqlValue>& params,
                  Convert&& convert) {
  QList<T> out;
  c.forEach(sql, params, [&](const SqlRow& row) {
    try {
      out.append(convert(row));
    } catch (const std::exception& e) {
      logSkippedRow(table, e);
    }
  });
  return out;
}

// An upsert of the given columns, updating every non-key column on a key conflict (or, when
// no column is left to update, doing nothing).
QString upsertSql(const QString& table, const QStringList& columns, const QStringList& key);
// Adds one DELETE per chunk of at most 900 keys: "DELETE FROM t WHERE column IN (?, ...)".
void deleteInChunks(Batch& batch, const QString& table, const QString& column, const QList<int64_t>& keys);
// "?, ?, ..." with n marks, for an IN list of bound values.
QString sqlMarks(qsizetype n);
constexpr int kDeleteChunk = 900;

}  // namespace ks::db
