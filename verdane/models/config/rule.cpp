/*
 * Reads and writes rules as comma-separated text, checks their payloads, and converts whole rule
 * lists to and from a YAML-like list. `Rule::parse` and `rawValue` are near inverses, and list
 * decoding relies on `rawValue` to recognise a rule it already knows and keep its id. `parse` is
 * lenient with unknown types, so the list decoder rejects them beforehand. `RuleTable` keeps one
 * hash per rule reported by the engine, to check what stands at an index without storing the
 * texts.
 */
#include "rule.h"
#include "tun.h"
#include "verdane/common/storage/ids.h"
#include "verdane/common/yaml/yaml.h"
#include <QHash>
#include <QRegularExpression>

#include "platform/base/regex.h"

namespace ks {

namespace RuleActionExt {
bool hasParams(RuleAction a) {
  switch (a) {
    case RuleAction::IP_CIDR: case RuleAction::IP_CIDR6: case RuleAction::IP_SUFFIX: case RuleAction::IP_ASN:
    case RuleAction::GEOIP: case RuleAction::RULE_SET: return true;
    default: return false;
  }
}
// Marks the actions whose payload may itself contain commas; for these `parse` takes the last
// value as the target and joins the rest.
bool hasCommaPayload(RuleAction a) {
  switch (a) {
    case RuleAction::DOMAIN_REGEX: case RuleAction::PROCESS_PATH_REGEX: case RuleAction::PROCESS_NAME_REGEX:
    case RuleAction::AND: case RuleAction::OR: case RuleAction::NOT: case RuleAction::SUB_RULE: return true;
    default: return false;
  }
}
bool nestsRules(RuleAction a) {
  return a == RuleAction::AND || a == RuleAction::OR || a == RuleAction::NOT || a == RuleAction::SUB_RULE;
}
}  // namespace RuleActionExt

namespace rule_codec {
// Stored records use the enumerator's name, whereas rule text uses the wire form, so the two are
// not interchangeable.
RuleAction readActionName(const Json& j) { return enumFromName<RuleAction>(JsonCodec<QString>::read(j)); }
Json writeActionName(const RuleAction& a) { return enumName(a).toStdString(); }
}  // namespace rule_codec

Rule Rule::init() {
  Rule r;
  r.id = -1;
  r.ruleAction = RuleAction::DOMAIN;
  r.ruleTarget = QStringLiteral("DIRECT");
  return r;
}

Rule Rule::parse(const QString& line, std::optional<int64_t> id) {
  Rule r;
  // A new id is drawn only when the caller gives none; throwaway rules can pass 0.
  r.id = id ? *id : snowflake().id();
  QStringList fields = line.split(QLatin1Char(','));
  for (auto& f : fields) f = f.trimmed();
  const QString type = fields.isEmpty() ? QString() : fields[0].toUpper();
  if (type.isEmpty()) {
    r.ruleTarget = QStringLiteral("DIRECT");
    return r;
  }
  // An unknown type becomes a DOMAIN rule without an error. Callers that must refuse it have to
  // check the type first.
  r.ruleAction = enumTryWire<RuleAction>(type).value_or(RuleAction::DOMAIN);
  QStringList values;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString& f = fields[i];
    // Flags are recognised at any position, and empty fields are dropped, so neither can be taken
    // for a payload or target.
    if (f == QLatin1String("src")) r.src = true;
    else if (f == QLatin1String("no-resolve")) r.noResolve = true;
    else if (i > 0 && !f.isEmpty()) values << f;
  }
  std::optional<QString> payload, target;
  if (r.ruleAction == RuleAction::MATCH) {
    if (!values.isEmpty()) target = values[0];
  } else if (RuleActionExt::hasCommaPayload(r.ruleAction)) {
    // In "AND,((NETWORK,udp),(DOMAIN,x)),DIRECT" the last value "DIRECT" is the target and the
    // rest joins back to "((NETWORK,udp),(DOMAIN,x))". A lone value is taken as the target, unlike
    // in the branch below, where it is the payload.
    if (!values.isEmpty()) target = values.last();
    if (values.size() >= 2) payload = values.mid(0, values.size() - 1).join(QLatin1Char(','));
  } else {
    if (values.size() >= 1) payload = values[0];
    if (values.size() >= 2) target = values[1];
  }
  if (payload && payload->isEmpty()) payload.reset();
  if (target && target->isEmpty()) target.reset();
  if (r.ruleAction == RuleAction::RULE_SET) r.ruleProvider = payload;
  else r.content = payload;
  if (r.ruleAction == RuleAction::SUB_RULE) r.subRule = target;
  else r.ruleTarget = target;
  return r;
}

std::optional<QString> Rule::payload() const {
  if (ruleAction == RuleAction::RULE_SET) return ruleProvider;
  if (ruleAction == RuleAction::MATCH) return std::nullopt;
  return content;
}
std::optional<QString> Rule::target() const { return ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget; }

QString Rule::rawValue() const {
  QStringList parts{enumWire(ruleAction)};
  if (auto p = payload(); p && !p->isEmpty()) parts << *p;
  if (auto t = target(); t && !t->isEmpty()) parts << *t;
  // Flags read from other kinds of rule stay in the record but are not written.
  if (RuleActionExt::hasParams(ruleAction)) {
    if (src) parts << QStringLiteral("src");
    if (noResolve) parts << QStringLiteral("no-resolve");
  }
  return parts.join(QLatin1Char(','));
}

// A rule needs a non-blank target and, except for MATCH, a non-blank payload.
bool Rule::isInjectable() const {
  const auto t = target();
  if (!t || t->trimmed().isEmpty()) return false;
  if (ruleAction == RuleAction::MATCH) return true;
  const auto p = payload();
  return p && !p->trimmed().isEmpty();
}

std::optional<RulePayloadError> Rule::payloadError() const {
  const QString p = payload().value_or(QString()).trimmed();
  // An empty payload is not reported as an error here; `isInjectable` is what turns it down.
  if (p.isEmpty()) return std::nullopt;
  switch (ruleAction) {
    case RuleAction::DST_PORT: case RuleAction::SRC_PORT: case RuleAction::IN_PORT: case RuleAction::UID:
      if (!parseRanges(p)) return RulePayloadError::numberRange;
      return std::nullopt;
    case RuleAction::DSCP: {
      auto r = parseRanges(p);
      if (!r) return RulePayloadError::numberRange;
      // DSCP is a six-bit field, so 63 passes and 64 does not, even as the end of a range.
      for (auto v : *r)
        if (v > 63) return RulePayloadError::dscpRange;
      return std::nullopt;
    }
    case RuleAction::NETWORK: {
      const QString l = p.toLower();
      if (l != QLatin1String("tcp") && l != QLatin1String("udp")) return RulePayloadError::network;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

Rule Rule::autoOrder(const std::optional<QString>& before) const {
  // An order already given is kept; otherwise the new key has no lower bound and `before` as its
  // upper one, which puts the rule ahead of it.
  if (order && !order->isEmpty()) return *this;
  Rule r = *this;
  r.order = Indexing::generateKeyBetween(std::nullopt, before);
  return r;
}

QStringList Rule::searchFields() const { return {enumWire(ruleAction), rawValue()}; }

namespace {
bool isHeaderLine(const QString& line) {
  // Any white space before the colon, an input method's full-width space too.
  static const QRegularExpression header(withEcmaScriptSpaces(u"^rules\\s*[:\\x{FF1A}]$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return header.match(line).hasMatch();
}

QString ruleTextOf(const QString& trimmed) {
  QString rest = trimmed;
  if (rest.startsWith(QLatin1Char('-'))) {
    rest = rest.mid(1);
    qsizetype i = 0;
    while (i < rest.size() && rest[i].isSpace()) ++i;
    rest = rest.mid(i);
  }
  if (rest.startsWith(QLatin1Char('\'')) || rest.startsWith(QLatin1Char('"'))) {
    try {
      // The YAML reader undoes the quoting and its escapes, which matches the quotes
      // `encodeRuleList` adds.
      const Json v = loadPlainYaml(rest);
      if (v.is_string()) return toQ(v.get<std::string>());
    } catch (const YamlSyntaxError&) {
      // not a quoted YAML scalar: the text is taken as it stands
    }
    return rest;
  }
  // A comment needs a space before "#", so "a#b" stays whole.
  const qsizetype comment = rest.indexOf(QLatin1String(" #"));
  if (comment >= 0) rest = rest.left(comment);
  qsizetype end = rest.size();
  while (end > 0 && rest[end - 1].isSpace()) --end;
  return rest.left(end);
}
}  // namespace

QList<std::pair<int, Rule>> decodeRuleList(const QString& text, const QList<Rule>& existing) {
  QHash<QString, QList<int64_t>> ids;
  // Ids queue up per rule text, so duplicates keep separate ids: with two equal rules known and
  // three equal lines given, the first two lines take the old ids in order and the third keeps its
  // new one.
  for (const auto& r : existing) ids[r.rawValue()].append(r.id);
  QList<std::pair<int, Rule>> out;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Counts from 1 and includes skipped lines, so the number matches what the user sees in the
    // text.
    const int number = int(i + 1);
    const QString line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || isHeaderLine(line)) continue;
    const QString ruleText = ruleTextOf(line);
    const QString type = ruleText.section(QLatin1Char(','), 0, 0).trimmed().toUpper();
    if (!enumTryWire<RuleAction>(type)) throw RuleLineException(number);
    Rule rule = Rule::parse(ruleText);
    auto it = ids.find(rule.rawValue());
    if (it != ids.end() && !it->isEmpty()) rule.id = it->takeFirst();
    out.append({number, rule});
  }
  return out;
}

QString encodeRuleList(const QList<Rule>& rules) {
  QString out;
  for (const auto& r : rules) {
    QString line = r.rawValue();
    // These forms would read as a mapping or a comment in plain YAML, so the line is put in single
    // quotes, where an inner quote is written twice.
    if (line.contains(QLatin1String(": ")) || line.contains(QLatin1String(" #")) || line.endsWith(QLatin1Char(':'))) {
      line.replace(QLatin1Char('\''), QLatin1String("''"));
      line = QLatin1Char('\'') + line + QLatin1Char('\'');
    }
    out += QStringLiteral("- ") + line + QLatin1Char('\n');
  }
  return out;
}

uint64_t RuleTable::hashOf(const QString& type, const QString& payload) {
  constexpr uint64_t kOffset = 14695981039346656037ULL;
  constexpr uint64_t kPrime = 1099511628211ULL;
  uint64_t h = kOffset;
  for (QChar c : type) h = (h ^ c.unicode()) * kPrime;
  // The extra step marks the border between the texts, so "ab" with "c" and "a" with "bc" take
  // different paths through the hash.
  h *= kPrime;
  for (QChar c : payload) h = (h ^ c.unicode()) * kPrime;
  return h;
}

RuleTable RuleTable::fromJson(const Json& reply) {
  if (!reply.is_object()) throwJsonKind("a map", reply);
  auto rules = reply.find("rules");
  if (rules == reply.end() || !rules->is_array()) throw FormatError(QStringLiteral("The rule list has no \"rules\" list"));
  QVector<uint64_t> hashes;
  hashes.reserve(qsizetype(rules->size()));
  for (const auto& e : *rules) {
    if (!e.is_object()) throwJsonKind("a map", e);
    auto t = e.find("type");
    auto p = e.find("payload");
    if (t == e.end() || !t->is_string() || p == e.end() || !p->is_string())
      throw FormatError(QStringLiteral("A rule entry lacks a text type or payload"));
    // Adds one hash per entry, in order, so the position equals the rule's index. A malformed
    // entry throws instead of being skipped, which would shift those after it.
    hashes.push_back(hashOf(toQ(t->get<std::string>()), toQ(p->get<std::string>())));
  }
  return RuleTable(std::move(hashes));
}

bool RuleTable::holds(int64_t index, const QString& type, const QString& payload) const {
  // An index outside the table gives false. Inside it, hashes are compared, not the texts
  // themselves.
  if (index < 0 || index >= hashes_.size()) return false;
  return hashes_[qsizetype(index)] == hashOf(type, payload);
}

}  // namespace ks
