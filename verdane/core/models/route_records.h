/*
 * Declares the route state the core reports, the probes that can be asked for and their results.
 * Results carry coreEpoch and routeVersion, the same pair RouteSnapshot holds, so a result can be
 * set against a snapshot. The Params structs declare no ksReadJson, while the others do.
 */
#pragma once
// Which way traffic goes, as the core reports it, and the probes stamped with it.
#include "platform/base/record.h"

namespace ks::core {

struct RouteSnapshot {
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  bool running = false;
  // The keys given here are spelled again in ksReadJson, so a rename must reach both.
  KS_RECORD(RouteSnapshot, KS_F(coreEpoch).key("core-epoch"), KS_F(routeVersion).key("route-version"), KS_F(running))
  static RouteSnapshot ksReadJson(const Json& j);
};

// Its three texts are filled by position in the reader; reordering them here would silently mix
// them up.
struct RouteHit {
  QString host;
  QString proxy;
  QString exit;
  KS_RECORD(RouteHit, KS_F(host), KS_F(proxy), KS_F(exit))
  static RouteHit ksReadJson(const Json& j);
};

struct CheckRoutesParams {
  // A list of routes, each itself a list of hits, so one request can carry several.
  QList<QList<RouteHit>> routes;
  KS_RECORD(CheckRoutesParams, KS_F(routes))
};

struct RouteCheck {
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  QList<bool> held;
  KS_RECORD(RouteCheck, KS_F(coreEpoch).key("core-epoch"), KS_F(routeVersion).key("route-version"), KS_F(held))
  static RouteCheck ksReadJson(const Json& j);
};

struct OutboundIpParams {
  QString proxyName;
  QList<QString> urls;
  // Holds when the caller sets no timeout; ServiceCheckParams starts from a higher one.
  int64_t timeout = 6000;
  KS_RECORD(OutboundIpParams, KS_F(proxyName).key("proxy-name"), KS_F(urls), KS_F(timeout))
};

struct OutboundIpResult {
  QString url;
  QString body;
  int64_t delay = 0;
  QList<QString> chains;
  // Empty when no error was given, which keeps that apart from an error with an empty text.
  std::optional<QString> error;
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  QList<RouteHit> hits;
  QList<RouteHit> nodeHits;
  KS_RECORD(OutboundIpResult, KS_F(url), KS_F(body), KS_F(delay), KS_F(chains), KS_F(error),
            KS_F(coreEpoch).key("core-epoch"), KS_F(routeVersion).key("route-version"), KS_F(hits),
            KS_F(nodeHits).key("node-hits"))
  static OutboundIpResult ksReadJson(const Json& j);
};

struct ServiceCheckParams {
  QString proxyName;
  QList<QString> names;
  int64_t timeout = 10000;
  KS_RECORD(ServiceCheckParams, KS_F(proxyName).key("proxy-name"), KS_F(names), KS_F(timeout))
};

struct ServiceCheckItem {
  QString name;
  QString status;
  QString region;
  QString ip;
  int64_t delay = 0;
  QList<QString> chains;
  // Plain integer, 0 until set; it is not turned into a date-time here.
  int64_t checkedAt = 0;
  int64_t coreEpoch = 0;
  int64_t routeVersion = 0;
  QList<RouteHit> hits;
  KS_RECORD(ServiceCheckItem, KS_F(name), KS_F(status), KS_F(region), KS_F(ip), KS_F(delay), KS_F(chains),
            KS_F(checkedAt).key("checked-at"), KS_F(coreEpoch).key("core-epoch"), KS_F(routeVersion).key("route-version"),
            KS_F(hits))
  static ServiceCheckItem ksReadJson(const Json& j);
};

}  // namespace ks::core
