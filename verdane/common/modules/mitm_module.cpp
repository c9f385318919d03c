// The reader frame (sections, comments, requirement guards, argument substitution),
// rule translation and the Surge-style section readers.
#include "verdane/common/modules/mitm_module.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include <QUrl>

namespace ks {

using namespace mitm_detail;

// ---------------------------------------------------------------- record

namespace {

Json jsonList(const QStringList& l) {
  Json a = Json::array();
  for (const auto& s : l) a.push_back(s.toStdString());
  return a;
}

}  // namespace

MitmRules mitmRulesOf(const QStringList& hostname, const QStringList& urlRewrite, const QStringList& headerRewrite,
                      const QStringList& bodyRewrite, const QStringList& mapLocal, const QStringList& requestBodyMock,
                      const QStringList& clientSourceAddress, const QStringList& skipVerifyHostname,
                      const QStringList& script, bool h2) {
  MitmRules r;
  r.lists.insert(MitmList::hostname, jsonList(hostname));
  r.lists.insert(MitmList::urlRewrite, jsonList(urlRewrite));
  r.lists.insert(MitmList::headerRewrite, jsonList(headerRewrite));
  r.lists.insert(MitmList::bodyRewrite, jsonList(bodyRewrite));
  r.lists.insert(MitmList::mapLocal, jsonList(mapLocal));
  r.lists.insert(MitmList::requestBodyMock, jsonList(requestBodyMock));
  r.lists.insert(MitmList::clientSourceAddress, jsonList(clientSourceAddress));
  r.lists.insert(MitmList::skipVerifyHostname, jsonList(skipVerifyHostname));
  r.lists.insert(MitmList::script, jsonList(script));
  r.h2 = h2;
  return r;
}

MitmRules MitmModuleContent::mitm() const {
  return mitmRulesOf(insertedHostnames + appendedHostnames, urlRewrites, headerRewrites, bodyRewrites, mapLocals,
                     requestBodyMocks, clientSourceAddresses, skipVerifyHostnames, scripts, h2);
}

QStringList MitmModuleContent::lines() const {
  return insertedHostnames + appendedHostnames + urlRewrites + headerRewrites + bodyRewrites + mapLocals +
         requestBodyMocks + clientSourceAddresses + skipVerifyHostnames + scripts;
}

bool MitmModuleContent::isEmpty() const {
  return lines().isEmpty() && rules.isEmpty() && resourceUrls.isEmpty() && inlineResources.isEmpty() &&
         skipped.isEmpty() && network.changes().isEmpty();
}

bool MitmModuleContent::asksConsent() const {
  return !network.isEmpty() || !skipVerifyHostnames.isEmpty() || !clientSourceAddresses.isEmpty();
}

QString MitmModuleContent::consentDigest() const {
  // Script lines name their sources by content-addressed file, so a changed script changes them.
  Json covered = Json::object();
  covered["scripts"] = ::ks::toJson(scripts);
  covered["declaredScripts"] = ::ks::toJson(declaredScripts);
  covered["skipVerifyHostnames"] = ::ks::toJson(skipVerifyHostnames);
  covered["clientSourceAddresses"] = ::ks::toJson(clientSourceAddresses);
  covered["network"] = ::ks::toJson(network.changes());
  return sha256Hex(QByteArray::fromStdString(covered.dump()));
}

// ---------------------------------------------------------------- entry

MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& arguments,
                                  const OrderedMap<QString, QString>& resources,
                                  const MitmRequirementEnvironment& environment) {
  ModuleParser parser(environment, resources, arguments);
  if (auto doc = mitmStashOverride(text)) return parser.parseStash(*doc, text);
  return parser.parse(text);
}

MitmModuleContent parseMitmModule(const QString& text, const OrderedMap<QString, QString>& arguments,
                                  const OrderedMap<QString, QString>& resources) {
  return parseMitmModule(text, arguments, resources, MitmRequirementEnvironment::current());
}

namespace mitm_detail {

namespace {

std::pair<QString, std::optional<QString>> lineRequirement(const QString& line) {
  static const QRegularExpression leading(withEcmaScriptSpaces(QStringLiteral(R"(^#!REQUIREMENT\s+("[^"]*"|\S+)\s+(.*)$)")));
  static const QRegularExpression trailing(
      withEcmaScriptSpaces(QStringLiteral(R"(\s+(?:#|//)!(?:REQUIREMENT\s+("[^"]*"|\S+)|(IOS|MACOS|TVOS)-ONLY)\s*$)")));
  if (auto m = leading.match(line); m.hasMatch()) return {m.captured(2).trimmed(), unquote(m.captured(1))};
  if (auto m = trailing.match(line); m.hasMatch()) {
    const QString body = line.left(m.capturedStart(0)).trimmed();
    if (m.capturedLength(2) > 0) {
      const QString sys = m.captured(2);
      const QString name = sys == QLatin1String("IOS") ? QStringLiteral("iOS")
                           : sys == QLatin1String("MACOS") ? QStringLiteral("macOS")
                                                           : QStringLiteral("tvOS");
      return {body, QStringLiteral("SYSTEM=='") + name + QLatin1Char('\'')};
    }
    return {body, unquote(m.captured(1))};
  }
  return {line, std::nullopt};
}

const QRegularExpression& loonScriptCall() {
  static const QRegularExpression re(withEcmaScriptSpaces(QStringLiteral(R"(\bthen\s+script\s*\()")));
  return re;
}

}  // namespace

void ModuleParser::skip(const QString& reason) { c_.skipped << MitmModuleSkip{lineNo_, lineText_, reason}; }

MitmModuleContent ModuleParser::parse(const QString& text) {
  const QStringList lines = splitLines(text);
  readDeclarations(lines);
  std::optional<QString> section;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString t = lines[i].trimmed();
    lineNo_ = int(i + 1);
    lineText_ = t;
    if (auto m = sectionPattern().match(t); m.hasMatch()) {
      section = m.captured(1).trimmed();
      continue;
    }
    const auto [body, requirement] = lineRequirement(t);
    if (isCommentLine(body)) continue;
    if (requirement && evaluateMitmRequirement(*requirement, env_) != std::optional<bool>(true)) {
      skip(QStringLiteral("requirement not met: ") + *requirement);
      continue;
    }
    if (!section) {
      // Snippets without sections are Quantumult X lines; what is not one is ignored.
      const qsizetype before = c_.skipped.size();
      readQuantumultX(body);
      c_.skipped.resize(before);
      continue;
    }
    if (section->toLower() == QLatin1String("script")) {
      if (body.contains(QLatin1Char('{')) || loonScriptCall().match(body).hasMatch()) {
        c_.declaredScripts << body;
      } else {
        auto reading = scriptLine(body);
        declareScript(reading ? std::optional<QString>(reading->type) : std::nullopt, body);
      }
    }
    const QString line = substitute(body).trimmed();
    if (isCommentLine(line)) continue;
    readLine(*section, line, body);
  }
  return content();
}

void ModuleParser::readLine(const QString& section, const QString& line, const QString& raw) {
  const QString s = section.toLower();
  seenSections_.insert(s);
  if (s == QLatin1String("general")) readGeneral(line);
  else if (s == QLatin1String("host")) readHost(line);
  else if (s == QLatin1String("argument")) return;
  else if (s == QLatin1String("rule")) readRule(section, line);
  else if (s == QLatin1String("url rewrite")) c_.urlRewrites << line;
  else if (s == QLatin1String("header rewrite")) c_.headerRewrites << line;
  else if (s == QLatin1String("body rewrite")) c_.bodyRewrites << line;
  else if (s == QLatin1String("map local")) readMapLocal(line);
  else if (s == QLatin1String("rewrite")) readLoonRewrite(line);
  else if (s == QLatin1String("mitm")) readMitm(section, line);
  else if (s == QLatin1String("script")) readScript(line, raw);
  else if (s == QLatin1String("rewrite_local") || s == QLatin1String("filter_local") || s == QLatin1String("task_local")) {
    if (!readQuantumultX(line)) skip(QStringLiteral("not a Quantumult X line"));
  } else if (s == QLatin1String("ip rewrite")) readIpRewrite(line);
  else if (s == QLatin1String("remote rule")) readLoonRemoteRule(section, line);
  else if (s.startsWith(QLatin1String("ruleset "))) {
    static const QRegularExpression nestedSet(withEcmaScriptSpaces(QStringLiteral(R"(^(RULE|DOMAIN)-SET\s*,)")),
                                              QRegularExpression::CaseInsensitiveOption);
    if (nestedSet.match(line).hasMatch()) {
      skip(QStringLiteral("rule sets cannot nest inside a ruleset section"));
      return;
    }
    const QString name = section.mid(8).trimmed();
    auto payload = ruleSetPayloads_.value(name);
    payload << line;
    ruleSetPayloads_.insert(name, payload);
  } else {
    skip(QStringLiteral("section [") + section + QStringLiteral("] is not supported"));
  }
}

QString ModuleParser::valueOf(const MitmModuleArgument& a) const {
  if (const QString* v = arguments_.find(a.name)) return *v;
  return a.defaultValue;
}

QString ModuleParser::substitute(const QString& line) const {
  if (!line.contains(QLatin1Char('{'))) return line;
  QString out = line;
  for (const auto& a : declaredArgs_) out.replace(QStringLiteral("{{{") + a.name + QStringLiteral("}}}"), valueOf(a));
  for (const auto& a : inputArgs_) {
    const QString v = valueOf(a);
    out.replace(QStringLiteral("${") + a.name + QLatin1Char('}'), v);
    out.replace(QLatin1Char('{') + a.name + QLatin1Char('}'), v);
  }
  return out;
}

std::optional<QString> ModuleParser::resource(const QString& key) {
  if (!key.startsWith(QLatin1String("inline:")) && isMitmResourceUrl(key)) c_.resourceUrls.insert(key);
  if (const QString* v = resources_.find(key)) {
    // Module lines name their files through this map only; the file must stay inside the
    // module resource folder whatever the map says.
    const bool confined = !v->isEmpty() && *v != QLatin1String(".") && *v != QLatin1String("..") &&
                          !v->contains(QLatin1Char('/')) && !v->contains(QLatin1Char('\\')) &&
                          !v->contains(QLatin1Char(':')) && !v->contains(QChar(0));
    if (confined) return *v;
    skip(QStringLiteral("resource file is outside the module resource folder: ") + *v);
    return std::nullopt;
  }
  skip(QStringLiteral("resource is not available: ") + key);
  return std::nullopt;
}

bool ModuleParser::loonFlavoured() const {
  for (const char* s : {"rewrite", "argument", "remote rule", "plugin"})
    if (seenSections_.contains(QLatin1String(s))) return true;
  for (const char* k : {"doh-server", "doh3-server", "doq-server", "bypass-tun", "include-tun", "real-ip"})
    if (generalKeys_.contains(QLatin1String(k))) return true;
  return false;
}

MitmModuleContent ModuleParser::content() {
  auto metaValue = [&](const char* key) -> std::optional<QString> {
    const QString* v = meta_.find(QLatin1String(key));
    if (!v) return std::nullopt;
    const QString t = QString(*v).replace(QStringLiteral("\\n"), QStringLiteral("\n")).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
  };
  lineNo_ = 0;
  lineText_.clear();
  MitmModuleContent out = c_;
  out.name = metaValue("name");
  out.description = metaValue("desc");
  out.system = metaValue("system");
  out.skipVerifyHostnames = skipVerifyHostname();
  out.ruleProviders = ruleProviders_;
  for (const auto& [name, lines] : ruleSetPayloads_) out.ruleProviders.insert(inlineSetName(name), inlineDefinition(lines));
  out.network = net_.build(loonFlavoured());
  out.skipped = c_.skipped;  // skipVerifyHostname may have added one
  return out;
}

// ---------------------------------------------------------------- declarations

void ModuleParser::readDeclarations(const QStringList& lines) {
  QString section;
  for (const auto& raw : lines) {
    const QString t = raw.trimmed();
    if (auto m = sectionPattern().match(t); m.hasMatch()) {
      const QString name = m.captured(1).trimmed();
      section = name.toLower();
      if (section.startsWith(QLatin1String("ruleset "))) declaredRuleSets_.insert(name.mid(8).trimmed());
      continue;
    }
    if (t.startsWith(QLatin1String("#!"))) {
      readMeta(t.mid(2));
    } else if (section == QLatin1String("argument") && !isCommentLine(t)) {
      if (auto a = loonArgument(t)) inputArgs_ << *a;
    }
  }
  for (const auto& item : splitArguments(meta_.value(QStringLiteral("arguments")))) {
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    const QString name = (colon < 0 ? item : item.left(colon)).trimmed();
    if (name.isEmpty()) continue;
    const QString def = colon < 0 ? QString() : unquote(item.mid(colon + 1).trimmed());
    MitmModuleArgument a;
    a.name = name;
    a.defaultValue = def;
    a.type = (def == QLatin1String("true") || def == QLatin1String("false")) ? MitmModuleArgumentType::toggle
                                                                             : MitmModuleArgumentType::input;
    declaredArgs_ << a;
  }
}

void ModuleParser::readMeta(const QString& text) {
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  if (eq <= 0) return;
  const QString key = text.left(eq).trimmed().toLower();
  const QString value = text.mid(eq + 1).trimmed();
  if (key == QLatin1String("input")) {
    inputArgs_ << MitmModuleArgument{value, {}, MitmModuleArgumentType::input, std::nullopt, false};
  } else if (key == QLatin1String("select")) {
    QStringList parts;
    for (const auto& p : splitArguments(value)) parts << unquote(p);
    if (parts.size() < 2) return;
    inputArgs_ << MitmModuleArgument{parts[0], parts[1], MitmModuleArgumentType::select, std::nullopt, false};
  } else if (!meta_.contains(key)) {
    meta_.insert(key, value);
  }
}

// ---------------------------------------------------------------- [General] [Host] [MITM]

void ModuleParser::readGeneral(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) {
    skip(QStringLiteral("expected key = value"));
    return;
  }
  const QString key = line.left(eq).trimmed().toLower();
  QString value = line.mid(eq + 1).trimmed();
  MitmListMark mark = MitmListMark::plain;
  if (value.startsWith(QLatin1String("%INSERT%"))) {
    value = value.mid(8);
    mark = MitmListMark::insert;
  }
  if (value.startsWith(QLatin1String("%APPEND%"))) {
    value = value.mid(8);
    mark = MitmListMark::append;
  }
  generalKeys_.insert(key);
  const QStringList items = splitTrimmed(value, QLatin1Char(','));
  auto servers = [&](const char* store) {
    QStringList out;
    for (const auto& i : items) {
      auto s = mitmDnsServer(i);
      if (!s) {
        skip(QStringLiteral("not a DNS server: ") + i);
        return;
      }
      out << *s;
    }
    net_.editList(QLatin1String(store), mark, out);
  };
  auto routes = [&](bool exclude) {
    QStringList out;
    for (const auto& i : items) {
      auto r = mitmRoute(i);
      if (!r) {
        skip(QStringLiteral("not a route: ") + i);
        return;
      }
      out << *r;
    }
    if (exclude) net_.editList(QStringLiteral("route-exclude-address"), mark, out);
    else net_.routeAddress += out;
  };
  if (key == QLatin1String("dns-server")) servers("dns-server");
  else if (key == QLatin1String("encrypted-dns-server") || key == QLatin1String("doh-server") ||
           key == QLatin1String("doh3-server") || key == QLatin1String("doq-server"))
    servers("encrypted-dns-server");
  else if (key == QLatin1String("skip-proxy")) net_.editList(QStringLiteral("bypass-domain"), mark, items);
  else if (key == QLatin1String("tun-excluded-routes") || key == QLatin1String("bypass-tun")) routes(true);
  else if (key == QLatin1String("tun-included-routes") || key == QLatin1String("include-tun")) routes(false);
  else if (key == QLatin1String("always-real-ip") || key == QLatin1String("real-ip"))
    net_.editList(QStringLiteral("fake-ip-filter"), mark, items);
  else if (key == QLatin1String("force-http-engine-hosts")) c_.appendedHostnames += items;
  else skip(QStringLiteral("[General] key is not supported: ") + key);
}

void ModuleParser::readHost(const QString& line) {
  static const QRegularExpression hostPattern(QStringLiteral(R"(^[A-Za-z0-9*+._-]+$)"));
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
  const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
  if (!hostPattern.match(key).hasMatch() || value.isEmpty()) {
    skip(QStringLiteral("expected host = addresses"));
    return;
  }
  if (value.toLower().startsWith(QLatin1String("server:"))) {
    auto s = mitmDnsServer(value.mid(7));
    if (!s) {
      skip(QStringLiteral("not a DNS server: ") + value.mid(7));
      return;
    }
    net_.nameserverPolicy.insert(key, QStringList{*s});
    return;
  }
  const QStringList items = splitTrimmed(value, QLatin1Char(','));
  for (const auto& i : items)
    if (!mitmIsIp(i) && !hostPattern.match(i).hasMatch()) {
      skip(QStringLiteral("not an address or host: ") + i);
      return;
    }
  net_.hosts.insert(key, items);
}

void ModuleParser::readMitm(const QString& section, const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  const QString key = eq < 0 ? QString() : line.left(eq).trimmed().toLower();
  const QString value = eq < 0 ? QString() : line.mid(eq + 1);
  if (key == QLatin1String("hostname")) {
    QString v = value.trimmed();
    if (v.startsWith(QLatin1String("%INSERT%"))) {
      c_.insertedHostnames += splitTrimmed(v.mid(8), QLatin1Char(','));
    } else {
      if (v.startsWith(QLatin1String("%APPEND%"))) v = v.mid(8);
      c_.appendedHostnames += splitTrimmed(v, QLatin1Char(','));
    }
  } else if (key == QLatin1String("h2")) {
    if (value.trimmed().toLower() == QLatin1String("true")) c_.h2 = true;
  } else if (key == QLatin1String("skip-server-cert-verify")) {
    if (value.trimmed().toLower() == QLatin1String("true")) skipVerify_ = std::make_pair(section, line);
  } else if (key == QLatin1String("client-source-address")) {
    static const QRegularExpression mark(QStringLiteral("^%(APPEND|INSERT)%"));
    QString v = value.trimmed();
    v.remove(mark);
    v = v.trimmed();
    if (!v.isEmpty()) c_.clientSourceAddresses << v;
  } else if (key == QLatin1String("ca-p12") || key == QLatin1String("ca-passphrase") || key == QLatin1String("keystore")) {
    skip(QStringLiteral("a module's own certificate authority is not taken over"));
  } else {
    static const QRegularExpression qxMitm(withEcmaScriptSpaces(QStringLiteral(R"(^(skip_dst_ip|skip_src_ip|skip_validating_cert|passphrase|p12)\s*=)")));
    if (qxMitm.match(key + QLatin1Char('=')).hasMatch()) readQxMitm(line);
    else skip(QStringLiteral("[MITM] key is not supported: ") + key);
  }
}

QStringList ModuleParser::skipVerifyHostname() {
  if (!skipVerify_) return {};
  static const QRegularExpression allHosts(QStringLiteral(R"(^\*+(:[\d*]+)?$)"));
  QStringList out;
  bool all = false;
  for (const auto& n : c_.insertedHostnames + c_.appendedHostnames) {
    if (n.startsWith(QLatin1Char('-'))) continue;
    if (allHosts.match(n).hasMatch()) {
      all = true;
      continue;
    }
    out << n;
  }
  if (all) {
    lineText_ = skipVerify_->second.trimmed();
    skip(QStringLiteral("certificate checks are never skipped for every host"));
    lineText_.clear();
  }
  return out;
}

// ---------------------------------------------------------------- [Script]

void ModuleParser::declareScript(const std::optional<QString>& type, const QString& line) {
  static const QStringList kinds = {"http-request", "http-response", "cron", "event", "generic"};
  if (type && (kinds.contains(*type) || type->contains(QLatin1Char('{')))) c_.declaredScripts << line;
}

void ModuleParser::readScript(const QString& line, const QString& raw) {
  static const QRegularExpression triggered(withEcmaScriptSpaces(QStringLiteral(
      R"re(^(?:cron\s+("[^"]*"|.+?)|(network-changed|generic))\s+then\s+script\(\s*("[^"]*"|[^,\s)]+)\s*(?:,\s*(\{.*\}|"(?:[^"\\]|\\.)*"|[^)]*?))?\s*\)\s*(?:with\s+(.*))?$)re")));
  static const QRegularExpression conditional(withEcmaScriptSpaces(QStringLiteral(R"(^(request|response)\s+if\s)")));
  if (auto m = triggered.match(line); m.hasMatch()) {
    readLoonTriggeredScript(m, raw);
    return;
  }
  if (conditional.match(line).hasMatch()) {
    readLoonConditional(line);
    return;
  }
  if (loonScriptCall().match(line).hasMatch()) {
    skip(QStringLiteral("script call is not readable"));
    return;
  }
  auto r = scriptLine(line);
  static const QStringList kinds = {"http-request", "http-response", "cron", "event", "generic"};
  if (!r || !kinds.contains(r->type)) {
    skip(r ? QStringLiteral("script type is not supported: ") + r->type : QStringLiteral("not a script line"));
    return;
  }
  if (r->type == QLatin1String("event")) {
    const QString ev = r->params.value(QStringLiteral("event-name"));
    if (ev != QLatin1String("network-changed") && ev != QLatin1String("engine-started") &&
        ev != QLatin1String("profile-reloaded")) {
      skip(QStringLiteral("script event is not supported: ") + ev);
      return;
    }
  }
  if (r->params.value(QStringLiteral("enable")).toLower() == QLatin1String("false")) {
    skip(QStringLiteral("script is turned off"));
    return;
  }
  OrderedMap<QString, QString> extra;
  for (const char* k : {"requires-body", "binary-body-mode", "max-size", "timeout", "full-header-mode"})
    if (const QString* v = r->params.find(QLatin1String(k))) extra.insert(QLatin1String(k), *v);
  std::optional<QString> rawArg;
  if (auto rr = scriptLine(raw)) {
    if (const QString* v = rr->params.find(QStringLiteral("argument"))) rawArg = *v;
  }
  if (auto obj = objectArgument(rawArg)) {
    extra.insert(QStringLiteral("argument-json"), toQ(obj->dump()));
  } else if (const QString* v = r->params.find(QStringLiteral("argument"))) {
    extra.insert(QStringLiteral("argument"), *v);
  }
  OrderedMap<QString, QString> fields;
  fields.insert(QStringLiteral("type"), r->type);
  for (const char* k : {"pattern", "cronexp", "event-name"})
    if (const QString* v = r->params.find(QLatin1String(k))) fields.insert(QLatin1String(k), *v);
  addScript(r->name, r->params.value(QStringLiteral("script-path")), fields, extra);
}

void ModuleParser::addScript(const QString& name, const QString& source, const OrderedMap<QString, QString>& fields,
                             const OrderedMap<QString, QString>& extra) {
  auto local = resource(source);
  if (!local) return;
  QString label = QString(name).replace(QLatin1Char('='), QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char(' ')).trimmed();
  if (label.isEmpty()) {
    const QString path = QUrl(source).path();
    label = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (label.isEmpty()) label = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
  }
  OrderedMap<QString, QString> entries = fields;
  entries.insert(QStringLiteral("script-path"), *local);
  for (const auto& [k, v] : extra) entries.insert(k, v);
  static const QRegularExpression needsQuote(withEcmaScriptSpaces(QStringLiteral(R"([\s,"=\[\](){}])")));
  QStringList parts;
  for (const auto& [k, v] : entries)
    parts << k + QLatin1Char('=') + (needsQuote.match(v).hasMatch() ? mitmQuoted(v) : v);
  c_.scripts << label + QStringLiteral(" = ") + parts.join(QLatin1Char(','));
}

std::optional<Json> ModuleParser::objectArgument(const std::optional<QString>& text) const {
  if (!text) return std::nullopt;
  static const QRegularExpression outer(QStringLiteral(R"(^\[(.*)\]$)"));
  static const QRegularExpression item(QStringLiteral(R"(^\{([^{}]+)\}$)"));
  auto m = outer.match(text->trimmed());
  if (!m.hasMatch()) return std::nullopt;
  Json out = Json::object();
  for (const auto& piece : m.captured(1).split(QLatin1Char(','))) {
    auto im = item.match(piece.trimmed());
    if (!im.hasMatch()) return std::nullopt;
    const QString name = im.captured(1);
    const MitmModuleArgument* arg = nullptr;
    for (const auto& a : inputArgs_)
      if (a.name == name) {
        arg = &a;
        break;
      }
    Json v;
    if (arg) {
      const QString value = valueOf(*arg);
      if (arg->type == MitmModuleArgumentType::toggle) {
        v = value == QLatin1String("true");
      } else if (arg->numeric) {
        bool ok = false;
        const qlonglong i = value.trimmed().toLongLong(&ok);
        if (ok) v = int64_t(i);
        else {
          const double d = value.trimmed().toDouble(&ok);
          v = ok ? Json(d) : Json(value.toStdString());
        }
      } else {
        v = value.toStdString();
      }
    }
    out[name.toStdString()] = v;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

QString ModuleParser::inlineScript(const QString& text) {
  const QString key = QStringLiteral("inline:") + sha256Hex(text.toUtf8()).left(16) + QStringLiteral(".js");
  c_.inlineResources.insert(key, text);
  return key;
}

// ---------------------------------------------------------------- [Map Local] [IP Rewrite]

void ModuleParser::readMapLocal(const QString& line) {
  auto t = tokens(line);
  if (!t || t->isEmpty()) {
    skip(QStringLiteral("unbalanced quotes"));
    return;
  }
  OrderedMap<QString, QString> params;
  for (qsizetype i = 1; i < t->size(); ++i) {
    const QString& s = (*t)[i].text;
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      skip(QStringLiteral("expected key=value: ") + s);
      return;
    }
    params.insert(s.left(eq).toLower(), s.mid(eq + 1));
  }
  addMapLocal(t->front().text, params);
}

void ModuleParser::addMapLocal(const QString& pattern, OrderedMap<QString, QString> params,
                               const std::optional<QString>& head, bool request) {
  const QString* dataType = params.find(QStringLiteral("data-type"));
  if (!dataType || *dataType == QLatin1String("file")) {
    auto local = resource(params.value(QStringLiteral("data")));
    if (!local) return;
    params.insert(QStringLiteral("data"), *local);
  }
  QStringList fields{mitmField(pattern)};
  if (head) fields << QStringLiteral("request-head") << mitmField(*head);
  for (const auto& [k, v] : params) {
    if (request && k == QLatin1String("status-code")) continue;
    fields << k + QStringLiteral("=\"") + QString(v).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
  }
  (request ? c_.requestBodyMocks : c_.mapLocals) << fields.join(QLatin1Char(' '));
}

void ModuleParser::readIpRewrite(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  const std::optional<QString> network = eq < 0 ? std::nullopt : cidr(line.left(eq).trimmed());
  const QString action = (eq < 0 ? line : line.mid(eq + 1)).trimmed().toLower();
  std::optional<QString> target;
  if (action == QLatin1String("reject")) target = QStringLiteral("REJECT");
  else if (action == QLatin1String("drop")) target = QStringLiteral("REJECT-DROP");
  if (!network || !target) {
    skip(!network ? QStringLiteral("not a network") : QStringLiteral("IP rewrite action is not supported: ") + action);
    return;
  }
  c_.rules << QStringList{network->contains(QLatin1Char(':')) ? QStringLiteral("IP-CIDR6") : QStringLiteral("IP-CIDR"),
                          *network, *target, QStringLiteral("no-resolve")}
                  .join(QLatin1Char(','));
}

}  // namespace mitm_detail
}  // namespace ks
