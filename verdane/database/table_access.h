#pragma once
// Generic operations over one table of the catalogue: insert-or-update of full or partial rows,
// deletes by condition, replacing a set of rows inside a batch, chunked deletes of many keys,
// counts, and tolerant reads that skip rows they cannot read. Table and column names come only
// from the schema catalogue (a name that is not in it is refused); every value is bound.
#include "app_database.h"
#include "schema.h"
#include "platform/base/ordered.h"

namespace ks::db {

// A condition over the table's columns: SQL text with one "?" per value, built only by
// TableAccess from catalogue names, and the values it binds.
struct Where {
  QString sql;
  QList<SqlValue> params;
  bool isEmpty() const { return sql.isEmpty(); }
  // Both conditions (an empty one stands for "every row").
  Where operator&&(const Where& other) const;
};

// One ordering term of a read.
struct OrderTerm {
  QString column;
  bool descending = false;
  bool nullsLast = false;
};

// A row by column name; a partial row names only the columns it sets (the key always).
using Row = OrderedMap<QString, SqlValue>;

template <class T>
class Readable;

class TableAccess {
 public:
  // The key is the table's primary key in the catalogue.
  explicit TableAccess(const TableDef& table);
  const QString& name() const { return table_->name; }
  const QStringList& key() const { return key_; }

  Where equals(const QString& column, const SqlValue& value) const;  // a NULL value tests IS NULL
  Where isIn(const QString& column, const QList<SqlValue>& values) const;

  // Inserts the row or, when its key exists, updates only the columns the row names. Returns
  // the row's rowid.
  int64_t put(Database& db, const Row& row) const;
  // The same statement, added to a batch.
  void put(Batch& batch, const Row& row) const;
  // Deletes the rows that satisfy the condition (an empty one deletes every row); the count.
  int64_t remove(Database& db, const Where& where) const;
  // Adds to the batch the delete by condition, then one put per row in order.
  void setAll(Batch& batch, const QList<Row>& rows, const Where& where) const;
  // One DELETE ... IN (...) per chunk of at most 900 values, in their order; none when empty.
  void deleteInChunks(Batch& batch, const QString& column, const QList<SqlValue>& values) const;
  // COUNT(*) of the whole table, or of the rows that satisfy a condition.
  int64_t count(Connection& c, const Where& where = {}) const;

  // Every column of the rows that satisfy the condition, in the given order; each row read
  // with convert, a row that cannot be read skipped with the "Skipped unreadable" warning.
  template <class T>
  Readable<T> readable(std::function<T(const SqlRow&)> convert, Where where = {}, QList<OrderTerm> orderBy = {}) const;

  QString putSql(const QStringList& columns) const;
  // The check before a row is inserted or upserted: a present column declared NOT NULL holds no
  // null (converted columns are left to SQLite). Throws ArgumentError naming the column.
  void validateIntegrity(const QStringList& columns, const QList<SqlValue>& values) const;
  QString selectSql(const Where& where, const QList<OrderTerm>& orderBy) const;

 private:
  QList<Batch::Item> putStatements(const Row& row) const;
  const QString& checked(const QString& column) const;  // throws StateError for a name not in the table
  void checkRow(const Row& row) const;
  bool keyIsRowId() const;  // a single INTEGER key: SQLite's row-id alias
  const TableDef* table_;
  QStringList key_;
};

// A read of one table whose rows each become a T or are skipped; run once, as a single row, or
// watched (re-read after every committed write to the table).
template <class T>
class Readable {
 public:
  Readable(QString table, QString sql, QList<SqlValue> params, std::function<T(const SqlRow&)> convert)
      : table_(std::move(table)), sql_(std::move(sql)), params_(std::move(params)), convert_(std::move(convert)) {}

  QList<T> get(Connection& c) const { return readRows<T>(c, table_, sql_, params_, convert_); }
  QList<T> get(Database& db) const { return get(db.connection()); }
  // The only row's value; none when there is no readable row.
  std::optional<T> single(Database& db) const {
    QList<T> rows = get(db);
    if (rows.isEmpty()) return std::nullopt;
    return rows.front();
  }
  // A detached watched read of the table through the app's database.
  std::unique_ptr<ApartWatch<QList<T>>> watch(AppDatabase& db, std::function<void(const QList<T>&)> onValue,
                                              std::function<void(const QString&)> onError = {}) const {
    Readable copy = *this;
    return std::make_unique<ApartWatch<QList<T>>>(
        db, QSet<QString>{table_}, [copy](Database& d) { return copy.get(d); }, std::move(onValue),
        std::move(onError));
  }
  const QString& sql() const { return sql_; }

 private:
  QString table_;
  QString sql_;
  QList<SqlValue> params_;
  std::function<T(const SqlRow&)> convert_;
};

template <class T>
Readable<T> TableAccess::readable(std::function<T(const SqlRow&)> convert, Where where, QList<OrderTerm> orderBy) const {
  return Readable<T>(name(), selectSql(where, orderBy), where.params, std::move(convert));
}

// The access of a catalogue table by its SQL name (throws StateError for another name).
const TableAccess& tableAccess(const QString& table);

}  // namespace ks::db
