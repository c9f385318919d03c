// Text helpers shared by the module readers: line splitting, quoting, tokenizers,
// script parameters, rule fields, addresses and ports, content names.
#include "verdane/common/modules/mitm_parser_p.h"
#include "platform/base/regex.h"
#include <QCryptographicHash>

namespace ks {

QString mitmQuoted(const QString& text) {
  return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
}

QString mitmField(const QString& text) {
  if (text.isEmpty() || text.contains(QLatin1Char('"'))) return mitmQuoted(text);
  for (QChar c : text)
    if (c.isSpace()) return mitmQuoted(text);
  return text;
}

bool isMitmResourceUrl(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
  return re.match(text).hasMatch();
}

QString mitmRuleSetName(const QString& text) { return QStringLiteral("mitm-") + mitm_detail::sha1Hex(text).left(12); }

namespace mitm_detail {

QString sha1Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}
QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
QString inlineSetName(const QString& name) { return mitmRuleSetName(QStringLiteral("ruleset:") + name); }

const QRegularExpression& sectionPattern() {
  static const QRegularExpression re(QStringLiteral(R"(^\[([^\]]+)\]$)"));
  return re;
}
const QRegularExpression& appOnlySection() {
  static const QRegularExpression re(
      QStringLiteral(R"(^(panel|ponte|dhcp|ssid setting|mtproto|snell server|replica|tiles|(wireguard|tailscale) .+)$)"));
  return re;
}

QStringList splitLines(const QString& text) {
  QStringList out;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      out << text.mid(start, i - start);
      if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  out << text.mid(start);
  return out;
}

bool isCommentLine(const QString& line) {
  return line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')) ||
         line.startsWith(QLatin1String("//"));
}

QString unquote(const QString& t) {
  if (t.size() >= 2 && ((t.front() == QLatin1Char('"') && t.back() == QLatin1Char('"')) ||
                        (t.front() == QLatin1Char('\'') && t.back() == QLatin1Char('\''))))
    return t.mid(1, t.size() - 2);
  return t;
}

QStringList splitTrimmed(const QString& text, QChar sep) {
  QStringList out;
  for (const auto& p : text.split(sep)) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

QStringList splitArguments(const QString& text) {
  QStringList out;
  QString cur;
  bool quoted = false;
  for (QChar c : text) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char(',') && !quoted) {
      if (!cur.trimmed().isEmpty()) out << cur.trimmed();
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.trimmed().isEmpty()) out << cur.trimmed();
  return out;
}

std::optional<QList<Token>> tokens(const QString& s) {
  QList<Token> out;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t'))) ++i;
    if (i >= n) break;
    QString text;
    bool atStart = true;
    while (i < n && s[i] != QLatin1Char(' ') && s[i] != QLatin1Char('\t')) {
      const QChar c = s[i];
      if (c == QLatin1Char('"')) {
        ++i;
        bool closed = false;
        while (i < n) {
          if (s[i] == QLatin1Char('\\') && i + 1 < n && s[i + 1] == QLatin1Char('"')) {
            text += QLatin1Char('"');
            i += 2;
            continue;
          }
          if (s[i] == QLatin1Char('"')) {
            closed = true;
            ++i;
            break;
          }
          text += s[i++];
        }
        if (!closed) return std::nullopt;
      } else if (c == QLatin1Char('\'') && (atStart || text.endsWith(QLatin1Char('=')))) {
        ++i;
        bool closed = false;
        while (i < n) {
          if (s[i] == QLatin1Char('\'')) {
            closed = true;
            ++i;
            break;
          }
          text += s[i++];
        }
        if (!closed) return std::nullopt;
      } else {
        text += c;
        ++i;
      }
      atStart = false;
    }
    out << Token{text, i};
  }
  return out;
}

std::optional<OrderedMap<QString, QString>> scriptParams(const QString& text) {
  QStringList pieces;
  bool quoted = false, bracket = false;
  int depth = 0;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == QLatin1Char('\\') && i + 1 < n && text[i + 1] == QLatin1Char('"')) ++i;
      else if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('\\')) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted = true;
      continue;
    }
    if (bracket) {
      if (c == QLatin1Char(']')) bracket = false;
      continue;
    }
    if (c == QLatin1Char('[')) bracket = true;
    else if (c == QLatin1Char('(') || c == QLatin1Char('{')) ++depth;
    else if (c == QLatin1Char(')') || c == QLatin1Char('}')) {
      if (depth > 0) --depth;
    } else if (c == QLatin1Char(',') && depth == 0) {
      pieces << text.mid(start, i - start);
      start = i + 1;
    }
  }
  if (quoted) return std::nullopt;
  pieces << text.mid(start);
  OrderedMap<QString, QString> out;
  for (const auto& raw : pieces) {
    const QString p = raw.trimmed();
    const qsizetype eq = p.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = p.left(eq).trimmed().toLower();
    QString value = p.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"'))
      value = value.mid(1, value.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    out.insert(key, value);
  }
  return out;
}

std::optional<ScriptReading> scriptLine(const QString& line) {
  std::optional<OrderedMap<QString, QString>> surge;
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq > 0) surge = scriptParams(line.mid(eq + 1));
  qsizetype ws = -1;
  for (qsizetype i = 0; i < line.size(); ++i)
    if (line[i].isSpace()) {
      ws = i;
      break;
    }
  const QString word = ws < 0 ? QString() : line.left(ws).toLower();
  static const QStringList loonWords = {"http-request", "http-response", "cron", "event",
                                        "generic",      "dns",           "rule", "network-changed"};
  if ((!surge || !surge->contains(QStringLiteral("type"))) && loonWords.contains(word)) {
    QString rest = line.mid(word.size()).trimmed();
    std::optional<Token> tok;
    if (word == QLatin1String("cron")) {
      static const QRegularExpression unquotedCron(
          withEcmaScriptSpaces(QStringLiteral(R"(^[^"\s=]+(?:\s+[^"\s=]+)+(?=\s+[\w-]+\s*=))")));
      auto m = unquotedCron.match(rest);
      if (m.hasMatch()) tok = Token{m.captured(0), m.capturedEnd(0)};
    }
    if (!tok) {
      auto t = tokens(rest);
      if (t && !t->isEmpty()) tok = t->front();
    }
    bool isTarget = tok && (word.startsWith(QLatin1String("http-")) || !tok->text.contains(QLatin1Char('=')));
    QString targetText;
    if (isTarget) {
      targetText = tok->text;
      rest = rest.mid(tok->end);
    }
    auto params = scriptParams(rest);
    if (!params) return std::nullopt;
    if (word.startsWith(QLatin1String("http-")) && !isTarget) return std::nullopt;
    ScriptReading r;
    r.params = *params;
    r.name = params->value(QStringLiteral("tag"));
    r.type = word;
    if (word.startsWith(QLatin1String("http-"))) r.params.insert(QStringLiteral("pattern"), targetText);
    else if (word == QLatin1String("cron")) r.params.insert(QStringLiteral("cronexp"), targetText);
    else if (word == QLatin1String("event")) r.params.insert(QStringLiteral("event-name"), targetText);
    else if (word == QLatin1String("network-changed")) {
      r.params.insert(QStringLiteral("event-name"), QStringLiteral("network-changed"));
      r.type = QStringLiteral("event");
    } else if (r.name.isEmpty()) {
      r.name = targetText;
    }
    return r;
  }
  if (!surge) return std::nullopt;
  ScriptReading r;
  r.params = *surge;
  r.name = line.left(eq).trimmed();
  r.type = surge->contains(QStringLiteral("type")) ? surge->value(QStringLiteral("type")).toLower()
                                                   : QStringLiteral("generic");
  return r;
}

QStringList splitRule(const QString& text, bool nested) {
  QStringList out;
  QString cur;
  bool quoted = false;
  int depth = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    else if (nested && !quoted && c == QLatin1Char('(')) ++depth;
    else if (nested && !quoted && c == QLatin1Char(')')) --depth;
    else if (c == QLatin1Char(',') && !quoted && depth == 0) {
      out << cur.trimmed();
      cur.clear();
      continue;
    }
    cur += c;
  }
  out << cur.trimmed();
  return out;
}

QStringList ruleParts(const QString& line) {
  const qsizetype comma = line.indexOf(QLatin1Char(','));
  const QString head = (comma < 0 ? line : line.left(comma)).trimmed().toUpper();
  return splitRule(line, head == QLatin1String("AND") || head == QLatin1String("OR") || head == QLatin1String("NOT"));
}

std::optional<QString> cidr(const QString& text) {
  if (text.contains(QLatin1Char('%'))) return std::nullopt;
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  const QString addr = slash < 0 ? text : text.left(slash);
  const bool v4 = isIpv4Text(addr);
  if (!v4 && !isIpv6Text(addr)) return std::nullopt;
  const int max = v4 ? 32 : 128;
  int prefix = max;
  if (slash >= 0) {
    const QString p = text.mid(slash + 1);
    if (p.isEmpty() || p.size() > 3) return std::nullopt;
    for (QChar c : p)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    prefix = p.toInt();
    if (prefix > max) return std::nullopt;
  }
  return addr + QLatin1Char('/') + QString::number(prefix);
}

std::optional<QString> portRange(const QString& text) {
  static const QRegularExpression re(withEcmaScriptSpaces(QStringLiteral(R"(^(>=|=>|<=|=<|>|<)\s*(\d{1,5})$)")));
  auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int n = m.captured(2).toInt();
  if (n >= 65536) return std::nullopt;
  const QString op = m.captured(1);
  int lo = 0, hi = 65535;
  if (op == QLatin1String(">=") || op == QLatin1String("=>")) lo = n;
  else if (op == QLatin1String(">")) lo = n + 1;
  else if (op == QLatin1String("<=") || op == QLatin1String("=<")) hi = n;
  else hi = n - 1;
  if (hi < lo) return std::nullopt;
  return QString::number(lo) + QLatin1Char('-') + QString::number(hi);
}

// Port lists such as 80/443/8000-9000; the order of a range's ends is left to the core.
bool validPorts(const QString& text) {
  static const QRegularExpression re(QStringLiteral(R"(^\d{1,5}(-\d{1,5})?(/\d{1,5}(-\d{1,5})?)*$)"));
  if (!re.match(text).hasMatch()) return false;
  for (const auto& part : text.split(QLatin1Char('/')))
    for (const auto& e : part.split(QLatin1Char('-')))
      if (e.toInt() >= 65536) return false;
  return true;
}

QString userAgentHead(const QString& pattern) {
  static const QString special = QStringLiteral(".+^${}()|[]\\");
  QString esc;
  for (QChar c : pattern) {
    if (special.contains(c)) esc += QLatin1Char('\\');
    if (c == QLatin1Char('*')) esc += QStringLiteral(R"([^\r\n]*)");
    else if (c == QLatin1Char('?')) esc += QStringLiteral(R"([^\r\n])");
    else esc += c;
  }
  return QStringLiteral(R"(\r\nUser-Agent: )") + esc + QStringLiteral(R"(\r\n)");
}

std::optional<QString> rejectAction(const QString& policy) {
  const QString p = policy.toUpper();
  if (p == QLatin1String("REJECT") || p == QLatin1String("REJECT-DROP") || p == QLatin1String("REJECT-NO-DROP"))
    return QStringLiteral("reject");
  if (p == QLatin1String("REJECT-TINYGIF") || p == QLatin1String("REJECT-IMG")) return QStringLiteral("reject-img");
  if (p == QLatin1String("REJECT-DICT")) return QStringLiteral("reject-dict");
  if (p == QLatin1String("REJECT-ARRAY")) return QStringLiteral("reject-array");
  if (p == QLatin1String("REJECT-200") || p == QLatin1String("REJECT-VIDEO")) return QStringLiteral("reject-200");
  return std::nullopt;
}

bool isRejectRewrite(const QString& a) {
  return a == QLatin1String("reject") || a == QLatin1String("reject-img") || a == QLatin1String("reject-dict") ||
         a == QLatin1String("reject-array") || a == QLatin1String("reject-200");
}

}  // namespace mitm_detail
}  // namespace ks
