/*
 * Turns the old settings map into records with numeric ids in one pass from top to bottom. All old
 * text ids go through one shared IdMap, so a later reference finds the number its target was
 * given; for this reason scripts and global rules come before profiles, and profiles before the
 * current profile. Script and profile files are written under their new ids during the pass, while
 * the records and the changed map are only returned for the caller to store.
 */
#include "legacy_migration.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/background.h"
#include "verdane/models/config/rule.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/ids.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include <QDateTime>
#include <QDir>
#include <map>

namespace ks::db {

namespace {

// One table serves scripts, rules and profiles, so the same old text gives the same number
// wherever it appears. "of" makes a number on first sight; "find" never does, which suits
// references that may point at nothing.
struct IdMap {
  std::map<std::string, int64_t> ids;
  int64_t of(const std::string& old) {
    auto it = ids.find(old);
    if (it != ids.end()) return it->second;
    const int64_t id = snowflake().id();
    ids.emplace(old, id);
    return id;
  }
  std::optional<int64_t> find(const std::string& old) const {
    auto it = ids.find(old);
    return it == ids.end() ? std::nullopt : std::optional<int64_t>(it->second);
  }
};

// The result may be a reference to the empty argument, which must therefore outlive it.
const Json& listOr(const Json& map, const char* key, const Json& empty) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return empty;
  if (!it->is_array()) throw FormatError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
  return *it;
}

std::string requireText(const Json& v, const char* what) {
  if (!v.is_string()) throw FormatError(QStringLiteral("%1 is not a text").arg(QLatin1String(what)));
  return v.get<std::string>();
}

// The contains test must come first: reading a missing key of a const Json is undefined.
bool isText(const Json& m, const char* k) { return m.contains(k) && m[k].is_string(); }

// A rule's line: the empty text when absent or null, a format error when it holds anything else.
QString ruleLine(const Json& item) {
  auto it = item.find("value");
  if (it == item.end() || it->is_null()) return QString();
  return toQ(requireText(*it, "A rule value"));
}

// A map setting: none when absent or null, a format error when it holds anything but a map.
Json* mapOr(Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  if (!it->is_object()) throw FormatError(QStringLiteral("\"%1\" is not a map").arg(QLatin1String(key)));
  return &*it;
}

// A script field: false when absent or null (the item is skipped), a format error when present
// and not a text.
bool scriptText(const Json& item, const char* key) {
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return false;
  if (!it->is_string()) throw FormatError(QStringLiteral("A script \"%1\" is not a text").arg(QLatin1String(key)));
  return true;
}

Rule ruleOf(int64_t id, const QString& line, std::optional<int64_t> profileId) {
  Rule r = Rule::parse(line, id);
  r.profileId = profileId;
  return r;
}

}  // namespace

storage::MigrationData migrateLegacyConfig(Json& c, const QString& sourcePath, const QString& targetPath) {
  if (!c.is_object()) throw FormatError(QStringLiteral("The legacy settings are not a map"));
  storage::MigrationData out;
  IdMap idMap;
  const Json emptyList = Json::array();
  // 1-4: renamed settings.
  if (Json* access = mapOr(c, "accessControl")) {
    (*access)["enable"] = c.value("isAccessControl", Json());
    // The copy is taken after "enable" was set, so the VPN settings receive it too. The next step
    // then copies this value on to accessControlProps, so the order matters.
    if (Json* vpn = mapOr(c, "vpnProps")) (*vpn)["accessControl"] = *access;
  }
  if (Json* vpn = mapOr(c, "vpnProps")) (*vpn)["accessControlProps"] = vpn->value("accessControl", Json());
  c["davProps"] = c.value("dav", Json());
  const Json* storedApp = mapOr(c, "appSetting");
  // This works on a copy, so the old appSetting stays in the map beside the new appSettingProps.
  // Without a recoveryStrategy, restoreStrategy becomes null.
  Json appSetting = storedApp ? *storedApp : Json::object();
  appSetting["restoreStrategy"] = appSetting.value("recoveryStrategy", Json());
  c["appSettingProps"] = appSetting;
  c["proxiesStyleProps"] = c.value("proxiesStyle", Json());
  // 5: scripts.
  const Json* scripts = &listOr(c, "scripts", emptyList);
  // The list inside scriptProps counts only when the top-level one is missing, null or empty; the
  // two are not merged.
  if (scripts->empty() && c.contains("scriptProps") && c["scriptProps"].is_object())
    scripts = &listOr(c["scriptProps"], "scripts", emptyList);
  for (const auto& item : *scripts) {
    if (!item.is_object()) throw FormatError(QStringLiteral("A script is not a map"));
    // All three fields are examined before any skip, so a label of the wrong kind throws even when
    // the id is missing.
    const bool hasId = scriptText(item, "id"), hasContent = scriptText(item, "content"),
               hasLabel = scriptText(item, "label");
    if (!hasId || !hasContent || !hasLabel) continue;
    const int64_t id = idMap.of(item["id"].get<std::string>());
    storage::safeWriteAsString(QDir(targetPath).filePath(QStringLiteral("scripts/%1.js").arg(id)),
                      toQ(item["content"].get<std::string>()));
    out.scripts << Script{id, toQ(item["label"].get<std::string>()), QDateTime::currentDateTime(), std::nullopt,
                          std::nullopt};
  }
  // 6: global rules.
  QList<int64_t> globalIds;
  if (c.contains("rules") && !c["rules"].is_null()) {
    if (!c["rules"].is_array()) throw FormatError(QStringLiteral("\"rules\" is not a list"));
    for (auto& item : c["rules"]) {
      if (!item.is_object()) throw FormatError(QStringLiteral("A rule is not a map"));
      // Unlike a script, a global rule without an id is not skipped: the null default fails
      // requireText and ends the migration with a format error.
      const int64_t id = idMap.of(requireText(item.value("id", Json()), "A rule id"));
      item["id"] = id;
      out.rules << ruleOf(id, ruleLine(item), std::nullopt);
      globalIds << id;
    }
  }
  // 7: profiles.
  if (c.contains("profiles") && !c["profiles"].is_null()) {
    if (!c["profiles"].is_array()) throw FormatError(QStringLiteral("\"profiles\" is not a list"));
    for (auto& item : c["profiles"]) {
      if (!item.is_object() || !isText(item, "id")) continue;
      // The old id is kept because item's own id is overwritten next, while the profile's file
      // still bears the old name.
      const std::string oldId = item["id"].get<std::string>();
      const int64_t id = idMap.of(oldId);
      item["id"] = id;
      if (item.contains("overwrite") && item["overwrite"].is_object()) {
        const Json& ow = item["overwrite"];
        const bool script = ow.value("type", Json()) == "script";
        if (ow.contains("standardOverwrite") && ow["standardOverwrite"].is_object()) {
          const Json& std_ = ow["standardOverwrite"];
          for (const auto& r : listOr(std_, "addedRules", emptyList)) {
            if (!r.is_object()) throw FormatError(QStringLiteral("An added rule is not a map"));
            const int64_t rid = idMap.of(requireText(r.value("id", Json()), "An added rule id"));
            out.rules << ruleOf(rid, ruleLine(r), id);
          }
          // Marks are taken over only outside script mode, and only for rules already converted;
          // "find" drops an id that is unknown, so no mark points at a missing rule.
          if (!script)
            for (const auto& d : listOr(std_, "disabledRuleIds", emptyList))
              if (d.is_string())
                if (auto rid = idMap.find(d.get<std::string>())) out.disabledRules << DisabledRule{id, *rid};
        }
        if (script) {
          // A profile in script mode gets every global rule disabled, whatever its own
          // disabledRuleIds say. With global rules 11 and 12, profile 5 gets the marks (5, 11) and
          // (5, 12).
          for (int64_t rid : globalIds) out.disabledRules << DisabledRule{id, rid};
          if (ow.contains("scriptOverwrite") && ow["scriptOverwrite"].is_object() && isText(ow["scriptOverwrite"], "scriptId")) {
            const auto sid = idMap.find(ow["scriptOverwrite"]["scriptId"].get<std::string>());
            item["scriptId"] = sid ? Json(*sid) : Json();
          }
        }
      }
      // Any stored type is replaced: a non-empty url text gives "url", everything else "file".
      item["type"] = isText(item, "url") && !item["url"].get<std::string>().empty() ? "url" : "file";
      // The old id names a file: only a plain id may, so that a crafted map cannot reach
      // outside the profiles folder.
      if (storage::isPlainId(toQ(oldId)))
        storage::safeCopy(QDir(sourcePath).filePath(QStringLiteral("profiles/%1.yaml").arg(toQ(oldId))),
                 QDir(targetPath).filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
      else
        commonPrint().log(QStringLiteral("Legacy profile id is not a plain id; its file is not copied"), LogLevel::warning);
      // fromJson comes last because it has to see the new id, type and scriptId set above.
      out.profiles << Profile::fromJson(item);
    }
  }
  // 8: the current profile.
  if (c.contains("currentProfileId") && c["currentProfileId"].is_string()) {
    // An id that belongs to no converted item becomes null, so that the setting does not keep an
    // old text id.
    const auto id = idMap.find(c["currentProfileId"].get<std::string>());
    c["currentProfileId"] = id ? Json(*id) : Json();
  } else {
    c["currentProfileId"] = nullptr;
  }
  out.configMap = c;
  return out;
}

QFuture<storage::MigrationData> oldToNowTask(Json configMap) {
  // The home path is read before the work moves to the background. With source and target the
  // same, each profile file is copied beside itself under its new number.
  const QString home = storage::appPath().homeDirPath();
  return runInBackground([configMap = std::move(configMap), home]() mutable {
    return migrateLegacyConfig(configMap, home, home);
  });
}

}  // namespace ks::db
