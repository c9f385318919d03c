/*
 * Gives the enumerations their display texts, the lists of values offered for choice, and the
 * dashboard's density for a window size. Functions with an AppLocalizations parameter use the
 * language the caller passes, and those without one ask for the current localizations on every
 * call, so their result should not be kept across a change of language. The switches have no
 * default branch and are followed by an empty result for a value that no case names.
 */
#include "verdane/models/app/enum_ext.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/record_query.h"
#include <cmath>

namespace ks {

// A new RuleAction needs its own case here. Without one its description is an empty text, and
// since there is no default branch a compiler can warn about the gap.
QString ruleActionDesc(const AppLocalizations& l, RuleAction a) {
  switch (a) {
    case RuleAction::DOMAIN: return l.ruleActionDomainDesc();
    case RuleAction::DOMAIN_SUFFIX: return l.ruleActionDomainSuffixDesc();
    case RuleAction::DOMAIN_KEYWORD: return l.ruleActionDomainKeywordDesc();
    case RuleAction::DOMAIN_REGEX: return l.ruleActionDomainRegexDesc();
    case RuleAction::DOMAIN_WILDCARD: return l.ruleActionDomainWildcardDesc();
    case RuleAction::GEOSITE: return l.ruleActionGeositeDesc();
    case RuleAction::IP_CIDR: return l.ruleActionIpCidrDesc();
    case RuleAction::IP_CIDR6: return l.ruleActionIpCidr6Desc();
    case RuleAction::IP_SUFFIX: return l.ruleActionIpSuffixDesc();
    case RuleAction::IP_ASN: return l.ruleActionIpAsnDesc();
    case RuleAction::GEOIP: return l.ruleActionGeoipDesc();
    case RuleAction::SRC_GEOIP: return l.ruleActionSrcGeoipDesc();
    case RuleAction::SRC_IP_ASN: return l.ruleActionSrcIpAsnDesc();
    case RuleAction::SRC_IP_CIDR: return l.ruleActionSrcIpCidrDesc();
    case RuleAction::SRC_IP_SUFFIX: return l.ruleActionSrcIpSuffixDesc();
    case RuleAction::DST_PORT: return l.ruleActionDstPortDesc();
    case RuleAction::SRC_PORT: return l.ruleActionSrcPortDesc();
    case RuleAction::IN_PORT: return l.ruleActionInPortDesc();
    case RuleAction::IN_TYPE: return l.ruleActionInTypeDesc();
    case RuleAction::IN_USER: return l.ruleActionInUserDesc();
    case RuleAction::IN_NAME: return l.ruleActionInNameDesc();
    case RuleAction::REMATCH_NAME: return l.ruleActionRematchNameDesc();
    case RuleAction::PROCESS_PATH: return l.ruleActionProcessPathDesc();
    case RuleAction::PROCESS_PATH_REGEX: return l.ruleActionProcessPathRegexDesc();
    case RuleAction::PROCESS_PATH_WILDCARD: return l.ruleActionProcessPathWildcardDesc();
    case RuleAction::PROCESS_NAME: return l.ruleActionProcessNameDesc();
    case RuleAction::PROCESS_NAME_REGEX: return l.ruleActionProcessNameRegexDesc();
    case RuleAction::PROCESS_NAME_WILDCARD: return l.ruleActionProcessNameWildcardDesc();
    case RuleAction::UID: return l.ruleActionUidDesc();
    case RuleAction::NETWORK: return l.ruleActionNetworkDesc();
    case RuleAction::DSCP: return l.ruleActionDscpDesc();
    case RuleAction::RULE_SET: return l.ruleActionRuleSetDesc();
    case RuleAction::AND: return l.ruleActionAndDesc();
    case RuleAction::OR: return l.ruleActionOrDesc();
    case RuleAction::NOT: return l.ruleActionNotDesc();
    case RuleAction::SUB_RULE: return l.ruleActionSubRuleDesc();
    case RuleAction::MATCH: return l.ruleActionMatchDesc();
  }
  return {};
}

// Filters the full enumeration, so a RuleAction added later is offered without a change here
// unless it is excluded by name. The order is the one enumValues gives.
QList<RuleAction> addedRuleActions() {
  QList<RuleAction> out;
  for (RuleAction a : enumValues<RuleAction>())
    if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE) out.append(a);
  return out;
}

// Works by exclusion like addedRuleActions: a new group type becomes selectable by itself.
QList<GroupType> groupTypeSelectableValues() {
  QList<GroupType> out;
  for (GroupType g : enumValues<GroupType>())
    if (g != GroupType::Relay) out.append(g);
  return out;
}

QString rulePayloadErrorMessage(const AppLocalizations& l, RulePayloadError e) {
  switch (e) {
    case RulePayloadError::network: return l.invalidNetworkContent();
    case RulePayloadError::numberRange: return l.invalidRangeContent();
    case RulePayloadError::dscpRange: return l.invalidDscpContent();
  }
  return {};
}

QString rulePresetLabel(const AppLocalizations& l, RulePreset p) {
  switch (p) {
    case RulePreset::blockQuic: return l.rulePresetBlockQuic();
    case RulePreset::blockStun: return l.rulePresetBlockStun();
    case RulePreset::blockDot: return l.rulePresetBlockDot();
    case RulePreset::blockLoopback: return l.rulePresetBlockLoopback();
    case RulePreset::lanDirect: return l.rulePresetLanDirect();
    case RulePreset::systemServicesDirect: return l.rulePresetSystemServicesDirect();
    case RulePreset::bittorrentDirect: return l.rulePresetBittorrentDirect();
  }
  return {};
}

QString dashboardFeedLabel(DashboardFeed f) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (f) {
    case DashboardFeed::connections: return l.liveConnections();
    case DashboardFeed::requests: return l.recentRequests();
    // Borrows the title of the DNS page, so the feed and the page carry the same name.
    case DashboardFeed::dns: return pageLabelTitle(PageLabel::dns);
  }
  return {};
}

// Width decides first: 500 is mobile and 900 is compact at any height. Widths from 560 up to 860,
// and from 1040 on, leave it to the height: 700 by 800 is compact, 700 by 824 is standard. The
// lower bounds belong to the band they open, so 560 is no longer mobile and 1040 no longer compact
// by width.
DashboardDensity dashboardDensityOf(double w, double h) {
  if (!std::isnan(w)) {
    if (w < 560) return DashboardDensity::mobile;
    if (w >= 860 && w < 1040) return DashboardDensity::compact;
  }
  // The explicit isnan test is needed because NaN >= 824 is false, which would make an unknown
  // height compact.
  return (std::isnan(h) || h >= 824) ? DashboardDensity::standard : DashboardDensity::compact;
}

QString trafficDirectionLabel(const AppLocalizations& l, TrafficDirection d) {
  // Any value other than upload is labelled as download.
  return d == TrafficDirection::upload ? l.upload() : l.download();
}

QString dnsFieldLabel(DnsField f) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (f) {
    case DnsField::domain: return l.domain();
    case DnsField::type: return l.recordType();
    case DnsField::initiator: return l.initiator();
    case DnsField::upstream: return l.upstream();
  }
  return {};
}

// Gives a list of exactly one text for each named field. A query without an initiator yields one
// empty text, not an empty list, so a caller that counts or groups values still sees the query.
QStringList fieldValues(DnsField f, const DnsQuery& q) {
  switch (f) {
    case DnsField::domain: return {q.domain};
    case DnsField::type: return {q.type};
    case DnsField::initiator: return {q.initiator ? dnsQueryInitiatorLabel(*q.initiator) : QString()};
    case DnsField::upstream: return {q.upstream};
  }
  return {};
}

QString httpFieldLabel(HttpField f) {
  const AppLocalizations& l = currentAppLocalizations();
  switch (f) {
    case HttpField::host: return l.host();
    case HttpField::path: return l.requestPath();
    case HttpField::method: return l.method();
    case HttpField::status: return l.statusCode();
    case HttpField::kind: return l.contentKind();
    case HttpField::app: return l.app();
  }
  return {};
}

}  // namespace ks
