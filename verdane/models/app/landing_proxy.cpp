#include "verdane/models/app/landing_proxy.h"

#include "platform/base/errors.h"
#include "platform/base/logger.h"

#include <QSet>
#include <cmath>

namespace ks {

namespace {

// Thrown inside one item: that item is left out, the others stay.
struct Damaged {};

// A text member: a text as it is, a number as its decimal text; null or missing gives `fallback`.
QString textOf(const Json& item, const char* key, const QString& fallback) {
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (it->is_string()) return toQ(it->get<std::string>());
  if (it->is_number_integer()) return QString::number(it->get<int64_t>());
  if (it->is_number_unsigned()) return QString::number(it->get<uint64_t>());
  throw Damaged{};
}

int64_t portOf(const Json& item) {
  auto it = item.find("port");
  if (it == item.end() || it->is_null()) return 1080;
  int64_t port = 0;
  if (it->is_number_integer() || it->is_number_unsigned()) {
    port = it->get<int64_t>();
  } else if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d)) throw Damaged{};
    port = int64_t(std::trunc(d));
  } else if (it->is_string()) {
    bool ok = false;
    port = toQ(it->get<std::string>()).trimmed().toLongLong(&ok);
    if (!ok) throw Damaged{};
  } else {
    throw Damaged{};
  }
  // Kept as stored, in range or not: the edit page checks the ports it writes.
  return port;
}

}  // namespace

QString newLandingProxyId(const LandingProxies& store, int64_t nowMs) {
  QSet<QString> taken;
  for (const LandingProxy& p : store.items) taken.insert(p.id);
  int64_t id = nowMs;
  while (taken.contains(QString::number(id))) ++id;
  return QString::number(id);
}

LandingProxiesRead readLandingProxies(const QString& text, int64_t nowMs) {
  LandingProxiesRead out;
  try {
    const Json doc = parseJson(text.toUtf8());
    if (!doc.is_object()) throw FormatError(QStringLiteral("the document is not an object"));
    if (auto it = doc.find("activeId"); it != doc.end() && !it->is_null()) {
      if (it->is_string()) out.value.activeId = toQ(it->get<std::string>());
      else if (it->is_number_integer()) out.value.activeId = QString::number(it->get<int64_t>());
    }
    auto items = doc.find("items");
    if (items != doc.end() && !items->is_null()) {
      if (!items->is_array()) throw FormatError(QStringLiteral("the items are not a list"));
      // Ids are drawn after every stored id is known, so a drawn one never repeats a later item's.
      QList<std::pair<LandingProxy, bool>> read;
      for (const Json& item : *items) {
        try {
          if (!item.is_object()) throw Damaged{};
          LandingProxy p;
          p.id = textOf(item, "id", QString());
          p.label = textOf(item, "label", QString());
          p.ip = textOf(item, "ip", QString());
          p.port = portOf(item);
          p.username = textOf(item, "username", QString());
          p.password = textOf(item, "password", QString());
          p.protocol = textOf(item, "protocol", QStringLiteral("socks5"));
          const bool needsId = p.id.isEmpty();
          read.append({std::move(p), needsId});
        } catch (const Damaged&) {
          ++out.discarded;
        }
      }
      for (const auto& [p, needsId] : read) out.value.items.append(p);
      for (qsizetype i = 0; i < read.size(); ++i)
        if (read[i].second) out.value.items[i].id = newLandingProxyId(out.value, nowMs);
    }
  } catch (const std::exception& e) {
    out.value = {};
    out.discarded = 0;
    out.error = QString::fromUtf8(e.what());
  }
  if (out.discarded > 0)
    commonPrint().log(QStringLiteral("Discarded damaged chain proxy entries: %1").arg(out.discarded), LogLevel::warning);
  return out;
}

QString writeLandingProxies(const LandingProxies& store) {
  Json doc = Json::object();
  doc["activeId"] = store.activeId ? Json(toStd(*store.activeId)) : Json();
  Json items = Json::array();
  for (const LandingProxy& p : store.items) items.push_back(landingProxyJson(p));
  doc["items"] = std::move(items);
  return jsonText(doc);
}

std::optional<LandingProxy> activeLandingProxy(const LandingProxies& store) {
  if (!store.activeId || store.activeId->isEmpty()) return std::nullopt;
  for (const LandingProxy& p : store.items)
    if (p.id == *store.activeId && !p.ip.isEmpty()) return p;
  return std::nullopt;
}

QString landingProxyTitle(const LandingProxy& item) {
  if (!item.label.isEmpty()) return item.label;
  return item.ip + QLatin1Char(':') + QString::number(item.port);
}

Json landingProxyJson(const LandingProxy& p) {
  Json j = Json::object();
  j["id"] = toStd(p.id);
  j["label"] = toStd(p.label);
  j["ip"] = toStd(p.ip);
  j["port"] = p.port;
  j["username"] = toStd(p.username);
  j["password"] = toStd(p.password);
  j["protocol"] = toStd(p.protocol);
  return j;
}

}  // namespace ks
