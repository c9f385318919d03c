/*
 * Maps rules, proxy groups, custom proxies and proxy dialers between model objects and database
 * rows, and holds the queries that list, save, reorder, rename and delete them. A column list, a
 * function giving values in that same order and a row reader belong together for a table, so a
 * change to one must reach the others. Methods that take a Batch queue statements on it, and the
 * caller has to run it; the others go straight to the connection or run a batch of their own.
 * Display order lives in generated text keys, and rows without a key sort last.
 */
#include "converters.h"
#include "daos.h"
#include "table_access.h"
#include "platform/base/salvage.h"
#include "verdane/common/storage/ids.h"
#include "verdane/models/config/references.h"

namespace ks::db {

namespace {
// Gives one bound value per id, in list order, to pair with the marks that sqlMarks puts into an
// IN clause.
QList<SqlValue> intParams(const QList<int64_t>& ids) {
  QList<SqlValue> out;
  for (auto id : ids) out << sqlInt(id);
  return out;
}
// A JSON array of ids, bound as one value and read with json_each: no limit on the count.
SqlValue idArray(const QList<int64_t>& ids) {
  Json j = Json::array();
  for (auto id : ids) j.push_back(id);
  return jsonText(j);
}
}  // namespace

// ---- rules ----

QString ruleActionToSql(RuleAction a) { return enumName(a); }

// The order here is a contract with ruleValues: the eleven names and its eleven values are paired
// by position, so a new column goes at the same place in both.
const QStringList& ruleColumns() {
  static const QStringList c{"id",       "profile_id", "rule_action", "content", "rule_target", "rule_provider",
                             "sub_rule", "no_resolve", "src",         "order",   "custom_exit"};
  return c;
}

// A given owner wins over the rule's own profileId. With neither set, profile_id has no value,
// which is how a global rule is stored and what queryGlobalRules selects on.
QList<SqlValue> ruleValues(const Rule& r, std::optional<int64_t> owner) {
  return {sqlInt(r.id),          sqlOpt(owner ? owner : r.profileId), ruleActionToSql(r.ruleAction),
          sqlOpt(r.content),     sqlOpt(r.ruleTarget),                sqlOpt(r.ruleProvider),
          sqlOpt(r.subRule),     sqlBool(r.noResolve),                sqlBool(r.src),
          sqlOpt(r.order),       sqlBool(r.customExit)};
}

Rule ruleFromRow(const SqlRow& row) {
  Rule r;
  r.id = row.integer("id");
  r.profileId = row.optInteger("profile_id");
  // Takes just the action from the parse result; whatever else the parser reports about the stored
  // text is dropped here.
  r.ruleAction = parseStoredRuleAction(row.text("rule_action")).action;
  r.content = row.optText("content");
  r.ruleTarget = row.optText("rule_target");
  r.ruleProvider = row.optText("rule_provider");
  r.subRule = row.optText("sub_rule");
  r.noResolve = row.truth("no_resolve");
  r.src = row.truth("src");
  r.order = row.optText("order");
  r.customExit = row.truth("custom_exit");
  return r;
}

namespace {
// The first term is 0 for a row with a key and 1 for one without, so keyed rows come first: keys
// b, NULL, a are read as a, b, NULL. The column name is quoted because ORDER is an SQL keyword.
const QString kRuleOrder = QStringLiteral(" ORDER BY \"order\" IS NULL, \"order\"");
}

QList<Rule> RulesDao::queryGlobalRules() {
  return readRows<Rule>(db_.connection(), "rules", "SELECT * FROM rules WHERE profile_id IS NULL" + kRuleOrder, {},
                        &ruleFromRow);
}

QList<Rule> RulesDao::queryProfileRules(int64_t profileId) {
  return readRows<Rule>(db_.connection(), "rules", "SELECT * FROM rules WHERE profile_id = ?" + kRuleOrder,
                        {sqlInt(profileId)}, &ruleFromRow);
}

// Gives the rules in effect for a profile: its own plus the global ones, minus those it has
// switched off. The leading sort term is 0 for the profile's own rules and 1 for global ones, so
// its own come first and the order keys rank rules just within these two groups. The id is bound
// twice, for the owner test and for the switched-off list.
QList<Rule> RulesDao::queryAddedRules(int64_t profileId) {
  return readRows<Rule>(db_.connection(), "rules",
                        "SELECT * FROM rules WHERE (profile_id IS NULL OR profile_id = ?) AND id NOT IN "
                        "(SELECT rule_id FROM disabled_rules WHERE profile_id = ?) "
                        "ORDER BY profile_id IS NULL, \"order\" IS NULL, \"order\"",
                        {sqlInt(profileId), sqlInt(profileId)}, &ruleFromRow);
}

QList<int64_t> RulesDao::queryDisabledRuleIds(int64_t profileId) {
  QList<int64_t> out;
  db_.connection().forEach("SELECT rule_id FROM disabled_rules WHERE profile_id = ?", {sqlInt(profileId)},
                           [&](const SqlRow& r) { out << r.integer("rule_id"); });
  return out;
}

namespace {
// A rule row, checked as the query builder checks a row before it is written.
QList<SqlValue> checkedRuleValues(const Rule& r, std::optional<int64_t> owner = std::nullopt) {
  // The values are checked against the same column list that the upsert statements are built from,
  // so both see the same pairing.
  QList<SqlValue> values = ruleValues(r, owner);
  tableAccess("rules").validateIntegrity(ruleColumns(), values);
  return values;
}
}  // namespace

void RulesDao::putRule(const Rule& rule, std::optional<int64_t> owner) {
  db_.write("rules", upsertSql("rules", ruleColumns(), {"id"}), checkedRuleValues(rule, owner));
}

// The position in the list becomes the stored order: fresh keys replace whatever order the rules
// carried, on a by-value copy that leaves the caller's list as it was. Owners are kept as they
// are, so global and profile rules can be mixed. Switched-off marks are queued after the rules
// they point to.
void RulesDao::putAllWithBatch(Batch& batch, QList<Rule> rules, const QList<DisabledRule>& disabled) {
  const QStringList keys = Indexing::generateNKeys(int(rules.size()));
  const QString sql = upsertSql("rules", ruleColumns(), {"id"});
  for (int i = 0; i < rules.size(); ++i) {
    rules[i].order = keys[i];
    batch.add("rules", sql, checkedRuleValues(rules[i]));
  }
  const QString dsql = upsertSql("disabled_rules", {"profile_id", "rule_id"}, {"profile_id", "rule_id"});
  for (const auto& d : disabled) batch.add("disabled_rules", dsql, {sqlInt(d.profileId), sqlInt(d.ruleId)});
}

// Makes the given list the profile's complete rule set. With rules 1, 2, 3 stored and 2, 3, 4
// given, rule 1 is deleted, 2 and 3 are updated and 4 is added. An empty list binds as an empty
// JSON array, NOT IN then holds for every row, and the profile loses all its rules. The returned
// copy carries the new keys and owner, so the caller can keep using it without reading the rows
// back.
QList<Rule> RulesDao::setProfileRulesWithBatch(int64_t profileId, Batch& batch, QList<Rule> rules) {
  const QStringList keys = Indexing::generateNKeys(int(rules.size()));
  QList<int64_t> ids;
  for (int i = 0; i < rules.size(); ++i) {
    rules[i].order = keys[i];
    rules[i].profileId = profileId;
    ids << rules[i].id;
  }
  // Only the rules that leave the list are deleted: the kept ones are updated in place, so
  // the cascade does not take their switched-off marks with it.
  batch.add("rules", "DELETE FROM rules WHERE profile_id = ? AND id NOT IN (SELECT value FROM json_each(?))",
            {sqlInt(profileId), idArray(ids)});
  // The delete can remove rows of disabled_rules through the cascade, yet no statement in this
  // batch names that table, so it has to be reported separately.
  batch.touch("disabled_rules");
  const QString sql = upsertSql("rules", ruleColumns(), {"id"});
  for (const auto& r : rules) batch.add("rules", sql, checkedRuleValues(r, profileId));
  return rules;
}

void RulesDao::delRules(const QList<int64_t>& ids) {
  Batch b;
  deleteInChunks(b, "rules", "id", ids);
  // A cascade into disabled_rules needs a queued delete, so a batch with nothing in it is left
  // empty.
  if (!b.isEmpty()) b.touch("disabled_rules");
  db_.runBatch(b);
}

// Writes the order column alone, so the rule's other stored fields stay as they are.
// ProxyGroupsDao::order and CustomProxiesDao::order differ: they write the whole object back.
int64_t RulesDao::order(const QString& key, int64_t ruleId) {
  return db_.write("rules", "UPDATE rules SET \"order\" = ? WHERE id = ?", {key, sqlInt(ruleId)});
}

// Global rules are out of reach here, because a NULL profile_id does not satisfy the equality
// test.
int64_t RulesDao::renameRuleTarget(int64_t profileId, const QString& newName, const QString& oldName) {
  return db_.write("rules", "UPDATE rules SET rule_target = ? WHERE profile_id = ? AND rule_target = ?",
                   {newName, sqlInt(profileId), oldName});
}

namespace {
// A coarse filter for rules that can hold other rules inside their content. It takes one bound
// pattern, and a match means no more than that the name occurs somewhere in the text.
const QString kNesting =
    QStringLiteral("rule_action IN ('AND', 'OR', 'NOT', 'SUB_RULE') AND content LIKE ?");
// For the name ads the pattern is %ads%, which also finds myads or ads2. Any % or _ within the
// name acts as a wildcard and widens the match further, so callers confirm each hit with
// RuleReferences::ruleSets.
SqlValue likePattern(const QString& name) { return QStringLiteral("%") + name + QStringLiteral("%"); }
}  // namespace

// Works in two passes. Plain RULE_SET rules name the provider in a column and are renamed by one
// statement; nested rules name it inside their content, so they are read, rewritten and saved one
// by one. The result adds the nested rules rewritten to what the first write returns. The early
// return also avoids building an IN clause without marks.
int64_t RulesDao::renameRuleProvider(const QList<int64_t>& profileIds, const QString& newName, const QString& oldName) {
  if (profileIds.isEmpty()) return 0;
  const QString in = sqlMarks(profileIds.size());
  // The parameters follow the marks in the statement: new name, then the profile ids, then the old
  // name.
  QList<SqlValue> params{newName};
  params << intParams(profileIds) << oldName;
  int64_t count = db_.write(
      "rules", "UPDATE rules SET rule_provider = ? WHERE profile_id IN (" + in + ") AND rule_action = 'RULE_SET' AND rule_provider = ?",
      params);
  QList<SqlValue> sel = intParams(profileIds);
  sel << likePattern(oldName);
  // The matches are collected into a list first, so the updates below do not run while a cursor is
  // still reading the same table.
  const auto rows = readRows<Rule>(db_.connection(), "rules",
                                   "SELECT * FROM rules WHERE profile_id IN (" + in + ") AND " + kNesting, sel, &ruleFromRow);
  for (const auto& r : rows) {
    // Drops the false hits of the LIKE filter: a rule that refers to ads2 is fetched for ads but
    // is neither rewritten nor counted.
    if (!RuleReferences::ruleSets(r).contains(oldName)) continue;
    const Rule renamed = RuleReferences::renamedRuleSets(r, {{oldName, newName}});
    db_.write("rules", "UPDATE rules SET content = ? WHERE id = ?", {sqlOpt(renamed.content), sqlInt(r.id)});
    ++count;
  }
  return count;
}

// Finds the profiles of type custom whose rules refer to the provider, either directly or inside
// nested content. The inner join leaves out global rules, since their NULL profile_id matches no
// profile. Being a set, the result holds a profile once however many of its rules match.
QSet<int64_t> RulesDao::profileIdsUsingRuleProvider(const QString& name) {
  QSet<int64_t> out;
  db_.connection().forEach(
      "SELECT DISTINCT rules.profile_id, rules.rule_action, rules.content, rules.rule_provider FROM rules "
      "INNER JOIN profiles ON profiles.id = rules.profile_id WHERE profiles.type = 'custom' AND "
      "((rules.rule_action = 'RULE_SET' AND rules.rule_provider = ?) OR "
      "(rules.rule_action IN ('AND', 'OR', 'NOT', 'SUB_RULE') AND rules.content LIKE ?))",
      {name, likePattern(name)}, [&](const SqlRow& row) {
        // A partial rule with just the fields selected above, enough to ask RuleReferences for its
        // rule sets; the id is a placeholder and is not written anywhere.
        Rule probe;
        probe.id = -1;
        probe.ruleAction = parseStoredRuleAction(row.text("rule_action")).action;
        probe.content = row.optText("content");
        probe.ruleProvider = row.optText("rule_provider");
        if (RuleReferences::ruleSets(probe).contains(name)) out.insert(row.integer("profile_id"));
      });
  return out;
}

// Tells, per profile, which of the given names its rules use as a target. If profile 5 has rules
// targeting A and B and the names are A and C, the result is 5 with A. Profiles without a match
// get no entry. Global rules are excluded because they have no profile id to serve as a key.
QMap<int64_t, QSet<QString>> RulesDao::targetsNaming(const QSet<QString>& names) {
  QMap<int64_t, QSet<QString>> out;
  if (names.isEmpty()) return out;
  QList<SqlValue> params;
  for (const auto& n : names) params << n;
  db_.connection().forEach("SELECT DISTINCT profile_id, rule_target FROM rules WHERE profile_id IS NOT NULL AND "
                           "rule_target IN (" + sqlMarks(params.size()) + ")",
                           params, [&](const SqlRow& r) { out[r.integer("profile_id")].insert(r.text("rule_target")); });
  return out;
}

// The pair is both the whole row and the conflict key, so switching off the same rule twice leaves
// a single mark.
void RulesDao::putDisabled(int64_t profileId, int64_t ruleId) {
  db_.write("disabled_rules", upsertSql("disabled_rules", {"profile_id", "rule_id"}, {"profile_id", "rule_id"}),
            {sqlInt(profileId), sqlInt(ruleId)});
}

int64_t RulesDao::delDisabled(int64_t profileId, int64_t ruleId) {
  return db_.write("disabled_rules", "DELETE FROM disabled_rules WHERE profile_id = ? AND rule_id = ?",
                   {sqlInt(profileId), sqlInt(ruleId)});
}

// ---- proxy groups ----

namespace {
// The order must match groupValues, and also the hand-written UPDATE in ProxyGroupsDao::rewrite,
// which binds the same values by position.
const QStringList kGroupCols{"id", "profile_id", "name", "type", "proxies", "use", "definition", "order"};
// The JSON names of the fields that have a column of their own. They are kept out of the
// definition on writing and ignored there on reading, so the column is the one source for these
// fields. A field that gains a column must be added here too.
const QSet<QString> kColumnKeys{"profileId", "id", "name", "type", "proxies", "use", "order"};
const QString kGroupLabel = QStringLiteral("proxy group options");
}  // namespace

// Packs the options without a column into one JSON text. From a group with an id, a name, a null
// option and a use-position, just the use-position is kept; an option left out here reads back as
// absent.
QString groupDefinition(const ProxyGroup& g) {
  const Json all = g.toJson();
  Json def = Json::object();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it.value().is_null() || kColumnKeys.contains(toQ(it.key()))) continue;
    def[it.key()] = it.value();
  }
  return storage::JsonMapConverter::toSql(def);
}

QList<SqlValue> groupValues(const ProxyGroup& g, std::optional<int64_t> profileId, std::optional<QString> order) {
  // The group's own profileId wins and the argument is a fallback, the reverse of ruleValues. A
  // group with neither is refused with an exception, as the table has no notion of a global group
  // here.
  const auto owner = g.profileId ? g.profileId : profileId;
  if (!owner) throw ArgumentError(QStringLiteral("Proxy group %1 has no profile").arg(g.name));
  // An absent list is stored as NULL and an empty one as an encoded empty list. groupFromRow reads
  // them back as null and an empty array, so the difference survives a round trip.
  auto list = [](const std::optional<QStringList>& l) { return l ? SqlValue(conv::stringListToSql(*l)) : sqlNull(); };
  return {sqlInt(g.id),    sqlInt(*owner), g.name.isNull() ? QString() : g.name, enumWire(g.type),
          list(g.proxies), list(g.use),   groupDefinition(g),                   sqlOpt(order ? order : g.order)};
}

// Rebuilds the group's JSON from the columns and the definition, then parses it. If the parse
// fails, the options are reduced to what can still be read and it is parsed again. A fault in the
// columns themselves cannot be cured that way, so it reaches the caller as an exception.
ProxyGroup groupFromRow(const SqlRow& row) {
  const QString defText = row.text("definition");
  // A definition that cannot be decoded counts as having no options, so the group can still be
  // built from its columns.
  const Json options = decodeOrRestoreDefault(
      kGroupLabel, [&] { return storage::JsonMapConverter::fromSql(defText); }, [] { return Json::object(); });
  auto listJson = [&](const char* col) -> Json {
    auto t = row.optText(col);
    if (!t) return nullptr;
    Json a = Json::array();
    for (const auto& s : conv::stringListFromSql(*t)) a.push_back(toStd(s));
    return a;
  };
  // The row's own columns come first, so that salvaging judges each option with them present.
  Json obj = Json::object();
  obj["profileId"] = row.integer("profile_id");
  obj["id"] = row.integer("id");
  obj["name"] = toStd(row.text("name"));
  obj["type"] = toStd(row.text("type"));
  obj["proxies"] = listJson("proxies");
  obj["use"] = listJson("use");
  if (auto o = row.optText("order")) obj["order"] = toStd(*o);
  else obj["order"] = nullptr;
  // Column names found inside the options are skipped, so a stray name or id in the definition
  // cannot override the row.
  auto merged = [&](const Json& opts) {
    Json all = obj;
    for (auto it = opts.begin(); it != opts.end(); ++it)
      if (!kColumnKeys.contains(toQ(it.key()))) all[it.key()] = it.value();
    return all;
  };
  try {
    return ProxyGroup::fromJson(merged(options));
  } catch (const std::exception& e) {
    // Only the options are salvaged: the row's own columns take part in every probe.
    const QString firstError = errorText(e);
    SalvageOutcome out;
    {
      // Lives just for the probing: the inner braces end it before the final parse and the log
      // call.
      detail::SalvageProbing probing;
      out = salvageJson(options, [&](const Json& candidate) {
        try {
          (void)ProxyGroup::fromJson(merged(candidate));
          return true;
        } catch (...) {
          return false;
        }
      });
    }
    // Keeps the error of the first full parse, so the log tells why salvaging began.
    out.error = firstError;
    // Stands outside any try block on purpose of control flow: if the group still cannot be
    // parsed, the exception leaves this function, and ProxyGroupsDao::query depends on that to
    // fail the whole list.
    const ProxyGroup g = ProxyGroup::fromJson(merged(out.object));
    detail::logSalvage(kGroupLabel, out);
    return g;
  }
}

QList<ProxyGroup> ProxyGroupsDao::query(int64_t profileId) {
  // Not the tolerant reader: a group that cannot be read fails the profile's whole list, since a
  // list saved back without it (a replace deletes the profile's rows first) would lose the row.
  QList<ProxyGroup> out;
  db_.connection().forEach("SELECT * FROM proxy_groups WHERE profile_id = ? ORDER BY \"order\" IS NULL, \"order\"",
                           {sqlInt(profileId)}, [&](const SqlRow& row) { out.append(groupFromRow(row)); });
  return out;
}

QStringList ProxyGroupsDao::names(std::optional<int64_t> except) {
  QStringList out;
  // This choice and the one for the parameters below test the same condition and must stay in
  // step, since just the first statement has a mark to bind.
  const QString sql = except ? "SELECT DISTINCT name FROM proxy_groups WHERE profile_id != ?"
                             : "SELECT DISTINCT name FROM proxy_groups";
  db_.connection().forEach(sql, except ? QList<SqlValue>{sqlInt(*except)} : QList<SqlValue>{},
                           [&](const SqlRow& r) { out << r.text("name"); });
  return out;
}

int64_t ProxyGroupsDao::profileGroupsCount(int64_t profileId) {
  const TableAccess& t = tableAccess("proxy_groups");
  return t.count(db_.connection(), t.equals("profile_id", sqlInt(profileId)));
}

QList<int64_t> ProxyGroupsDao::profileIdsUsing(const QString& provider) {
  QList<int64_t> out;
  db_.connection().forEach("SELECT profile_id, use FROM proxy_groups WHERE use IS NOT NULL", {}, [&](const SqlRow& r) {
    const int64_t p = r.integer("profile_id");
    // The use column holds an encoded list, so membership is tested after decoding and not in SQL.
    // A profile already found is checked first, which saves decoding the lists of its other
    // groups.
    if (!out.contains(p) && conv::stringListFromSql(r.text("use")).contains(provider)) out << p;
  });
  return out;
}

// Renames a provider in both places where a group can hold it: the use list, and the keys of
// use-position inside the definition. Groups whose use list lacks the old name are skipped before
// they are parsed, so an unreadable group that does not use the provider does not stop the rename.
void ProxyGroupsDao::renameUse(const QList<int64_t>& profileIds, const QString& newName, const QString& oldName) {
  if (profileIds.isEmpty()) return;
  const auto rows = db_.connection().query(
      "SELECT * FROM proxy_groups WHERE profile_id IN (" + sqlMarks(profileIds.size()) + ") AND use IS NOT NULL",
      intParams(profileIds));
  for (const auto& row : rows) {
    QStringList use = conv::stringListFromSql(row.text("use"));
    if (!use.contains(oldName)) continue;
    for (auto& u : use)
      if (u == oldName) u = newName;
    // Stays empty unless use-position changes; the stored definition text is then left out of the
    // update altogether.
    std::optional<QString> definition;
    // An unreadable row fails the rename, and with it the caller's transaction.
    const ProxyGroup g = groupFromRow(row);
    if (g.usePosition && g.usePosition->contains(oldName)) {
      // Starts from the stored JSON and not from the parsed group, so other keys in the definition
      // are carried over as they are.
      Json def = storage::JsonMapConverter::fromSql(row.text("definition"));
      Json positions = Json::object();
      // Rebuilds the map with the values unchanged: renaming A to C turns A at 0 and B at 1 into C
      // at 0 and B at 1.
      for (const auto& [k, v] : *g.usePosition) {
        const std::string key = toStd(k == oldName ? newName : k);
        positions[key] = v;
      }
      def["use-position"] = positions;
      definition = storage::JsonMapConverter::toSql(def);
    }
    if (definition)
      db_.write("proxy_groups", "UPDATE proxy_groups SET use = ?, definition = ? WHERE id = ?",
                {conv::stringListToSql(use), *definition, row.value("id")});
    else
      db_.write("proxy_groups", "UPDATE proxy_groups SET use = ? WHERE id = ?", {conv::stringListToSql(use), row.value("id")});
  }
}

// Applies the transform and saves the groups that it changed. An UPDATE is used and not an upsert,
// so a group whose row is gone is not created again. There is no fallback owner here: a changed
// group without a profileId makes groupValues throw.
void ProxyGroupsDao::rewrite(const QList<ProxyGroup>& groups, const std::function<ProxyGroup(const ProxyGroup&)>& transform) {
  for (const auto& g : groups) {
    const ProxyGroup next = transform(g);
    if (next == g) continue;
    QList<SqlValue> values = groupValues(next);
    // The ninth value is the id before the transform, which finds the row even when the transform
    // gave the group a new id.
    values << sqlInt(g.id);
    db_.write("proxy_groups",
              "UPDATE proxy_groups SET id = ?, profile_id = ?, name = ?, type = ?, proxies = ?, use = ?, definition = ?, "
              "\"order\" = ? WHERE id = ?",
              values);
  }
}

// List position becomes the stored order, whatever order the groups carried. Each group must
// already know its profile, as no fallback is passed.
void ProxyGroupsDao::putAllWithBatch(Batch& batch, const QList<ProxyGroup>& groups) {
  const QStringList keys = Indexing::generateNKeys(int(groups.size()));
  const QString sql = upsertSql("proxy_groups", kGroupCols, {"id"});
  for (int i = 0; i < groups.size(); ++i) batch.add("proxy_groups", sql, groupValues(groups[i], std::nullopt, keys[i]));
}

// Replaces the profile's groups outright, so the delete has to be queued before the inserts.
// Unlike the matching method for rules, it keeps the order keys that the groups bring along, so
// callers must have set them.
void ProxyGroupsDao::setProfileGroupsWithBatch(int64_t profileId, Batch& batch, const QList<ProxyGroup>& groups) {
  batch.add("proxy_groups", "DELETE FROM proxy_groups WHERE profile_id = ?", {sqlInt(profileId)});
  const QString sql = upsertSql("proxy_groups", kGroupCols, {"id"});
  for (const auto& g : groups) {
    ProxyGroup owned = g;
    // Set on a copy because groupValues prefers the group's own profileId; passing the id as an
    // argument would leave a group from another profile with its old owner.
    owned.profileId = profileId;
    batch.add("proxy_groups", sql, groupValues(owned));
  }
}

// Saves the whole group, not just its key, so the caller should pass a current copy or older field
// values will be written back. The given key replaces the group's own.
void ProxyGroupsDao::order(int64_t profileId, const QString& key, const ProxyGroup& group) {
  db_.write("proxy_groups", upsertSql("proxy_groups", kGroupCols, {"id"}), groupValues(group, profileId, key));
}

void ProxyGroupsDao::put(const ProxyGroup& group, std::optional<int64_t> profileId) {
  db_.write("proxy_groups", upsertSql("proxy_groups", kGroupCols, {"id"}), groupValues(group, profileId));
}

void ProxyGroupsDao::delAll(const QList<int64_t>& ids) {
  Batch b;
  deleteInChunks(b, "proxy_groups", "id", ids);
  db_.runBatch(b);
}

// ---- custom proxies and dialers ----

namespace {
const QStringList kProxyCols{"id", "definition", "order", "empty_options"};
}

// Values follow kProxyCols by position. The empty options are stored by enum name, so renaming an
// enumerator would orphan the names already saved.
QList<SqlValue> customProxyValues(const CustomProxy& p, std::optional<QString> order) {
  OrderedSet<QString> names;
  for (const auto& f : p.emptyOptions) names.insert(enumName(f));
  return {sqlInt(p.id), storage::JsonMapConverter::toSql(p.definition), sqlOpt(order ? order : p.order),
          conv::stringSetToSql(names)};
}

CustomProxy customProxyFromRow(const SqlRow& row) {
  CustomProxy p;
  p.id = row.integer("id");
  p.definition = storage::JsonMapConverter::fromSql(row.text("definition"));
  p.order = row.optText("order");
  // A NULL column leaves the set empty, and a name that matches no known field is skipped without
  // failing the row.
  if (auto t = row.optText("empty_options"))
    for (const auto& name : conv::stringSetFromSql(*t))
      if (auto f = enumTryName<ProxyField>(name)) p.emptyOptions.insert(*f);
  return p;
}

QList<CustomProxy> CustomProxiesDao::query() {
  return readRows<CustomProxy>(db_.connection(), "custom_proxies",
                               "SELECT * FROM custom_proxies ORDER BY \"order\" IS NULL, \"order\"", {}, &customProxyFromRow);
}
void CustomProxiesDao::put(const CustomProxy& p) {
  db_.write("custom_proxies", upsertSql("custom_proxies", kProxyCols, {"id"}), customProxyValues(p));
}
// Keeps the order key that each proxy carries, where the batch methods for rules and groups
// generate new ones.
void CustomProxiesDao::putAllWithBatch(Batch& batch, const QList<CustomProxy>& proxies) {
  const QString sql = upsertSql("custom_proxies", kProxyCols, {"id"});
  for (const auto& p : proxies) batch.add("custom_proxies", sql, customProxyValues(p));
}
void CustomProxiesDao::order(const QString& key, const CustomProxy& p) {
  db_.write("custom_proxies", upsertSql("custom_proxies", kProxyCols, {"id"}), customProxyValues(p, key));
}
void CustomProxiesDao::delAll(const QList<int64_t>& ids) {
  Batch b;
  deleteInChunks(b, "custom_proxies", "id", ids);
  // Deleting proxies also concerns proxy_dialers, which the queued statements do not name; with no
  // delete queued there is nothing to report.
  if (!b.isEmpty()) b.touch("proxy_dialers");
  db_.runBatch(b);
}

QList<ProxyDialer> ProxyDialersDao::query(int64_t profileId) {
  return readRows<ProxyDialer>(db_.connection(), "proxy_dialers", "SELECT * FROM proxy_dialers WHERE profile_id = ?",
                               {sqlInt(profileId)}, [](const SqlRow& r) {
                                 return ProxyDialer{r.integer("profile_id"), r.integer("proxy_id"), r.text("target")};
                               });
}

namespace {
// Profile and proxy together form the conflict key, so a proxy has at most one target within a
// profile and a later write replaces the earlier one.
const QString kDialerUpsert = upsertSql("proxy_dialers", {"profile_id", "proxy_id", "target"}, {"profile_id", "proxy_id"});
}

// No target means no row, so clearing a dialer deletes it. An empty string still counts as a
// target and is stored.
void ProxyDialersDao::set(int64_t profileId, int64_t proxyId, const std::optional<QString>& target) {
  if (!target)
    db_.write("proxy_dialers", "DELETE FROM proxy_dialers WHERE profile_id = ? AND proxy_id = ?",
              {sqlInt(profileId), sqlInt(proxyId)});
  else
    db_.write("proxy_dialers", kDialerUpsert, {sqlInt(profileId), sqlInt(proxyId), *target});
}

// The delete goes first, so proxies missing from the map lose their dialer and an empty map clears
// the profile.
void ProxyDialersDao::setProfileDialersWithBatch(int64_t profileId, Batch& batch, const OrderedMap<int64_t, QString>& targets) {
  batch.add("proxy_dialers", "DELETE FROM proxy_dialers WHERE profile_id = ?", {sqlInt(profileId)});
  for (const auto& [proxy, target] : targets) batch.add("proxy_dialers", kDialerUpsert, {sqlInt(profileId), sqlInt(proxy), target});
}

int64_t ProxyDialersDao::renameTarget(int64_t profileId, const QString& newName, const QString& oldName) {
  return db_.write("proxy_dialers", "UPDATE proxy_dialers SET target = ? WHERE profile_id = ? AND target = ?",
                   {newName, sqlInt(profileId), oldName});
}

// The counterpart of RulesDao::targetsNaming for dialers: per profile, those of the given names
// that its dialers point at. No names gives an empty result without a query.
QMap<int64_t, QSet<QString>> ProxyDialersDao::targetsNaming(const QSet<QString>& names) {
  QMap<int64_t, QSet<QString>> out;
  if (names.isEmpty()) return out;
  QList<SqlValue> params;
  for (const auto& n : names) params << n;
  db_.connection().forEach("SELECT DISTINCT profile_id, target FROM proxy_dialers WHERE target IN (" + sqlMarks(params.size()) + ")",
                           params, [&](const SqlRow& r) { out[r.integer("profile_id")].insert(r.text("target")); });
  return out;
}

// Adds or updates the given dialers and leaves other rows alone, in contrast to
// setProfileDialersWithBatch.
void ProxyDialersDao::putAllWithBatch(Batch& batch, const QList<ProxyDialer>& dialers) {
  for (const auto& d : dialers) batch.add("proxy_dialers", kDialerUpsert, {sqlInt(d.profileId), sqlInt(d.proxyId), d.target});
}

}  // namespace ks::db
