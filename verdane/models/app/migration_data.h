#pragma once
// What migrating an older version's data produced: the settings map to store and the records
// to restore into the database, all written in one go.
#include "verdane/models/app/no_json.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/proxy_group.h"
#include "verdane/models/config/rule.h"

namespace ks {

struct MigrationData {
  std::optional<Json> configMap;  // none: no settings to store
  QList<Rule> rules;
  QList<Script> scripts;
  QList<Profile> profiles;
  QList<DisabledRule> disabledRules;
  QList<ProxyGroup> proxyGroups;
  QList<ClashProvider> clashProviders;
  QList<CustomProxy> customProxies;
  QList<ProxyDialer> proxyDialers;
  QList<MitmModule> mitmModules;
  KS_RECORD(MigrationData, KS_F(configMap), KS_F(rules), KS_F(scripts), KS_F(profiles), KS_F(disabledRules),
            KS_F(proxyGroups), KS_F(clashProviders), KS_F(customProxies), KS_F(proxyDialers), KS_F(mitmModules))
  KS_NO_JSON(MigrationData)
};

}  // namespace ks
