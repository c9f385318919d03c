/*
 * Brings stored settings up to date in two stages, each with its own stored number. run() reads
 * the settings map once; migrate() turns it into the current record, moving old-layout contents
 * into the database where needed, and upgrade() then applies the numbered edits still due. Both
 * numbers are raised only after any save they depend on has succeeded, so a failed start is
 * repeated from the same point.
 */
#include "migration.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/models/app/dav_password_upgrade.h"

namespace ks::storage {

namespace {

// The old layout is recognised by this one top-level key.
bool oldLayout(const std::optional<Json>& map) { return map && map->is_object() && map->contains("proxiesStyle"); }

// Turns "172.2*" into the ten patterns "172.20.*" to "172.29.*"; the short form also matches
// addresses such as 172.200.0.1.
QList<std::pair<QString, QStringList>> formerBypassDefaults() {
  QStringList expanded;
  for (int d = 0; d <= 9; ++d) expanded << QStringLiteral("172.2%1.*").arg(d);
  return {{QStringLiteral("172.2*"), expanded}};
}

// The former default fake-IP filter entries had two letters swapped in the names of the
// Windows connectivity-check hosts.
QList<std::pair<QString, QStringList>> formerFakeIpFilterDefaults() {
  return {{QStringLiteral("+.msftnsci.com"), {QStringLiteral("+.msftncsi.com")}},
          {QStringLiteral("+.msftconnecttset.com"), {QStringLiteral("+.msftconnecttest.com")}}};
}

// Elements that are not strings are dropped, and a value that is not an array gives an empty list.
QStringList texts(const Json& j) {
  QStringList out;
  if (j.is_array())
    for (const auto& e : j)
      if (e.is_string()) out << toQ(e.get<std::string>());
  return out;
}
Json textArray(const QStringList& l) {
  Json a = Json::array();
  for (const auto& s : l) a.push_back(toStd(s));
  return a;
}

}  // namespace

// Puts the replacements where the former entry stood and keeps the order of the rest. A list
// without former entries comes back unchanged.
QStringList Migration::replacing(const QStringList& list, const QList<std::pair<QString, QStringList>>& replacements) {
  auto find = [&](const QString& e) -> const QStringList* {
    for (const auto& [k, v] : replacements)
      if (k == e) return &v;
    return nullptr;
  };
  bool any = false;
  for (const auto& e : list) any = any || find(e);
  if (!any) return list;
  QStringList out, appended;
  for (const auto& e : list) {
    const QStringList* r = find(e);
    if (!r) {
      out << e;
      continue;
    }
    // Skips a replacement the list already has or that was just added: "172.2*" next to an
    // existing "172.20.*" adds only the other nine.
    for (const auto& v : *r)
      if (!list.contains(v) && !appended.contains(v)) {
        out << v;
        appended << v;
      }
  }
  return out;
}

Json Migration::upgradeStep(int step, const Json& config) {
  // The edits go to a copy, and theme refers into that copy. The input stays intact, so a step can
  // still return it unchanged.
  Json c = config;
  Json& theme = c["themeProps"];
  if (!theme.is_object()) theme = Json::object();
  switch (step) {
    case 1:
      theme["primaryColor"] = 0xFF007AFFll;
      theme["colorStyle"] = "vivid";
      theme["primaryColors"] = Json::array({0xFF007AFFll, 0xFFCB30E0ll, 0xFFFF2D55ll, 0xFFFF383Cll, 0xFFFF8D28ll,
                                            0xFFFFCC00ll, 0xFF34C759ll, 0xFF8E8E93ll});
      break;
    case 2:
      if (theme.value("liquidGlass", "") == "standard") theme["liquidGlass"] = "ultra";
      else return config;
      break;
    case 3: {
      // Former colours and their successors. No successor is itself a key here, so a second pass
      // changes nothing, nor does this step alter the colours that step 1 writes.
      const std::map<int64_t, int64_t> swap{{0xFFAF52DEll, 0xFFCB30E0ll}, {0xFFFF3B30ll, 0xFFFF383Cll}, {0xFFFF9500ll, 0xFFFF8D28ll}};
      auto mapColor = [&](int64_t v) { auto it = swap.find(v); return it == swap.end() ? v : it->second; };
      if (theme.contains("primaryColor") && theme["primaryColor"].is_number_integer())
        theme["primaryColor"] = mapColor(theme["primaryColor"].get<int64_t>());
      if (theme.contains("primaryColors") && theme["primaryColors"].is_array()) {
        Json out = Json::array();
        for (const auto& e : theme["primaryColors"]) {
          const Json v = e.is_number_integer() ? Json(mapColor(e.get<int64_t>())) : e;
          // Two entries can become equal, as when a list holds both 0xFFAF52DE and 0xFFCB30E0;
          // only the first is kept.
          if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
        }
        theme["primaryColors"] = out;
      }
      break;
    }
    case 4:
      theme["sidebarBlur"] = false;
      break;
    case 5: {
      // Works only on lists that exist: a missing section or key is not created, so the reader's
      // defaults still apply.
      if (c.contains("networkProps") && c["networkProps"].is_object() && c["networkProps"].contains("bypassDomain"))
        c["networkProps"]["bypassDomain"] =
            textArray(replacing(texts(c["networkProps"]["bypassDomain"]), formerBypassDefaults()));
      Json* dns = nullptr;
      if (c.contains("patchClashConfig") && c["patchClashConfig"].is_object() && c["patchClashConfig"].contains("dns") &&
          c["patchClashConfig"]["dns"].is_object())
        dns = &c["patchClashConfig"]["dns"];
      if (dns && dns->contains("fake-ip-filter"))
        (*dns)["fake-ip-filter"] = textArray(replacing(texts((*dns)["fake-ip-filter"]), formerFakeIpFilterDefaults()));
      break;
    }
    default:
      throw ArgumentError(QStringLiteral("No upgrade step %1").arg(step));
  }
  return c;
}

Json Migration::run() {
  const auto map = store_.getConfigMap();
  const Json config = migrate(map);
  // Whether data existed is judged by the map read before migrate(), which may itself save a
  // record.
  return upgrade(config, map.has_value());
}

Json Migration::migrate(const std::optional<Json>& map) {
  const int64_t v = store_.getVersion();
  // Stops before anything is written, so data of a newer form is left as it is.
  if (v > kDataVersion)
    throw StateError(QStringLiteral("Local data version %1 is newer than %2.").arg(v).arg(kDataVersion));
  if (v == kDataVersion) {
    std::optional<Json> config;
    if (!map) config = codec_.realFromJson(std::nullopt);
    else if (oldLayout(map)) {
      try {
        // A failure here leaves config empty, which leads past the early return into the full
        // migration below.
        config = codec_.strictFromJson(*map);
      } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("Old settings need the full migration: %1").arg(errorText(e)), LogLevel::warning);
      }
    } else {
      config = codec_.realFromJson(map);
    }
    if (config) {
      if (map) {
        // A password stored in plain by old versions is saved once, so that it is kept
        // protected from now on; a protected one is left alone (its stored form changes at
        // every write, so comparing stored forms would save at every start).
        upgradeLegacyDavPassword(*map, *config, [&] { return store_.saveConfig(*config); });
      }
      return *config;
    }
  }
  // An old-layout map that the current reader refused at version 1 goes through the full
  // migration of version 0, so that the profiles, rules and scripts inside it reach the database.
  const int64_t from = v == kDataVersion ? 0 : v;
  MigrationData data;
  bool clearOld = false;
  if (from != 0) {
    data.configMap = map;
  } else {
    const auto oldCore = store_.getClashConfigMap();
    if (oldLayout(map)) {
      // The separately stored core settings replace the map's own patchClashConfig here; in the
      // newer layout below they only fill in a missing one. clearOld delays their removal until
      // the merged settings are saved.
      Json copy = *map;
      if (oldCore) {
        copy["patchClashConfig"] = *oldCore;
        clearOld = true;
      }
      data = codec_.legacyMigrate(copy);
    } else if (!oldCore) {
      data.configMap = map;
    } else {
      Json copy = map && map->is_object() ? *map : Json::object();
      if (!copy.contains("patchClashConfig")) copy["patchClashConfig"] = *oldCore;
      data.configMap = copy;
      clearOld = true;
    }
  }
  const Json config = codec_.realFromJson(data.configMap);
  // The migrated rows and the saved settings go together: when the save fails the rows are
  // rolled back, so the next start migrates the same data again instead of adding it twice.
  bool saved = false;
  // restore() returns nothing, so the outcome of the save is carried out through saved.
  store_.restore(data, [&] {
    saved = store_.saveConfig(config);
    return saved;
  });
  if (saved) {
    if (clearOld) store_.clearClashConfig();
    // Written last: a stop before this point leaves the old number, and the next start migrates
    // again.
    store_.setVersion(kDataVersion);
  } else if (store_.isAvailable()) {
    throw StateError(QStringLiteral("Failed to save migrated preferences"));
  }
  return config;
}

// Runs the steps after the stored number: 3 leads to steps 4 and 5. With no earlier data the steps
// are skipped but marked as done, so they will not alter the new defaults later.
Json Migration::upgrade(const Json& config, bool hadStoredData) {
  const int64_t u = store_.getUpgradeVersion();
  if (u > kUpgradeSteps - 1) return config;
  Json result = config;
  if (hadStoredData)
    for (int64_t step = u + 1; step <= kUpgradeSteps; ++step) result = upgradeStep(int(step), result);
  // An unchanged result needs no write. If the save fails, the settings go back without the edits
  // and the number stays, so the next start tries again.
  if (result != config && !store_.saveConfig(result)) return config;
  store_.setUpgradeVersion(kUpgradeSteps);
  return result;
}

}  // namespace ks::storage
