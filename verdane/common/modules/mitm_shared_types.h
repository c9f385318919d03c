#pragma once
// Enumerations of the application model that the module engine reads and writes.
#include "verdane/common/base/enums.h"

namespace ks {

// The MITM list kinds, in the order the core's "mitm" section lists them.
enum class MitmList {
  hostname,
  urlRewrite,
  headerRewrite,
  bodyRewrite,
  mapLocal,
  requestBodyMock,
  clientSourceAddress,
  skipVerifyHostname,
  script
};
KS_ENUM(MitmList, KS_EW(hostname, "hostname"), KS_EW(urlRewrite, "url-rewrite"),
        KS_EW(headerRewrite, "header-rewrite"), KS_EW(bodyRewrite, "body-rewrite"), KS_EW(mapLocal, "map-local"),
        KS_EW(requestBodyMock, "request-body-mock"), KS_EW(clientSourceAddress, "client-source-address"),
        KS_EW(skipVerifyHostname, "skip-server-cert-verify-hostname"), KS_EW(script, "script"))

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

// Highlighting language of a shown text.
enum class Language { yaml, json, javaScript, ini, xml, text };
KS_ENUM(Language, KS_E(yaml), KS_E(json), KS_E(javaScript), KS_E(ini), KS_E(xml), KS_E(text))

}  // namespace ks
