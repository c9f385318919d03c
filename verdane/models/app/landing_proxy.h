#pragma once
// The landing ("chain") proxies: the user's own SOCKS5 or HTTP servers through which every proxy
// of a subscription profile can leave, kept as one JSON document in the encrypted preferences.
// One reader serves the list page and the configuration setup, so both see the same items.
#include "platform/base/json.h"
#include "platform/base/record.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace ks {

// One landing proxy; an edit replaces the whole value.
struct LandingProxy {
  QString id;
  QString label;  // may be empty: the address names it then
  QString ip;
  int64_t port = 1080;
  QString username;  // empty: no authentication
  QString password;
  QString protocol = QStringLiteral("socks5");  // "socks5" or "http"
  KS_RECORD(LandingProxy, KS_F(id), KS_F(label), KS_F(ip), KS_F(port), KS_F(username), KS_F(password).secret(true), KS_F(protocol))
};

// The whole document: items in the order the user added them, and the active one's id.
struct LandingProxies {
  std::optional<QString> activeId;
  QList<LandingProxy> items;
  bool operator==(const LandingProxies&) const = default;
};

// What a read found besides the items.
struct LandingProxiesRead {
  LandingProxies value;
  int discarded = 0;                 // items too damaged to keep
  std::optional<QString> error;      // the document itself could not be read (nothing kept)
};

// Reads the stored text item by item: a member of another JSON type is converted where it can be
// (a port "1080" as 1080, a port 1080.5 as 1080, a numeric id as its decimal text); port and
// protocol are kept as written. An item that still does not read (not an object, a port that is no
// number, a list where a text belongs) is left out, and one warning "Discarded damaged ..." tells
// how many. Items without an id get one unique in the document from `nowMs`.
LandingProxiesRead readLandingProxies(const QString& text, int64_t nowMs);
// The document text: "activeId" first, then "items" with their members in stored order.
QString writeLandingProxies(const LandingProxies& store);

// `nowMs` in decimal, or the next number above it that no item of `store` has as its id.
QString newLandingProxyId(const LandingProxies& store, int64_t nowMs);
// The first item whose id is the non-empty active id and whose address is not empty.
std::optional<LandingProxy> activeLandingProxy(const LandingProxies& store);
// The row's title: the label, or "ip:port" when it is empty.
QString landingProxyTitle(const LandingProxy& item);
// The item as the setup's chain reads it.
Json landingProxyJson(const LandingProxy& item);

}  // namespace ks
