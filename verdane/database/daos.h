/*
 * Declares one access class per kind of stored record, along with the free functions that turn a
 * model into a list of column values and a row back into a model. Each class holds just a
 * reference to its Database, which must therefore outlive it. Column lists and value lists are
 * matched by position, so their sequence is part of the contract. Statements added to a caller's
 * batch take effect when that batch is run; where a class has both putAll and putAllWithBatch,
 * putAll fills and runs a batch of its own.
 */
#pragma once
// Data-access objects of the twelve tables. Reads are tolerant (a bad row is skipped and
// logged); batch operations only add statements to the caller's batch.
#include "database.h"
#include "verdane/common/rule_storage/stored_rule_action.h"
#include "verdane/models/config/custom_profile.h"

namespace ks::db {

// Row conversions, also used by the upgrade steps and tests.
QList<SqlValue> profileValues(const Profile& p);  // in profileColumns() order, match_target left out
// Pairs with profileValues by position: a new column goes at the same place in both, and
// profileFromRow needs a matching read by name.
const QStringList& profileColumns();
Profile profileFromRow(const SqlRow& row);
QList<SqlValue> ruleValues(const Rule& r, std::optional<int64_t> owner = std::nullopt);
const QStringList& ruleColumns();
Rule ruleFromRow(const SqlRow& row);
QString ruleActionToSql(RuleAction a);
// A group's option entries as the "definition" column holds them.
QString groupDefinition(const ProxyGroup& g);
QList<SqlValue> groupValues(const ProxyGroup& g, std::optional<int64_t> profileId = std::nullopt,
                            std::optional<QString> order = std::nullopt);
ProxyGroup groupFromRow(const SqlRow& row);
QList<SqlValue> customProxyValues(const CustomProxy& p, std::optional<QString> order = std::nullopt);
CustomProxy customProxyFromRow(const SqlRow& row);
MitmModule mitmModuleFromRow(const SqlRow& row);
// A given order takes the place of the module's own; without one, m.order is written.
QList<SqlValue> mitmModuleValues(const MitmModule& m, std::optional<int64_t> order = std::nullopt);

class ProfilesDao {
 public:
  explicit ProfilesDao(Database& db) : db_(db) {}
  QList<Profile> query();
  std::optional<Profile> get(int64_t id);
  // ids() and customIds() decode just the id column, so they also list profiles whose other
  // columns query() could not decode.
  QList<int64_t> ids();
  QList<int64_t> customIds();
  // The same order as the SQL in query(): set orders ascending, profiles without one last, ties by
  // id. Change the two together, or lists sorted in memory will differ from lists read from the
  // table.
  static int compare(const Profile& a, const Profile& b);
  void put(const Profile& p);
  void putAllWithBatch(Batch& batch, const QList<Profile>& profiles);

 private:
  Database& db_;
};

class RulesDao {
 public:
  explicit RulesDao(Database& db) : db_(db) {}
  QList<Rule> queryGlobalRules();
  QList<Rule> queryProfileRules(int64_t profileId);
  QList<Rule> queryAddedRules(int64_t profileId);
  QList<int64_t> queryDisabledRuleIds(int64_t profileId);
  void putRule(const Rule& rule, std::optional<int64_t> owner = std::nullopt);
  void putAllWithBatch(Batch& batch, QList<Rule> rules, const QList<DisabledRule>& disabled);
  // Replaces the profile's whole list; the rules of the new list keep their switched-off marks.
  // Returns the list as written (with its fresh order keys).
  QList<Rule> setProfileRulesWithBatch(int64_t profileId, Batch& batch, QList<Rule> rules);
  void delRules(const QList<int64_t>& ids);
  int64_t order(const QString& key, int64_t ruleId);
  int64_t renameRuleTarget(int64_t profileId, const QString& newName, const QString& oldName);
  int64_t renameRuleProvider(const QList<int64_t>& profileIds, const QString& newName, const QString& oldName);
  QSet<int64_t> profileIdsUsingRuleProvider(const QString& name);
  QMap<int64_t, QSet<QString>> targetsNaming(const QSet<QString>& names);
  void putDisabled(int64_t profileId, int64_t ruleId);
  int64_t delDisabled(int64_t profileId, int64_t ruleId);

 private:
  Database& db_;
};

class ProxyGroupsDao {
 public:
  explicit ProxyGroupsDao(Database& db) : db_(db) {}
  QList<ProxyGroup> query(int64_t profileId);
  QStringList names(std::optional<int64_t> except = std::nullopt);
  int64_t profileGroupsCount(int64_t profileId);
  QList<int64_t> profileIdsUsing(const QString& provider);
  void renameUse(const QList<int64_t>& profileIds, const QString& newName, const QString& oldName);
  void rewrite(const QList<ProxyGroup>& groups, const std::function<ProxyGroup(const ProxyGroup&)>& transform);
  void putAllWithBatch(Batch& batch, const QList<ProxyGroup>& groups);
  void setProfileGroupsWithBatch(int64_t profileId, Batch& batch, const QList<ProxyGroup>& groups);
  void order(int64_t profileId, const QString& key, const ProxyGroup& group);
  void put(const ProxyGroup& group, std::optional<int64_t> profileId = std::nullopt);
  void delAll(const QList<int64_t>& ids);

 private:
  Database& db_;
};

class CustomProxiesDao {
 public:
  explicit CustomProxiesDao(Database& db) : db_(db) {}
  QList<CustomProxy> query();
  void put(const CustomProxy& p);
  void putAllWithBatch(Batch& batch, const QList<CustomProxy>& proxies);
  void order(const QString& key, const CustomProxy& p);
  void delAll(const QList<int64_t>& ids);

 private:
  Database& db_;
};

class ProxyDialersDao {
 public:
  explicit ProxyDialersDao(Database& db) : db_(db) {}
  QList<ProxyDialer> query(int64_t profileId);
  void set(int64_t profileId, int64_t proxyId, const std::optional<QString>& target);
  void setProfileDialersWithBatch(int64_t profileId, Batch& batch, const OrderedMap<int64_t, QString>& targets);
  int64_t renameTarget(int64_t profileId, const QString& newName, const QString& oldName);
  QMap<int64_t, QSet<QString>> targetsNaming(const QSet<QString>& names);
  void putAllWithBatch(Batch& batch, const QList<ProxyDialer>& dialers);

 private:
  Database& db_;
};

class ScriptsDao {
 public:
  explicit ScriptsDao(Database& db) : db_(db) {}
  QList<Script> query();
  std::optional<Script> get(int64_t id);
  QList<int64_t> ids();
  void put(const Script& s);
  int64_t remove(int64_t id);
  void putAll(const QList<Script>& scripts);
  void putAllWithBatch(Batch& batch, const QList<Script>& scripts);

 private:
  Database& db_;
};

// Covers rows of kind "rule": query() and fileNames() filter on that kind and the puts store it,
// while remove() goes by id alone.
class ClashProvidersDao {
 public:
  explicit ClashProvidersDao(Database& db) : db_(db) {}
  QList<ClashProvider> query();
  // Built from the id and url columns alone, so fileName() sees defaults in the provider's other
  // fields.
  QStringList fileNames();
  void put(const ClashProvider& p);
  int64_t remove(int64_t id);
  void putAll(const QList<ClashProvider>& providers);
  void putAllWithBatch(Batch& batch, const QList<ClashProvider>& providers);

 private:
  Database& db_;
};

class MitmModulesDao {
 public:
  explicit MitmModulesDao(Database& db) : db_(db) {}
  QList<MitmModule> query();
  void put(const MitmModule& m);
  void putAll(const QList<MitmModule>& modules);
  void putAllWithBatch(Batch& batch, const QList<MitmModule>& modules);

 private:
  Database& db_;
};

class IconSetsDao {
 public:
  explicit IconSetsDao(Database& db) : db_(db) {}
  QList<IconSet> query();
  // The set with the id, none when there is none.
  std::optional<IconSet> find(int64_t id);
  // The sets with empty icon lists, for looks at their names, addresses and times: their icons,
  // nearly all of a set's size, are not read. Never stored back.
  QList<IconSet> queryWithoutIcons();
  // Writes the icons as well, so a set from queryWithoutIcons() stored here would replace the
  // saved icons with an empty list.
  void put(const IconSet& s, std::optional<int64_t> order = std::nullopt);
  int64_t remove(int64_t id);
  void putAll(const QList<IconSet>& sets);

 private:
  // Shared by query() and find(). The where text is pasted between the table name and ORDER BY, so
  // it is either empty or starts with a space, and params fill its placeholders.
  QList<IconSet> read(const QString& where, const QList<SqlValue>& params = {});
  Database& db_;
};

class IconRecordsDao {
 public:
  // The most rows left after a put(); those accessed longest ago go first.
  static constexpr int kCap = 1000;
  explicit IconRecordsDao(Database& db) : db_(db) {}
  void put(const QString& url, std::optional<int64_t> nowMs = std::nullopt);
  QList<IconRecord> query();
  int64_t del(const QString& url);

 private:
  Database& db_;
};

class IpQualitiesDao {
 public:
  explicit IpQualitiesDao(Database& db) : db_(db) {}
  // Also clears the table of rows checked outside the span from now minus maxAge to now. The now
  // argument stands in for the clock when given.
  void put(const Json& quality, const QDateTime& checkedAt, Duration maxAge,
           std::optional<QDateTime> now = std::nullopt);
  // Gives none when the address has no row, when its check lies outside the same span, or when the
  // row cannot be decoded. It deletes nothing.
  std::optional<IpQualityRecord> fresh(const QString& ip, Duration maxAge, std::optional<QDateTime> now = std::nullopt);

 private:
  Database& db_;
};

}  // namespace ks::db
