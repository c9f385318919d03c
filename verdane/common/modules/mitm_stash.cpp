// Stash-style YAML override modules, read through the same reader state and builders as
// the section-based dialects.
#include "verdane/common/modules/loon_rewrite.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include "verdane/common/yaml/yaml.h"
#include <QLocale>

namespace ks {

using namespace mitm_detail;

namespace {


QString scalarText(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return toQ(v.get<std::string>());
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.is_number_integer()) return QString::number(v.get<int64_t>());
  if (v.is_number_unsigned()) return QString::number(v.get<uint64_t>());
  if (v.is_number_float()) return QString::number(v.get<double>(), 'g', QLocale::FloatingPointShortest);
  return toQ(v.dump());
}

QString stashLine(const Json& v) { return v.is_string() ? toQ(v.get<std::string>()) : toQ(v.dump()); }

}  // namespace

std::optional<Json> mitmStashOverride(const QString& text) {
  for (const auto& l : splitLines(text))
    if (sectionPattern().match(l.trimmed()).hasMatch()) return std::nullopt;
  Json doc;
  try {
    doc = loadPlainYaml(text);
  } catch (const FormatError&) {
    return std::nullopt;
  }
  if (!doc.is_object()) return std::nullopt;
  for (const char* k : {"http", "script-providers", "cron", "rules", "tiles", "dns", "hosts"})
    if (doc.contains(k)) return doc;
  return std::nullopt;
}

namespace mitm_detail {

QString ModuleParser::stashText(const Json& value) const {
  const QString text = scalarText(value);
  if (!text.contains(QLatin1String("${args."))) return text;
  static const QRegularExpression ref(QStringLiteral(R"((\$?)\$\{args\.(\w+)(\|json)?\})"));
  QString out;
  qsizetype last = 0;
  auto it = ref.globalMatch(text);
  while (it.hasNext()) {
    auto m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    if (m.captured(1) == QLatin1String("$")) {
      out += m.captured(0).mid(1);
      continue;
    }
    const MitmModuleArgument* arg = nullptr;
    for (const auto& a : yamlArgs_)
      if (a.name == m.captured(2)) arg = &a;
    if (!arg) {
      out += m.captured(0);
      continue;
    }
    const QString v = valueOf(*arg);
    if (m.captured(3).isEmpty()) {
      out += v;
    } else if (arg->type == MitmModuleArgumentType::toggle) {
      out += v == QLatin1String("true") ? QStringLiteral("true") : QStringLiteral("false");
    } else {
      bool ok = false;
      v.trimmed().toDouble(&ok);
      out += (arg->numeric && ok) ? v.trimmed() : toQ(Json(v.toStdString()).dump());
    }
  }
  out += text.mid(last);
  return out;
}

MitmModuleContent ModuleParser::parseStash(const Json& doc, const QString& text) {
  lineNo_ = 0;
  auto at = [&](const QString& where) { lineText_ = where; };
  if (doc.contains("name")) meta_.insert(QStringLiteral("name"), scalarText(doc["name"]));
  if (doc.contains("desc")) meta_.insert(QStringLiteral("desc"), scalarText(doc["desc"]));
  readDeclarations(splitLines(text));
  if (doc.contains("arguments")) readStashArguments(doc["arguments"]);
  if (doc.contains("rule-providers")) readStashRuleProviders(doc["rule-providers"]);
  const Json scriptProviders = doc.contains("script-providers") && doc["script-providers"].is_object()
                                   ? doc["script-providers"]
                                   : Json::object();
  static const QStringList ignored = {"name", "desc", "icon", "category", "author", "homepage", "openUrl", "manual",
                                      "date", "version", "arguments", "arguments-version", "script-providers"};
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const QString key = toQ(it.key());
    const Json& v = it.value();
    at(key);
    if (key == QLatin1String("http") && v.is_object()) {
      readStashHttp(v, scriptProviders);
    } else if (key == QLatin1String("cron") && v.is_object()) {
      for (auto e = v.begin(); e != v.end(); ++e) {
        at(QStringLiteral("cron/") + toQ(e.key()));
        if (e.key() == "script" && e.value().is_array()) {
          for (const auto& item : e.value()) readStashScript(item, true, scriptProviders);
        } else {
          skip(QStringLiteral("cron key is not supported"));
        }
      }
    } else if (key == QLatin1String("rule-providers")) {
      continue;
    } else if (key == QLatin1String("dns") && v.is_object()) {
      readStashDns(v, text);
    } else if (key == QLatin1String("hosts") && v.is_object()) {
      for (auto e = v.begin(); e != v.end(); ++e) {
        QString value;
        if (e.value().is_array()) {
          QStringList l;
          for (const auto& x : e.value()) l << scalarText(x);
          value = l.join(QStringLiteral(", "));
        } else {
          value = scalarText(e.value());
        }
        const QString line = toQ(e.key()) + QStringLiteral(" = ") + value;
        at(QStringLiteral("hosts: ") + line);
        readHost(line);
      }
    } else if (key == QLatin1String("rules") && v.is_array()) {
      for (const auto& item : v) {
        const QString line = stashText(item);
        at(QStringLiteral("rules: ") + line);
        readRule(QStringLiteral("rules"), line);
      }
    } else if (ignored.contains(key)) {
      continue;
    } else {
      skip(appOnlySection().match(key).hasMatch() ? QStringLiteral("app-only key is not supported")
                                                  : QStringLiteral("key is not supported or has the wrong type"));
    }
  }
  return content();
}

void ModuleParser::readStashArguments(const Json& value) {
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& d = it.value();
    if (!d.is_object()) continue;
    MitmModuleArgument a;
    a.name = toQ(it.key());
    const QString type = d.contains("type") ? scalarText(d["type"]) : QString();
    a.type = type == QLatin1String("select")   ? MitmModuleArgumentType::select
             : type == QLatin1String("switch") ? MitmModuleArgumentType::toggle
                                               : MitmModuleArgumentType::input;
    QStringList options;
    QList<Json> optionValues;
    if (d.contains("options") && d["options"].is_array())
      for (const auto& o : d["options"]) {
        const Json ov = o.is_object() ? (o.contains("value") ? o["value"] : Json()) : o;
        if (ov.is_null()) continue;
        options << scalarText(ov);
        optionValues << ov;
      }
    if (d.contains("default") && !d["default"].is_null()) a.defaultValue = scalarText(d["default"]);
    else if (a.type == MitmModuleArgumentType::toggle) a.defaultValue = QStringLiteral("false");
    else a.defaultValue = options.value(0);
    if (d.contains("title") && d["title"].is_string() && !d["title"].get<std::string>().empty())
      a.label = toQ(d["title"].get<std::string>());
    if (d.contains("value-type") && scalarText(d["value-type"]) == QLatin1String("integer")) {
      a.numeric = true;
    } else if (!optionValues.isEmpty()) {
      bool all = true;
      for (const auto& ov : optionValues) all = all && (ov.is_number_integer() || ov.is_number_unsigned());
      a.numeric = all;
    }
    yamlArgs_ << a;
  }
}

void ModuleParser::readStashRuleProviders(const Json& value) {
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const QString name = toQ(it.key());
    lineText_ = QStringLiteral("rule-providers/") + name;
    const Json& d = it.value();
    const std::string type = d.is_object() && d.contains("type") && d["type"].is_string() ? d["type"].get<std::string>() : "";
    if (type != "http" && type != "inline") {
      skip(QStringLiteral("only http and inline rule providers are taken over"));
      continue;
    }
    Json copy = Json::object();
    for (auto e = d.begin(); e != d.end(); ++e) {
      if (e.key() == "path") continue;
      copy[e.key()] = e.value().is_string() ? Json(stashText(e.value()).toStdString()) : e.value();
    }
    const QString engineName =
        mitmRuleSetName(QStringLiteral("stash:") + name + QLatin1Char(':') + toQ(copy.dump()));
    providerRenames_.insert(name, engineName);
    ruleProviders_.insert(engineName, copy);
  }
}

void ModuleParser::readStashHttp(const Json& http, const Json& scriptProviders) {
  for (auto it = http.begin(); it != http.end(); ++it) {
    const QString key = toQ(it.key());
    const Json& v = it.value();
    lineText_ = QStringLiteral("http/") + key;
    if (key == QLatin1String("ca") || key == QLatin1String("ca-passphrase")) {
      skip(QStringLiteral("a module's own certificate authority is not taken over"));
      continue;
    }
    static const QStringList known = {"mitm", "force-http-engine", "url-rewrite", "rewrite", "header-rewrite",
                                      "body-rewrite", "mock", "script"};
    if (!known.contains(key) || !v.is_array()) {
      skip(QStringLiteral("http key is not supported or is not a list"));
      continue;
    }
    for (const auto& item : v) {
      const QString line = stashText(item);
      lineText_ = QStringLiteral("http/") + key + QStringLiteral(": ") + (item.is_object() ? toQ(item.dump()) : line);
      if (key == QLatin1String("mitm")) {
        QString h = line;
        if (h.endsWith(QLatin1String(":*"))) h.chop(2);
        h = h.trimmed();
        if (!h.isEmpty()) c_.appendedHostnames << h;
      } else if (key == QLatin1String("force-http-engine")) {
        if (!line.trimmed().isEmpty()) c_.appendedHostnames << line.trimmed();
      } else if (key == QLatin1String("url-rewrite") || key == QLatin1String("rewrite")) {
        readStashUrlRewrite(line);
      } else if (key == QLatin1String("header-rewrite")) {
        readStashHeaderRewrite(line);
      } else if (key == QLatin1String("body-rewrite")) {
        readStashBodyRewrite(line);
      } else if (key == QLatin1String("mock")) {
        readStashMock(item);
      } else {
        readStashScript(item, false, scriptProviders);
      }
    }
  }
}

void ModuleParser::readStashUrlRewrite(const QString& line) {
  auto t = tokens(line);
  if (!t || t->isEmpty()) {
    skip(QStringLiteral("URL rewrite is not readable"));
    return;
  }
  const QString kind = t->back().text.toLower();
  if (t->size() > 1 && isRejectRewrite(kind)) {
    c_.urlRewrites << mitmField(t->front().text) + QLatin1Char(' ') + kind;
  } else if (t->size() == 3 && (kind == QLatin1String("302") || kind == QLatin1String("307") ||
                                kind == QLatin1String("transparent") || kind == QLatin1String("header"))) {
    c_.urlRewrites << mitmField((*t)[0].text) + QLatin1Char(' ') + mitmField((*t)[1].text) + QLatin1Char(' ') +
                          (kind == QLatin1String("transparent") ? QStringLiteral("header") : kind);
  } else {
    skip(QStringLiteral("URL rewrite kind is not supported: ") + kind);
  }
}

void ModuleParser::readStashHeaderRewrite(const QString& line) {
  static const QRegularExpression re(
      withEcmaScriptSpaces(QStringLiteral(R"(^(\S+)\s+(request|response)-(add|del|replace|replace-regex)\s+(.+)$)")));
  auto m = re.match(line);
  if (!m.hasMatch()) {
    skip(QStringLiteral("header rewrite is not readable"));
    return;
  }
  c_.headerRewrites << QStringLiteral("http-") + m.captured(2) + QLatin1Char(' ') + mitmField(m.captured(1)) +
                           QStringLiteral(" header-") + m.captured(3) + QLatin1Char(' ') + m.captured(4);
}

void ModuleParser::readStashBodyRewrite(const QString& line) {
  static const QRegularExpression re(withEcmaScriptSpaces(QStringLiteral(R"(^(\S+)\s+(request|response)-(\S+)\s+(.+)$)")));
  static const QRegularExpression jsonOp(QStringLiteral(R"(^json-(add|replace|del)$)"));
  auto m = re.match(line);
  if (!m.hasMatch()) {
    skip(QStringLiteral("body rewrite is not readable"));
    return;
  }
  const QString phase = m.captured(2), action = m.captured(3), rest = m.captured(4), pattern = mitmField(m.captured(1));
  if (action == QLatin1String("replace-regex")) {
    c_.bodyRewrites << QStringLiteral("http-") + phase + QLatin1Char(' ') + pattern + QLatin1Char(' ') + rest;
  } else if (action == QLatin1String("jq")) {
    c_.bodyRewrites << QStringLiteral("http-") + phase + QStringLiteral("-jq ") + pattern + QLatin1Char(' ') + rest;
  } else if (auto j = jsonOp.match(action); j.hasMatch()) {
    auto args = jsonEditArgs(rest);
    auto program = args ? jsonEditJq(j.captured(1), *args, true) : std::nullopt;
    if (!program) {
      skip(QStringLiteral("JSON edit is not readable"));
      return;
    }
    c_.bodyRewrites << QStringLiteral("http-") + phase + QStringLiteral("-jq ") + pattern + QLatin1Char(' ') + *program;
  } else {
    skip(QStringLiteral("body rewrite action is not supported: ") + action);
  }
}

void ModuleParser::readStashMock(const Json& item) {
  if (!item.is_object() || !item.contains("match") || item["match"].is_null()) {
    skip(QStringLiteral("mock needs a match"));
    return;
  }
  const QString pattern = stashText(item["match"]);
  const QString body = item.contains("text") ? stashText(item["text"]) : QString();
  OrderedMap<QString, QString> params;
  if (!item.contains("base64")) {
    if (body.contains(QLatin1Char('\r')) || body.contains(QLatin1Char('\n'))) {
      params.insert(QStringLiteral("data-type"), QStringLiteral("base64"));
      params.insert(QStringLiteral("data"), QString::fromLatin1(body.toUtf8().toBase64()));
    } else {
      params.insert(QStringLiteral("data-type"), QStringLiteral("text"));
      params.insert(QStringLiteral("data"), body);
    }
  } else {
    params.insert(QStringLiteral("data-type"), QStringLiteral("base64"));
    params.insert(QStringLiteral("data"), stashText(item["base64"]));
  }
  if (item.contains("status-code")) params.insert(QStringLiteral("status-code"), stashText(item["status-code"]));
  if (item.contains("headers") && item["headers"].is_object() && !item["headers"].empty()) {
    QStringList h;
    for (auto e = item["headers"].begin(); e != item["headers"].end(); ++e)
      h << toQ(e.key()) + QLatin1Char(':') + stashText(e.value());
    params.insert(QStringLiteral("header"), h.join(QLatin1Char('|')));
  }
  addMapLocal(pattern, params);
}

void ModuleParser::readStashScript(const Json& item, bool cron, const Json& scriptProviders) {
  if (!item.is_object()) {
    skip(QStringLiteral("script entry is not a map"));
    return;
  }
  auto mapType = [](const QString& t) {
    if (t == QLatin1String("request")) return QStringLiteral("http-request");
    if (t == QLatin1String("response")) return QStringLiteral("http-response");
    return t;
  };
  const QString rawType = item.contains("type") ? scalarText(item["type"]).toLower() : QString();
  declareScript(cron ? QStringLiteral("cron") : mapType(rawType), stashLine(item));
  QString type = QStringLiteral("cron");
  if (!cron) {
    const QString t = item.contains("type") ? stashText(item["type"]).toLower() : QString();
    if (t != QLatin1String("request") && t != QLatin1String("response")) {
      skip(QStringLiteral("script type is not supported: ") + t);
      return;
    }
    type = mapType(t);
  }
  const QString name = item.contains("name") ? stashText(item["name"]) : QString();
  const std::string key = name.toStdString();
  const Json provider = scriptProviders.contains(key) ? scriptProviders[key] : Json();
  QString source;
  if (provider.is_object()) {
    if (provider.contains("url")) source = stashText(provider["url"]);
    if (source.isEmpty() && provider.contains("payload") && provider["payload"].is_string())
      source = inlineScript(toQ(provider["payload"].get<std::string>()));
  }
  OrderedMap<QString, QString> params, extra;
  params.insert(QStringLiteral("type"), type);
  if (cron && item.contains("cron")) params.insert(QStringLiteral("cronexp"), stashText(item["cron"]));
  if (!cron && item.contains("match")) params.insert(QStringLiteral("pattern"), stashText(item["match"]));
  const std::pair<const char*, const char*> extras[] = {
      {"require-body", "requires-body"}, {"binary-mode", "binary-body-mode"}, {"max-size", "max-size"}, {"timeout", "timeout"}};
  for (const auto& [from, to] : extras)
    if (item.contains(from)) extra.insert(QLatin1String(to), stashText(item[from]));
  if (item.contains("argument")) {
    const QString arg = stashText(item["argument"]);
    if (!arg.isEmpty()) extra.insert(QStringLiteral("argument"), arg);
  }
  addScript(name, source, params, extra);
}

void ModuleParser::readStashDns(const Json& dns, const QString& text) {
  for (auto it = dns.begin(); it != dns.end(); ++it) {
    const QString key = toQ(it.key());
    const Json& v = it.value();
    lineText_ = QStringLiteral("dns/") + key;
    QRegularExpression markRe(withEcmaScriptSpaces(QStringLiteral(R"(^\s+)")) + QRegularExpression::escape(key) +
                                  withEcmaScriptSpaces(QStringLiteral(R"(:\s*#!(replace|append))")),
                              QRegularExpression::MultilineOption);
    MitmListMark mark = MitmListMark::insert;
    if (auto m = markRe.match(text); m.hasMatch())
      mark = m.captured(1) == QLatin1String("replace") ? MitmListMark::replace : MitmListMark::append;
    auto values = [&](const Json& x) {
      QStringList out;
      if (x.is_array())
        for (const auto& e : x) out << scalarText(e).trimmed();
      else if (!x.is_null())
        out << scalarText(x).trimmed();
      return out;
    };
    auto servers = [&](const QStringList& in) -> std::optional<QStringList> {
      QStringList out;
      for (const auto& s : in) {
        auto n = mitmDnsServer(s);
        if (!n) return std::nullopt;
        out << *n;
      }
      return out;
    };
    if (key == QLatin1String("nameserver") || key == QLatin1String("default-nameserver")) {
      auto s = servers(values(v));
      if (!s) {
        skip(QStringLiteral("not a DNS server list"));
        continue;
      }
      net_.editList(key == QLatin1String("nameserver") ? QStringLiteral("dns-server") : QStringLiteral("default-nameserver"),
                    mark, *s);
    } else if (key == QLatin1String("fake-ip-filter")) {
      net_.editList(QStringLiteral("fake-ip-filter"), mark, values(v));
    } else if (key == QLatin1String("nameserver-policy") && v.is_object()) {
      for (auto e = v.begin(); e != v.end(); ++e) {
        auto s = servers(values(e.value()));
        if (!s || s->isEmpty()) {
          lineText_ = QStringLiteral("dns/nameserver-policy/") + toQ(e.key());
          skip(QStringLiteral("not a DNS server list"));
          continue;
        }
        net_.nameserverPolicy.insert(toQ(e.key()), *s);
      }
    } else {
      skip(QStringLiteral("DNS key is not supported"));
    }
  }
}

}  // namespace mitm_detail
}  // namespace ks
