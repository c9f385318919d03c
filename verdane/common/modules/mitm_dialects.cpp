// Loon sections ([Rewrite], [Remote Rule], [Argument], triggered and conditional scripts)
// and Quantumult X lines (rewrite, task, filter, MITM).
#include "verdane/common/modules/loon_rewrite.h"
#include "verdane/common/modules/mitm_parser_p.h"

namespace ks::mitm_detail {

namespace {

QString headerPart(const QString& s) {
  bool plain = !s.isEmpty() && !s.contains(QLatin1Char('"'));
  for (QChar c : s)
    if (c.isSpace()) plain = false;
  return plain ? s : mitmQuoted(s);
}

}  // namespace

// ---------------------------------------------------------------- Loon [Rewrite]

void ModuleParser::readLoonRewrite(const QString& line) {
  static const QRegularExpression conditional(withEcmaScriptSpaces(QStringLiteral(R"(^(request|response)\s+if\s)")));
  if (conditional.match(line).hasMatch()) {
    readLoonConditional(line);
    return;
  }
  auto tk = tokens(line);
  if (!tk || tk->size() < 2) {
    skip(tk ? QStringLiteral("expected a pattern and a type") : QStringLiteral("unbalanced quotes"));
    return;
  }
  const QList<Token>& t = *tk;
  const QString pattern = mitmField(t[0].text);
  QString type = t[1].text.toLower();
  QString rest = line.mid(t[1].end).trimmed();
  qsizetype typeAt = 1;
  if ((type == QLatin1String("-") || type == QLatin1String("_")) && t.size() >= 3) {
    type = t[2].text.toLower();
    rest = line.mid(t[2].end).trimmed();
    typeAt = 2;
  }
  if (auto action = rejectAction(type)) {
    c_.urlRewrites << pattern + QLatin1Char(' ') + *action;
    return;
  }
  const bool redirectType = type == QLatin1String("302") || type == QLatin1String("307") || type == QLatin1String("header");
  if (redirectType && t.size() > typeAt + 1) {
    c_.urlRewrites << pattern + QLatin1Char(' ') + mitmField(t[typeAt + 1].text) + QLatin1Char(' ') + type;
    return;
  }
  if (isMitmResourceUrl(t[1].text) && t.size() >= 3) {
    const QString third = t[2].text.toLower();
    if (third == QLatin1String("302") || third == QLatin1String("307") || third == QLatin1String("header")) {
      c_.urlRewrites << pattern + QLatin1Char(' ') + mitmField(t[1].text) + QLatin1Char(' ') + third;
      return;
    }
  }
  if (type == QLatin1String("url")) {
    c_.urlRewrites << line;
    return;
  }
  if (t.size() == 2 && !type.contains(QLatin1Char('-'))) {
    c_.urlRewrites << pattern + QLatin1Char(' ') + mitmField(t[1].text);
    return;
  }
  static const QRegularExpression headerOp(QStringLiteral(R"(^(request-|response-)?(header-(add|del|replace|replace-regex))$)"));
  if (auto m = headerOp.match(type); m.hasMatch()) {
    const QString phase = m.captured(1) == QLatin1String("response-") ? QStringLiteral("http-response")
                                                                      : QStringLiteral("http-request");
    const QString op = m.captured(2);
    if (op == QLatin1String("header-add")) {
      auto rt = tokens(rest);
      if (rt && rt->size() > 2) {
        if (rt->size() % 2 != 0) {
          skip(QStringLiteral("header names and values do not pair up"));
          return;
        }
        for (qsizetype i = 0; i + 1 < rt->size(); i += 2)
          c_.headerRewrites << phase + QLatin1Char(' ') + pattern + QStringLiteral(" header-add ") +
                                   headerPart((*rt)[i].text) + QLatin1Char(' ') + headerPart((*rt)[i + 1].text);
        return;
      }
    }
    c_.headerRewrites << (phase + QLatin1Char(' ') + pattern + QLatin1Char(' ') + op + QLatin1Char(' ') + rest).trimmed();
    return;
  }
  if (type == QLatin1String("request-body-replace-regex")) c_.bodyRewrites << QStringLiteral("http-request ") + pattern + QLatin1Char(' ') + rest;
  else if (type == QLatin1String("response-body-replace-regex")) c_.bodyRewrites << QStringLiteral("http-response ") + pattern + QLatin1Char(' ') + rest;
  else if (type == QLatin1String("request-body-json-jq")) c_.bodyRewrites << QStringLiteral("http-request-jq ") + pattern + QLatin1Char(' ') + rest;
  else if (type == QLatin1String("response-body-json-jq")) c_.bodyRewrites << QStringLiteral("http-response-jq ") + pattern + QLatin1Char(' ') + rest;
  else if (type == QLatin1String("mock-response-body") || type == QLatin1String("mock-request-body"))
    readLoonMock(t[0].text, t.mid(typeAt + 1), type == QLatin1String("mock-request-body"));
  else {
    static const QRegularExpression jsonOp(QStringLiteral(R"(^(request|response)-body-json-(add|replace|del)$)"));
    auto m = jsonOp.match(type);
    if (!m.hasMatch()) {
      skip(QStringLiteral("rewrite type is not supported: ") + type);
      return;
    }
    auto args = jsonEditArgs(rest);
    auto program = args ? jsonEditJq(m.captured(2), *args) : std::nullopt;
    if (!program) {
      skip(QStringLiteral("JSON edit is not readable"));
      return;
    }
    c_.bodyRewrites << QStringLiteral("http-") + m.captured(1) + QStringLiteral("-jq ") + pattern + QLatin1Char(' ') + *program;
  }
}

void ModuleParser::readLoonMock(const QString& pattern, const QList<Token>& rest, bool request) {
  OrderedMap<QString, QString> kv;
  for (const auto& t : rest) {
    const qsizetype eq = t.text.indexOf(QLatin1Char('='));
    if (eq > 0) kv.insert(t.text.left(eq).toLower(), t.text.mid(eq + 1));
  }
  const QString kind = kv.contains(QStringLiteral("data-type")) ? kv.value(QStringLiteral("data-type")).toLower()
                                                                : QStringLiteral("text");
  OrderedMap<QString, QString> params;
  if (const QString* path = kv.find(QStringLiteral("data-path"))) {
    params.insert(QStringLiteral("data-type"), QStringLiteral("file"));
    params.insert(QStringLiteral("data"), *path);
  } else if (kind == QLatin1String("tiny-gif")) {
    params.insert(QStringLiteral("data-type"), QStringLiteral("tiny-gif"));
  } else {
    params.insert(QStringLiteral("data-type"), kv.value(QStringLiteral("mock-data-is-base64")) == QLatin1String("true")
                                                   ? QStringLiteral("base64")
                                                   : QStringLiteral("text"));
    params.insert(QStringLiteral("data"), kv.value(QStringLiteral("data")));
  }
  if (const QString* sc = kv.find(QStringLiteral("status-code"))) params.insert(QStringLiteral("status-code"), *sc);
  if (auto ct = loonMockContentType(kind)) params.insert(QStringLiteral("header"), QStringLiteral("Content-Type:") + *ct);
  addMapLocal(pattern, params, std::nullopt, request);
}

void ModuleParser::readLoonConditional(const QString& line) {
  auto result = translateLoonRewrite(line);
  if (auto* f = std::get_if<LoonRewriteFailure>(&result)) {
    skip(*f == LoonRewriteFailure::unreadable ? QStringLiteral("conditional rewrite is not readable")
                                              : QStringLiteral("conditional rewrite cannot be expressed for the core"));
    return;
  }
  const LoonRewrite& r = std::get<LoonRewrite>(result);
  c_.urlRewrites += r.urlRewrites;
  c_.headerRewrites += r.headerRewrites;
  c_.bodyRewrites += r.bodyRewrites;
  for (const auto& m : r.mapLocals) addMapLocal(m.pattern, m.params, m.head);
  for (const auto& m : r.requestBodyMocks) addMapLocal(m.pattern, m.params, m.head, true);
  for (const auto& s : r.scripts) {
    if (s.fields.value(QStringLiteral("enable")).toLower() == QLatin1String("false")) {
      skip(QStringLiteral("script is turned off"));
      continue;
    }
    OrderedMap<QString, QString> fields, extra;
    for (const char* k : {"type", "pattern", "request-head", "response-head"})
      if (const QString* v = s.fields.find(QLatin1String(k))) fields.insert(QLatin1String(k), *v);
    for (const char* k : {"requires-body", "binary-body-mode"})
      if (const QString* v = s.fields.find(QLatin1String(k))) extra.insert(QLatin1String(k), *v);
    extra.insert(QStringLiteral("timeout"), s.fields.value(QStringLiteral("timeout"), QStringLiteral("20")));
    if (const QString* v = s.fields.find(QStringLiteral("argument"))) extra.insert(QStringLiteral("argument"), *v);
    addScript(s.tag, s.path, fields, extra);
  }
}

void ModuleParser::readLoonRemoteRule(const QString& section, const QString& line) {
  const QStringList parts = splitArguments(line);
  OrderedMap<QString, QString> opts;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
    if (eq > 0) opts.insert(parts[i].left(eq).trimmed().toLower(), unquote(parts[i].mid(eq + 1).trimmed()));
  }
  if (opts.value(QStringLiteral("enabled")).toLower() == QLatin1String("false")) {
    skip(QStringLiteral("remote rule is turned off"));
    return;
  }
  if (parts.isEmpty() || !(parts[0].startsWith(QLatin1String("http://")) || parts[0].startsWith(QLatin1String("https://")))) {
    skip(QStringLiteral("remote rule needs an http(s) address"));
    return;
  }
  readRuleSet(section, parts[0], opts.value(QStringLiteral("policy"), QStringLiteral("DIRECT")), {});
}

std::optional<MitmModuleArgument> ModuleParser::loonArgument(const QString& line) const {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq <= 0) return std::nullopt;
  const QString name = line.left(eq).trimmed();
  const QStringList parts = splitArguments(line.mid(eq + 1));
  if (name.isEmpty() || parts.isEmpty()) return std::nullopt;
  const QString kind = parts[0].toLower();
  MitmModuleArgument a;
  a.name = name;
  a.type = kind == QLatin1String("select")   ? MitmModuleArgumentType::select
           : kind == QLatin1String("switch") ? MitmModuleArgumentType::toggle
                                             : MitmModuleArgumentType::input;
  static const QRegularExpression setting(withEcmaScriptSpaces(QStringLiteral(R"(^(tag|desc|type)\s*=\s*(.*)$)")));
  QStringList values;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (auto m = setting.match(parts[i]); m.hasMatch()) {
      const QString v = unquote(m.captured(2));
      if (m.captured(1) == QLatin1String("tag")) a.label = v.isEmpty() ? std::nullopt : std::optional<QString>(v);
      else if (m.captured(1) == QLatin1String("type")) a.numeric = v.toLower() == QLatin1String("number");
      continue;
    }
    values << unquote(parts[i]);
  }
  if (a.type == MitmModuleArgumentType::toggle) {
    a.defaultValue = QStringLiteral("false");
    for (const auto& v : values)
      if (v == QLatin1String("true") || v == QLatin1String("false")) {
        a.defaultValue = v;
        break;
      }
  } else {
    a.defaultValue = values.value(0);
  }
  return a;
}

void ModuleParser::readLoonTriggeredScript(const QRegularExpressionMatch& m, const QString& raw) {
  OrderedMap<QString, QString> opts;
  for (const auto& part : splitArguments(m.captured(5))) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      skip(QStringLiteral("script option is not key=value: ") + part);
      return;
    }
    opts.insert(part.left(eq).trimmed(), unquote(part.mid(eq + 1).trimmed()));
  }
  for (const auto& [k, v] : opts)
    if (k == QLatin1String("enable") && v.toLower() == QLatin1String("false")) {
      skip(QStringLiteral("script is turned off"));
      return;
    }
  std::optional<Json> object;
  auto rm = m.regularExpression().match(raw);
  if (rm.hasMatch()) {
    static const QRegularExpression braces(QStringLiteral(R"(^\{(.*)\}$)"));
    if (auto bm = braces.match(rm.captured(4).trimmed()); bm.hasMatch()) {
      QStringList parts;
      for (const auto& p : bm.captured(1).split(QLatin1Char(','))) parts << p.trimmed().remove(QLatin1Char('$'));
      object = objectArgument(QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
  }
  OrderedMap<QString, QString> params, extra;
  if (m.capturedLength(1) > 0) {
    params.insert(QStringLiteral("type"), QStringLiteral("cron"));
    params.insert(QStringLiteral("cronexp"), unquote(m.captured(1)));
  } else if (m.captured(2) == QLatin1String("generic")) {
    params.insert(QStringLiteral("type"), QStringLiteral("generic"));
  } else {
    params.insert(QStringLiteral("type"), QStringLiteral("event"));
    params.insert(QStringLiteral("event-name"), QStringLiteral("network-changed"));
  }
  extra.insert(QStringLiteral("timeout"), opts.value(QStringLiteral("timeout"), QStringLiteral("300")));
  if (object) extra.insert(QStringLiteral("argument-json"), toQ(object->dump()));
  else if (const QString arg = unquote(m.captured(4).trimmed()); !arg.isEmpty()) extra.insert(QStringLiteral("argument"), arg);
  addScript(opts.value(QStringLiteral("tag")), unquote(m.captured(3)), params, extra);
}

// ---------------------------------------------------------------- Quantumult X

namespace {

struct Cron {
  QString expression;
  QString rest;
};

std::optional<Cron> qxCron(const QString& line) {
  static const QRegularExpression cronField(QStringLiteral(R"(^[\d*?/,\-A-Za-z#]+$)"));
  static const QRegularExpression ws(withEcmaScriptSpaces(QStringLiteral(R"(\s+)")));
  const QStringList words = line.trimmed().split(ws, Qt::SkipEmptyParts);
  for (int n : {5, 6}) {
    if (words.size() <= n) continue;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = cronField.match(words[i]).hasMatch();
    if (!ok) continue;
    const QString next = words[n];
    if (!next.contains(QLatin1String("://")) && !next.contains(QLatin1String(".js"))) continue;
    QRegularExpression head(withEcmaScriptSpaces(QStringLiteral(R"(^(?:\S+\s+){)")) + QString::number(n) + QLatin1Char('}'));
    auto m = head.match(line);
    return Cron{words.mid(0, n).join(QLatin1Char(' ')), line.mid(m.capturedEnd(0))};
  }
  return std::nullopt;
}

struct QxScriptType {
  const char* type;
  const char* phase;
  bool body;
};
const QxScriptType qxScriptTypes[] = {{"script-request-header", "http-request", false},
                                      {"script-request-body", "http-request", true},
                                      {"script-response-header", "http-response", false},
                                      {"script-response-body", "http-response", true},
                                      {"script-echo-response", "http-request", false},
                                      {"script-analyze-echo-response", "http-request", true}};

}  // namespace

bool ModuleParser::readQuantumultX(const QString& line) {
  const QString low = line.toLower();
  static const QRegularExpression hostname(withEcmaScriptSpaces(QStringLiteral(R"(^hostname\s*=)")));
  static const QRegularExpression qxMitm(withEcmaScriptSpaces(QStringLiteral(R"(^(skip_dst_ip|skip_src_ip|skip_validating_cert|passphrase|p12)\s*=)")));
  static const QRegularExpression qxFilter(withEcmaScriptSpaces(QStringLiteral(
      R"(^(host|host-suffix|host-keyword|host-wildcard|ip-cidr|ip6-cidr|user-agent|geoip|ip-asn|final)\s*,)")));
  static const QRegularExpression qxRewrite(withEcmaScriptSpaces(QStringLiteral(R"(^\S+\s+url\s+\S|\surl-and-header\s)")));
  if (hostname.match(low).hasMatch()) readMitm(QStringLiteral("mitm"), line);
  else if (qxMitm.match(low).hasMatch()) readQxMitm(line);
  else if (qxFilter.match(low).hasMatch()) readQxFilter(line);
  else if (low.startsWith(QLatin1String("event-")) || qxCron(line)) readQxTask(line);
  else if (qxRewrite.match(line).hasMatch()) readQxRewrite(line);
  else return false;
  return true;
}

void ModuleParser::readQxRewrite(const QString& line) {
  static const QRegularExpression plainForm(withEcmaScriptSpaces(QStringLiteral(R"(^(\S+)\s+url\s+(\S+)\s*(.*)$)")));
  static const QRegularExpression headForm(withEcmaScriptSpaces(QStringLiteral(R"(^(\S+)\s+(.+?)\s+url-and-header\s+(\S+)\s*(.*)$)")));
  QString pattern, type, rest;
  std::optional<QString> head;
  if (auto m = plainForm.match(line); m.hasMatch()) {
    pattern = m.captured(1);
    type = m.captured(2).toLower();
    rest = m.captured(3).trimmed();
  } else if (auto h = headForm.match(line); h.hasMatch()) {
    pattern = h.captured(1);
    head = h.captured(2).trimmed();
    type = h.captured(3).toLower();
    rest = h.captured(4).trimmed();
  } else {
    skip(QStringLiteral("not a rewrite line"));
    return;
  }
  const QString prefix = head ? mitmField(pattern) + QLatin1Char(' ') + mitmField(*head) + QStringLiteral(" url-and-header")
                              : mitmField(pattern);
  auto rule = [&](const QString& phase, const QStringList& parts) {
    QStringList l{phase, mitmField(pattern)};
    if (head) l << QStringLiteral("request-head") << mitmField(*head);
    l += parts;
    return l.join(QLatin1Char(' '));
  };
  // The type word occurring again in the rest splits it into "before" and "after".
  auto again = [&](QString* before, QString* after) {
    const qsizetype at = rest.indexOf(type, 1);
    if (at < 1) return false;
    *before = rest.left(at).trimmed();
    *after = rest.mid(at + type.size()).trimmed();
    return true;
  };
  for (const auto& st : qxScriptTypes) {
    if (type != QLatin1String(st.type)) continue;
    declareScript(QLatin1String(st.phase), line);
    OrderedMap<QString, QString> params;
    params.insert(QStringLiteral("type"), QLatin1String(st.phase));
    params.insert(QStringLiteral("pattern"), pattern);
    if (head) params.insert(QStringLiteral("request-head"), *head);
    if (st.body) params.insert(QStringLiteral("requires-body"), QStringLiteral("true"));
    addScript(QString(), rest, params);
    return;
  }
  if (isRejectRewrite(type)) {
    c_.urlRewrites << prefix + QLatin1Char(' ') + type;
    return;
  }
  QString before, after;
  if ((type == QLatin1String("302") || type == QLatin1String("307")) && !rest.isEmpty() && !rest.contains(QLatin1Char(' '))) {
    c_.urlRewrites << (head ? prefix + QLatin1Char(' ') + type + QLatin1Char(' ') + mitmField(rest)
                            : prefix + QLatin1Char(' ') + mitmField(rest) + QLatin1Char(' ') + type);
  } else if ((type == QLatin1String("request-body") || type == QLatin1String("response-body")) && again(&before, &after)) {
    c_.bodyRewrites << rule(type == QLatin1String("request-body") ? QStringLiteral("http-request") : QStringLiteral("http-response"),
                            {mitmField(before), mitmField(after)});
  } else if ((type == QLatin1String("request-header") || type == QLatin1String("response-header")) && again(&before, &after)) {
    c_.headerRewrites << rule(type == QLatin1String("request-header") ? QStringLiteral("http-request") : QStringLiteral("http-response"),
                              {QStringLiteral("header-text-replace"), mitmField(before), mitmField(after)});
  } else if ((type == QLatin1String("jsonjq-request-body") || type == QLatin1String("jsonjq-response-body")) && !rest.isEmpty()) {
    c_.bodyRewrites << rule(type == QLatin1String("jsonjq-request-body") ? QStringLiteral("http-request-jq")
                                                                         : QStringLiteral("http-response-jq"),
                            {rest});
  } else if (type == QLatin1String("echo-response") && again(&before, &after)) {
    const QStringList pieces = before.split(QStringLiteral("\\r\\n"));
    QStringList header{QStringLiteral("Content-Type:") + pieces.value(0)};
    for (qsizetype i = 1; i < pieces.size(); ++i) {
      const qsizetype colon = pieces[i].indexOf(QLatin1Char(':'));
      if (colon > 0) header << pieces[i].left(colon).trimmed() + QLatin1Char(':') + pieces[i].mid(colon + 1).trimmed();
    }
    OrderedMap<QString, QString> params;
    params.insert(QStringLiteral("data-type"), QStringLiteral("file"));
    params.insert(QStringLiteral("data"), after);
    params.insert(QStringLiteral("header"), header.join(QLatin1Char('|')));
    addMapLocal(pattern, params, head);
  } else {
    skip(QStringLiteral("rewrite type is not supported: ") + type);
  }
}

void ModuleParser::readQxTask(const QString& line) {
  const auto cron = qxCron(line);
  const QString low = line.toLower();
  QString text;
  QString kind;
  if (low.startsWith(QLatin1String("event-network"))) {
    text = line.mid(13).trimmed();
    kind = cron ? QStringLiteral("cron") : QStringLiteral("event");
  } else if (low.startsWith(QLatin1String("event-interaction"))) {
    text = line.mid(17).trimmed();
    kind = cron ? QStringLiteral("cron") : QStringLiteral("generic");
  } else if (cron) {
    text = cron->rest;
    kind = QStringLiteral("cron");
  } else {
    skip(QStringLiteral("not a task line"));
    return;
  }
  declareScript(kind, line);
  OrderedMap<QString, QString> opts;
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma >= 0)
    if (auto p = scriptParams(text.mid(comma + 1))) opts = *p;
  if (opts.value(QStringLiteral("enabled")).toLower() == QLatin1String("false")) {
    skip(QStringLiteral("task is turned off"));
    return;
  }
  const QString path = (comma >= 0 ? text.left(comma) : text).trimmed();
  OrderedMap<QString, QString> params, extra;
  params.insert(QStringLiteral("type"), kind);
  if (kind == QLatin1String("cron")) params.insert(QStringLiteral("cronexp"), cron->expression);
  else if (kind == QLatin1String("event")) params.insert(QStringLiteral("event-name"), QStringLiteral("network-changed"));
  extra.insert(QStringLiteral("timeout"), QStringLiteral("120"));
  addScript(opts.value(QStringLiteral("tag")), path, params, extra);
}

void ModuleParser::readQxFilter(const QString& line) {
  const QStringList parts = ruleParts(line);
  const QString first = parts.front().toLower();
  static const OrderedMap<QString, QString> types = {
      {"host", "DOMAIN"},          {"host-suffix", "DOMAIN-SUFFIX"}, {"host-keyword", "DOMAIN-KEYWORD"},
      {"host-wildcard", "DOMAIN-WILDCARD"}, {"ip-cidr", "IP-CIDR"},   {"ip6-cidr", "IP-CIDR6"},
      {"user-agent", "USER-AGENT"}, {"geoip", "GEOIP"},              {"ip-asn", "IP-ASN"}};
  if (first == QLatin1String("final")) {
    skip(QStringLiteral("a final policy is not taken over"));
    return;
  }
  const QString* type = types.find(first);
  if (!type || parts.size() < 3) {
    skip(QStringLiteral("filter needs a type, a value and a policy"));
    return;
  }
  readRule(QStringLiteral("filter_local"), *type + QLatin1Char(',') + parts.mid(1).join(QLatin1Char(',')));
}

void ModuleParser::readQxMitm(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  const QString key = line.left(eq).trimmed().toLower();
  const QStringList values = splitTrimmed(line.mid(eq + 1), QLatin1Char(','));
  if (key == QLatin1String("skip_dst_ip")) {
    for (const auto& v : values) c_.insertedHostnames << QLatin1Char('-') + v;
  } else if (key == QLatin1String("skip_src_ip")) {
    if (!values.isEmpty()) {
      QStringList l;
      for (const auto& v : values) l << QLatin1Char('-') + v;
      c_.clientSourceAddresses << l.join(QStringLiteral(", "));
    }
  } else if (key == QLatin1String("skip_validating_cert")) {
    if (line.mid(eq + 1).trimmed().toLower() == QLatin1String("true")) skipVerify_ = std::make_pair(QStringLiteral("mitm"), line);
  } else {
    skip(QStringLiteral("a module's own certificate authority is not taken over"));
  }
}

}  // namespace ks::mitm_detail
