/*
 * Reads the core's route state and probe results from JSON. The record readers check for an object
 * and take their fields through coreread, while two local helpers cover lists of hits and of truth
 * values. OutboundIpResult and ServiceCheckItem reach RouteHit through the first, RouteCheck uses
 * the second.
 */
#include "verdane/core/models/route_records.h"
#include "verdane/models/app/core_read.h"

namespace ks::core {

using namespace coreread;

namespace {
// A missing key gives an empty list. The element check comes before RouteHit's reader so that a
// wrong element is reported under the list's own key.
QList<RouteHit> hitsOr(const Json& obj, const char* key) {
  QList<RouteHit> out;
  const Json* v = field(obj, key);
  if (!v) return out;
  if (!v->is_array()) fail(key, "a list of objects");
  for (const auto& e : *v) {
    if (!e.is_object()) fail(key, "a list of objects");
    out.append(RouteHit::ksReadJson(e));
  }
  return out;
}
QList<bool> boolsOr(const Json& obj, const char* key) {
  QList<bool> out;
  const Json* v = field(obj, key);
  if (!v) return out;
  if (!v->is_array()) fail(key, "a list of truth values");
  for (const auto& e : *v) {
    // Numbers are not taken for truth values: [true, 1] is an error at the second element.
    if (!e.is_boolean()) fail(key, "a list of truth values");
    out.append(e.get<bool>());
  }
  return out;
}
}  // namespace

RouteSnapshot RouteSnapshot::ksReadJson(const Json& j) {
  requireObject(j, "RouteSnapshot");
  // Filled by position; epoch and version are both int64_t, so a swap would go unnoticed.
  return RouteSnapshot{intOr(j, "core-epoch"), intOr(j, "route-version"), boolOr(j, "running")};
}

RouteHit RouteHit::ksReadJson(const Json& j) {
  requireObject(j, "RouteHit");
  return RouteHit{textOr(j, "host"), textOr(j, "proxy"), textOr(j, "exit")};
}

RouteCheck RouteCheck::ksReadJson(const Json& j) {
  requireObject(j, "RouteCheck");
  return RouteCheck{intOr(j, "core-epoch"), intOr(j, "route-version"), boolsOr(j, "held")};
}

OutboundIpResult OutboundIpResult::ksReadJson(const Json& j) {
  requireObject(j, "OutboundIpResult");
  OutboundIpResult r;
  r.url = textOr(j, "url");
  r.body = textOr(j, "body");
  r.delay = intOr(j, "delay");
  r.chains = textListOr(j, "chains");
  // Stays optional, unlike the other texts here.
  r.error = optText(j, "error");
  r.coreEpoch = intOr(j, "core-epoch");
  r.routeVersion = intOr(j, "route-version");
  r.hits = hitsOr(j, "hits");
  // Same shape as hits, under a key of its own.
  r.nodeHits = hitsOr(j, "node-hits");
  return r;
}

ServiceCheckItem ServiceCheckItem::ksReadJson(const Json& j) {
  requireObject(j, "ServiceCheckItem");
  ServiceCheckItem s;
  s.name = textOr(j, "name");
  s.status = textOr(j, "status");
  s.region = textOr(j, "region");
  s.ip = textOr(j, "ip");
  s.delay = intOr(j, "delay");
  s.chains = textListOr(j, "chains");
  s.checkedAt = intOr(j, "checked-at");
  s.coreEpoch = intOr(j, "core-epoch");
  s.routeVersion = intOr(j, "route-version");
  s.hits = hitsOr(j, "hits");
  return s;
}

}  // namespace ks::core
