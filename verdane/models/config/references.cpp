/*
 * Finds and renames the names that rules, DNS and sniffer settings, the NTP dialer and proxy
 * groups hold, often inside longer text. Small helpers locate a name's range or match, and
 * collecting and renaming share them, so a new way of writing a reference has to reach both sides.
 * The collectors over profile overrides read only keys that are switched on, whereas the renamers
 * change stored values without looking at those switches. Renaming returns a changed copy and
 * leaves the input alone.
 */
#include "references.h"
#include "platform/base/text_utils.h"
#include <QRegularExpression>

#include "platform/base/regex.h"
#include <QUrl>

namespace ks {

namespace {
// Unicode properties: a no-break or full-width space around the name is white space too, as the
// rule reader's trim takes it.
const QRegularExpression& leadingRuleSet() {
  // Three groups split the match into prefix, name and tail, so that only the name is replaced.
  // The lazy name group leaves trailing blanks to the tail: in "RULE-SET , ads , DIRECT" the name
  // is "ads" without spaces.
  static const QRegularExpression re(withEcmaScriptSpaces(u"^(\\s*RULE-SET\\s*,\\s*)([^,]+?)(\\s*(?:,|$))"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}
const QRegularExpression& nestedRuleSet() {
  // The opening parenthesis is required, so a rule set at the start of a line is not matched here.
  // The name ends at a comma or a closing parenthesis: "AND,((RULE-SET,ads),(NETWORK,udp)),DIRECT"
  // gives "ads".
  static const QRegularExpression re(withEcmaScriptSpaces(u"(\\(\\s*RULE-SET\\s*,\\s*)([^,()]+?)(\\s*[,)])"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Looks a name up once and does not follow chains. With a to b and b to a in one map, the two
// names swap instead of collapsing into one.
QString renamed(const QString& name, const RenameMap& renames) {
  const QString* r = renames.find(name);
  return r ? *r : name;
}

// Gives the names as [start, end) in the text, where 9 is the length of "rule-set:". The prefix
// matches in any letter case, and offsets into the original text keep the spelling of the rest.
std::optional<std::pair<qsizetype, qsizetype>> ruleSetRange(const QString& text, bool policyKey) {
  if (!text.toLower().startsWith(QLatin1String("rule-set:"))) return std::nullopt;
  // Without a comma, a policy key is one name up to the end, colons included: "rule-set:a:b" names
  // "a:b". With a comma, or outside policy keys, the range stops at the next colon, so
  // "rule-set:a:b" as a plain entry names "a".
  if (policyKey && text.indexOf(QLatin1Char(','), 9) < 0) return std::pair<qsizetype, qsizetype>{9, text.size()};
  const qsizetype colon = text.indexOf(QLatin1Char(':'), 9);
  return std::pair<qsizetype, qsizetype>{9, colon < 0 ? text.size() : colon};
}

QString decodedOrSelf(const QString& text) {
  // Malformed escapes (a lone "%", "%zz") leave the text as written.
  static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
  if (badEscape.match(text).hasMatch()) return text;
  const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
  const QString decoded = QString::fromUtf8(bytes);
  // A replacement character that the input did not have means the decoded bytes were not valid
  // UTF-8, as with "%FF"; the text then stays as written.
  if (decoded.contains(QChar(0xFFFD)) && !text.contains(QChar(0xFFFD))) return text;
  return decoded;
}

QString encodeName(QString name) {
  // The percent sign goes first. Done later, it would escape the escapes just made and turn "a b"
  // into "a%2520b" instead of "a%20b".
  name.replace(QLatin1String("%"), QLatin1String("%25"));
  name.replace(QLatin1String(" "), QLatin1String("%20"));
  name.replace(QLatin1String(","), QLatin1String("%2C"));
  name.replace(QLatin1String(";"), QLatin1String("%3B"));
  return name;
}

// The host part of a ts/tailscale/et/easytier server address: [start, end) in `base`.
std::optional<std::pair<qsizetype, qsizetype>> proxyHostRange(const QString& base) {
  const qsizetype sep = base.indexOf(QLatin1String("://"));
  // Covers both a missing "://" and an empty scheme in front of it.
  if (sep <= 0) return std::nullopt;
  const QString scheme = base.left(sep).toLower();
  if (scheme != QLatin1String("ts") && scheme != QLatin1String("tailscale") && scheme != QLatin1String("et") &&
      scheme != QLatin1String("easytier"))
    return std::nullopt;
  const qsizetype start = sep + 3;
  qsizetype end = start;
  while (end < base.size() && base[end] != QLatin1Char('/') && base[end] != QLatin1Char('?')) ++end;
  return std::pair<qsizetype, qsizetype>{start, end};
}

QStringList policyServers(const QString& value) {
  // A value that does not split into at least two parts is returned untouched, so a single server
  // keeps its exact text.
  const QStringList parts = splitSeparatorParts(value);
  if (parts.size() >= 2) return parts;
  return {value};
}
}  // namespace

namespace References {
QStringList ruleSetNames(const QString& text, bool policyKey) {
  auto r = ruleSetRange(text, policyKey);
  if (!r) return {};
  return text.mid(r->first, r->second - r->first).split(QLatin1Char(','));
}

QString renamedRuleSetsIn(const QString& text, const RenameMap& renames, bool policyKey) {
  auto r = ruleSetRange(text, policyKey);
  if (!r) return text;
  QStringList names = text.mid(r->first, r->second - r->first).split(QLatin1Char(','));
  for (auto& n : names) n = renamed(n, renames);
  return text.left(r->first) + names.join(QLatin1Char(',')) + text.mid(r->second);
}

// Rebuilds the text from the gaps between matches and the three captured groups, so `re` must have
// exactly that prefix, name, tail layout. `last` is an offset into the input, which is why longer
// or shorter new names do not shift later matches.
QString replaceMatches(const QString& text, const QRegularExpression& re, const RenameMap& renames, bool firstOnly) {
  QString out;
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += m.captured(1) + renamed(m.captured(2), renames) + m.captured(3);
    last = m.capturedEnd();
    if (firstOnly) break;
  }
  out += QStringView(text).mid(last);
  return out;
}

QString renamedRuleText(const QString& text, const RenameMap& renames) {
  QString out = replaceMatches(text, leadingRuleSet(), renames, true);
  return replaceMatches(out, nestedRuleSet(), renames, false);
}

QStringList dnsServerProxies(const QString& entry) {
  const qsizetype hash = entry.indexOf(QLatin1Char('#'));
  const QString base = hash < 0 ? entry : entry.left(hash);
  QStringList out;
  if (auto h = proxyHostRange(base)) {
    const QString host = decodedOrSelf(base.mid(h->first, h->second - h->first));
    if (!host.isEmpty()) out << host;
  }
  if (hash >= 0) {
    const QString fragment = decodedOrSelf(entry.mid(hash + 1));
    QString kept;
    // Pieces with "=" are parameters, not names. The last piece without one wins, so
    // "#A&h3=true&B" yields "B".
    for (const auto& piece : fragment.split(QLatin1Char('&')))
      if (!piece.contains(QLatin1Char('='))) kept = piece;
    if (!kept.isEmpty()) out << kept;
  }
  return out;
}

QString renamedDnsServer(const QString& entry, const RenameMap& renames) {
  const qsizetype hash = entry.indexOf(QLatin1Char('#'));
  QString base = hash < 0 ? entry : entry.left(hash);
  if (auto h = proxyHostRange(base)) {
    const QString host = decodedOrSelf(base.mid(h->first, h->second - h->first));
    // The lookup uses the decoded host, but the cut uses the range in the undecoded text, because
    // decoding can change the length.
    if (const QString* r = renames.find(host)) base = base.left(h->first) + *r + base.mid(h->second);
  }
  if (hash < 0) return base;
  QStringList pieces = entry.mid(hash + 1).split(QLatin1Char('&'));
  for (auto& piece : pieces) {
    if (piece.contains(QLatin1Char('='))) continue;
    // Only a renamed piece is encoded again; the others keep their spelling, so an entry without a
    // match comes back unchanged and callers can compare it to detect a change.
    if (const QString* r = renames.find(decodedOrSelf(piece))) piece = encodeName(*r);
  }
  return base + QLatin1Char('#') + pieces.join(QLatin1Char('&'));
}

QString renamedPolicyServers(const QString& value, const RenameMap& renames) {
  const QStringList entries = policyServers(value);
  QStringList out;
  bool changed = false;
  for (const auto& e : entries) {
    const QString r = renamedDnsServer(e, renames);
    changed = changed || r != e;
    out << r;
  }
  // Joining would normalise the separators, so the original text is returned when no server was
  // renamed.
  return changed ? out.join(QStringLiteral(", ")) : value;
}
}  // namespace References

namespace RuleReferences {
// A plain rule-set rule holds the name in its own field, while logical and sub-rules carry it
// inside the content text, possibly several times. Repeated names are not removed here.
QStringList ruleSets(const Rule& rule) {
  if (rule.ruleAction == RuleAction::RULE_SET) return rule.ruleProvider ? QStringList{*rule.ruleProvider} : QStringList{};
  if (!RuleActionExt::nestsRules(rule.ruleAction)) return {};
  QStringList out;
  auto it = nestedRuleSet().globalMatch(rule.content.value_or(QString()));
  while (it.hasNext()) out << it.next().captured(2);
  return out;
}

Rule renamedRuleSets(const Rule& rule, const RenameMap& renames) {
  if (rule.ruleAction == RuleAction::RULE_SET) {
    Rule r = rule;
    if (r.ruleProvider) r.ruleProvider = renamed(*r.ruleProvider, renames);
    return r;
  }
  if (RuleActionExt::nestsRules(rule.ruleAction) && rule.content) {
    Rule r = rule;
    r.content = References::replaceMatches(*rule.content, nestedRuleSet(), renames, false);
    return r;
  }
  return rule;
}
}  // namespace RuleReferences

namespace ProfileOverridesReferences {
namespace {
using DK = DnsOverrideKey;
using SK = SnifferOverrideKey;

// The pairs point into `d`, which must outlive the returned list. A server list added to the DNS
// settings has to be added here and in `renamedProxies`, which has its own list.
QList<std::pair<DK, const QStringList*>> serverLists(const Dns& d) {
  return {{DK::defaultNameserver, &d.defaultNameserver}, {DK::nameserver, &d.nameserver}, {DK::fallback, &d.fallback},
          {DK::proxyServerNameserver, &d.proxyServerNameserver}, {DK::directNameserver, &d.directNameserver}};
}
QList<std::pair<DK, const OrderedMap<QString, QString>*>> policies(const Dns& d) {
  return {{DK::nameserverPolicy, &d.nameserverPolicy}, {DK::proxyServerNameserverPolicy, &d.proxyServerNameserverPolicy}};
}
QList<std::pair<SK, const QStringList*>> snifferMatchers(const Sniffer& s) {
  return {{SK::forceDomain, &s.forceDomain}, {SK::skipDomain, &s.skipDomain}, {SK::skipSrcAddress, &s.skipSrcAddress},
          {SK::skipDstAddress, &s.skipDstAddress}};
}

// Rebuilds the map because keys cannot be renamed in place without losing their order; the servers
// are copied as they are.
OrderedMap<QString, QString> renamedPolicyKeys(const OrderedMap<QString, QString>& policy, const RenameMap& renames) {
  OrderedMap<QString, QString> out;
  for (const auto& [k, v] : policy) {
    // A key renamed onto an earlier one replaces its servers at the earlier place.
    out.insert(References::renamedRuleSetsIn(k, renames, true), v);
  }
  return out;
}
}  // namespace

OrderedSet<QString> ruleSets(const ProfileOverrides& o) {
  OrderedSet<QString> out;
  for (const auto& [key, map] : policies(o.dns)) {
    // A value whose key is not switched on does not count as a use of the rule set.
    if (!o.dnsOverrideKeys.contains(key)) continue;
    for (const auto& [k, v] : *map)
      for (const auto& n : References::ruleSetNames(k, true)) out.insert(n);
  }
  if (o.dnsOverrideKeys.contains(DK::fakeIpFilter)) {
    // Entries are read as rules only if the mode is itself overridden and set to rule; otherwise
    // they are plain "rule-set:" matchers. The id 0 passed to the parser below spares drawing a
    // new one for a throwaway rule.
    const bool asRules = o.dnsOverrideKeys.contains(DK::fakeIpFilterMode) && o.dns.fakeIpFilterMode == FakeIpFilterMode::rule;
    for (const auto& e : o.dns.fakeIpFilter) {
      const QStringList names = asRules ? RuleReferences::ruleSets(Rule::parse(e, 0)) : References::ruleSetNames(e, false);
      for (const auto& n : names) out.insert(n);
    }
  }
  for (const auto& [key, list] : snifferMatchers(o.sniffer)) {
    if (!o.snifferOverrideKeys.contains(key)) continue;
    for (const auto& e : *list)
      for (const auto& n : References::ruleSetNames(e, false)) out.insert(n);
  }
  return out;
}

// Takes proxies from both the server lists and the policy values, and the set drops repeats. A
// policy value is split first, since it may hold several servers.
OrderedSet<QString> dnsProxies(const ProfileOverrides& o) {
  OrderedSet<QString> out;
  for (const auto& [key, list] : serverLists(o.dns)) {
    if (!o.dnsOverrideKeys.contains(key)) continue;
    for (const auto& e : *list)
      for (const auto& n : References::dnsServerProxies(e)) out.insert(n);
  }
  for (const auto& [key, map] : policies(o.dns)) {
    if (!o.dnsOverrideKeys.contains(key)) continue;
    for (const auto& [k, v] : *map)
      for (const auto& e : policyServers(v))
        for (const auto& n : References::dnsServerProxies(e)) out.insert(n);
  }
  return out;
}

std::optional<QString> ntpProxy(const ProfileOverrides& o) {
  // An empty dialer name means no proxy even when the key is switched on.
  if (o.ntpOverrideKeys.contains(NtpOverrideKey::dialerProxy) && !o.ntp.dialerProxy.isEmpty()) return o.ntp.dialerProxy;
  return std::nullopt;
}

ProfileOverrides renamedRuleSets(const ProfileOverrides& o, const RenameMap& renames) {
  ProfileOverrides out = o;
  out.dns.nameserverPolicy = renamedPolicyKeys(o.dns.nameserverPolicy, renames);
  out.dns.proxyServerNameserverPolicy = renamedPolicyKeys(o.dns.proxyServerNameserverPolicy, renames);
  // The filter mode is not consulted, so both spellings are tried. They do not overlap: one needs
  // "rule-set:" and the other "RULE-SET" followed by a comma.
  for (auto& e : out.dns.fakeIpFilter)
    e = References::renamedRuleText(References::renamedRuleSetsIn(e, renames, false), renames);
  for (QStringList* list : {&out.sniffer.forceDomain, &out.sniffer.skipDomain, &out.sniffer.skipSrcAddress,
                            &out.sniffer.skipDstAddress})
    for (auto& e : *list) e = References::renamedRuleSetsIn(e, renames, false);
  return out;
}

ProfileOverrides renamedProxies(const ProfileOverrides& o, const RenameMap& renames) {
  ProfileOverrides out = o;
  for (QStringList* list : {&out.dns.defaultNameserver, &out.dns.nameserver, &out.dns.fallback,
                            &out.dns.proxyServerNameserver, &out.dns.directNameserver})
    for (auto& e : *list) e = References::renamedDnsServer(e, renames);
  for (auto* policy : {&out.dns.nameserverPolicy, &out.dns.proxyServerNameserverPolicy}) {
    OrderedMap<QString, QString> next;
    // Only the servers change; the keys are matchers, so the entries keep their number and order.
    for (const auto& [k, v] : *policy) next.insert(k, References::renamedPolicyServers(v, renames));
    *policy = next;
  }
  if (const QString* r = renames.find(o.ntp.dialerProxy)) out.ntp.dialerProxy = *r;
  return out;
}

ProfileOverrides renamedProxyProviders(const ProfileOverrides& o, const RenameMap& renames) {
  OrderedMap<QString, ProxyProviderOptions> next;
  for (const auto& [k, v] : o.proxyProviders) {
    // The ordered map keeps the first key's place when a later one lands on it.
    next.insert(renamed(k, renames), v);
  }
  ProfileOverrides out = o;
  out.proxyProviders = next;
  return out;
}
}  // namespace ProfileOverridesReferences

namespace ProxyGroupReferences {
// Covers the member list and the two single picks. The group's own name and its `use` list are
// left alone, so renaming a group or a provider needs more than this call.
ProxyGroup renamedProxies(const ProxyGroup& g, const RenameMap& renames) {
  ProxyGroup out = g;
  if (out.proxies)
    for (auto& n : *out.proxies) n = renamed(n, renames);
  if (out.defaultSelected) out.defaultSelected = renamed(*out.defaultSelected, renames);
  if (out.emptyFallback) out.emptyFallback = renamed(*out.emptyFallback, renames);
  return out;
}
}  // namespace ProxyGroupReferences

QStringList proxyNamesInUse(const QStringList& names, const QStringList& dialerTargets, const QList<ProxyGroup>& groups,
                            const ProfileOverrides& overrides, const QStringList& ruleTargets) {
  // Collects more than proxies from `names`: group names and built-in targets may land here too.
  // The last loop walks `names`, which drops the strangers and restores the order that a hash set
  // lacks.
  QSet<QString> used;
  for (const auto& g : groups) {
    if (g.proxies)
      for (const auto& n : *g.proxies) used.insert(n);
    if (g.defaultSelected) used.insert(*g.defaultSelected);
  }
  for (const auto& t : ruleTargets) used.insert(t);
  for (const auto& t : dialerTargets) used.insert(t);
  for (const auto& n : ProfileOverridesReferences::dnsProxies(overrides)) used.insert(n);
  if (auto n = ProfileOverridesReferences::ntpProxy(overrides)) used.insert(*n);
  QStringList out;
  for (const auto& n : names)
    if (used.contains(n)) out << n;
  return out;
}

}  // namespace ks
