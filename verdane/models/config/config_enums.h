/*
 * Defines the closed choices of the core configuration and the texts they are stored under. Each
 * enum is paired with a KS_ENUM table listing its members, so a new member has to be added in both
 * places. KS_EW entries carry an explicit text, while KS_E entries give the member alone. The rule
 * target lists are derived from the RuleTarget table.
 */
#pragma once
// Enumerations of the core configuration model.
#include "platform/base/enums.h"
#include "platform/base/logger.h"  // LogLevel
#include "platform/base/ordered.h"
#include "platform/base/value.h"
#include <QStringList>

namespace ks {

enum class Mode { rule, global, direct };
KS_ENUM(Mode, KS_E(rule), KS_E(global), KS_E(direct))

enum class FindProcessMode { always, strict, off };
KS_ENUM(FindProcessMode, KS_E(always), KS_E(strict), KS_E(off))

enum class InterfaceNameMode { clear, follow, custom };
KS_ENUM(InterfaceNameMode, KS_E(clear), KS_E(follow), KS_E(custom))

enum class GeodataLoader { standard, memconservative };
KS_ENUM(GeodataLoader, KS_E(standard), KS_E(memconservative))

enum class TunStack { gvisor, system, mixed, mips };
KS_ENUM(TunStack, KS_E(gvisor), KS_E(system), KS_E(mixed), KS_E(mips))

enum class DnsCacheAlgorithm { lru, arc };
KS_ENUM(DnsCacheAlgorithm, KS_E(lru), KS_E(arc))

enum class FakeIpFilterMode { blacklist, whitelist, rule };
KS_ENUM(FakeIpFilterMode, KS_E(blacklist), KS_E(whitelist), KS_E(rule))

// Shared with the app records.
enum class DnsMode { normal, fakeIp, redirHost, hosts };
// The texts are explicit because a C++ name cannot hold a dash: fakeIp is "fake-ip". Renaming a
// member leaves its text as it is.
KS_ENUM(DnsMode, KS_EW(normal, "normal"), KS_EW(fakeIp, "fake-ip"), KS_EW(redirHost, "redir-host"),
        KS_EW(hosts, "hosts"))

enum class GeoResource { MMDB, ASN, GEOIP, GEOSITE };
// The texts are lower case while the members are upper case. geoResourceUpdatingKey uses the
// member name, so GEOIP gives "geo_resource_GEOIP" there and "geoip" here.
KS_ENUM(GeoResource, KS_EW(MMDB, "mmdb"), KS_EW(ASN, "asn"), KS_EW(GEOIP, "geoip"), KS_EW(GEOSITE, "geosite"))
// "mmdb", "asn", "geo-ip"/"geoip", "geo-site"/"geosite"; anything else: ArgumentError "Invalid geo resource".
GeoResource geoResourceFromJson(const QString& text);
// "geo_resource_" + member name.
QString geoResourceUpdatingKey(GeoResource r);

enum class ExternalControllerStatus { close, open };
// The text of `open` is the listen address itself, not the name of the state, so editing it
// changes the value written.
KS_ENUM(ExternalControllerStatus, KS_EW(close, ""), KS_EW(open, "127.0.0.1:9090"))

enum class RuleTarget { DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE };
// These texts are what baseTargetNames returns, in enum order. REJECT_DROP and PASS_RULE are
// matched with a dash, not an underscore.
KS_ENUM(RuleTarget, KS_EW(DIRECT, "DIRECT"), KS_EW(REJECT, "REJECT"), KS_EW(REJECT_DROP, "REJECT-DROP"),
        KS_EW(PASS, "PASS"), KS_EW(PASS_RULE, "PASS-RULE"), KS_EW(COMPATIBLE, "COMPATIBLE"))
namespace RuleTargets {
// All four return references to lists built once and kept for the life of the program. The name
// lists serve ordered display or joining, the sets membership tests.
const QStringList& baseTargetNames();           // the six values
const QStringList& ruleTargetNames();           // the six, then "GLOBAL"
const OrderedSet<QString>& ruleTargets();       // the seven as a set
const OrderedSet<QString>& baseTargets();       // the six as a set
}  // namespace RuleTargets

enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };
// Texts differ from the member names by more than case: Selector is "select", not "selector".
KS_ENUM(GroupType, KS_EW(Selector, "select"), KS_EW(URLTest, "url-test"), KS_EW(Fallback, "fallback"),
        KS_EW(LoadBalance, "load-balance"), KS_EW(Relay, "relay"))

enum class LoadBalanceStrategy { consistentHashing, roundRobin, stickySessions };
KS_ENUM(LoadBalanceStrategy, KS_EW(consistentHashing, "consistent-hashing"), KS_EW(roundRobin, "round-robin"),
        KS_EW(stickySessions, "sticky-sessions"))

enum class IpVersion { dual, ipv4, ipv6, ipv4Prefer, ipv6Prefer };
// The two "prefer" members are separate values from plain ipv4 and ipv6, so a test for `ipv4` does
// not cover `ipv4Prefer`.
KS_ENUM(IpVersion, KS_EW(dual, "dual"), KS_EW(ipv4, "ipv4"), KS_EW(ipv6, "ipv6"), KS_EW(ipv4Prefer, "ipv4-prefer"),
        KS_EW(ipv6Prefer, "ipv6-prefer"))

}  // namespace ks
