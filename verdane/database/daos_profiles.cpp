/*
 * Reads and writes profiles, scripts, rule providers, rewrite modules, icon sets, icon records and
 * IP quality results as table rows. For the first five, a column list and a values function agree
 * by position and feed upsertSql, while a row function reads the columns back by name. Most reads
 * pass through readRows, which hands rows to that function. Single puts write at once; batch
 * variants queue statements, and putAll runs a batch of its own. Icon records and IP qualities
 * also trim their tables on a put, in one transaction with the write.
 */
#include "converters.h"
#include "daos.h"
#include "table_access.h"
#include "verdane/common/storage/ids.h"
#include "verdane/models/app/ip_info.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/protected_password.h"
#include <QCryptographicHash>

namespace ks::db {

namespace {
// The test "order" IS NULL is 0 for a row with an order and 1 without, so unordered rows come
// last, where SQLite alone would put NULL first. The parameter is text appended to the clause, and
// callers add ", id" themselves so that equal orders come out in a fixed sequence. The leading
// space lets the clause follow a table name directly.
QString orderBy(const char* nullsLast) { return QStringLiteral(" ORDER BY \"order\" IS NULL, \"order\"%1").arg(QLatin1String(nullsLast)); }
}  // namespace

// ---- profiles ----

const QStringList& profileColumns() {
  static const QStringList c{"id",           "type",         "label",       "current_group_name",
                             "url",          "age_secret_key", "last_update_date", "extend_type",
                             "script_id",    "exit_targets", "auto_update_duration_millis", "subscription_info",
                             "auto_update",  "selected_map", "unfold_set",  "order",
                             "overrides"};
  return c;
}

// The extend_type value is derived from scriptId; profileFromRow passes over it and relies on
// script_id. The update interval is stored in whole milliseconds, so 90 minutes becomes 5400000.
QList<SqlValue> profileValues(const Profile& p) {
  // Converted ahead of the list because the result is tested and then unwrapped below. No value is
  // stored as NULL, which profileFromRow turns back into default overrides.
  const auto overrides = ProfileOverridesConverter::toSql(p.overrides);
  return {sqlInt(p.id),
          enumName(p.type),
          p.label,
          sqlOpt(p.currentGroupName),
          p.url,
          // The key is kept in its protected form, never in the clear.
          p.ageSecretKey.isEmpty() ? sqlNull() : SqlValue(encodeProtectedPassword(p.ageSecretKey)),
          conv::dateToSql(p.lastUpdateDate),
          p.scriptId ? QStringLiteral("script") : QStringLiteral("standard"),
          sqlOpt(p.scriptId),
          conv::stringMapToSql(p.exitTargets),
          sqlInt(std::chrono::duration_cast<std::chrono::milliseconds>(p.autoUpdateDuration).count()),
          conv::subscriptionInfoToSql(p.subscriptionInfo),
          sqlBool(p.autoUpdate),
          conv::stringMapToSql(p.selectedMap),
          conv::stringSetToSql(p.unfoldSet),
          sqlOpt(p.order),
          overrides ? SqlValue(*overrides) : sqlNull()};
}

// Columns are found by name, so their order in the table does not matter here. The converters
// absorb damaged JSON text, so such a profile still loads, with that one map or set empty.
Profile profileFromRow(const SqlRow& r) {
  Profile p;
  p.id = r.integer("id");
  p.type = enumFromName<ProfileType>(r.text("type"));
  p.label = r.text("label");
  p.currentGroupName = r.optText("current_group_name");
  p.url = r.text("url");
  p.ageSecretKey = decodeProtectedPassword(r.optText("age_secret_key"));
  p.lastUpdateDate = conv::dateFromSql(r.optInteger("last_update_date"));
  (void)r.text("extend_type");
  p.scriptId = r.optInteger("script_id");
  if (auto t = r.optText("exit_targets")) p.exitTargets = conv::stringMapFromSql(*t);
  p.autoUpdateDuration = std::chrono::milliseconds(r.integer("auto_update_duration_millis"));
  p.subscriptionInfo = conv::subscriptionInfoFromSql(r.optText("subscription_info"));
  p.autoUpdate = r.truth("auto_update");
  p.selectedMap = conv::stringMapFromSql(r.text("selected_map"));
  p.unfoldSet = conv::stringSetFromSql(r.text("unfold_set"));
  p.order = r.optInteger("order");
  p.overrides = ProfileOverridesConverter::fromSql(r.optText("overrides")).value_or(ProfileOverrides{});
  return p;
}

QList<Profile> ProfilesDao::query() {
  return readRows<Profile>(db_.connection(), "profiles",
                           "SELECT * FROM profiles ORDER BY \"order\" IS NULL, \"order\", id", {}, &profileFromRow);
}

// readRows skips a row it cannot decode, so an empty result can mean an unreadable profile as well
// as a missing one.
std::optional<Profile> ProfilesDao::get(int64_t id) {
  auto rows = readRows<Profile>(db_.connection(), "profiles", "SELECT * FROM profiles WHERE id = ?", {sqlInt(id)},
                                &profileFromRow);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

namespace {
// Takes the first column of each row by its name, so the statement has to select the wanted
// integer column first.
QList<int64_t> intColumn(Connection& c, const QString& sql, const QList<SqlValue>& params = {}) {
  QList<int64_t> out;
  c.forEach(sql, params, [&](const SqlRow& r) { out << r.integer(r.names().first()); });
  return out;
}
}  // namespace

QList<int64_t> ProfilesDao::ids() { return intColumn(db_.connection(), "SELECT id FROM profiles"); }
QList<int64_t> ProfilesDao::customIds() {
  return intColumn(db_.connection(), "SELECT id FROM profiles WHERE type = ?", {QStringLiteral("custom")});
}

// Order 3 with id 9 sorts before no order with id 1. Two profiles of order 2 with ids 4 and 7 fall
// through to the ids and give -1. The result is 0 only when order and id both match.
int ProfilesDao::compare(const Profile& a, const Profile& b) {
  if (a.order && b.order && *a.order != *b.order) return *a.order < *b.order ? -1 : 1;
  if (!a.order && b.order) return 1;
  if (a.order && !b.order) return -1;
  return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

void ProfilesDao::put(const Profile& p) {
  db_.write("profiles", upsertSql("profiles", profileColumns(), {"id"}), profileValues(p));
}

void ProfilesDao::putAllWithBatch(Batch& batch, const QList<Profile>& profiles) {
  const QString sql = upsertSql("profiles", profileColumns(), {"id"});
  for (const auto& p : profiles) batch.add("profiles", sql, profileValues(p));
}

// ---- scripts ----

namespace {
// scriptValues lists its values in this sequence; change both together.
const QStringList kScriptCols{"id", "label", "last_update_time", "url", "order"};
QList<SqlValue> scriptValues(const Script& s) {
  return {sqlInt(s.id), s.label, conv::dateToSql(s.lastUpdateTime), sqlOpt(s.url), sqlOpt(s.order)};
}
Script scriptFromRow(const SqlRow& r) {
  Script s;
  s.id = r.integer("id");
  s.label = r.text("label");
  // dateFromSql returns none only for an empty optional, and a plain integer is passed here, so
  // the dereference has a date.
  s.lastUpdateTime = *conv::dateFromSql(r.integer("last_update_time"));
  s.url = r.optText("url");
  s.order = r.optInteger("order");
  return s;
}
}  // namespace

QList<Script> ScriptsDao::query() {
  return readRows<Script>(db_.connection(), "scripts", "SELECT * FROM scripts" + orderBy("") + ", id", {}, &scriptFromRow);
}
std::optional<Script> ScriptsDao::get(int64_t id) {
  auto rows = readRows<Script>(db_.connection(), "scripts", "SELECT * FROM scripts WHERE id = ?", {sqlInt(id)}, &scriptFromRow);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}
QList<int64_t> ScriptsDao::ids() { return intColumn(db_.connection(), "SELECT id FROM scripts"); }
void ScriptsDao::put(const Script& s) { db_.write("scripts", upsertSql("scripts", kScriptCols, {"id"}), scriptValues(s)); }
int64_t ScriptsDao::remove(int64_t id) {
  const TableAccess& t = tableAccess("scripts");
  return t.remove(db_, t.equals("id", sqlInt(id)));
}
// Uses a batch of its own and runs it at once; to join these writes with others, pass a shared
// batch to putAllWithBatch.
void ScriptsDao::putAll(const QList<Script>& scripts) {
  Batch b;
  putAllWithBatch(b, scripts);
  db_.runBatch(b);
}
void ScriptsDao::putAllWithBatch(Batch& batch, const QList<Script>& scripts) {
  const QString sql = upsertSql("scripts", kScriptCols, {"id"});
  for (const auto& s : scripts) batch.add("scripts", sql, scriptValues(s));
}

// ---- rule providers ----

namespace {
const QStringList kProviderCols{"id", "kind", "label", "url", "behavior", "format", "order"};
// The kind is written as a constant, which keeps the row visible to query() and fileNames(), as
// both filter on it.
QList<SqlValue> providerValues(const ClashProvider& p) {
  return {sqlInt(p.id), QStringLiteral("rule"), p.label, p.url, enumName(p.behavior), enumName(p.format), sqlOpt(p.order)};
}
ClashProvider providerFromRow(const SqlRow& r) {
  ClashProvider p;
  p.id = r.integer("id");
  (void)enumFromName<ProviderKind>(r.text("kind"));
  p.label = r.text("label");
  p.url = r.text("url");
  // NULL in behavior or format leaves the value a new ClashProvider starts with.
  if (auto b = r.optText("behavior")) p.behavior = enumFromName<RuleProviderBehavior>(*b);
  if (auto f = r.optText("format")) p.format = enumFromName<RuleProviderFormat>(*f);
  p.order = r.optInteger("order");
  return p;
}
}  // namespace

QList<ClashProvider> ClashProvidersDao::query() {
  return readRows<ClashProvider>(db_.connection(), "clash_providers",
                                 "SELECT * FROM clash_providers WHERE kind = ?" + orderBy("") + ", id",
                                 {QStringLiteral("rule")}, &providerFromRow);
}
QStringList ClashProvidersDao::fileNames() {
  QStringList out;
  // Selects two columns, so a provider whose behavior or format has an unknown name still gets its
  // file name listed.
  db_.connection().forEach("SELECT id, url FROM clash_providers WHERE kind = ?", {QStringLiteral("rule")},
                           [&](const SqlRow& r) {
                             ClashProvider p;
                             p.id = r.integer("id");
                             p.url = r.text("url");
                             out << p.fileName();
                           });
  return out;
}
void ClashProvidersDao::put(const ClashProvider& p) {
  db_.write("clash_providers", upsertSql("clash_providers", kProviderCols, {"id"}), providerValues(p));
}
int64_t ClashProvidersDao::remove(int64_t id) {
  const TableAccess& t = tableAccess("clash_providers");
  return t.remove(db_, t.equals("id", sqlInt(id)));
}
void ClashProvidersDao::putAll(const QList<ClashProvider>& providers) {
  Batch b;
  putAllWithBatch(b, providers);
  db_.runBatch(b);
}
void ClashProvidersDao::putAllWithBatch(Batch& batch, const QList<ClashProvider>& providers) {
  const QString sql = upsertSql("clash_providers", kProviderCols, {"id"});
  for (const auto& p : providers) batch.add("clash_providers", sql, providerValues(p));
}

// ---- rewrite modules ----

namespace {
const QStringList kModuleCols{"id",        "name",    "description", "url",          "enabled",  "order", "arguments",
                              "resources", "system",  "scripts",     "asks_consent", "accepted", "last_update_time",
                              "consent_digest"};
}

QList<SqlValue> mitmModuleValues(const MitmModule& m, std::optional<int64_t> order) {
  return {sqlInt(m.id),
          m.name,
          m.description,
          sqlOpt(m.url),
          sqlBool(m.enabled),
          sqlOpt(order ? order : m.order),
          conv::stringMapToSql(m.arguments),
          conv::stringMapToSql(m.resources),
          sqlOpt(m.system),
          sqlInt(m.scripts),
          sqlBool(m.asksConsent),
          sqlOpt(m.accepted),
          conv::dateToSql(m.lastUpdateTime),
          sqlOpt(m.consentDigest)};
}

MitmModule mitmModuleFromRow(const SqlRow& r) {
  MitmModule m;
  m.id = r.integer("id");
  m.name = r.text("name");
  m.description = r.text("description");
  m.url = r.optText("url");
  m.enabled = r.truth("enabled");
  m.order = r.optInteger("order");
  m.arguments = conv::stringMapFromSql(r.text("arguments"));
  m.resources = conv::stringMapFromSql(r.text("resources"));
  m.system = r.optText("system");
  m.scripts = r.integer("scripts");
  m.asksConsent = r.truth("asks_consent");
  // Three states: NULL stays unset rather than turning into false.
  m.accepted = r.optTruth("accepted");
  m.lastUpdateTime = *conv::dateFromSql(r.integer("last_update_time"));
  m.consentDigest = r.optText("consent_digest");
  return m;
}

QList<MitmModule> MitmModulesDao::query() {
  return readRows<MitmModule>(db_.connection(), "mitm_modules", "SELECT * FROM mitm_modules" + orderBy("") + ", id", {},
                              &mitmModuleFromRow);
}
void MitmModulesDao::put(const MitmModule& m) {
  db_.write("mitm_modules", upsertSql("mitm_modules", kModuleCols, {"id"}), mitmModuleValues(m));
}
void MitmModulesDao::putAll(const QList<MitmModule>& modules) {
  Batch b;
  putAllWithBatch(b, modules);
  db_.runBatch(b);
}
void MitmModulesDao::putAllWithBatch(Batch& batch, const QList<MitmModule>& modules) {
  const QString sql = upsertSql("mitm_modules", kModuleCols, {"id"});
  for (const auto& m : modules) batch.add("mitm_modules", sql, mitmModuleValues(m));
}

// ---- icon sets, icon records, IP qualities ----

namespace {
// Used for writes; reads take kIconSetHead and fetch the icons separately.
const QStringList kIconSetCols{"id", "name", "url", "icons", "last_update_time", "order"};
// Every column but the icons, which a query reads apart.
const QString kIconSetHead = QStringLiteral("SELECT id, name, url, last_update_time, \"order\"");
// Leaves icons empty, since kIconSetHead does not select them. read() fills them in afterwards,
// and queryWithoutIcons() returns the set as it is.
IconSet iconSetFromRow(const SqlRow& r) {
  IconSet s;
  s.id = r.integer("id");
  s.name = r.text("name");
  s.url = r.text("url");
  s.lastUpdateTime = conv::dateFromSql(r.optInteger("last_update_time"));
  s.order = r.optInteger("order");
  return s;
}
QList<SqlValue> iconSetValues(const IconSet& s, std::optional<int64_t> order) {
  return {sqlInt(s.id), s.name, s.url, iconsToSql(s.icons), conv::dateToSql(s.lastUpdateTime),
          sqlOpt(order ? order : s.order)};
}
}  // namespace

QList<IconSet> IconSetsDao::query() { return read(QString()); }
std::optional<IconSet> IconSetsDao::find(int64_t id) {
  // An id without a row and a row whose icons cannot be parsed both give none.
  const QList<IconSet> found = read(QStringLiteral(" WHERE id = ?"), {sqlInt(id)});
  return found.isEmpty() ? std::nullopt : std::optional<IconSet>(found.first());
}
QList<IconSet> IconSetsDao::read(const QString& where, const QList<SqlValue>& params) {
  // The sets are listed in order first and their icons read one row at a time: sorting rows that
  // hold them would copy tens of megabytes through SQLite's sorter. The icons are parsed from
  // SQLite's own UTF-8 text: a large set is never held as UTF-16 text too. Both reads share one
  // read transaction, so a write landing between them cannot pair a head with other icons.
  return db_.connection().readTransaction([&] {
    // The where text and its parameters apply to this first read only; the icon reads go by the
    // ids it returned.
    const QList<IconSet> heads = readRows<IconSet>(
        db_.connection(), "icon_sets", kIconSetHead + " FROM icon_sets" + where + orderBy("") + ", id", params, &iconSetFromRow);
    QList<IconSet> out;
    for (const IconSet& head : heads)
      db_.connection().forEachRaw(QStringLiteral("SELECT icons FROM icon_sets WHERE id = ?"), {sqlInt(head.id)}, 0,
                                  [&](const SqlRow&, std::string_view icons) {
                                    // Caught per set: icons that cannot be parsed drop that set
                                    // with a log line, and the remaining sets are still read. The
                                    // set is left out rather than returned without icons, so an
                                    // empty list is not mistaken for its stored content.
                                    try {
                                      IconSet s = head;
                                      s.icons = iconsFromSql(icons);
                                      out.append(std::move(s));
                                    } catch (const std::exception& e) {
                                      logSkippedRow(QStringLiteral("icon_sets"), e);
                                    }
                                  });
    return out;
  });
}
// One statement sees one state of the table, so this needs no read transaction as read() does.
QList<IconSet> IconSetsDao::queryWithoutIcons() {
  return readRows<IconSet>(db_.connection(), "icon_sets", kIconSetHead + " FROM icon_sets" + orderBy("") + ", id", {},
                           &iconSetFromRow);
}
void IconSetsDao::put(const IconSet& s, std::optional<int64_t> order) {
  db_.write("icon_sets", upsertSql("icon_sets", kIconSetCols, {"id"}), iconSetValues(s, order));
}
int64_t IconSetsDao::remove(int64_t id) {
  const TableAccess& t = tableAccess("icon_sets");
  return t.remove(db_, t.equals("id", sqlInt(id)));
}
void IconSetsDao::putAll(const QList<IconSet>& sets) {
  Batch b;
  const QString sql = upsertSql("icon_sets", kIconSetCols, {"id"});
  for (const auto& s : sets) b.add("icon_sets", sql, iconSetValues(s, std::nullopt));
  db_.runBatch(b);
}

void IconRecordsDao::put(const QString& url, std::optional<int64_t> nowMs) {
  const int64_t now = nowMs.value_or(QDateTime::currentMSecsSinceEpoch());
  // Write, count and trim form one transaction, so the count cannot go stale before the delete.
  db_.transaction([&] {
    // The url is the conflict key: a repeated access renews the time of its row and adds none.
    db_.write("icon_records", upsertSql("icon_records", {"url", "last_accessed"}, {"url"}), {url, sqlInt(now)});
    const int64_t n = tableAccess("icon_records").count(db_.connection());
    // The count includes the row just written. With 1003 rows the limit is 3 and the three with
    // the oldest access go; at 1000 or fewer nothing is deleted.
    if (n > kCap)
      db_.write("icon_records",
                "DELETE FROM icon_records WHERE url IN (SELECT url FROM icon_records ORDER BY last_accessed ASC LIMIT ?)",
                {sqlInt(n - kCap)});
  });
}
QList<IconRecord> IconRecordsDao::query() {
  return readRows<IconRecord>(db_.connection(), "icon_records", "SELECT * FROM icon_records ORDER BY last_accessed DESC", {},
                              [](const SqlRow& r) { return IconRecord{r.text("url"), r.integer("last_accessed")}; });
}
int64_t IconRecordsDao::del(const QString& url) {
  const TableAccess& t = tableAccess("icon_records");
  return t.remove(db_, t.equals("url", url));
}

// The row holds what the IP quality reader reads, or it is unreadable.
void checkIpQualityJson(const Json& j) { (void)ipQualityFromJson(j); }

namespace {
IpQualityRecord ipFromRow(const SqlRow& r) {
  IpQualityRecord rec;
  rec.ip = r.text("ip");
  rec.quality = storage::JsonMapConverter::fromSql(r.text("quality"));
  // Runs ipQualityFromJson only for its failure: a document it rejects throws here, so readRows
  // skips the row instead of handing out a record that fails later.
  checkIpQualityJson(rec.quality);
  rec.checkedAt = *conv::dateFromSql(r.integer("checked_at"));
  return rec;
}
}  // namespace

void IpQualitiesDao::put(const Json& quality, const QDateTime& checkedAt, Duration maxAge, std::optional<QDateTime> now) {
  // Runs before the transaction, so a rejected document neither deletes old rows nor writes a new
  // one.
  checkIpQualityJson(quality);
  const int64_t nowS = now.value_or(QDateTime::currentDateTime()).toSecsSinceEpoch();
  const int64_t ageS = std::chrono::duration_cast<std::chrono::seconds>(maxAge).count();
  db_.transaction([&] {
    // Removes rows older than the span and also rows dated after now, such as a clock set back
    // leaves behind. With now at 10000 and a maxAge of one hour, the span is 6400 to 10000, both
    // ends included: rows at 6399 and 10001 go, a row at 6400 stays.
    db_.write("ip_qualities", "DELETE FROM ip_qualities WHERE NOT (checked_at BETWEEN ? AND ?)",
              {sqlInt(nowS - ageS), sqlInt(nowS)});
    // The key comes from the document's own ip field, so the ip column and the stored JSON name
    // the same address. A second check of an address replaces its row.
    db_.write("ip_qualities", upsertSql("ip_qualities", {"ip", "quality", "checked_at"}, {"ip"}),
              {toQ(quality["ip"].get<std::string>()), jsonText(quality), sqlInt(checkedAt.toSecsSinceEpoch())});
  });
}

// Applies the span that put() cleans by, but as a filter: rows go on ageing between puts, and a
// caller may pass a different maxAge here. Rows outside it stay in the table until a put() removes
// them.
std::optional<IpQualityRecord> IpQualitiesDao::fresh(const QString& ip, Duration maxAge, std::optional<QDateTime> now) {
  const int64_t nowS = now.value_or(QDateTime::currentDateTime()).toSecsSinceEpoch();
  const int64_t ageS = std::chrono::duration_cast<std::chrono::seconds>(maxAge).count();
  auto rows = readRows<IpQualityRecord>(db_.connection(), "ip_qualities",
                                        "SELECT * FROM ip_qualities WHERE ip = ? AND checked_at BETWEEN ? AND ?",
                                        {ip, sqlInt(nowS - ageS), sqlInt(nowS)}, &ipFromRow);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

}  // namespace ks::db
