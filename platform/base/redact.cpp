/*
 * Masks hosts, addresses and credentials in text by running patterns over it in a fixed order and
 * swapping each match for a masked form. Two entry points work on free text: one for log lines,
 * which strips credentials first and keeps private IPv4 addresses readable, and one for network
 * texts, which hides every address that parses. A third masks a single endpoint and keeps its
 * port. Each pass of the free-text functions reads the output of the pass before it, so the
 * placeholders must not look like input to a later pattern. The last function hands the log filter
 * to the logger.
 */
#include "redact.h"
#include "logger.h"
#include "ip_address.h"
#include "regex.h"
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace ks::Utils {

namespace {
// Group 1 is the whole name and needs at least one dot, so a bare word such as "cache" does not
// fit. The DNS callback reads captured(1), so a pattern built on this must not open a capturing
// group ahead of it.
const QString kDomainGroup =
    QStringLiteral("([a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(\\.[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?)+)");

// Script patterns: white space of any kind a script engine knows separates the words of these
// lines (a byte-order mark too, a next-line control not); the other classes are ASCII.
QRegularExpression scriptPattern(const QString& pattern,
                                 QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
  // Inside a class, as in the URL pattern's negated one, \s becomes the bare list of characters,
  // so the class stays well formed.
  return QRegularExpression(withEcmaScriptSpaces(pattern), options);
}

const QList<QRegularExpression>& dnsPatterns() {
  static const QList<QRegularExpression> p{
      scriptPattern(QStringLiteral("\\[DNS\\]\\s+resolve\\s+") + kDomainGroup),
      scriptPattern(QStringLiteral("\\[DNS\\]\\s+") + kDomainGroup + QStringLiteral("\\s+-->")),
      scriptPattern(QStringLiteral("\\[DNS\\]\\s+cache\\s+hit\\s+") + kDomainGroup),
      scriptPattern(QStringLiteral("\\[DNS\\]\\s+resolve\\s+") + kDomainGroup + QStringLiteral("\\s+error")),
  };
  return p;
}

// Matches are found in the original text and f's results are appended without being searched
// again. A callback that wants to leave a match alone must return its full text, since an empty
// result would delete it.
template <class F>
QString replaceEach(const QString& text, const QRegularExpression& re, F&& f) {
  QString out;
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  bool any = false;
  while (it.hasNext()) {
    auto m = it.next();
    any = true;
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += f(m);
    last = m.capturedEnd();
  }
  if (!any) return text;
  out += QStringView(text).mid(last);
  return out;
}

bool shouldMaskDomain(const QString& group) { return !group.isEmpty() && group.split(QLatin1Char('.')).size() > 1; }

// On failure *out keeps its old value, so callers set it first. An empty part, as in "1..2.3",
// fails.
bool parseIntPart(const QString& s, int* out) {
  bool ok = false;
  int v = s.toInt(&ok);
  if (ok) *out = v;
  return ok;
}

bool isPrivateOrLocalIp(const QString& text) {
  const auto parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  int a = 0, b = 0;
  if (!parseIntPart(parts[0], &a) || !parseIntPart(parts[1], &b)) return false;
  return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

QString maskIp(const QString& text) {
  const auto parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return QStringLiteral("***.***.***.***");
  const QString last = parts[3].isEmpty() ? QString() : parts[3].right(1);
  return parts[0] + QStringLiteral(".***.***.*") + last;
}

// Keeps the first group and always writes three masked ones, so the real length does not show:
// "2001:db8::1" becomes "2001:****:****:****".
QString maskIpv6(const QString& text) {
  const auto parts = text.split(QLatin1Char(':'));
  if (parts.size() < 2) return QStringLiteral("****:****:****:****");
  return parts[0] + QStringLiteral(":****:****:****");
}

bool isIpv4(const QString& text) {
  const auto parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const auto& p : parts) {
    int v = 0;
    if (!parseIntPart(p, &v) || v < 0 || v > 255) return false;
  }
  return true;
}

QString maskDomainLabels(const QString& host) {
  QStringList labels;
  for (const auto& l : host.split(QLatin1Char('.')))
    if (!l.isEmpty()) labels << l;
  if (labels.size() < 2) return QStringLiteral("****");
  QStringList out;
  for (qsizetype i = 0; i + 1 < labels.size(); ++i) out << QStringLiteral("****");
  out << labels.last();
  return out.join(QLatin1Char('.'));
}

// Expects a host without port or brackets, because any colon left in it selects the IPv6 form.
QString maskHostOrIp(const QString& host) {
  if (isIpv4(host)) return isPrivateOrLocalIp(host) ? host : maskIp(host);
  if (host.contains(QLatin1Char(':'))) return maskIpv6(host);
  return maskDomainLabels(host);
}

// An absent port and an empty one (from "[::1]:") are different values here; maskRemoteTarget
// treats both as no port.
struct HostPort {
  QString host;
  std::optional<QString> port;
};

// A key names a secret when one of its parts (split at "-", "_", "." and camelCase humps) is a
// secret word, or holds one of the unambiguous ones.
bool isSecretKey(const QString& key) {
  static const QSet<QString> words{
      QStringLiteral("password"), QStringLiteral("passwd"),     QStringLiteral("passphrase"), QStringLiteral("pass"),
      QStringLiteral("pwd"),      QStringLiteral("secret"),     QStringLiteral("token"),      QStringLiteral("key"),
      QStringLiteral("auth"),     QStringLiteral("authorization"), QStringLiteral("psk"),    QStringLiteral("uuid"),
      QStringLiteral("credential"), QStringLiteral("credentials"), QStringLiteral("cookie"), QStringLiteral("sig"),
      QStringLiteral("signature"), QStringLiteral("apikey"),
  };
  QStringList parts;
  QString part;
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QChar c = key[i];
    // A hump starts a new part and its letter is kept, while a separator is dropped: "accessToken"
    // gives "access" and "token". "APIKey" has no lower-case letter or digit before a capital, so
    // it stays whole and is caught by the word "apikey".
    const bool hump = c.isUpper() && i > 0 && (key[i - 1].isLower() || key[i - 1].isDigit());
    if (c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.') || hump) {
      if (!part.isEmpty()) parts << part;
      part.clear();
      if (!hump) continue;
    }
    part += c.toLower();
  }
  if (!part.isEmpty()) parts << part;
  for (const QString& p : parts) {
    if (words.contains(p)) return true;
    // Short words such as "key" and "auth" must equal a whole part, or "monkey" and "author" would
    // be taken for secrets. These four also count inside a longer part, as in "mypassword".
    for (const char* w : {"password", "passwd", "secret", "token"})
      if (p.contains(QLatin1String(w))) return true;
  }
  return false;
}

HostPort splitHostPort(const QString& text) {
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close >= 2) {
      HostPort hp{text.mid(1, close - 1), std::nullopt};
      if (close + 1 < text.size() && text[close + 1] == QLatin1Char(':')) hp.port = text.mid(close + 2);
      return hp;
    }
  }
  // More than one colon means a bare IPv6 address, whose last group must not be taken for a port,
  // so it falls through as a host without one.
  if (text.count(QLatin1Char(':')) == 1) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString port = text.mid(colon + 1);
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    if (digits.match(port).hasMatch()) return {text.left(colon), port};
  }
  return {text, std::nullopt};
}
}  // namespace

bool isIpAddress(const QString& text) {
  QString t = text;
  if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) && t.size() >= 2) t = t.mid(1, t.size() - 2);
  if (t.isEmpty()) return false;
  return parseIpv4(t).has_value() || parseIpv6(t).has_value();
}

QString maskDomain(const QString& domain) {
  QStringList labels;
  for (const auto& l : domain.split(QLatin1Char('.')))
    if (!l.isEmpty()) labels << l;
  if (labels.isEmpty()) return domain;
  auto mask = [](const QString& l) { return l.size() >= 2 ? l.left(1) + QStringLiteral("***") : QStringLiteral("*"); };
  if (labels.size() == 1) return mask(labels[0]);
  QStringList out;
  for (qsizetype i = 0; i + 1 < labels.size(); ++i) out << mask(labels[i]);
  out << labels.last();
  return out.join(QLatin1Char('.'));
}

QString maskSecrets(const QString& input) {
  static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^\\s/?#\"'<>]+@"));
  // A payload of letters, digits and base64 marks right after the scheme, long and without the
  // dots or colons of a host: an encoded server, method and password.
  static const QRegularExpression payload(
      QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[A-Za-z0-9+/=_-]{16,}(?![A-Za-z0-9+/=_.:@-])"));
  // The scheme words come first among the value forms. Otherwise "Authorization: Bearer abc" would
  // match only up to the space and leave "abc" in the text.
  static const QRegularExpression keyValue(QStringLiteral(
      "(?<![A-Za-z0-9_.-])([\"']?)([A-Za-z][A-Za-z0-9_.-]*)\\1(\\s*[=:]\\s*)"
      "((?:Bearer|Basic|Digest|Token)\\s+[^\\s&,;\"'<>)\\]}]+|\"[^\"]*\"|'[^']*'|[^\\s&,;\"'<>)\\]}]+)"));
  QString text = replaceEach(input, userInfo, [](const QRegularExpressionMatch& m) {
    return m.captured(1) + QStringLiteral("****@");
  });
  text = replaceEach(text, payload, [](const QRegularExpressionMatch& m) { return m.captured(1) + QStringLiteral("****"); });
  // A key that is no secret gives up only its name, so that a value such as "443/x?token=t"
  // is searched again.
  QString out;
  qsizetype from = 0, copied = 0;
  for (;;) {
    const auto m = keyValue.match(text, from);
    if (!m.hasMatch()) break;
    if (!isSecretKey(m.captured(2))) {
      from = m.capturedEnd(2);
      continue;
    }
    const QString value = m.captured(4);
    // The unquoted form excludes quotes, so a value that begins with one also ends with the same
    // one. Putting both back keeps JSON readable: "token":"abc" becomes "token":"****".
    const bool quoted = value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''));
    out += QStringView(text).mid(copied, m.capturedStart(4) - copied);
    out += quoted ? value.front() + QStringLiteral("****") + value.back() : QStringLiteral("****");
    copied = from = m.capturedEnd(4);
  }
  // A matched value is never empty, so copied is still zero only when nothing was masked.
  if (copied == 0) return text;
  out += QStringView(text).mid(copied);
  return out;
}

QString filterSensitiveDomains(const QString& input) {
  QString text = maskSecrets(input);
  for (const auto& re : dnsPatterns()) {
    text = replaceEach(text, re, [](const QRegularExpressionMatch& m) {
      QString whole = m.captured(0);
      const QString group = m.captured(1);
      if (!shouldMaskDomain(group)) return whole;
      // The text before the name holds no dot and ends in white space, so the first occurrence
      // found is the captured one.
      const qsizetype at = whole.indexOf(group);
      return whole.left(at) + QStringLiteral("****") + whole.mid(at + group.size());
    });
  }
  static const QRegularExpression ipv4(QStringLiteral("\\b\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\b"));
  text = replaceEach(text, ipv4, [](const QRegularExpressionMatch& m) {
    const QString ip = m.captured(0);
    return isPrivateOrLocalIp(ip) ? ip : maskIp(ip);
  });
  static const QRegularExpression hex(QStringLiteral("\\[([0-9a-fA-F:]+)\\]"));
  text = replaceEach(text, hex, [](const QRegularExpressionMatch& m) {
    const QString inner = m.captured(1);
    return inner.contains(QLatin1Char(':')) ? QStringLiteral("[") + maskIpv6(inner) + QStringLiteral("]") : m.captured(0);
  });
  static const QRegularExpression url =
      scriptPattern(QStringLiteral("https?://[^\\s<>\"\\)]+"), QRegularExpression::CaseInsensitiveOption);
  text.replace(url, QStringLiteral("****"));
  static const QRegularExpression domain(
      QStringLiteral("\\b(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\\.)+[a-zA-Z]{2,63}\\b"));
  // Every match holds a dot: each one goes.
  text = replaceEach(text, domain, [](const QRegularExpressionMatch& m) {
    const QString name = m.captured(0);
    return shouldMaskDomain(name) ? QStringLiteral("****") : name;
  });
  return text;
}

// Bracketed addresses go first, together with their port, so that the bare IPv6 pattern does not
// pick at their insides. Domains go last. Private addresses are hidden too, unlike in
// filterSensitiveDomains.
QString redactNetworkText(const QString& input) {
  if (input.isEmpty()) return input;
  static const QRegularExpression bracketed(QStringLiteral("\\[[0-9A-Fa-f:.]+\\](?::\\d{1,5})?"));
  static const QRegularExpression ipv4Port(QStringLiteral("\\b(?:\\d{1,3}\\.){3}\\d{1,3}(?::\\d{1,5})?\\b"));
  static const QRegularExpression bareIpv6(
      QStringLiteral("(?<![\\w:])(?:[0-9A-Fa-f]{0,4}:){2,7}[0-9A-Fa-f]{0,4}(?![\\w:])"));
  static const QRegularExpression domain(
      QStringLiteral("\\b(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z][A-Za-z0-9-]{1,62}\\b"));
  QString text = replaceEach(input, bracketed, [](const QRegularExpressionMatch& m) {
    const QString whole = m.captured(0);
    const QString inner = whole.mid(1, whole.indexOf(QLatin1Char(']')) - 1);
    return isIpAddress(inner) ? QStringLiteral("***") : whole;
  });
  text = replaceEach(text, ipv4Port, [](const QRegularExpressionMatch& m) {
    const QString whole = m.captured(0);
    const QString addr = whole.section(QLatin1Char(':'), 0, 0);
    return isIpAddress(addr) ? QStringLiteral("***") : whole;
  });
  // The pattern also fits a clock time such as 12:30:45, so the address check decides and a
  // refused match stays as written.
  text = replaceEach(text, bareIpv6, [](const QRegularExpressionMatch& m) {
    return isIpAddress(m.captured(0)) ? QStringLiteral("***") : m.captured(0);
  });
  text = replaceEach(text, domain, [](const QRegularExpressionMatch& m) { return maskDomain(m.captured(0)); });
  return text;
}

QString maskRemoteTarget(const QString& target) {
  const QString t = target.trimmed();
  if (t.isEmpty()) return t;
  const HostPort hp = splitHostPort(t);
  // ":443" splits into an empty host and a port; there is no host to hide, so the text is
  // returned.
  if (hp.host.isEmpty()) return t;
  const QString masked = maskHostOrIp(hp.host);
  if (!hp.port || hp.port->isEmpty()) return masked;
  // Splitting removed the brackets. They return only when a port follows, to keep its colon apart
  // from those of the address: "[2001:db8::1]:443" becomes "[2001:****:****:****]:443".
  if (hp.host.contains(QLatin1Char(':')) && !masked.startsWith(QLatin1Char('[')))
    return QStringLiteral("[") + masked + QStringLiteral("]:") + *hp.port;
  return masked + QLatin1Char(':') + *hp.port;
}

}  // namespace ks::Utils

namespace ks {
// The filter is a plain function whose only lasting state is its static patterns, so the caller
// has no object to keep alive for the logger.
void installLogRedaction() { commonPrint().setRedactor(&Utils::filterSensitiveDomains); }
}  // namespace ks
