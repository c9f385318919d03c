/*
 * Judges settings text and answers with a localized message, or with nullopt when it is
 * acceptable. The predicates give a plain yes or no; the validators turn an absent value into an
 * empty string, consult a predicate or pattern, and pick the message. The patterns are
 * function-local statics, built on first use and shared by later calls.
 */
#include "verdane/widgets/validators.h"

#include "platform/base/ip_address.h"
#include "verdane/l10n/l10n.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace ks::widgets {

namespace {

// Anchored at the very end (\z): "$" would also accept a text that ends in a line feed.
const QRegularExpression& domainLabel() {
  // One outer character, up to 61 inner ones and a closing one make at most 63. A hyphen can stand
  // only inside, and an empty label fails, so "a..b" and a trailing dot are refused.
  static const QRegularExpression re("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?\\z");
  return re;
}

const QRegularExpression& portRange() {
  static const QRegularExpression re("^([0-9]{1,5})(?:-([0-9]{1,5}))?\\z");
  return re;
}

// 1 to 65535 written in at most five digits; 0 when not a port.
int portOf(const QString& text) {
  static const QRegularExpression re("^[0-9]{1,5}\\z");
  if (!re.match(text).hasMatch()) return 0;
  // Five digits cannot overflow an int, so "70000" converts and then fails the range check.
  // Leading zeros pass: "00080" gives 80.
  int v = text.toInt();
  return v >= 1 && v <= 65535 ? v : 0;
}

}  // namespace

bool isIpv4(const QString& text) { return isIpv4Text(text); }

bool isIpv6(const QString& text) { return isIpv6Text(text); }

bool isHost(const QString& text) {
  // A colon cannot occur in a label, so such a text can only be an IPv6 literal.
  if (text.contains(':')) return isIpv6(text);
  if (text.size() > 253) return false;
  // A dotted address passes as labels of digits, its numbers unchecked.
  for (const QString& l : text.split('.'))
    if (!domainLabel().match(l).hasMatch()) return false;
  return true;
}

bool isCidr(const QString& text) { return isCidrText(text); }

std::optional<QString> validateCidr(const std::optional<QString>& text, const AppLocalizations& l) {
  if (isCidr(text.value_or(QString()))) return std::nullopt;
  return l.invalidCidrContent();
}

std::optional<QString> validateHost(const std::optional<QString>& text, const AppLocalizations& l) {
  if (isHost(text.value_or(QString()))) return std::nullopt;
  return l.invalidHostContent();
}

std::optional<QString> validateIpMatcher(const std::optional<QString>& text, const AppLocalizations& l) {
  const QString t = text.value_or(QString());
  const QString lower = t.toLower();
  for (const QString& prefix : {QStringLiteral("geoip:"), QStringLiteral("rule-set:")})
    if (lower.startsWith(prefix)) return std::nullopt;
  return validateCidr(t, l);
}

std::optional<QString> validateListenAddress(const std::optional<QString>& text, const AppLocalizations& l) {
  const QString t = text.value_or(QString());
  // The last colon is taken because an IPv6 host has its own: "[::1]:80" splits into "[::1]" and
  // "80".
  const qsizetype colon = t.lastIndexOf(':');
  if (colon < 0) return l.invalidListenContent();
  const QString host = t.left(colon), port = t.mid(colon + 1);
  // An unbracketed IPv6 host is refused although isHost alone would take it: "::1:80" leaves
  // "::1", whose end would be ambiguous.
  bool hostOk = host.isEmpty() ||
                (host.startsWith('[') && host.endsWith(']') && host.size() > 2 && isIpv6(host.mid(1, host.size() - 2))) ||
                (!host.contains(':') && isHost(host));
  if (hostOk && portOf(port)) return std::nullopt;
  return l.invalidListenContent();
}

std::optional<QString> validatePortRange(const std::optional<QString>& text, const AppLocalizations& l) {
  // Zero and a descending range are the core's to read; only numbers beyond a port are refused.
  const QRegularExpressionMatch m = portRange().match(text.value_or(QString()));
  if (!m.hasMatch()) return l.invalidPortRangeContent();
  // Group 2 is captured only for a range; "8000" has just group 1. "8000-70000" matches the
  // pattern but fails here on its second part.
  for (int part : {1, 2})
    if (m.hasCaptured(part) && m.captured(part).toInt() > 65535) return l.invalidPortRangeContent();
  return std::nullopt;
}

std::optional<QString> validateUrl(const std::optional<QString>& text, const AppLocalizations& l, const QString& label) {
  const QString t = text.value_or(QString());
  if (t.isEmpty()) return l.emptyTip(label);
  const QUrl url(t, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty()) return std::nullopt;
  return l.urlTip(label);
}

}  // namespace ks::widgets
