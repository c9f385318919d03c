#include "schema.h"
#include "sql.h"

namespace ks::db {

QString TableDef::createSql(const QString& asName) const {
  QStringList parts;
  for (const auto& c : columns) parts << quoteIdent(c.name) + QLatin1Char(' ') + c.decl;
  parts << constraint;
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
      .arg(quoteIdent(asName.isEmpty() ? name : asName), parts.join(QStringLiteral(", ")));
}

const ColumnDef& TableDef::column(const QString& n) const {
  for (const auto& c : columns)
    if (c.name == n) return c;
  throw StateError(QStringLiteral("Table %1 has no column %2").arg(name, n));
}

QStringList TableDef::columnNames() const {
  QStringList out;
  for (const auto& c : columns) out << c.name;
  return out;
}

namespace {
QString boolCol(const char* name, const char* dflt) {
  return QStringLiteral("INTEGER NOT NULL DEFAULT %1 CHECK (\"%2\" IN (0, 1))").arg(QLatin1String(dflt), QLatin1String(name));
}
const QString kPk = QStringLiteral("PRIMARY KEY (\"id\")");
const QString kProfileRef = QStringLiteral("REFERENCES profiles (id) ON DELETE CASCADE");
}  // namespace

namespace tables {
const TableDef& profiles() {
  static const TableDef t{QStringLiteral("profiles"),
                          {{"id", "INTEGER NOT NULL"},
                           {"type", "TEXT NOT NULL"},
                           {"label", "TEXT NOT NULL"},
                           {"current_group_name", "TEXT NULL"},
                           {"url", "TEXT NOT NULL"},
                           {"age_secret_key", "TEXT NULL"},
                           {"last_update_date", "INTEGER NULL"},
                           {"extend_type", "TEXT NOT NULL"},
                           {"script_id", "INTEGER NULL"},
                           {"match_target", "TEXT NULL"},
                           {"exit_targets", "TEXT NULL"},
                           {"auto_update_duration_millis", "INTEGER NOT NULL"},
                           {"subscription_info", "TEXT NULL"},
                           {"auto_update", "INTEGER NOT NULL CHECK (\"auto_update\" IN (0, 1))"},
                           {"selected_map", "TEXT NOT NULL"},
                           {"unfold_set", "TEXT NOT NULL"},
                           {"order", "INTEGER NULL"},
                           {"overrides", "TEXT NULL"}},
                          kPk};
  return t;
}
const TableDef& scripts() {
  static const TableDef t{QStringLiteral("scripts"),
                          {{"id", "INTEGER NOT NULL"},
                           {"label", "TEXT NOT NULL"},
                           {"last_update_time", "INTEGER NOT NULL"},
                           {"url", "TEXT NULL"},
                           {"order", "INTEGER NULL"}},
                          kPk};
  return t;
}
const TableDef& rules() {
  static const TableDef t{QStringLiteral("rules"),
                          {{"id", "INTEGER NOT NULL"},
                           {"profile_id", QStringLiteral("INTEGER NULL ") + kProfileRef},
                           {"rule_action", "TEXT NOT NULL", true},
                           {"content", "TEXT NULL"},
                           {"rule_target", "TEXT NULL"},
                           {"rule_provider", "TEXT NULL"},
                           {"sub_rule", "TEXT NULL"},
                           {"no_resolve", boolCol("no_resolve", "0")},
                           {"src", boolCol("src", "0")},
                           {"order", "TEXT NULL"},
                           {"custom_exit", boolCol("custom_exit", "0")}},
                          kPk};
  return t;
}
const TableDef& disabledRules() {
  static const TableDef t{QStringLiteral("disabled_rules"),
                          {{"profile_id", QStringLiteral("INTEGER NOT NULL ") + kProfileRef},
                           {"rule_id", "INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE"}},
                          QStringLiteral("PRIMARY KEY (\"profile_id\", \"rule_id\")")};
  return t;
}
const TableDef& proxyGroups() {
  static const TableDef t{QStringLiteral("proxy_groups"),
                          {{"id", "INTEGER NOT NULL"},
                           {"profile_id", QStringLiteral("INTEGER NOT NULL ") + kProfileRef},
                           {"name", "TEXT NOT NULL"},
                           {"type", "TEXT NOT NULL"},
                           {"proxies", "TEXT NULL"},
                           {"use", "TEXT NULL"},
                           {"definition", "TEXT NOT NULL DEFAULT '{}'"},
                           {"order", "TEXT NULL"}},
                          kPk};
  return t;
}
const TableDef& iconRecords() {
  static const TableDef t{QStringLiteral("icon_records"),
                          {{"url", "TEXT NOT NULL"}, {"last_accessed", "INTEGER NOT NULL"}},
                          QStringLiteral("PRIMARY KEY (\"url\")")};
  return t;
}
const TableDef& iconSets() {
  static const TableDef t{QStringLiteral("icon_sets"),
                          {{"id", "INTEGER NOT NULL"},
                           {"name", "TEXT NOT NULL"},
                           {"url", "TEXT NOT NULL"},
                           {"icons", "TEXT NOT NULL"},
                           {"last_update_time", "INTEGER NULL"},
                           {"order", "INTEGER NULL"}},
                          kPk};
  return t;
}
const TableDef& clashProviders() {
  static const TableDef t{QStringLiteral("clash_providers"),
                          {{"id", "INTEGER NOT NULL"},
                           {"kind", "TEXT NOT NULL"},
                           {"label", "TEXT NOT NULL"},
                           {"url", "TEXT NOT NULL"},
                           {"behavior", "TEXT NULL"},
                           {"format", "TEXT NULL"},
                           {"order", "INTEGER NULL"}},
                          kPk};
  return t;
}
const TableDef& customProxies() {
  static const TableDef t{QStringLiteral("custom_proxies"),
                          {{"id", "INTEGER NOT NULL"},
                           {"definition", "TEXT NOT NULL"},
                           {"order", "TEXT NULL"},
                           {"empty_options", "TEXT NULL"}},
                          kPk};
  return t;
}
const TableDef& proxyDialers() {
  static const TableDef t{QStringLiteral("proxy_dialers"),
                          {{"profile_id", QStringLiteral("INTEGER NOT NULL ") + kProfileRef},
                           {"proxy_id", "INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE"},
                           {"target", "TEXT NOT NULL"}},
                          QStringLiteral("PRIMARY KEY (\"profile_id\", \"proxy_id\")")};
  return t;
}
const TableDef& ipQualities() {
  static const TableDef t{QStringLiteral("ip_qualities"),
                          {{"ip", "TEXT NOT NULL"}, {"quality", "TEXT NOT NULL"}, {"checked_at", "INTEGER NOT NULL"}},
                          QStringLiteral("PRIMARY KEY (\"ip\")")};
  return t;
}
const TableDef& mitmModules() {
  static const TableDef t{QStringLiteral("mitm_modules"),
                          {{"id", "INTEGER NOT NULL"},
                           {"name", "TEXT NOT NULL"},
                           {"description", "TEXT NOT NULL DEFAULT ''"},
                           {"url", "TEXT NULL"},
                           {"enabled", boolCol("enabled", "1")},
                           {"order", "INTEGER NULL"},
                           {"arguments", "TEXT NOT NULL DEFAULT '{}'"},
                           {"resources", "TEXT NOT NULL DEFAULT '{}'"},
                           {"system", "TEXT NULL"},
                           {"scripts", "INTEGER NOT NULL DEFAULT 0"},
                           {"asks_consent", boolCol("asks_consent", "0")},
                           {"accepted", "INTEGER NULL CHECK (\"accepted\" IN (0, 1))"},
                           {"last_update_time", "INTEGER NOT NULL"},
                           {"consent_digest", "TEXT NULL"}},
                          kPk};
  return t;
}
}  // namespace tables

const QList<const TableDef*>& allTables() {
  static const QList<const TableDef*> all{
      &tables::profiles(),    &tables::scripts(),        &tables::rules(),         &tables::disabledRules(),
      &tables::proxyGroups(), &tables::iconRecords(),    &tables::iconSets(),      &tables::clashProviders(),
      &tables::customProxies(), &tables::proxyDialers(), &tables::ipQualities(),   &tables::mitmModules()};
  return all;
}

const QList<IndexDef>& allIndexes() {
  static const QList<IndexDef> all{
      {"idx_rule_target", "CREATE INDEX idx_rule_target ON rules (rule_target)"},
      {"idx_rules_profile_order", "CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")"},
      {"idx_proxy_groups_profile_order",
       "CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")"},
      {"last_accessed_url", "CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)"}};
  return all;
}

const IndexDef& indexNamed(const QString& name) {
  for (const auto& i : allIndexes())
    if (i.name == name) return i;
  throw StateError(QStringLiteral("No index %1").arg(name));
}

}  // namespace ks::db
