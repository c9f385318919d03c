/*
 * Turns connection and DNS records into the texts that are shown, searched or kept, without
 * changing the records. The rule text is built in one place and reused by the search fields, and
 * the redacted DNS copy gets its upstream text from the same label function that others can call.
 */
#include "verdane/models/app/core_derived.h"
#include "platform/base/redact.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

namespace ks {

namespace TrackerInfoExt {

QString title(const TrackerInfo& t) {
  return t.metadata.host.isEmpty() ? t.metadata.destinationIP : t.metadata.host;
}

QString ruleText(const TrackerInfo& t) {
  if (t.rulePayload.isEmpty()) return t.rule;
  return t.rule + QLatin1Char('(') + t.rulePayload + QLatin1Char(')');
}

bool isGlobalRouted(const TrackerInfo& t) {
  if (!t.rule.isEmpty() || !t.metadata.specialProxy.isEmpty()) return false;
  // last() needs a non-empty list, so the emptiness test must stay in front of it.
  return !t.chains.isEmpty() && t.chains.last() == QLatin1String("GLOBAL");
}

QStringList searchFields(const TrackerInfo& t) {
  const Metadata& m = t.metadata;
  QStringList out;
  out.reserve(18 + m.destinationGeoIP.size() + t.chains.size());
  out << m.network << m.host << m.destinationIP << m.destinationPort << m.sourceIP << m.sourcePort << m.process
      << m.processPath << m.remoteDestination << m.destinationIPASN;
  out << m.destinationGeoIP;
  out << m.specialProxy << m.specialRules << t.rule << t.rulePayload;
  // Without a rule the localized substitute text is added, so a search also finds what is
  // displayed; the result then depends on the current locale.
  if (t.rule.isEmpty()) out << trackerRuleText(t);
  out << t.chains;
  return out;
}

}  // namespace TrackerInfoExt

QString trackerRuleText(const AppLocalizations& l10n, const TrackerInfo& t) {
  if (!t.rule.isEmpty()) return TrackerInfoExt::ruleText(t);
  return TrackerInfoExt::isGlobalRouted(t) ? l10n.connectionRuleGlobal() : l10n.connectionRuleNone();
}

QString trackerRuleText(const TrackerInfo& t) { return trackerRuleText(currentAppLocalizations(), t); }

namespace DnsQueryExt {

bool isIpLookup(const DnsQuery& q) {
  const QString d = q.domain.toLower();
  // Reverse lookups count as well, recognised by their zone suffix; lower-casing d first makes the
  // suffix match in any case.
  return Utils::isIpAddress(d) || d.endsWith(QLatin1String(".in-addr.arpa")) || d.endsWith(QLatin1String(".ip6.arpa"));
}

// An empty rcode is no failure; NXDOMAIN is one.
bool hasFailureRcode(const DnsQuery& q) { return !q.rcode.isEmpty() && q.rcode != QLatin1String("NOERROR"); }

bool isFailed(const DnsQuery& q) { return !q.error.isEmpty() || hasFailureRcode(q); }

QString summary(const DnsQuery& q) {
  if (!q.error.isEmpty()) return q.error;
  if (hasFailureRcode(q)) return q.rcode;
  return q.answers.join(QStringLiteral(", "));
}

DnsQuery redacted(const DnsQuery& q) {
  DnsQuery r = q;
  r.domain = Utils::maskDomain(q.domain);
  r.upstream = dnsUpstreamLabel(q.upstream);
  r.error = Utils::redactNetworkText(q.error);
  r.answers.clear();
  for (const QString& a : q.answers) {
    QString bare = a;
    // The brackets are removed only for the address test; an answer that is kept is redacted in
    // its full form.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')) && bare.size() >= 2)
      bare = bare.mid(1, bare.size() - 2);
    if (Utils::isIpAddress(bare)) continue;
    r.answers.append(Utils::redactNetworkText(a));
  }
  return r;
}

}  // namespace DnsQueryExt

QString dnsUpstreamLabel(const QString& upstream) {
  const qsizetype sep = upstream.indexOf(QLatin1String("://"));
  if (sep < 0) return Utils::redactNetworkText(upstream);
  const QString scheme = upstream.left(sep).toLower();
  static const std::pair<const char*, const char*> labels[] = {
      {"udp", "UDP"}, {"tcp", "TCP"},  {"tls", "DoT"},   {"https", "DoH"},
      {"h3", "DoH3"}, {"quic", "DoQ"}, {"dhcp", "DHCP"}, {"system", "System"}};
  for (const auto& [s, label] : labels)
    if (scheme == QLatin1String(s)) return QString::fromLatin1(label);
  return scheme.toUpper();
}

TrafficShow trafficShowOf(double bytes) {
  static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  double v = bytes;
  int i = 0;
  while (v >= 1024 && i < 4) v /= 1024, ++i;
  // 1536 bytes become 1.5 KB. 102400 bytes give "100.0", cut to "100." and then "100": the point
  // stops the loop before it reaches the zeros of the whole number. TB is the last unit, so 2048
  // TB stays as it is.
  QString t = QString::number(v, 'f', 1);
  if (t.contains('.')) {
    while (t.endsWith('0')) t.chop(1);
    if (t.endsWith('.')) t.chop(1);
  }
  return {t, QString::fromLatin1(units[i])};
}

}  // namespace ks
