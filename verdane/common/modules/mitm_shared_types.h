#pragma once
// Enumerations of the application model that the module engine reads and writes.
// (The MITM list kinds and `MitmRules` come from the configuration model.)
#include "platform/base/enums.h"

namespace ks {

// The network settings a module may change, in display order.
enum class MitmNetworkKey {
  nameserver,
  defaultNameserver,
  fakeIpFilter,
  nameserverPolicy,
  hosts,
  routeAddress,
  routeExcludeAddress,
  bypassDomain
};
KS_ENUM(MitmNetworkKey, KS_EW(nameserver, "nameserver"), KS_EW(defaultNameserver, "default-nameserver"),
        KS_EW(fakeIpFilter, "fake-ip-filter"), KS_EW(nameserverPolicy, "nameserver-policy"), KS_EW(hosts, "hosts"),
        KS_EW(routeAddress, "route-address"), KS_EW(routeExcludeAddress, "route-exclude-address"),
        KS_EW(bypassDomain, "bypass-domain"))

// Highlighting language of a shown text. (`Language` names the catalogue's locales.)
enum class HighlightLanguage { yaml, json, javaScript, ini, xml, text };
KS_ENUM(HighlightLanguage, KS_E(yaml), KS_E(json), KS_E(javaScript), KS_E(ini), KS_E(xml), KS_E(text))

}  // namespace ks
