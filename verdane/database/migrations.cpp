// The upgrade chain from older schema versions; runs inside the opening transaction, before
// foreign keys are switched on. Every step looks at the live columns first.
#include "daos.h"
#include "database.h"
#include "schema.h"
#include "platform/base/logger.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/ids.h"
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <set>

namespace ks::db {

// Lifts a database from version v by running, in the order written, each step whose bound lies
// above v; from 23, that is everything from mergeExtendModes on. The steps share no state but the
// database itself. Tables are created in today's shape, so an early step may already have made a
// column that a later one would add, which is why the steps test live columns instead of trusting
// v.
class Migrator {
 public:
  explicit Migrator(Database& db) : db_(db), c_(*db.conn_) {}

  void run(int64_t v) {
    // Version 4 also runs the steps bounded by 4. Their column checks make this harmless where the
    // columns are already there.
    if (v == 4) v = 3;
    if (v < 2) {
      c_.execScript(tables::iconRecords().createSql());
      migrateV1Rules();
    }
    if (v < 4) addColumnIfMissing(tables::profiles(), "match_target");
    // This must follow migrateV1Rules, which fills rule_action, and come before
    // migrateToCustomProfiles, which copies the rules into their new table and drops the mapping.
    if (v < 17) sanitizeLegacyRules();
    if (v < 4) addColumnIfMissing(tables::scripts(), "url");
    if (v < 5) addColumnIfMissing(tables::scripts(), "order");
    if (v < 6) createTableIfMissing(tables::clashProviders());
    // No columns are named as new, so each current column must exist in the old table. A table
    // made by the step above is simply copied into the same shape.
    if (v < 8) rebuild(tables::clashProviders(), {}, {});
    if (v < 10) createTableIfMissing(tables::customProxies());
    if (v < 17) {
      // The rename goes first because migrateToCustomProfiles selects by extend_type.
      renameOverwriteType();
      dropProfileCustomProxies();
      migrateToCustomProfiles();
      createTableIfMissing(tables::iconSets());
      addColumnIfMissing(tables::iconSets(), "last_update_time");
      addColumnIfMissing(tables::profiles(), "overrides");
    }
    if (v < 18) moveGroupOptionsToDefinition();
    if (v < 19) addColumnIfMissing(tables::profiles(), "age_secret_key");
    if (v < 20) addColumnIfMissing(tables::customProxies(), "empty_options");
    if (v < 21) createTableIfMissing(tables::ipQualities());
    if (v < 22) createTableIfMissing(tables::mitmModules());
    // The rebuilt table has these three columns, but naming them as new keeps them out of the
    // SELECT, since the older table may lack them. The steps for 26 and 27 fill them.
    if (v < 23) rebuild(tables::mitmModules(), {}, {"asks_consent", "accepted", "consent_digest"});
    if (v < 24) mergeExtendModes();
    if (v < 25) {
      addColumnIfMissing(tables::rules(), "custom_exit");
      addColumnIfMissing(tables::profiles(), "exit_targets");
      // Both columns added above must exist before this writes to them.
      matchTargetToExit();
    }
    if (v < 26) {
      addColumnIfMissing(tables::mitmModules(), "asks_consent");
      addColumnIfMissing(tables::mitmModules(), "accepted");
      // The module reader below reads every column of the current table.
      addColumnIfMissing(tables::mitmModules(), "consent_digest");
      recordMitmConsent();
    }
    if (v < 27) {
      addColumnIfMissing(tables::mitmModules(), "consent_digest");
      // This relies on the accepted values that the step for 26 has stored.
      recordConsentDigests();
    }
  }

 private:
  QSet<QString> columnsOf(const QString& t) { return db_.columnsOf(t); }
  // An existing table has at least one column, so an empty set means that there is no table.
  bool tableExists(const QString& t) { return !columnsOf(t).isEmpty(); }

  bool createTableIfMissing(const TableDef& t) {
    if (tableExists(t.name)) return false;
    c_.execScript(t.createSql());
    return true;
  }

  // SQLite refuses to add a NOT NULL column without a default, so a column brought in this way
  // must allow NULL or declare one.
  void addColumnIfMissing(const TableDef& t, const QString& column) {
    if (columnsOf(t.name).contains(column)) return;
    const ColumnDef& def = t.column(column);
    c_.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(quoteIdent(t.name), quoteIdent(column), def.decl));
  }

  void renameOverwriteType() {
    if (!columnsOf(QStringLiteral("profiles")).contains(QStringLiteral("overwrite_type"))) return;
    c_.execScript(QStringLiteral("ALTER TABLE profiles RENAME COLUMN overwrite_type TO extend_type"));
  }

  // Rebuilds a table into its current shape, copying columns by name.
  void rebuild(const TableDef& t, const QMap<QString, QString>& expressions, const QStringList& newColumns) {
    // The copy leaves new columns out unless they have an expression, so a NOT NULL one without a
    // default would fail on the first row. The check throws a clear error before anything is
    // changed.
    for (const auto& n : newColumns) {
      const ColumnDef& d = t.column(n);
      if (d.decl.contains(QLatin1String("NOT NULL")) && !d.decl.contains(QLatin1String("DEFAULT")) &&
          !expressions.contains(n))
        throw DatabaseError(QStringLiteral("Cannot rebuild %1: new column %2 needs a default").arg(t.name, n));
    }
    // Dropping the table also drops its indexes and triggers, so their SQL is read beforehand.
    // Automatic indexes have no SQL and return with the table definition.
    QStringList remembered;
    c_.forEach(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger', 'view') "
                              "AND sql IS NOT NULL"),
               {sqlText(t.name)}, [&](const SqlRow& r) { remembered << r.text(QStringLiteral("sql")); });
    const QString tmp = QStringLiteral("tmp_for_copy_") + t.name;
    c_.execScript(t.createSql(tmp));
    QStringList targets, sources;
    // The two lists stay in step, target by source. An expression wins over a plain copy, a new
    // column without one is left to its default, and old columns missing from the definition are
    // not carried over.
    for (const auto& col : t.columns) {
      if (expressions.contains(col.name)) {
        targets << quoteIdent(col.name);
        sources << expressions.value(col.name);
      } else if (!newColumns.contains(col.name)) {
        targets << quoteIdent(col.name);
        sources << quoteIdent(col.name);
      }
    }
    c_.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                   .arg(quoteIdent(tmp), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                        quoteIdent(t.name)));
    c_.execScript(QStringLiteral("DROP TABLE %1").arg(quoteIdent(t.name)));
    // At this moment the real name belongs to no table. The legacy mode keeps the rename from
    // checking or rewriting other schema entries that refer to it.
    c_.execScript(QStringLiteral("PRAGMA legacy_alter_table = 1"));
    c_.execScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdent(tmp), quoteIdent(t.name)));
    c_.execScript(QStringLiteral("PRAGMA legacy_alter_table = 0"));
    // These statements name the real table, so they can run only after the rename.
    for (const auto& sql : remembered) c_.execScript(sql);
  }

  void migrateV1Rules() {
    // The value column holds a whole rule as one line. It is parsed into separate columns and then
    // dropped; sanitizeLegacyRules skips a table that still has it.
    if (columnsOf(QStringLiteral("rules")).contains(QStringLiteral("value"))) {
      for (const char* sql :
           {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\"", "ALTER TABLE rules ADD COLUMN content TEXT",
            "ALTER TABLE rules ADD COLUMN rule_target TEXT", "ALTER TABLE rules ADD COLUMN rule_provider TEXT",
            "ALTER TABLE rules ADD COLUMN sub_rule TEXT", "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"})
        c_.execScript(QLatin1String(sql));
      // The rows are all fetched before the updates start, so the loop does not read from a table
      // while changing it.
      for (const auto& row : c_.query(QStringLiteral("SELECT id, value FROM rules"))) {
        const int64_t id = row.integer(QStringLiteral("id"));
        const Rule r = Rule::parse(row.optText(QStringLiteral("value")).value_or(QString()), id);
        c_.execute(QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                                  "sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?"),
                   {ruleActionToSql(r.ruleAction), sqlOpt(r.content), sqlOpt(r.ruleTarget), sqlOpt(r.ruleProvider),
                    sqlOpt(r.subRule), sqlBool(r.noResolve), sqlBool(r.src), sqlInt(id)});
      }
      c_.execScript(QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
    }
    // The old order ran from high to low, while later steps sort ascending. Within one scene, rows
    // with the orders 3, 2, 1 get keys[0], keys[1], keys[2], so position in this sorted list
    // becomes the new order.
    const auto rows = c_.query(
        QStringLiteral("SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC"));
    const QStringList keys = Indexing::generateNKeys(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
      c_.execute(QStringLiteral("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?"),
                 {keys[i], rows[i].at(0)});
  }

  // Treats an empty text like NULL, so the result can be tested directly for "holds something".
  static std::optional<QString> nonEmpty(const std::optional<QString>& s) {
    return s && !s->isEmpty() ? s : std::nullopt;
  }

  // Repairs rules whose rule_action cell holds more than the action, then deletes those that still
  // cannot be used. The deletions wait until every row has been looked at.
  void sanitizeLegacyRules() {
    const auto cols = columnsOf(QStringLiteral("rules"));
    if (!cols.contains(QStringLiteral("rule_action")) || cols.contains(QStringLiteral("value"))) return;
    QList<int64_t> remove;
    for (const auto& row :
         c_.query(QStringLiteral("SELECT id, rule_action, content, rule_target, rule_provider, sub_rule FROM rules"))) {
      const int64_t id = row.integer(QStringLiteral("id"));
      const QString stored = row.optText(QStringLiteral("rule_action")).value_or(QString());
      const auto content = row.optText(QStringLiteral("content"));
      const auto target = row.optText(QStringLiteral("rule_target"));
      const auto subRule = row.optText(QStringLiteral("sub_rule"));
      const StoredRuleAction parsed = parseStoredRuleAction(stored);
      const RuleAction t = parsed.action;
      // The rule's own column wins and the parsed part only fills a gap: content "b.com" stays,
      // while an empty content takes the parsed "a.com", or becomes NULL if nothing was parsed.
      const auto content2 = nonEmpty(content) ? content : parsed.content;
      // For SUB_RULE the parsed target is the name of a sub-rule, so it goes to sub_rule below and
      // not to rule_target.
      const auto target2 = nonEmpty(target) ? target : (t == RuleAction::SUB_RULE ? std::nullopt : parsed.target);
      const auto sub2 = (nonEmpty(subRule) || t != RuleAction::SUB_RULE) ? subRule : parsed.target;
      // Only rows that differ are written. An empty text and NULL count as different here, so
      // empty cells are normalised too.
      if (stored != ruleActionToSql(t) || content2 != content || target2 != target || sub2 != subRule)
        c_.execute(QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, sub_rule = ? WHERE id = ?"),
                   {ruleActionToSql(t), sqlOpt(content2), sqlOpt(target2), sqlOpt(sub2), sqlInt(id)});
      Rule r;
      r.id = id;
      r.ruleAction = t;
      r.content = content2;
      r.ruleTarget = target2;
      r.ruleProvider = row.optText(QStringLiteral("rule_provider"));
      r.subRule = sub2;
      // The test uses the repaired values, so a rule that was only stored badly is kept.
      if (!r.isInjectable()) remove << id;
    }
    const bool mapping = tableExists(QStringLiteral("profile_rule_mapping"));
    for (int64_t id : remove) {
      // Foreign keys are off during the upgrade, so no cascade would clear the mapping; its rows
      // are removed by hand first.
      if (mapping) c_.execute(QStringLiteral("DELETE FROM profile_rule_mapping WHERE rule_id = ?"), {sqlInt(id)});
      c_.execute(QStringLiteral("DELETE FROM rules WHERE id = ?"), {sqlInt(id)});
    }
  }

  void dropProfileCustomProxies() {
    const auto cols = columnsOf(QStringLiteral("custom_proxies"));
    // The profile_id column marks the old shape; without it, or without the table, there is
    // nothing to do.
    if (!cols.contains(QStringLiteral("profile_id"))) return;
    c_.execScript(QStringLiteral("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL"));
    // A rebuild runs the SQL of every index it finds again, so an index that belongs to the old
    // shape has to go first.
    c_.execScript(QStringLiteral("DROP INDEX IF EXISTS idx_custom_proxies_profile_order"));
    QStringList added;
    // The column is named as new only when missing: otherwise its values would be lost, and if it
    // were missing and not named, the copy would select a column that does not exist.
    if (!cols.contains(QStringLiteral("empty_options"))) added << QStringLiteral("empty_options");
    rebuild(tables::customProxies(), {}, added);
  }

  // Replaces the mapping table by an owner and an order on each rule plus a table of disabled
  // marks. Everything needed is read into memory first, then the old tables are dropped, created
  // anew and filled.
  void migrateToCustomProfiles() {
    const auto profileCols = columnsOf(QStringLiteral("profiles"));
    if (!profileCols.contains(QStringLiteral("type"))) {
      QStringList added;
      for (const auto& c : tables::profiles().columns)
        if (c.name != QLatin1String("type") && !profileCols.contains(c.name)) added << c.name;
      rebuild(tables::profiles(), {{QStringLiteral("type"), QStringLiteral("CASE WHEN url = '' THEN 'file' ELSE 'url' END")}},
              added);
    }
    // The ids must be collected before the update below turns these profiles into 'standard',
    // after which they could no longer be told apart.
    QList<int64_t> other;
    for (const auto& r : c_.query(QStringLiteral("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')")))
      other << r.integer(QStringLiteral("id"));
    c_.execScript(QStringLiteral(
        "UPDATE profiles SET extend_type = 'standard', match_target = NULL WHERE extend_type NOT IN ('standard', 'script')"));
    // Without the mapping table there are no placements to convert, and the rule tables are left
    // as they are.
    if (!tableExists(QStringLiteral("profile_rule_mapping"))) return;

    QSet<int64_t> profiles;
    for (const auto& r : c_.query(QStringLiteral("SELECT id FROM profiles"))) profiles.insert(r.integer(QStringLiteral("id")));
    const QList<SqlRow> oldRules =
        tableExists(QStringLiteral("rules"))
            ? c_.query(QStringLiteral(
                  "SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src FROM rules"))
            : QList<SqlRow>();
    // Where a rule ends up: a profile, or no profile for a global rule, with its order key.
    struct Placement {
      std::optional<int64_t> profile;
      std::optional<QString> order;
    };
    std::map<int64_t, Placement> placed;
    QList<int64_t> globalOrder;
    QList<std::pair<int64_t, int64_t>> disabled;
    std::set<std::pair<int64_t, int64_t>> seen;
    auto addDisabled = [&](int64_t p, int64_t r) {
      if (seen.insert({p, r}).second) disabled.append({p, r});
    };
    const QSet<int64_t> otherSet(other.begin(), other.end());
    // Rows without a profile sort first, and emplace keeps the first placement. A rule that is
    // mapped both globally and as added to profile 3 therefore stays global.
    for (const auto& m : c_.query(QStringLiteral(
             "SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping ORDER BY profile_id IS NOT NULL, \"order\""))) {
      const auto p = m.optInteger(QStringLiteral("profile_id"));
      const int64_t r = m.integer(QStringLiteral("rule_id"));
      const auto scene = m.optText(QStringLiteral("scene"));
      const auto order = m.optText(QStringLiteral("order"));
      // Rows of deleted profiles are ignored, as are global rows that carry a scene. Rules added
      // to a profile from the "other" list are not placed either, so they vanish unless another
      // row places them.
      if (p && !profiles.contains(*p)) continue;
      if (!p) {
        if (scene) continue;
        if (placed.emplace(r, Placement{std::nullopt, order}).second) globalOrder << r;
      } else if (scene == QLatin1String("added") && !otherSet.contains(*p)) {
        placed.emplace(r, Placement{p, order});
      } else if (scene == QLatin1String("disabled")) {
        addDisabled(*p, r);
      }
    }
    // Profiles that were in neither mode get a mark against each global rule, so becoming
    // 'standard' does not bring those rules into them.
    for (int64_t r : globalOrder)
      for (int64_t p : other) addDisabled(p, r);
    // Old rules and mappings are in memory by now. The rows of proxy_groups and proxy_dialers are
    // not carried over; both tables start empty.
    for (const char* t : {"profile_rule_mapping", "rules", "proxy_dialers", "proxy_groups"})
      c_.execScript(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(t));
    for (const TableDef* t : {&tables::rules(), &tables::disabledRules(), &tables::proxyGroups(), &tables::proxyDialers()})
      c_.execScript(t->createSql());
    // The indexes went with the dropped tables, so they are created again by name.
    for (const char* i : {"idx_rule_target", "idx_rules_profile_order", "idx_proxy_groups_profile_order"})
      c_.execScript(indexNamed(QLatin1String(i)).sql);
    QSet<int64_t> kept;
    for (const auto& row : oldRules) {
      const int64_t id = row.integer(QStringLiteral("id"));
      auto it = placed.find(id);
      // A rule without a placement belongs to nobody and is left out. Only the ids in kept may
      // receive marks below, so no mark refers to a rule that was not inserted.
      if (it == placed.end()) continue;
      kept.insert(id);
      c_.execute(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, "
                                "sub_rule, no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {sqlInt(id), sqlOpt(it->second.profile), row.value(QStringLiteral("rule_action")),
                  row.value(QStringLiteral("content")), row.value(QStringLiteral("rule_target")),
                  row.value(QStringLiteral("rule_provider")), row.value(QStringLiteral("sub_rule")),
                  row.value(QStringLiteral("no_resolve")), row.value(QStringLiteral("src")), sqlOpt(it->second.order)});
    }
    for (const auto& [p, r] : disabled)
      if (kept.contains(r))
        c_.execute(QStringLiteral("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)"), {sqlInt(p), sqlInt(r)});
  }

  // Gathers the separate option columns of a group into one JSON text, for example interval 300,
  // hidden 0 and icon NULL into {"interval": 300, "hidden": false}.
  void moveGroupOptionsToDefinition() {
    const auto cols = columnsOf(QStringLiteral("proxy_groups"));
    if (cols.isEmpty() || cols.contains(QStringLiteral("definition"))) return;
    // The rebuild drops the option columns, so whole rows are read before it. SELECT * together
    // with the has() tests below copes with tables that lack some of them.
    const auto rows = c_.query(QStringLiteral("SELECT * FROM proxy_groups"));
    rebuild(tables::proxyGroups(), {}, {QStringLiteral("definition")});
    static const QList<std::pair<const char*, const char*>> values{
        {"url", "url"}, {"interval", "interval"}, {"timeout", "timeout"}, {"max_failed_times", "max-failed-times"},
        {"filter", "filter"}, {"exclude_filter", "exclude-filter"}, {"exclude_type", "exclude-type"},
        {"expected_status", "expected-status"}, {"tolerance", "tolerance"}, {"strategy", "strategy"},
        {"hash_key", "hash-key"}, {"default_selected", "default-selected"}, {"empty_fallback", "empty-fallback"},
        {"icon", "icon"}};
    static const QList<std::pair<const char*, const char*>> flags{
        {"lazy", "lazy"}, {"disable_u_d_p", "disable-udp"}, {"include_all", "include-all"},
        {"include_all_proxies", "include-all-proxies"}, {"include_all_providers", "include-all-providers"},
        {"hidden", "hidden"}};
    for (const auto& row : rows) {
      Json def = Json::object();
      for (const auto& [col, key] : values) {
        if (!row.has(QLatin1String(col))) continue;
        const SqlValue& v = row.value(QLatin1String(col));
        // A NULL option gets no key at all, which keeps "not set" apart from zero or an empty
        // text.
        if (isNull(v)) continue;
        if (auto i = std::get_if<int64_t>(&v)) def[key] = *i;
        else if (auto d = std::get_if<double>(&v)) def[key] = *d;
        else def[key] = toStd(std::get<QString>(v));
      }
      for (const auto& [col, key] : flags) {
        if (!row.has(QLatin1String(col))) continue;
        // Flags are stored as integers and become JSON booleans; a NULL is no integer and is
        // passed over.
        if (auto i = std::get_if<int64_t>(&row.value(QLatin1String(col)))) def[key] = *i != 0;
      }
      // A group without options keeps whatever default the rebuild gave its definition.
      if (def.empty()) continue;
      c_.execute(QStringLiteral("UPDATE proxy_groups SET definition = ? WHERE id = ?"),
                 {jsonText(def), row.value(QStringLiteral("id"))});
    }
  }

  void mergeExtendModes() {
    // Pairs every script profile with every global rule; OR IGNORE passes over marks that exist.
    // This has to run before the last statement, which may turn such a profile into 'standard'
    // while its marks stay.
    c_.execScript(QStringLiteral(
        "INSERT OR IGNORE INTO disabled_rules (profile_id, rule_id) SELECT profiles.id, rules.id FROM profiles, rules "
        "WHERE rules.profile_id IS NULL AND profiles.extend_type = 'script'"));
    // Clears script ids that are out of use or point at no script. A 'script' profile whose script
    // 9 is gone gets NULL here and so becomes 'standard' below, and afterwards the mode follows
    // from script_id alone.
    c_.execScript(QStringLiteral(
        "UPDATE profiles SET script_id = NULL WHERE extend_type != 'script' OR script_id NOT IN (SELECT id FROM scripts)"));
    c_.execScript(QStringLiteral(
        "UPDATE profiles SET extend_type = CASE WHEN script_id IS NULL THEN 'standard' ELSE 'script' END"));
  }

  void matchTargetToExit() {
    // Case and outer spaces do not count, so " match " is taken as MATCH. Sub-rules are left out,
    // and so are the rules of 'custom' profiles; global rules are included.
    c_.execScript(QStringLiteral(
        "UPDATE rules SET custom_exit = 1 WHERE upper(trim(rule_target)) = 'MATCH' AND rule_action != 'SUB_RULE' AND "
        "(profile_id IS NULL OR profile_id IN (SELECT id FROM profiles WHERE type != 'custom'))"));
    // A match_target of " Proxy " becomes {"MATCH":"Proxy"}. NULL and blank targets are passed
    // over, so their exit_targets stays as it was.
    c_.execScript(QStringLiteral(
        "UPDATE profiles SET exit_targets = json_object('MATCH', trim(match_target)) WHERE "
        "trim(coalesce(match_target, '')) != '' AND type != 'custom'"));
    // This clears the column for all profiles, 'custom' ones included, and so must come after the
    // statement that reads it.
    c_.execScript(QStringLiteral("UPDATE profiles SET match_target = NULL"));
  }

  // The module's file as text; none when it is missing, cannot be opened or is not UTF-8.
  static std::optional<QString> moduleText(const QString& dir, const MitmModule& m) {
    QFile f(QDir(dir).filePath(m.fileName()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Stateless makes a sequence cut off at the end of the file an error instead of input to be
    // continued.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is assigned to a QString. With auto the conversion
    // would come later, and hasError would be asked too early.
    QString text = utf8(f.readAll());
    if (utf8.hasError()) return std::nullopt;
    return text;
  }

  // A file that cannot be parsed gives no content instead of an exception, which would otherwise
  // roll back the whole upgrade.
  std::optional<MitmModuleContent> fileContent(const QString& dir, const MitmModule& m) {
    try {
      const auto text = moduleText(dir, m);
      if (!text) return std::nullopt;
      return parseMitmModule(*text, m.arguments, m.resources);
    } catch (...) {
      return std::nullopt;
    }
  }

  // Modules accepted before answers carried a digest take the digest of what they hold now; an
  // unreadable file leaves none, so its next change asks again.
  void recordConsentDigests() {
    // Only modules with accepted = 1 are read; refused ones and those with NULL get no digest.
    QList<MitmModule> modules;
    c_.forEach(QStringLiteral("SELECT * FROM mitm_modules WHERE accepted = 1"), {},
               [&](const SqlRow& r) { modules << mitmModuleFromRow(r); });
    if (modules.isEmpty()) return;
    // The folder given in the options wins over the app's own, and neither is asked for when there
    // is no module to handle.
    const QString dir = db_.options_.modulesDir ? db_.options_.modulesDir() : storage::appPath().mitmModulesDirPath();
    for (const auto& m : modules)
      if (const auto content = fileContent(dir, m))
        c_.execute(QStringLiteral("UPDATE mitm_modules SET consent_digest = ? WHERE id = ?"),
                   {sqlText(content->consentDigest()), sqlInt(m.id)});
  }

  // No value means that the file could not be read or parsed; the caller decides how to count
  // that.
  std::optional<bool> fileAsksConsent(const QString& dir, const MitmModule& m) {
    try {
      const auto text = moduleText(dir, m);
      if (!text) return std::nullopt;
      return parseMitmModule(*text, m.arguments).asksConsent();
    } catch (...) {
      return std::nullopt;
    }
  }

  void recordMitmConsent() {
    QList<MitmModule> modules;
    c_.forEach(QStringLiteral("SELECT * FROM mitm_modules"), {}, [&](const SqlRow& r) {
      modules << mitmModuleFromRow(r);
    });
    if (modules.isEmpty()) return;
    const QString dir = db_.options_.modulesDir ? db_.options_.modulesDir() : storage::appPath().mitmModulesDirPath();
    for (const auto& m : modules) {
      const auto asks = fileAsksConsent(dir, m);
      // A module whose file gives no answer is treated as one that asks.
      const bool asksConsent = asks.value_or(true);
      // Three outcomes: a disabled module is stored as not accepted, an enabled one with scripts
      // or a question as accepted, and an enabled one with neither as NULL, because there was
      // nothing to answer. An enabled module with an unreadable file thus gets asks_consent 1 and
      // accepted 1.
      SqlValue accepted = sqlNull();
      if (!m.enabled) accepted = sqlBool(false);
      else if (m.scripts > 0 || asksConsent) accepted = sqlBool(true);
      c_.execute(QStringLiteral("UPDATE mitm_modules SET asks_consent = ?, accepted = ? WHERE id = ?"),
                 {sqlBool(asksConsent), accepted, sqlInt(m.id)});
    }
  }

  Database& db_;
  Connection& c_;
};

// Runs inside the constructor's transaction, for versions that are neither new nor current. It
// does not store the new version itself; the constructor does so once this returns.
void Database::upgrade(int64_t from) {
  commonPrint().log(QStringLiteral("Upgrading the database from schema %1 to %2").arg(from).arg(kSchemaVersion));
  Migrator(*this).run(from);
}

}  // namespace ks::db
