/*
 * Fixed lookups that turn shared enumeration values into what the interface and the rule list
 * need: page titles and their message keys, the layout and card spacing for a window width, and
 * the rule lines of a preset. Only pageLabelTitle depends on outside state, the current
 * localizations.
 */
#include "verdane/models/app/app_enums.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks {

// The default returns the member name as the key, so a page whose message is named otherwise needs
// its own case here and a matching one in pageLabelTitle.
const char* pageLabelMessageKey(PageLabel p) {
  switch (p) {
    case PageLabel::dns: return "dnsQueries";
    case PageLabel::profile: return "profileDesc";
    default: return enumEntry(p).name;
  }
}

// The title is looked up anew on every call, so it follows the current localizations.
QString pageLabelTitle(PageLabel p) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (p) {
    case PageLabel::dashboard: return l.dashboard();
    case PageLabel::proxies: return l.proxies();
    case PageLabel::profiles: return l.profiles();
    case PageLabel::tools: return l.tools();
    case PageLabel::logs: return l.logs();
    case PageLabel::requests: return l.requests();
    case PageLabel::resources: return l.resources();
    case PageLabel::dns: return l.dnsQueries();
    case PageLabel::plans: return l.plans();
    case PageLabel::profile: return l.profileDesc();
    case PageLabel::more: return l.more();
  }
  return {};
}

ViewMode viewModeForWidth(double width) {
  if (width <= 600) return ViewMode::mobile;
  if (width <= 840) return ViewMode::laptop;
  return ViewMode::desktop;
}

// Relies on the order of ViewMode: mobile is 0 and gives 8, laptop is 1 and gives 12, desktop is 2
// and gives 16.
double viewModeSpacing(ViewMode m) { return 8.0 + 4.0 * double(int(m)); }

QStringList rulePresetRules(RulePreset p) {
  switch (p) {
    case RulePreset::blockQuic: return {QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP")};
    case RulePreset::blockStun: return {QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP")};
    case RulePreset::blockDot: return {QStringLiteral("DST-PORT,853,REJECT")};
    case RulePreset::blockLoopback:
      // Both the loopback and the unspecified addresses are covered, for IPv4 and IPv6. The
      // no-resolve flag keeps a domain from being looked up just to test these rules.
      return {QStringLiteral("IP-CIDR,127.0.0.0/8,REJECT,no-resolve"), QStringLiteral("IP-CIDR,0.0.0.0/32,REJECT,no-resolve"),
              QStringLiteral("IP-CIDR6,::1/128,REJECT,no-resolve"), QStringLiteral("IP-CIDR6,::/128,REJECT,no-resolve"),
              QStringLiteral("AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT")};
    case RulePreset::lanDirect: return {QStringLiteral("GEOSITE,private,DIRECT"), QStringLiteral("GEOIP,LAN,DIRECT,no-resolve")};
    case RulePreset::systemServicesDirect:
      return {QStringLiteral("GEOSITE,apple,DIRECT"), QStringLiteral("GEOSITE,microsoft,DIRECT")};
    case RulePreset::bittorrentDirect:
      // The anchors make the whole process name count: "aria2c" and "aria2c.exe" match, "myaria2c"
      // does not.
      return {QStringLiteral("GEOSITE,category-public-tracker,DIRECT"), QStringLiteral("GEOSITE,category-pt,DIRECT"),
              QStringLiteral("PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\\.exe)?$,DIRECT")};
  }
  return {};
}

}  // namespace ks
