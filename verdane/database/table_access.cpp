/*
 * Builds the SQL text and bound values behind row writes, deletes, counts and reads of one
 * catalogue table, whose primary key is parsed from its constraint text. Conditions start in
 * equals or isIn, can be joined with &&, and reach a statement through withWhere. Both forms of
 * put share putStatements, which checks the row and chooses the statements; one form runs them in
 * a transaction, the other queues them in a Batch. Parameter lists follow the order of the "?"
 * marks, so a change to a statement's text must be matched in its list.
 */
#include "table_access.h"
#include "verdane/models/app/stored_items.h"
#include <QRegularExpression>

namespace ks::db {

namespace {
// Takes the column list from the first PRIMARY KEY (...) in the constraint: PRIMARY KEY ("order",
// id) gives order and id, with the quotes stripped. The match needs this exact spacing and these
// capitals, and a key declared elsewhere than in the constraint throws.
QStringList primaryKeyOf(const TableDef& t) {
  static const QRegularExpression pk(QStringLiteral("PRIMARY KEY \\(([^)]*)\\)"));
  const auto m = pk.match(t.constraint);
  if (!m.hasMatch()) throw StateError(QStringLiteral("Table %1 has no primary key").arg(t.name));
  QStringList key;
  for (QString part : m.captured(1).split(QLatin1Char(','))) {
    part = part.trimmed();
    if (part.startsWith(QLatin1Char('"'))) part = part.mid(1, part.size() - 2);
    key << part;
  }
  return key;
}

// The statement with the condition, when there is one.
QString withWhere(QString sql, const Where& where) {
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.sql;
  return sql;
}
}  // namespace

namespace {
// Walks the row in the same order as columnsOf, so value i belongs to column i; the integrity
// check and the INSERT marks rely on that.
QList<SqlValue> valuesOf(const Row& row) {
  QList<SqlValue> out;
  out.reserve(row.size());
  for (const auto& [column, value] : row) out << value;
  return out;
}
QStringList columnsOf(const Row& row) {
  QStringList out;
  for (const auto& [column, value] : row) out << column;
  return out;
}
// The condition that selects the row's own key.
Where keyOf(const QStringList& key, const Row& row) {
  QStringList terms;
  Where w;
  for (const auto& k : key) {
    terms << quoteIdent(k) + QStringLiteral(" = ?");
    w.params << row.value(k);
  }
  w.sql = terms.join(QStringLiteral(" AND "));
  return w;
}
}  // namespace

Where Where::operator&&(const Where& other) const {
  if (isEmpty()) return other;
  if (other.isEmpty()) return *this;
  // The brackets stop an OR inside either side from regrouping with the AND, and the values are
  // joined in the order of their marks.
  return Where{QStringLiteral("(%1) AND (%2)").arg(sql, other.sql), params + other.params};
}

// Keeps a pointer to the definition, not a copy, so the TableDef must outlive this object.
TableAccess::TableAccess(const TableDef& table) : table_(&table), key_(primaryKeyOf(table)) {}

const QString& TableAccess::checked(const QString& column) const { return table_->column(column).name; }

void TableAccess::validateIntegrity(const QStringList& columns, const QList<SqlValue>& values) const {
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const ColumnDef& c = table_->column(columns[i]);
    // Only the named columns are tested: a required column that is left out passes here and is
    // SQLite's to refuse on INSERT. An index past the end of values reads as NULL.
    if (!c.converted && isNull(values.value(i)) && c.decl.contains(QStringLiteral("NOT NULL")))
      throw ArgumentError(QStringLiteral("%1.%2: This column is not nullable and doesn't have a default value. Null "
                                         "fields thus can't be inserted.")
                              .arg(name(), c.name));
  }
}

bool TableAccess::keyIsRowId() const {
  return key_.size() == 1 && table_->column(key_.first()).decl.startsWith(QStringLiteral("INTEGER"));
}

void TableAccess::checkRow(const Row& row) const {
  validateIntegrity(columnsOf(row), valuesOf(row));
  // A row without its row id is inserted and SQLite gives it one; any other key must be named.
  if (keyIsRowId()) return;
  for (const auto& k : key_)
    if (!row.contains(k)) throw ArgumentError(QStringLiteral("A %1 row needs its key column %2").arg(name(), k));
}

Where TableAccess::equals(const QString& column, const SqlValue& value) const {
  const QString c = quoteIdent(checked(column));
  if (isNull(value)) return Where{c + QStringLiteral(" IS NULL"), {}};
  return Where{c + QStringLiteral(" = ?"), {value}};
}

Where TableAccess::isIn(const QString& column, const QList<SqlValue>& values) const {
  const QString c = quoteIdent(checked(column));
  if (values.isEmpty()) return Where{QStringLiteral("0"), {}};  // nothing is in an empty set
  return Where{QStringLiteral("%1 IN (%2)").arg(c, sqlMarks(values.size())), values};
}

QString TableAccess::putSql(const QStringList& columns) const {
  for (const auto& c : columns) checked(c);
  return upsertSql(name(), columns, key_);
}


// A full row is one upsert. A partial row cannot be: SQLite checks NOT NULL on the row it
// would insert before it looks for a conflict. It becomes an UPDATE of the given columns and
// an INSERT that only runs when the key is absent (and then needs every required column).
QList<Batch::Item> TableAccess::putStatements(const Row& row) const {
  checkRow(row);
  const QStringList columns = columnsOf(row);
  const QList<SqlValue> values = valuesOf(row);
  // checkRow lets a row without its key through only when the key is the row id, so a plain INSERT
  // is enough and SQLite assigns the id.
  if (!row.contains(key_.first())) {
    QStringList quoted;
    for (const QString& c : columns) quoted << quoteIdent(c);
    return {{name(),
             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(quoteIdent(name()), quoted.join(QStringLiteral(", ")), sqlMarks(values.size())),
             values}};
  }
  // checkRow has looked up each name in the table and a map holds a name once, so equal counts
  // mean a full row.
  if (columns.size() == table_->columns.size()) return {{name(), putSql(columns), values}};
  QStringList sets, quoted;
  QList<SqlValue> setValues;
  for (const auto& [column, value] : row) {
    quoted << quoteIdent(column);
    // The WHERE already fixes the key columns. A row of nothing but key columns yields no UPDATE,
    // just the guarded INSERT.
    if (key_.contains(column)) continue;
    sets << quoteIdent(column) + QStringLiteral(" = ?");
    setValues << value;
  }
  const Where key = keyOf(key_, row);
  QList<Batch::Item> out;
  if (!sets.isEmpty())
    out.append({name(),
                QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoteIdent(name()), sets.join(QStringLiteral(", ")), key.sql),
                setValues + key.params});
  // With the key present the UPDATE does the work and this SELECT gives no row; with it absent the
  // UPDATE matches nothing and this one inserts. A row of id 7 and name x binds 7, x for the
  // columns, then 7 again for the key test.
  out.append({name(),
              QStringLiteral("INSERT INTO %1 (%2) SELECT %3 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %4)")
                  .arg(quoteIdent(name()), quoted.join(QStringLiteral(", ")), sqlMarks(values.size()), key.sql),
              values + key.params});
  return out;
}

int64_t TableAccess::put(Database& db, const Row& row) const {
  const QList<Batch::Item> statements = putStatements(row);
  return db.transaction([&] {
    for (const auto& s : statements) db.write(s.table, s.sql, s.params);
    if (!row.contains(key_.first())) {
      const auto rowid = db.connection().scalar(QStringLiteral("SELECT last_insert_rowid()"), {});
      return rowid && std::holds_alternative<int64_t>(*rowid) ? std::get<int64_t>(*rowid) : int64_t(0);
    }
    // An UPDATE leaves last_insert_rowid() as it was, so a row with a given key has its rowid
    // looked up by that key. The result is 0 when the lookup yields no integer.
    const Where key = keyOf(key_, row);
    const auto rowid = db.connection().scalar(withWhere(QStringLiteral("SELECT rowid FROM ") + quoteIdent(name()), key),
                                              key.params);
    return rowid && std::holds_alternative<int64_t>(*rowid) ? std::get<int64_t>(*rowid) : int64_t(0);
  });
}

void TableAccess::put(Batch& batch, const Row& row) const {
  for (const auto& s : putStatements(row)) batch.add(s.table, s.sql, s.params);
}

int64_t TableAccess::remove(Database& db, const Where& where) const {
  return db.write(name(), withWhere(QStringLiteral("DELETE FROM ") + quoteIdent(name()), where), where.params);
}

void TableAccess::setAll(Batch& batch, const QList<Row>& rows, const Where& where) const {
  for (const Row& r : rows) checkRow(r);  // refuse before adding anything
  // The delete goes in ahead of the puts; the other way round it would also remove new rows that
  // meet the condition.
  batch.add(name(), withWhere(QStringLiteral("DELETE FROM ") + quoteIdent(name()), where), where.params);
  for (const Row& r : rows) put(batch, r);
}

void TableAccess::deleteInChunks(Batch& batch, const QString& column, const QList<SqlValue>& values) const {
  const QString c = quoteIdent(checked(column));
  // Chunks keep each statement within SQLite's limit on bound parameters: 2000 values at 900 a
  // chunk make deletes of 900, 900 and 200.
  for (const QList<SqlValue>& chunk : chunks(values, kDeleteChunk))
    batch.add(name(), QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(quoteIdent(name()), c, sqlMarks(chunk.size())),
              chunk);
}

int64_t TableAccess::count(Connection& c, const Where& where) const {
  const auto v = c.scalar(withWhere(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdent(name()), where), where.params);
  return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : 0;
}

QString TableAccess::selectSql(const Where& where, const QList<OrderTerm>& orderBy) const {
  QString sql = withWhere(QStringLiteral("SELECT * FROM ") + quoteIdent(name()), where);
  QStringList terms;
  // SQLite sorts NULL below other values, so an ascending term lists NULLs first unless nullsLast
  // is set.
  for (const auto& t : orderBy)
    terms << quoteIdent(checked(t.column)) + (t.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")) +
                 (t.nullsLast ? QStringLiteral(" NULLS LAST") : QString());
  if (!terms.isEmpty()) sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
  return sql;
}

const TableAccess& tableAccess(const QString& table) {
  // Built on the first call and not changed afterwards, so returned references stay valid. One
  // catalogue table without a primary key makes this build throw, whichever name was asked for.
  static const QList<TableAccess> all = [] {
    QList<TableAccess> out;
    for (const TableDef* t : allTables()) out.append(TableAccess(*t));
    return out;
  }();
  for (const auto& t : all)
    if (t.name() == table) return t;
  throw StateError(QStringLiteral("No table %1 in the catalogue").arg(table));
}

}  // namespace ks::db
