#include "sql.h"
#include <sqlite3.h>
#include <memory>

namespace ks::db {

bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

QString sqlValueText(const SqlValue& v) {
  if (isNull(v)) return QStringLiteral("NULL");
  if (auto i = std::get_if<int64_t>(&v)) return QString::number(*i);
  if (auto d = std::get_if<double>(&v)) return QString::number(*d);
  return std::get<QString>(v);
}

QString quoteIdent(const QString& name) {
  QString out = name;
  out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

int SqlRow::indexOf(const QString& column) const { return names_ ? int(names_->indexOf(column)) : -1; }

const SqlValue& SqlRow::value(const QString& column) const {
  const int i = indexOf(column);
  if (i < 0) throw DatabaseError(QStringLiteral("No column %1 in the result").arg(column));
  return values_.at(i);
}

namespace {
[[noreturn]] void badValue(const QString& column, const char* what) {
  throw FormatError(QStringLiteral("Column %1 does not hold %2").arg(column, QLatin1String(what)));
}
}  // namespace

std::optional<int64_t> SqlRow::optInteger(const QString& column) const {
  const SqlValue& v = value(column);
  if (isNull(v)) return std::nullopt;
  if (auto i = std::get_if<int64_t>(&v)) return *i;
  if (auto d = std::get_if<double>(&v)) return int64_t(*d);
  badValue(column, "an integer");
}
std::optional<QString> SqlRow::optText(const QString& column) const {
  const SqlValue& v = value(column);
  if (isNull(v)) return std::nullopt;
  if (auto s = std::get_if<QString>(&v)) return *s;
  return sqlValueText(v);
}
std::optional<bool> SqlRow::optTruth(const QString& column) const {
  auto i = optInteger(column);
  if (!i) return std::nullopt;
  return *i != 0;
}
int64_t SqlRow::integer(const QString& column) const {
  auto v = optInteger(column);
  if (!v) badValue(column, "a value (NULL)");
  return *v;
}
QString SqlRow::text(const QString& column) const {
  auto v = optText(column);
  if (!v) badValue(column, "a value (NULL)");
  return *v;
}
bool SqlRow::truth(const QString& column) const { return integer(column) != 0; }

namespace {
// In place of SQLite's own checkpoint after a commit (a passive one once the log holds 1,000
// pages): the same, then the log is cut back to nothing. The app ends without closing its
// connection, so a large log (an imported icon set) would stay behind, be read back at the next
// start and copied into the file again at its first commit, though nothing changed. It never waits:
// with a reader still on an older state the cut fails at once, and the log, still over the mark,
// is cut after a later commit. Waiting would hold the committing worker as long as that read runs.
int checkpointAndTruncate(void* busyTimeoutMs, sqlite3* db, const char* name, int pages) {
  if (pages < 1000) return SQLITE_OK;
  sqlite3_busy_timeout(db, 0);
  sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db, *static_cast<const int*>(busyTimeoutMs));
  return SQLITE_OK;
}
}  // namespace

Connection::Connection(const QString& path, Options options) : path_(path), busyTimeoutMs_(options.busyTimeoutMs) {
  const int flags = options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  const QByteArray p = path.toUtf8();
  const int rc = sqlite3_open_v2(p.constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError(QStringLiteral("Cannot open the database %1: %2").arg(path, msg), rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  try {
    if (options.wal && !options.readOnly && path != QLatin1String(":memory:")) {
      execScript(QStringLiteral("PRAGMA journal_mode = WAL"));
      sqlite3_wal_hook(db_, &checkpointAndTruncate, &busyTimeoutMs_);
    }
    execScript(QStringLiteral("PRAGMA busy_timeout = %1").arg(options.busyTimeoutMs));
    if (options.readOnly) execScript(QStringLiteral("PRAGMA query_only = ON"));
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

void Connection::fail(const QString& what, int rc) const {
  throw DatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db_))), rc);
}

void Connection::execScript(const QString& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    throw DatabaseError(QStringLiteral("%1: %2").arg(sql.left(200), msg), rc);
  }
}

sqlite3_stmt* Connection::prepare(const QString& sql, const QList<SqlValue>& params) {
  sqlite3_stmt* st = nullptr;
  const QByteArray text = sql.toUtf8();
  int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
  if (rc != SQLITE_OK) fail(QStringLiteral("Cannot prepare %1").arg(sql.left(200)), rc);
  for (int i = 0; i < params.size(); ++i) {
    const SqlValue& v = params[i];
    if (isNull(v)) rc = sqlite3_bind_null(st, i + 1);
    else if (auto n = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(st, i + 1, *n);
    else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(st, i + 1, *d);
    else {
      const QByteArray s = std::get<QString>(v).toUtf8();
      rc = sqlite3_bind_text(st, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      fail(QStringLiteral("Cannot bind value %1").arg(i + 1), rc);
    }
  }
  return st;
}

namespace {
struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
SqlValue columnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return int64_t(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
    }
  }
}
}  // namespace

int64_t Connection::execute(const QString& sql, const QList<SqlValue>& params) {
  std::unique_ptr<sqlite3_stmt, StmtCloser> st(prepare(sql, params));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(QStringLiteral("Statement failed (%1)").arg(sql.left(200)), rc);
  return sqlite3_changes64(db_);
}

void Connection::forEach(const QString& sql, const QList<SqlValue>& params,
                         const std::function<void(const SqlRow&)>& onRow) {
  forEachRaw(sql, params, -1, [&](const SqlRow& row, std::string_view) { onRow(row); });
}

void Connection::forEachRaw(const QString& sql, const QList<SqlValue>& params, int raw,
                            const std::function<void(const SqlRow&, std::string_view)>& onRow) {
  std::unique_ptr<sqlite3_stmt, StmtCloser> st(prepare(sql, params));
  const int n = sqlite3_column_count(st.get());
  auto names = std::make_shared<QStringList>();
  for (int i = 0; i < n; ++i) names->append(QString::fromUtf8(sqlite3_column_name(st.get(), i)));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    QList<SqlValue> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) values.append(i == raw ? SqlValue() : columnValue(st.get(), i));
    std::string_view bytes;
    if (raw >= 0 && raw < n)
      if (const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), raw)))
        bytes = std::string_view(p, size_t(sqlite3_column_bytes(st.get(), raw)));
    onRow(SqlRow(names, std::move(values)), bytes);
  }
  if (rc != SQLITE_DONE) fail(QStringLiteral("Query failed (%1)").arg(sql.left(200)), rc);
}

QList<SqlRow> Connection::query(const QString& sql, const QList<SqlValue>& params) {
  QList<SqlRow> rows;
  forEach(sql, params, [&](const SqlRow& r) { rows.append(r); });
  return rows;
}

std::optional<SqlValue> Connection::scalar(const QString& sql, const QList<SqlValue>& params) {
  std::optional<SqlValue> out;
  forEach(sql, params, [&](const SqlRow& r) {
    if (!out && r.size() > 0) out = r.at(0);
  });
  return out;
}

int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

int64_t Connection::userVersion() {
  auto v = scalar(QStringLiteral("PRAGMA user_version"));
  return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

void Connection::setUserVersion(int64_t v) { execScript(QStringLiteral("PRAGMA user_version = %1").arg(v)); }

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

Connection::ReadGuard::ReadGuard(Connection& c) : conn(c) {
  if (conn.inTransaction()) return;
  conn.execScript(QStringLiteral("BEGIN"));
  began = true;
}

Connection::ReadGuard::~ReadGuard() {
  if (!began || !conn.inTransaction()) return;
  try {
    // Nothing was written: ending it only lets go of the snapshot.
    conn.execScript(QStringLiteral("ROLLBACK"));
  } catch (...) {
    // a destructor must not throw
  }
}

Connection::TxGuard::TxGuard(Connection& c) : conn(c) {
  if (conn.inTransaction()) {
    savepoint = QStringLiteral("sp%1").arg(++conn.savepointDepth_);
    conn.execScript(QStringLiteral("SAVEPOINT ") + savepoint);
  } else {
    conn.execScript(QStringLiteral("BEGIN IMMEDIATE"));
  }
}

void Connection::TxGuard::commit() {
  if (savepoint.isEmpty()) conn.execScript(QStringLiteral("COMMIT"));
  else {
    conn.execScript(QStringLiteral("RELEASE ") + savepoint);
    --conn.savepointDepth_;
  }
  done = true;
}

Connection::TxGuard::~TxGuard() {
  if (done) return;
  try {
    if (savepoint.isEmpty()) {
      if (conn.inTransaction()) conn.execScript(QStringLiteral("ROLLBACK"));
    } else {
      conn.execScript(QStringLiteral("ROLLBACK TO ") + savepoint);
      conn.execScript(QStringLiteral("RELEASE ") + savepoint);
      --conn.savepointDepth_;
    }
  } catch (...) {
    // a destructor must not throw; the error that abandoned the transaction is the one reported
  }
}

}  // namespace ks::db
