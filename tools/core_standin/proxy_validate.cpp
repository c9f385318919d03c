/*
 * Checks proxy definitions against the rules of their type and reports the first problem found in
 * each. proxyProblem settles type and name first, because the CustomProxy built from the
 * definition then supplies the required keys, fields and choices. Ports and ids are checked next,
 * and the kinds of the remaining values last. validateProxies applies this to a list and keeps the
 * positions of those that fail.
 */
#include "tools/core_standin/proxy_validate.h"

#include "platform/base/errors.h"
#include "verdane/models/config/custom_proxy.h"
#include <QRegularExpression>

namespace standin {

namespace {

using ks::Json;
using ks::ProxyField;
using ks::ProxyFieldKind;

// Follows nested keys: {"a", "b"} on {"a": {"b": 1}} finds 1. A missing key or a step through
// something other than an object gives nullptr, but a JSON null is found, so callers test for
// both. The result points into d and is valid only as long as d is.
const Json* at(const Json& d, const QStringList& path) {
  const Json* node = &d;
  for (const QString& key : path) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(key.toStdString());
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

bool isPort(const Json& v) {
  int64_t port = -1;
  if (v.is_number_integer()) port = v.get<int64_t>();
  else if (v.is_string()) {
    bool ok = false;
    const QString text = ks::toQ(v.get<std::string>());
    // Five characters hold the largest port, 65535, so longer text is refused unconverted. A
    // skipped conversion leaves ok false, which gives -1 and fails the range check.
    port = text.size() <= 5 ? text.toLongLong(&ok) : -1;
    if (!ok) port = -1;
  }
  return port >= 1 && port <= 65535;
}

// "443,8000-9000" passes and "9000-8000" fails. An empty text or a trailing comma yields an empty
// part, which does not match.
bool isPortList(const QString& text) {
  static const QRegularExpression item(QStringLiteral("^(\\d{1,5})(?:-(\\d{1,5}))?$"));
  for (const QString& part : text.split(u',')) {
    const auto m = item.match(part.trimmed());
    if (!m.hasMatch()) return false;
    // A single port is treated as a range from itself to itself. The pattern's limit of five
    // digits keeps toInt from overflowing.
    const int from = m.captured(1).toInt(), to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
    if (from < 1 || to > 65535 || from > to) return false;
  }
  return true;
}

bool isUuid(const QString& text) {
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return uuid.match(text).hasMatch();
}

// Decides whether a required key is filled in: empty text, lists and mappings count as missing,
// while false and 0 count as given.
bool present(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_string()) return !v->get<std::string>().empty();
  if (v->is_array() || v->is_object()) return !v->empty();
  return true;
}

QString quoted(const QString& key) { return QStringLiteral("\"%1\"").arg(key); }

}  // namespace

QString proxyProblem(const Json& d) {
  if (!d.is_object()) return QStringLiteral("proxy is not a mapping");
  const Json* type = at(d, {"type"});
  if (!type || !type->is_string() || type->get<std::string>().empty()) return QStringLiteral("missing \"type\"");
  const QString typeText = ks::toQ(type->get<std::string>());
  if (!ks::customProxyTypes().contains(typeText)) return QStringLiteral("unsupported proxy type %1").arg(quoted(typeText));
  const Json* name = at(d, {"name"});
  if (!name || !(name->is_string() || name->is_number())) return QStringLiteral("missing \"name\"");
  // Built only once the type is known to be supported, since the checks below depend on what it
  // says about that type.
  const ks::CustomProxy proxy = ks::CustomProxy::fromDefinition(d, 0);
  for (const QString& key : proxy.requiredKeys())
    if (!present(at(d, {key}))) return QStringLiteral("missing %1").arg(quoted(key));
  // An absent or null port passes here; whether the type needs one was settled by the required
  // keys.
  if (const Json* port = at(d, {"port"}); port && !port->is_null() && !isPort(*port))
    return QStringLiteral("port must be between 1 and 65535");
  // These keys must hold text, so a bare number such as 443 is refused even though "port" accepts
  // it.
  for (const char* key : {"ports", "port-range"})
    if (const Json* list = at(d, {key}); list && !list->is_null() && (!list->is_string() || !isPortList(ks::toQ(list->get<std::string>()))))
      return QStringLiteral("%1 must be ports or port ranges such as 443,8000-9000").arg(quoted(key));
  if (typeText == QLatin1String("vmess") || typeText == QLatin1String("vless") || typeText == QLatin1String("tuic"))
    if (const Json* uuid = at(d, {"uuid"}); uuid && !uuid->is_null() && (!uuid->is_string() || !isUuid(ks::toQ(uuid->get<std::string>()))))
      return QStringLiteral("\"uuid\" is not a UUID");
  QList<ProxyField> fields = proxy.fields();
  fields.append(proxy.options());
  for (ProxyField field : fields) {
    const QStringList& path = ks::ProxyFieldExt::path(field);
    const Json* v = at(d, path);
    // Fields that are absent or null are skipped, as the required ones have already been checked.
    if (!v || v->is_null()) continue;
    const QString key = quoted(path.join(u'.'));
    switch (ks::ProxyFieldExt::kind(field)) {
      case ProxyFieldKind::choice: {
        const QStringList choices = proxy.choicesOf(field);
        if (!v->is_string()) return QStringLiteral("%1 must be a text").arg(key);
        // An empty list of choices means any text is accepted.
        if (!choices.isEmpty() && !choices.contains(ks::toQ(v->get<std::string>())))
          return QStringLiteral("%1 does not allow %2").arg(key, quoted(ks::toQ(v->get<std::string>())));
        break;
      }
      case ProxyFieldKind::number:
        if (!v->is_number_integer()) return QStringLiteral("%1 must be a whole number").arg(key);
        break;
      case ProxyFieldKind::toggle:
        if (!v->is_boolean()) return QStringLiteral("%1 must be true or false").arg(key);
        break;
      case ProxyFieldKind::list:
        // A single text is accepted in place of a list.
        if (!v->is_array() && !v->is_string()) return QStringLiteral("%1 must be a list").arg(key);
        break;
      case ProxyFieldKind::map:
        if (!v->is_object()) return QStringLiteral("%1 must be a mapping").arg(key);
        break;
      // Numbers pass as text, so a password made of digits need not be quoted. The message names
      // the key only, which keeps a secret's value out of it.
      case ProxyFieldKind::text:
      case ProxyFieldKind::secret:
        if (!v->is_string() && !v->is_number()) return QStringLiteral("%1 must be a text").arg(key);
        break;
    }
  }
  if (const Json* udp = at(d, {"udp"}); udp && !udp->is_null() && !udp->is_boolean()) return QStringLiteral("\"udp\" must be true or false");
  return {};
}

// Unusable arguments throw, while a bad definition only adds an entry. The index is the position
// in the input: if only the third of three is refused, the result holds one entry with index 2.
Json validateProxies(const Json& args) {
  if (!args.is_object() || !args.contains("proxies") || !args["proxies"].is_array())
    throw ks::AppException("invalid_arguments", QStringLiteral("\"proxies\" must be a list"));
  Json out = Json::array();
  const Json& proxies = args["proxies"];
  for (size_t i = 0; i < proxies.size(); ++i) {
    const QString problem = proxyProblem(proxies[i]);
    if (!problem.isEmpty()) out.push_back({{"index", i}, {"message", problem.toStdString()}});
  }
  return out;
}

}  // namespace standin
