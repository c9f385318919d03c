/*
 * Turns the stored JSON settings into a Config, or builds the default one when nothing is stored.
 * ksReadJson is the tolerant path: it runs strictFromJson inside a salvaging decoder, then clears
 * the settings that must not outlive a run. strictFromJson first passes the map through two
 * rewrites of older keys, reads the groups from the rewritten copy, and then applies a third
 * rewrite to the finished record. Damage travels as a thrown FormatError until the salvaging
 * decoder deals with it.
 */
#include "verdane/models/app/app_config.h"
#include "platform/base/salvage.h"
#include "verdane/models/app/json_read.h"

namespace ks {

namespace {
using jsonread::present;
using jsonread::readKey;

// A group that present does not find becomes a value-initialised T, while a value of the wrong
// kind throws with the key in the message.
template <class T>
T readGroup(const Json& obj, const char* key) {
  const Json* v = present(obj, key);
  if (!v) return T{};
  if (!v->is_object()) throw FormatError(QStringLiteral("%1: expected an object, found %2").arg(QLatin1String(key), jsonKind(*v)));
  return readKey(obj, key, T{});
}
}  // namespace

namespace config_legacy {

// An existing bypassPrivateRoute wins, so running this twice changes nothing more. For example,
// routeMode "bypassPrivate" gives true and empties the tun route-address, while another routeMode
// gives false and leaves tun alone.
Json withLegacyRouteMode(const Json& map) {
  if (!map.is_object()) return map;
  auto net = map.find("networkProps");
  if (net == map.end() || !net->is_object() || !net->contains("routeMode") || net->contains("bypassPrivateRoute"))
    return map;
  const Json& mode = (*net)["routeMode"];
  const bool bypass = mode.is_string() && mode.get_ref<const std::string&>() == "bypassPrivate";
  Json out = map;
  out["networkProps"]["bypassPrivateRoute"] = bypass;
  if (bypass) {
    auto patch = out.find("patchClashConfig");
    // Only a tun object that already exists is edited; none is created for the sake of the empty
    // list.
    if (patch != out.end() && patch->is_object()) {
      auto tun = patch->find("tun");
      if (tun != patch->end() && tun->is_object()) (*tun)["route-address"] = Json::array();
    }
  }
  return out;
}

// Copies the app-level testUrl into the core settings as test-url. A test-url already there wins,
// and an empty or non-text testUrl is ignored.
Json withLegacyTestUrl(const Json& map) {
  if (!map.is_object()) return map;
  const Json* app = present(map, "appSettingProps");
  const Json* url = app && app->is_object() ? present(*app, "testUrl") : nullptr;
  if (!url || !url->is_string() || url->get_ref<const std::string&>().empty()) return map;
  const Json* patch = present(map, "patchClashConfig");
  Json core = patch ? *patch : Json::object();
  // A patch group of the wrong kind is passed on untouched, so that readGroup can report it later.
  if (!core.is_object() || core.contains("test-url")) return map;
  core["test-url"] = *url;
  Json out = map;
  out["patchClashConfig"] = core;
  return out;
}

// Narrows the decoded keys and never adds one: a true overrideDns keeps those that are also
// general keys, while false or a non-boolean clears them all. Without the old key the record is
// returned as it came.
Config withLegacyOverrideDns(Config record, const Json& original) {
  if (!original.is_object() || !original.contains("overrideDns")) return record;
  const Json& v = original["overrideDns"];
  DnsOverrideKeys keys;
  if (v.is_boolean() && v.get<bool>())
    for (DnsOverrideKey k : record.patchClashConfig.dnsOverrideKeys)
      if (generalDnsOverrideKeys().contains(k)) keys.insert(k);
  record.patchClashConfig.dnsOverrideKeys = keys;
  return record;
}

}  // namespace config_legacy

Config Config::freshDefault() {
  Config c;
  c.appSettingProps.dashboardWidgets = platformDefaultDashboardWidgets();
  c.hotKeyActions = defaultHotKeyActions();
  c.networkProps.bypassDomain = platformDefaultBypassDomain();
  return c;
}

Config Config::realFromJson(const Json* stored) {
  if (!stored) return freshDefault();
  return ksReadJson(*stored);
}

Config Config::strictFromJson(const Json& given) {
  if (!given.is_object()) throw FormatError(QStringLiteral("Expected an object for Config, found %1").arg(jsonKind(given)));
  // The second rewrite works on the result of the first, because both may edit patchClashConfig.
  const Json j = config_legacy::withLegacyTestUrl(config_legacy::withLegacyRouteMode(given));
  Config c;
  c.currentProfileId = readKey(j, "currentProfileId", std::optional<int64_t>());
  c.hotKeyActions = readKey(j, "hotKeyActions", defaultHotKeyActions());
  {
    const Json* app = present(j, "appSettingProps");
    if (app && !app->is_object()) throw FormatError(QStringLiteral("appSettingProps: expected an object, found %1").arg(jsonKind(*app)));
    // safeFromJson salvages damage inside this group by itself, so only a group of the wrong kind
    // throws here.
    c.appSettingProps = AppSettingProps::safeFromJson(app);
  }
  if (const Json* dav = present(j, "davProps")) {
    if (!dav->is_object()) throw FormatError(QStringLiteral("davProps: expected an object, found %1").arg(jsonKind(*dav)));
    c.davProps = readKey(j, "davProps", std::optional<DAVProps>());
  }
  c.networkProps = readGroup<NetworkProps>(j, "networkProps");
  c.vpnProps = readGroup<VpnProps>(j, "vpnProps");
  {
    const Json* theme = present(j, "themeProps");
    if (theme && !theme->is_object()) throw FormatError(QStringLiteral("themeProps: expected an object, found %1").arg(jsonKind(*theme)));
    c.themeProps = ThemeProps::safeFromJson(theme);
  }
  c.proxiesStyleProps = readGroup<ProxiesStyleProps>(j, "proxiesStyleProps");
  // The JSON key differs from the field name and must match the one given in KS_RECORD.
  c.windowProps = readGroup<WindowProps>(j, "windowGeometry");
  c.patchClashConfig = readGroup<PatchClashConfig>(j, "patchClashConfig");
  c.excludeSSIDs = readKey(j, "excludeSSIDs", QStringList());
  // This step needs the decoded dnsOverrideKeys, so it can only run once patchClashConfig has been
  // read.
  return config_legacy::withLegacyOverrideDns(std::move(c), given);
}

// The reset comes after salvaging, so a partly recovered record also starts with developer mode
// off.
Config Config::ksReadJson(const Json& j) {
  return decodeSalvaging<Config>(QStringLiteral("config"), j, [](const Json& x) { return strictFromJson(x); })
      .resetSessionState();
}

Config Config::resetSessionState() const {
  if (!appSettingProps.developerMode && patchClashConfig.externalController == ExternalControllerStatus::close) return *this;
  Config c = *this;
  c.appSettingProps.developerMode = false;
  c.patchClashConfig.externalController = ExternalControllerStatus::close;
  return c;
}

}  // namespace ks
