#include "verdane/common/modules/mitm_network.h"
#include "platform/base/ip_address.h"
#include "verdane/common/modules/mitm_parser_p.h"
#include <QRegularExpression>
#include <QSet>

namespace ks {

MitmListEdit MitmListEdit::then(const MitmListEdit& later) const {
  if (later.replace) return later;
  MitmListEdit out;
  out.replace = replace;
  out.insert = later.insert + insert;
  out.append = append + later.append;
  return out;
}

QStringList MitmListEdit::applyTo(const QStringList& existing) const {
  QStringList out;
  QSet<QString> seen;
  auto add = [&](const QStringList& l) {
    for (const auto& v : l)
      if (!seen.contains(v)) {
        seen.insert(v);
        out << v;
      }
  };
  add(insert);
  if (!replace) add(existing);
  add(append);
  return out;
}

namespace {

std::optional<MitmListEdit> chain(const QList<std::optional<MitmListEdit>>& edits) {
  std::optional<MitmListEdit> out;
  for (const auto& e : edits) {
    if (!e) continue;
    out = out ? out->then(*e) : *e;
  }
  return out;
}

QStringList textList(const Json* v) {
  QStringList out;
  if (!v) return out;
  if (v->is_array()) {
    for (const auto& e : *v) out << (e.is_string() ? toQ(e.get<std::string>()) : toQ(e.dump()));
  } else if (v->is_string()) {
    const QString t = toQ(v->get<std::string>());
    if (!t.isEmpty()) out << t;
  }
  return out;
}

Json jsonList(const QStringList& l) {
  Json a = Json::array();
  for (const auto& s : l) a.push_back(s.toStdString());
  return a;
}

}  // namespace

MitmNetwork MitmNetwork::merge(const QList<MitmNetwork>& networks) {
  MitmNetwork out;
  QList<std::optional<MitmListEdit>> ns, dns, fake, rex, bypass;
  QSet<QString> routes;
  for (const auto& n : networks) {
    ns << n.nameserver;
    dns << n.defaultNameserver;
    fake << n.fakeIpFilter;
    rex << n.routeExcludeAddress;
    bypass << n.bypassDomain;
    for (const auto& [k, v] : n.nameserverPolicy) out.nameserverPolicy.insert(k, v);
    for (const auto& [k, v] : n.hosts) out.hosts.insert(k, v);
    for (const auto& r : n.routeAddress)
      if (!routes.contains(r)) {
        routes.insert(r);
        out.routeAddress << r;
      }
  }
  out.nameserver = chain(ns);
  out.defaultNameserver = chain(dns);
  out.fakeIpFilter = chain(fake);
  out.routeExcludeAddress = chain(rex);
  out.bypassDomain = chain(bypass);
  return out;
}

QList<MitmNetworkChange> MitmNetwork::changes() const {
  QList<MitmNetworkChange> out;
  auto editRow = [&](MitmNetworkKey key, const std::optional<MitmListEdit>& e) {
    if (e) out << MitmNetworkChange{key, std::nullopt, {}, e};
  };
  editRow(MitmNetworkKey::nameserver, nameserver);
  editRow(MitmNetworkKey::defaultNameserver, defaultNameserver);
  editRow(MitmNetworkKey::fakeIpFilter, fakeIpFilter);
  for (const auto& [k, v] : nameserverPolicy) out << MitmNetworkChange{MitmNetworkKey::nameserverPolicy, k, v, {}};
  for (const auto& [k, v] : hosts) out << MitmNetworkChange{MitmNetworkKey::hosts, k, v, {}};
  if (!routeAddress.isEmpty()) out << MitmNetworkChange{MitmNetworkKey::routeAddress, std::nullopt, routeAddress, {}};
  editRow(MitmNetworkKey::routeExcludeAddress, routeExcludeAddress);
  editRow(MitmNetworkKey::bypassDomain, bypassDomain);
  return out;
}

void MitmNetwork::applyToDns(Json& dns) const {
  if (!dns.is_object()) dns = Json::object();
  auto apply = [&](const char* key, const std::optional<MitmListEdit>& e) {
    if (!e) return;
    auto it = dns.find(key);
    const QStringList existing = textList(it == dns.end() ? nullptr : &*it);
    dns[key] = jsonList(e->applyTo(existing));
  };
  apply("nameserver", nameserver);
  apply("default-nameserver", defaultNameserver);
  apply("fake-ip-filter", fakeIpFilter);
  if (!nameserverPolicy.isEmpty()) {
    Json policy = Json::object();
    auto it = dns.find("nameserver-policy");
    if (it != dns.end() && it->is_object()) policy = *it;
    for (const auto& [k, v] : nameserverPolicy) policy[k.toStdString()] = jsonList(v);
    dns["nameserver-policy"] = policy;
  }
}

// ---- addresses ----

std::optional<QString> mitmDnsServer(const QString& input) {
  const QString t = input.trimmed();
  if (t == QLatin1String("system") || t == QLatin1String("syslib")) return QStringLiteral("system://");
  if (t.startsWith(QLatin1String("h3://"))) {
    QString out = QStringLiteral("https://") + t.mid(5);
    out += out.contains(QLatin1Char('#')) ? QStringLiteral("&h3=true") : QStringLiteral("#h3=true");
    return out;
  }
  static const QRegularExpression scheme(
      withEcmaScriptSpaces(QStringLiteral(R"(^(?:udp|tcp|tls|https|http|quic|system|dhcp|rcode)://\S+$)")));
  if (scheme.match(t).hasMatch()) return t;
  static const QRegularExpression plain(QStringLiteral(R"(^\[?([0-9a-fA-F:.]+)\]?(?::\d{1,5})?$)"));
  auto m = plain.match(t);
  if (m.hasMatch() && mitmIsIp(m.captured(1))) return t;
  // The greedy address group swallows an IPv4 port ("192.0.2.1:53"); such a server is valid.
  static const QRegularExpression v4port(QStringLiteral(R"(^([0-9.]+):\d{1,5}$)"));
  if (auto p = v4port.match(t); p.hasMatch() && isIpv4Text(p.captured(1))) return t;
  return std::nullopt;
}

bool isMitmPlainDnsServer(const QString& text) {
  static const QRegularExpression plain(QStringLiteral(R"(^\[?([0-9a-fA-F:.]+)\]?(?::\d{1,5})?$)"));
  return text == QLatin1String("system://") || plain.match(text).hasMatch();
}

std::optional<QString> mitmRoute(const QString& input) {
  const QString t = input.trimmed();
  // The forms' own address checks: what a form refuses, a module cannot route either.
  if (isCidrText(t)) return t;
  if (isIpv4Text(t)) return t + QStringLiteral("/32");
  if (isIpv6Text(t)) return t + QStringLiteral("/128");
  return std::nullopt;
}

// ---- reader store ----

void MitmNetworkRecorder::editList(const QString& name, MitmListMark mark, const QStringList& values) {
  auto l = lists.value(name);
  l.append({mark, values});
  lists.insert(name, l);
}

MitmNetwork MitmNetworkRecorder::build(bool loon) const {
  auto fold = [&](const char* name) -> std::optional<MitmListEdit> {
    const auto* pairs = lists.find(QLatin1String(name));
    if (!pairs || pairs->isEmpty()) return std::nullopt;
    std::optional<MitmListEdit> out;
    for (const auto& [mark, values] : *pairs) {
      MitmListEdit e;
      MitmListMark m = mark;
      if (m == MitmListMark::plain) m = loon ? MitmListMark::append : MitmListMark::replace;
      if (m == MitmListMark::insert) e.insert = values;
      else if (m == MitmListMark::append) e.append = values;
      else {
        e.replace = true;
        e.insert = values;
      }
      out = out ? out->then(e) : e;
    }
    return out;
  };
  MitmNetwork n;
  const auto plainEdit = fold("dns-server");
  const auto encrypted = fold("encrypted-dns-server");
  std::optional<MitmListEdit> bootstrap;
  if (plainEdit && encrypted && !loon) {
    MitmListEdit b;
    b.replace = plainEdit->replace;
    for (const auto& v : plainEdit->insert)
      if (isMitmPlainDnsServer(v)) b.insert << v;
    for (const auto& v : plainEdit->append)
      if (isMitmPlainDnsServer(v)) b.append << v;
    bootstrap = b;
  }
  if (encrypted) n.nameserver = (!loon || !plainEdit) ? *encrypted : plainEdit->then(*encrypted);
  else n.nameserver = plainEdit;
  const auto dflt = fold("default-nameserver");
  n.defaultNameserver = dflt ? dflt : bootstrap;
  n.fakeIpFilter = fold("fake-ip-filter");
  n.routeExcludeAddress = fold("route-exclude-address");
  n.bypassDomain = fold("bypass-domain");
  n.nameserverPolicy = nameserverPolicy;
  n.hosts = hosts;
  n.routeAddress = routeAddress;
  return n;
}

}  // namespace ks
