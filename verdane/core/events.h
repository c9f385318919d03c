#pragma once
// Pushes from the core and the process-wide manager that delivers them, one at a time and in
// order, to the registered listeners.
#include "platform/base/record.h"
#include "verdane/core/models/route_records.h"
#include "verdane/core/models/selection_records.h"
#include "verdane/models/app/core_records.h"
#include <QList>
#include <deque>

namespace ks::core {

enum class CoreEventType { log, delay, request, requestTraffic, dns, loaded, crash, geoUpdate, routeChanged, dialerLoop, traffic, connections };
KS_ENUM(CoreEventType, KS_E(log), KS_E(delay), KS_E(request), KS_E(requestTraffic), KS_E(dns), KS_E(loaded),
        KS_E(crash), KS_E(geoUpdate), KS_E(routeChanged), KS_E(dialerLoop), KS_E(traffic), KS_E(connections))

struct CoreEvent {
  CoreEventType type = CoreEventType::log;
  Json data;
  KS_RECORD(CoreEvent, KS_F(type), KS_F(data))
  // "type" must be exactly one of the twelve names.
  static CoreEvent ksReadJson(const Json& j);
};

// One operation per event type; each does nothing unless overridden.
class CoreEventListener {
 public:
  virtual ~CoreEventListener() = default;
  virtual void onLog(const Log&) {}
  virtual void onDelay(const Delay&) {}
  virtual void onRequest(const TrackerInfo&) {}
  virtual void onRequestTraffic(const Json& items) {}
  virtual void onDns(const DnsQuery&) {}
  virtual void onLoaded(const QString& providerName) {}
  virtual void onCrash(const QString& message) {}
  virtual void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) {}
  virtual void onRouteChanged(const RouteSnapshot& snapshot) {}
  virtual void onDialerLoop(const QString& name) {}
  virtual void onTraffic(const Json& traffic) {}
  virtual void onConnections(const QList<TrackerInfo>& connections) {}
};

QList<CoreEvent> coreEventsFromData(const Json& value);
QList<TrackerInfo> parseConnectionsEventData(const Json& value);

class CoreEventManager {
 public:
  static CoreEventManager& instance();
  void addListener(CoreEventListener* listener);
  void removeListener(CoreEventListener* listener);
  // Delivered in a later turn of the event loop, after every event sent before it.
  void sendEvent(const CoreEvent& event);

 private:
  void drain();
  void dispatch(const CoreEvent& event);
  QList<CoreEventListener*> listeners_;
  std::deque<CoreEvent> queue_;
  bool scheduled_ = false;
};

inline CoreEventManager& coreEventManager() { return CoreEventManager::instance(); }

}  // namespace ks::core
