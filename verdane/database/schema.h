#pragma once
// The schema catalogue: twelve tables and four indexes in creation order, and the column
// definitions that upgrades add.
#include <QList>
#include <QString>
#include <QStringList>

namespace ks::db {

constexpr int kSchemaVersion = 27;

struct ColumnDef {
  QString name;
  QString decl;  // type, NULL/NOT NULL, default, check, reference
  // Written through a column converter: the integrity check before a write leaves it to SQLite.
  bool converted = false;
};

struct TableDef {
  QString name;
  QList<ColumnDef> columns;
  QString constraint;  // the table constraint ("PRIMARY KEY ("id")")

  QString createSql(const QString& asName = {}) const;  // CREATE TABLE IF NOT EXISTS
  const ColumnDef& column(const QString& name) const;   // throws StateError when unknown
  QStringList columnNames() const;
};

struct IndexDef {
  QString name;
  QString sql;
};

namespace tables {
const TableDef& profiles();
const TableDef& scripts();
const TableDef& rules();
const TableDef& disabledRules();
const TableDef& proxyGroups();
const TableDef& iconRecords();
const TableDef& iconSets();
const TableDef& clashProviders();
const TableDef& customProxies();
const TableDef& proxyDialers();
const TableDef& ipQualities();
const TableDef& mitmModules();
}  // namespace tables

// The twelve tables in catalogue order.
const QList<const TableDef*>& allTables();
// idxRuleTarget, idxRulesProfileOrder, idxProxyGroupsProfileOrder, lastAccessedUrl.
const QList<IndexDef>& allIndexes();
const IndexDef& indexNamed(const QString& name);

}  // namespace ks::db
