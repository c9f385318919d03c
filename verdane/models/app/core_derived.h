#pragma once
// Texts derived from core records that several screens share: connection titles and rule
// texts, search fields, DNS query summaries and their redacted copies, traffic display.
#include "verdane/models/app/core_records.h"
#include <QStringList>

namespace ks {

class AppLocalizations;

namespace TrackerInfoExt {
// The host, or the destination IP when the host is empty.
QString title(const TrackerInfo& t);
// "DomainKeyword(ads)", or the rule alone when the payload is empty.
QString ruleText(const TrackerInfo& t);
// No rule and no special proxy, and the policy at the end of the chain is GLOBAL.
bool isGlobalRouted(const TrackerInfo& t);
// What a connection is found by, in display order; empty texts stay in.
QStringList searchFields(const TrackerInfo& t);
}  // namespace TrackerInfoExt

// The rule text, or the localized "Global mode" / "No rule" text.
QString trackerRuleText(const AppLocalizations& l10n, const TrackerInfo& t);
QString trackerRuleText(const TrackerInfo& t);  // in the current locale

namespace DnsQueryExt {
bool isIpLookup(const DnsQuery& q);
bool hasFailureRcode(const DnsQuery& q);
bool isFailed(const DnsQuery& q);
// The error, else a failure rcode, else the answers joined with ", ".
QString summary(const DnsQuery& q);
// A copy safe to show and keep: masked domain, upstream label, no IP answers.
DnsQuery redacted(const DnsQuery& q);
}  // namespace DnsQueryExt

// "DoH", "DoT", ... for a resolver address; a bare address is redacted.
QString dnsUpstreamLabel(const QString& upstream);

// A traffic amount ready for display.
struct TrafficShow {
  QString value;
  QString unit;
  KS_RECORD(TrafficShow, KS_F(value), KS_F(unit))
  QString show() const { return value + unit; }
};
// Bytes in B, KB, MB, GB or TB (steps of 1024) with at most one decimal, trailing zeros dropped.
TrafficShow trafficShowOf(double bytes);

}  // namespace ks
