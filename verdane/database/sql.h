#pragma once
// A thin layer over SQLite: one connection, prepared statements, every value bound as a
// parameter. Errors become DatabaseError with SQLite's message.
#include "platform/base/errors.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace ks::db {

class DatabaseError : public AppException {
 public:
  explicit DatabaseError(QString message, int sqliteCode = 0)
      : AppException(QStringLiteral("database"), std::move(message)), sqliteCode_(sqliteCode) {}
  int sqliteCode() const { return sqliteCode_; }

 private:
  int sqliteCode_;
};

// NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, int64_t, double, QString>;

inline SqlValue sqlNull() { return std::monostate{}; }
inline SqlValue sqlInt(int64_t v) { return v; }
inline SqlValue sqlBool(bool v) { return int64_t(v ? 1 : 0); }
inline SqlValue sqlText(const QString& v) { return v; }
template <class T>
SqlValue sqlOpt(const std::optional<T>& v) {
  if (!v) return sqlNull();
  if constexpr (std::is_same_v<T, bool>) return sqlBool(*v);
  else if constexpr (std::is_integral_v<T>) return int64_t(*v);
  else return SqlValue(*v);
}
bool isNull(const SqlValue& v);
QString sqlValueText(const SqlValue& v);  // for log lines and tests

// One result row; columns are found by name.
class SqlRow {
 public:
  SqlRow() = default;
  SqlRow(std::shared_ptr<const QStringList> names, QList<SqlValue> values)
      : names_(std::move(names)), values_(std::move(values)) {}
  const SqlValue& at(int i) const { return values_.at(i); }
  int size() const { return int(values_.size()); }
  bool has(const QString& column) const { return indexOf(column) >= 0; }
  const SqlValue& value(const QString& column) const;  // throws DatabaseError for an unknown column
  // Typed reads: a NULL or a value of another kind throws FormatError naming the column.
  int64_t integer(const QString& column) const;
  QString text(const QString& column) const;
  bool truth(const QString& column) const;
  std::optional<int64_t> optInteger(const QString& column) const;
  std::optional<QString> optText(const QString& column) const;
  std::optional<bool> optTruth(const QString& column) const;
  const QStringList& names() const { return *names_; }

 private:
  int indexOf(const QString& column) const;
  std::shared_ptr<const QStringList> names_;
  QList<SqlValue> values_;
};

class Connection {
 public:
  struct Options {
    bool readOnly = false;
    bool wal = true;
    int busyTimeoutMs = 5000;
  };
  // Opens (creating it unless read-only) the file; ":memory:" for a private in-memory database.
  Connection(const QString& path, Options options);
  Connection(const QString& path) : Connection(path, Options{}) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Statements without parameters (pragmas, schema text); may hold several statements.
  void execScript(const QString& sql);
  // One statement with bound values; returns the number of rows changed.
  int64_t execute(const QString& sql, const QList<SqlValue>& params = {});
  QList<SqlRow> query(const QString& sql, const QList<SqlValue>& params = {});
  // Streams the rows of one statement.
  void forEach(const QString& sql, const QList<SqlValue>& params, const std::function<void(const SqlRow&)>& onRow);
  // The same, with the text of the column at `raw` handed over as its UTF-8 bytes (valid during
  // the call; the row holds NULL there) instead of decoded: a large text is read without a copy.
  void forEachRaw(const QString& sql, const QList<SqlValue>& params, int raw,
                  const std::function<void(const SqlRow&, std::string_view)>& onRow);
  std::optional<SqlValue> scalar(const QString& sql, const QList<SqlValue>& params = {});
  int64_t lastInsertRowid() const;
  int64_t userVersion();
  void setUserVersion(int64_t v);
  bool inTransaction() const;
  const QString& path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // Runs fn in a transaction (a savepoint when one is already open); rolls back on throw.
  template <class F>
  auto transaction(F&& fn) -> decltype(fn()) {
    TxGuard guard(*this);
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      guard.commit();
    } else {
      auto result = fn();
      guard.commit();
      return result;
    }
  }

  // Runs fn in a read transaction: every statement in it sees the one database state it began
  // with. Inside an open transaction fn just runs (that one already holds a single state).
  template <class F>
  auto readTransaction(F&& fn) -> decltype(fn()) {
    ReadGuard guard(*this);
    return fn();
  }

 private:
  struct ReadGuard {
    explicit ReadGuard(Connection& c);
    ~ReadGuard();
    Connection& conn;
    bool began = false;
  };
  struct TxGuard {
    explicit TxGuard(Connection& c);
    ~TxGuard();
    void commit();
    Connection& conn;
    QString savepoint;
    bool done = false;
  };
  sqlite3_stmt* prepare(const QString& sql, const QList<SqlValue>& params);
  [[noreturn]] void fail(const QString& what, int rc) const;
  sqlite3* db_ = nullptr;
  QString path_;
  int busyTimeoutMs_ = 0;  // restored after the commit hook's checkpoint, which runs without it
  int savepointDepth_ = 0;
};

// Double-quotes an identifier ("order").
QString quoteIdent(const QString& name);

}  // namespace ks::db
