// Module rules into core rule lines, rule-set references into named rule providers,
// and the merge of all enabled modules.
#include "verdane/common/modules/mitm_module.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include <set>

namespace ks {

using namespace mitm_detail;

namespace {

const QStringList& lanSet() {
  static const QStringList l = {"DOMAIN-SUFFIX,local",   "IP-CIDR,0.0.0.0/8",      "IP-CIDR,10.0.0.0/8",
                                "IP-CIDR,100.64.0.0/10", "IP-CIDR,127.0.0.0/8",    "IP-CIDR,169.254.0.0/16",
                                "IP-CIDR,172.16.0.0/12", "IP-CIDR,192.0.0.0/24",   "IP-CIDR,192.0.2.0/24",
                                "IP-CIDR,192.168.0.0/16", "IP-CIDR,224.0.0.0/4",   "IP-CIDR6,::1/128",
                                "IP-CIDR6,fc00::/7",     "IP-CIDR6,fe80::/10"};
  return l;
}

// The operating-system vendor's own background services.
const QStringList& systemSet() {
  static const QStringList l = {
      "DOMAIN,captive.apple.com",        "DOMAIN,gs-loc.apple.com",          "DOMAIN,gsp-ssl.ls.apple.com",
      "DOMAIN,gspe1-ssl.ls.apple.com",   "DOMAIN,gspe35-ssl.ls.apple.com",   "DOMAIN,mesu.apple.com",
      "DOMAIN,gdmf.apple.com",           "DOMAIN,xp.apple.com",              "DOMAIN,iprofiles.apple.com",
      "DOMAIN,mdmenrollment.apple.com",  "DOMAIN,deviceenrollment.apple.com", "DOMAIN,configuration.apple.com",
      "DOMAIN-SUFFIX,push.apple.com",    "DOMAIN-SUFFIX,push-apple.com.akadns.net", "DOMAIN-SUFFIX,ls.apple.com",
      "DOMAIN-SUFFIX,swcdn.apple.com",   "DOMAIN-SUFFIX,swdist.apple.com",   "DOMAIN-SUFFIX,aod.itunes.apple.com",
      "PROCESS-NAME,trustd",             "PROCESS-NAME,netbiosd"};
  return l;
}

std::optional<QString> builtInTarget(const QString& policy) {
  const QString p = policy.toUpper();
  if (p == QLatin1String("DIRECT")) return QStringLiteral("DIRECT");
  if (p == QLatin1String("REJECT-DROP")) return QStringLiteral("REJECT-DROP");
  if (rejectAction(p)) return QStringLiteral("REJECT");
  return std::nullopt;
}

}  // namespace

namespace mitm_detail {

Json inlineDefinition(const QStringList& lines) {
  Json def = Json::object();
  def["type"] = "inline";
  def["behavior"] = "classical";
  Json payload = Json::array();
  for (const auto& l : lines) payload.push_back(l.toStdString());
  def["payload"] = payload;
  return def;
}

void ModuleParser::readRule(const QString& section, const QString& line) {
  const QStringList f = ruleParts(line);
  const QString type = f.front().toUpper();
  static const QStringList unsupported = {"CELLULAR-RADIO", "CELLULAR-CARRIER", "SUBNET",
                                          "DEVICE-NAME",    "MAC-ADDRESS",      "HOSTNAME-TYPE"};
  if (type == QLatin1String("FINAL") || type == QLatin1String("MATCH")) {
    skip(QStringLiteral("a final rule is not taken over"));
    return;
  }
  if (unsupported.contains(type)) {
    skip(QStringLiteral("rule type is not supported: ") + type);
    return;
  }
  bool hasPolicy = false;
  if (f.size() >= 3) {
    const QString third = f[2].trimmed();
    const QString low = third.toLower();
    hasPolicy = !third.isEmpty() && low != QLatin1String("no-resolve") && low != QLatin1String("extended-matching") &&
                low != QLatin1String("pre-matching");
  }
  const QString policy = hasPolicy ? unquote(f[2].trimmed()) : QStringLiteral("DIRECT");
  const QStringList options = f.mid(hasPolicy ? 3 : 2);
  static const QRegularExpression url(QStringLiteral("^https?://"));
  if (url.match(f.front()).hasMatch()) {
    const QString p = f.size() >= 2 ? unquote(f[1].trimmed()) : QStringLiteral("DIRECT");
    readRuleSet(section, f.front(), p, f.mid(2));
    return;
  }
  if (type == QLatin1String("RULE-SET") && f.size() >= 2) {
    readRuleSet(section, unquote(f[1]), policy, options);
    return;
  }
  if (type == QLatin1String("DOMAIN-SET") && f.size() >= 2) {
    readRuleSet(section, unquote(f[1]), policy, options, true);
    return;
  }
  if (type == QLatin1String("URL-REGEX") || type == QLatin1String("USER-AGENT")) {
    auto action = rejectAction(policy);
    if (!action) {
      skip(QStringLiteral("only reject policies can be carried over for ") + type);
      return;
    }
    const QString value = f.size() >= 2 ? unquote(f[1].trimmed()) : QString();
    if (type == QLatin1String("URL-REGEX"))
      c_.urlRewrites << mitmField(value) + QLatin1Char(' ') + *action;
    else
      c_.urlRewrites << QStringLiteral("^https?:// ") + mitmField(userAgentHead(value)) +
                            QStringLiteral(" url-and-header ") + *action;
    return;
  }
  auto t = translateRule(type, f.size() >= 2 ? f[1] : QString(), options);
  auto tgt = target(policy);
  if (!t || !tgt) {
    skip(!t ? QStringLiteral("rule cannot be translated: ") + type : QStringLiteral("policy is not resolved: ") + policy);
    return;
  }
  c_.rules << t->text + QLatin1Char(',') + *tgt + (t->noResolve ? QStringLiteral(",no-resolve") : QString());
}

std::optional<QStringList> ModuleParser::operands(const QString& value) const {
  const QString v = value.trimmed();
  if (!v.startsWith(QLatin1Char('(')) || !v.endsWith(QLatin1Char(')'))) return std::nullopt;
  QStringList out;
  for (const auto& f : splitRule(v.mid(1, v.size() - 2), true)) {
    if (!f.startsWith(QLatin1Char('(')) || !f.endsWith(QLatin1Char(')')) || f.size() < 2) return std::nullopt;
    out << f.mid(1, f.size() - 2);
  }
  if (out.isEmpty()) return std::nullopt;
  return out;
}

std::optional<ModuleParser::Translated> ModuleParser::translateRule(const QString& rawType, const QString& rawValue,
                                                                    const QStringList& options, bool nested) {
  const QString type = rawType.trimmed().toUpper();
  if (type == QLatin1String("AND") || type == QLatin1String("OR") || type == QLatin1String("NOT")) {
    auto ops = operands(rawValue);
    if (!ops || (type == QLatin1String("NOT") && ops->size() != 1)) return std::nullopt;
    QStringList parts;
    for (const auto& op : *ops) {
      const QStringList f = ruleParts(op);
      auto t = translateRule(f.front(), f.size() >= 2 ? f[1] : QString(), {}, true);
      if (!t) return std::nullopt;
      parts << QLatin1Char('(') + t->text + QLatin1Char(')');
    }
    return Translated{type + QStringLiteral(",(") + parts.join(QLatin1Char(',')) + QLatin1Char(')'), false};
  }
  if (type == QLatin1String("PROTOCOL")) {
    const QString v = rawValue.trimmed().toUpper();
    if (v == QLatin1String("TCP")) return Translated{QStringLiteral("NETWORK,TCP"), false};
    if (v == QLatin1String("UDP") || (v == QLatin1String("QUIC") && nested))
      return Translated{QStringLiteral("NETWORK,UDP"), false};
    return std::nullopt;
  }
  enum Check { domain, network, ports, integer, proto, plain };
  struct Row {
    const char* from;
    const char* to;
    Check check;
  };
  static const Row table[] = {
      {"DOMAIN", "DOMAIN", domain},           {"DOMAIN-SUFFIX", "DOMAIN-SUFFIX", domain},
      {"DOMAIN-KEYWORD", "DOMAIN-KEYWORD", domain}, {"DOMAIN-WILDCARD", "DOMAIN-WILDCARD", domain},
      {"IP-CIDR", "IP-CIDR", network},        {"IP-CIDR6", "IP-CIDR6", network},
      {"SRC-IP", "SRC-IP-CIDR", network},     {"SRC-IP-CIDR", "SRC-IP-CIDR", network},
      {"DEST-PORT", "DST-PORT", ports},       {"DST-PORT", "DST-PORT", ports},
      {"SRC-PORT", "SRC-PORT", ports},        {"IN-PORT", "IN-PORT", ports},
      {"IP-ASN", "IP-ASN", integer},          {"NETWORK", "NETWORK", proto},
      {"PROCESS-NAME", "PROCESS-NAME", plain}, {"PROCESS-PATH", "PROCESS-PATH", plain},
      {"GEOIP", "GEOIP", plain},              {"GEOSITE", "GEOSITE", plain},
      {"DOMAIN-REGEX", "DOMAIN-REGEX", plain}};
  const Row* row = nullptr;
  for (const auto& r : table)
    if (type == QLatin1String(r.from)) row = &r;
  if (!row) return std::nullopt;
  QString value = unquote(rawValue.trimmed());
  switch (row->check) {
    case domain: {
      static const QRegularExpression re(withEcmaScriptSpaces(QStringLiteral(R"(^[^\s,()]+$)")));
      if (!re.match(value).hasMatch()) return std::nullopt;
      break;
    }
    case network: {
      auto c = cidr(value);
      if (!c) return std::nullopt;
      value = *c;
      break;
    }
    case ports: {
      if (auto r = portRange(value)) value = *r;
      if (!validPorts(value)) return std::nullopt;
      break;
    }
    case integer: {
      bool ok = false;
      value.toLongLong(&ok);
      if (!ok) return std::nullopt;
      break;
    }
    case proto: {
      value = value.toUpper();
      if (value != QLatin1String("TCP") && value != QLatin1String("UDP")) return std::nullopt;
      break;
    }
    case plain:
      if (value.isEmpty() || value.contains(QLatin1Char(','))) return std::nullopt;
      break;
  }
  const QString core = QLatin1String(row->to);
  bool noResolve = false;
  if (core == QLatin1String("IP-CIDR") || core == QLatin1String("IP-CIDR6") || core == QLatin1String("GEOIP") ||
      core == QLatin1String("IP-ASN"))
    for (const auto& o : options)
      if (o.trimmed().toLower() == QLatin1String("no-resolve")) noResolve = true;
  return Translated{core + QLatin1Char(',') + value, noResolve};
}

std::optional<QString> ModuleParser::target(const QString& policy) {
  if (auto b = builtInTarget(policy)) return b;
  if (policy.contains(QLatin1String("${"))) return std::nullopt;
  const QString p = policy == QLatin1String("proxy") ? QStringLiteral("PROXY") : policy;
  c_.exits.insert(p);
  return p;
}

void ModuleParser::readRuleSet(const QString& section, const QString& source, const QString& policy,
                               const QStringList& options, bool domainSet) {
  auto tgt = target(policy);
  if (!tgt) {
    skip(QStringLiteral("policy is not resolved: ") + policy);
    return;
  }
  QString name;
  static const QRegularExpression url(QStringLiteral("^https?://"));
  if (url.match(source).hasMatch()) {
    static const QRegularExpression interval(withEcmaScriptSpaces(QStringLiteral(R"(^update-interval\s*=\s*(-?\d+)$)")));
    qint64 seconds = 86400;
    for (const auto& o : options)
      if (auto m = interval.match(o.trimmed()); m.hasMatch()) {
        seconds = std::max<qint64>(0, m.captured(1).toLongLong());
        break;
      }
    name = mitmRuleSetName(domainSet ? QStringLiteral("domain-set:") + source : source);
    Json def = Json::object();
    def["type"] = "http";
    def["behavior"] = domainSet ? "domain" : "classical";
    def["format"] = domainSet ? "domain-set" : "text";
    def["url"] = source.toStdString();
    def["interval"] = seconds;
    ruleProviders_.insert(name, def);
  } else if (source.toUpper() == QLatin1String("LAN") || source.toUpper() == QLatin1String("SYSTEM")) {
    const QString up = source.toUpper();
    name = mitmRuleSetName(QStringLiteral("surge:") + up);
    ruleProviders_.insert(name, inlineDefinition(up == QLatin1String("LAN") ? lanSet() : systemSet()));
  } else if (declaredRuleSets_.contains(source)) {
    name = inlineSetName(source);
  } else if (const QString* renamed = providerRenames_.find(source)) {
    name = *renamed;
  } else if (section == QLatin1String("rules")) {
    skip(QStringLiteral("rule provider is not defined: ") + source);
    return;
  } else {
    auto local = resource(source);
    if (!local) return;
    name = mitmRuleSetName(QStringLiteral("file:") + (domainSet ? QStringLiteral("domain-set:") : QString()) + *local);
    Json def = Json::object();
    def["type"] = "file";
    def["behavior"] = domainSet ? "domain" : "classical";
    def["format"] = domainSet ? "domain-set" : "text";
    def["path"] = (QStringLiteral("mitm/resources/") + *local).toStdString();
    ruleProviders_.insert(name, def);
  }
  bool noResolve = false;
  for (const auto& o : options)
    if (o.trimmed().toLower() == QLatin1String("no-resolve")) noResolve = true;
  c_.rules << QStringLiteral("RULE-SET,") + name + QLatin1Char(',') + *tgt + (noResolve ? QStringLiteral(",no-resolve") : QString());
}

}  // namespace mitm_detail

// ---------------------------------------------------------------- merge

namespace {

OrderedMap<QString, Json> mergeRuleProviders(const QList<MitmModuleContent>& contents) {
  OrderedMap<QString, Json> out;
  for (const auto& c : contents)
    for (const auto& [name, def] : c.ruleProviders) {
      const Json* earlier = out.find(name);
      const bool laterInline = def.is_object() && def.value("type", "") == "inline";
      if (!earlier || !laterInline) {
        out.insert(name, def);
        continue;
      }
      Json merged = def;
      Json payload = Json::array();
      std::set<std::string> seen;
      auto add = [&](const Json* list) {
        if (!list || !list->is_array()) return;
        for (const auto& l : *list) {
          const std::string s = l.is_string() ? l.get<std::string>() : l.dump();
          if (seen.insert(s).second) payload.push_back(l);
        }
      };
      add(earlier->is_object() && earlier->contains("payload") ? &(*earlier)["payload"] : nullptr);
      add(def.contains("payload") ? &def["payload"] : nullptr);
      merged["payload"] = payload;
      out.insert(name, merged);
    }
  return out;
}

}  // namespace

MitmMergeResult mergeMitmModules(const QStringList& hostnames, const QList<MitmModuleContent>& contents) {
  MitmMergeResult r;
  QStringList hostname = hostnames, appended, url, header, body, mapLocal, mock, source, skipVerify, script;
  bool h2 = false;
  QList<MitmNetwork> networks;
  for (const auto& c : contents) {
    hostname += c.insertedHostnames;
    appended += c.appendedHostnames;
    url += c.urlRewrites;
    header += c.headerRewrites;
    body += c.bodyRewrites;
    mapLocal += c.mapLocals;
    mock += c.requestBodyMocks;
    source += c.clientSourceAddresses;
    skipVerify += c.skipVerifyHostnames;
    script += c.scripts;
    h2 = h2 || c.h2;
    r.rules += c.rules;
    for (const auto& e : c.exits) r.exits.insert(e);
    networks << c.network;
  }
  r.mitm = mitmRulesOf(hostname + appended, url, header, body, mapLocal, mock, source, skipVerify, script, h2);
  r.ruleProviders = mergeRuleProviders(contents);
  r.network = MitmNetwork::merge(networks);
  return r;
}

QStringList mitmRulesWithExits(const QStringList& rules, const OrderedSet<QString>& exits,
                               const std::function<QString(const QString&)>& resolve) {
  QStringList out;
  out.reserve(rules.size());
  for (const auto& rule : rules) {
    QStringList f = rule.split(QLatin1Char(','));
    qsizetype at = f.size() - 1;
    if (f.size() >= 2 && f.back() == QLatin1String("no-resolve")) at = f.size() - 2;
    if (exits.contains(f[at])) {
      f[at] = resolve(f[at]);
      out << f.join(QLatin1Char(','));
    } else {
      out << rule;
    }
  }
  return out;
}

}  // namespace ks
