/*
 * Turns the core's outbounds map into a ClashConfig, section by section. Groups and proxies are
 * read as full records, rules are parsed from text lines, and the remaining sections are reduced
 * to their keys. Errors thrown on the way are not caught here, so no partly filled config is
 * returned.
 */
#include "clash_config.h"
#include "platform/runtime/runtime.h"

namespace ks {

namespace {
QStringList keysOf(const Json& j, const char* section) {
  if (!j.is_object()) throw FormatError(QStringLiteral("\"%1\" must be a map").arg(QLatin1String(section)));
  QStringList out;
  for (auto it = j.begin(); it != j.end(); ++it) out << toQ(it.key());
  return out;
}
}  // namespace

ClashConfig ClashConfig::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  ClashConfig c;
  // A section that is absent or null yields nullptr and leaves its list empty; a section of the
  // wrong kind still throws.
  auto present = [&](const char* k) -> const Json* {
    auto it = j.find(k);
    return it == j.end() || it->is_null() ? nullptr : &*it;
  };
  if (auto v = present("proxy-groups")) c.proxyGroups = JsonCodec<QList<ProxyGroup>>::read(*v);
  if (auto v = present("rules")) {
    if (!v->is_array()) throwJsonKind("a list", *v);
    for (const auto& e : *v) {
      if (!e.is_string()) throwJsonKind("text", e);
      c.rules << Rule::parse(toQ(e.get<std::string>()));
    }
  }
  if (auto v = present("proxies")) c.proxies = JsonCodec<QList<Proxy>>::read(*v);
  if (auto v = present("proxy-providers")) c.proxyProviders = keysOf(*v, "proxy-providers");
  if (auto v = present("rule-providers")) c.ruleProviders = keysOf(*v, "rule-providers");
  if (auto v = present("sub-rules")) c.subRules = keysOf(*v, "sub-rules");
  return c;
}

const ClashConfig& ClashConfig::empty() {
  // Built on first use and kept until the program ends, so the returned reference may be held.
  static const ClashConfig e;
  return e;
}

QCoro::Task<ClashConfig> clashConfigTask(Json outbounds) {
  // The map is moved in and handed to the lambda as an argument, so the lambda captures nothing
  // from the caller.
  return rt::inWorker([](Json o) { return ClashConfig::fromJson(o); }, std::move(outbounds));
}

}  // namespace ks
