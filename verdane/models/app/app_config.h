#pragma once
// The persisted settings record, stored as JSON under the preference key "config".
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/dav_hotkey.h"
#include "verdane/models/config/patch_config.h"

namespace ks {

struct Config {
  std::optional<int64_t> currentProfileId;
  QList<HotKeyAction> hotKeyActions;
  AppSettingProps appSettingProps;
  std::optional<DAVProps> davProps;
  NetworkProps networkProps;
  VpnProps vpnProps;
  ThemeProps themeProps;
  ProxiesStyleProps proxiesStyleProps;
  WindowProps windowProps;
  PatchClashConfig patchClashConfig;
  QStringList excludeSSIDs;
  KS_RECORD(Config, KS_F(currentProfileId), KS_F(hotKeyActions), KS_F(appSettingProps), KS_F(davProps),
            KS_F(networkProps), KS_F(vpnProps), KS_F(themeProps), KS_F(proxiesStyleProps),
            KS_F(windowProps).key("windowGeometry"), KS_F(patchClashConfig), KS_F(excludeSSIDs))

  // The record of a first start: platform defaults (the 30-entry bypass list).
  static Config freshDefault();
  // None: the fresh default; otherwise fromJson.
  static Config realFromJson(const Json* stored);
  // Legacy rewrites and the field reader; throws on damage. No salvage, no per-run reset.
  static Config strictFromJson(const Json& j);
  // Salvaging ("config") around strictFromJson, then the per-run reset. Never throws on damage.
  static Config ksReadJson(const Json& j);
  // Developer mode off and the core controller closed; the same record when both already are.
  Config resetSessionState() const;
};

namespace config_legacy {
Json withLegacyRouteMode(const Json& map);
Json withLegacyTestUrl(const Json& map);
Config withLegacyOverrideDns(Config record, const Json& original);
}  // namespace config_legacy

}  // namespace ks
