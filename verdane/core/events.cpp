/*
 * Turns JSON pushed by the core into CoreEvent values and hands them to the registered listeners.
 * Events given to sendEvent wait in queue_ and leave one per posted drain, after which dispatch
 * decodes the payload for the matching callback. Parsing checks only the type; the shape of the
 * data is judged at dispatch. queue_ and scheduled_ have no lock, so sends belong on the thread
 * that runs the drains.
 */
#include "verdane/core/events.h"
#include "platform/runtime/runtime.h"
#include "platform/base/logger.h"
#include "verdane/models/app/core_read.h"

namespace ks::core {

CoreEvent CoreEvent::ksReadJson(const Json& j) {
  if (!j.is_object()) throw FormatError(QStringLiteral("Core event must be an object"));
  auto t = j.find("type");
  if (t == j.end() || !t->is_string()) throw FormatError(QStringLiteral("Core event \"type\" must be a text"));
  CoreEvent e;
  e.type = enumFromName<CoreEventType>(toQ(t->get_ref<const std::string&>()));
  auto d = j.find("data");
  // A missing payload becomes JSON null, so the event still parses and dispatch decides whether
  // its type can do without one.
  e.data = d == j.end() ? Json(nullptr) : *d;
  return e;
}

QList<CoreEvent> coreEventsFromData(const Json& value) {
  QList<CoreEvent> out;
  // A bad element costs only itself: from [valid event, 5, {}] comes one event, with 5 passed over
  // silently and {} logged for lacking a type.
  auto readOne = [&](const Json& element) {
    if (!element.is_object()) return;
    try {
      out.append(CoreEvent::ksReadJson(element));
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("Unable to parse Core event: ") + errorText(e), LogLevel::error);
    }
  };
  if (value.is_array())
    for (const auto& e : value) readOne(e);
  else
    readOne(value);
  return out;
}

// Takes {"connections": [...]} or a bare list; other shapes give an empty list. An entry that its
// reader rejects throws and loses the whole list.
QList<TrackerInfo> parseConnectionsEventData(const Json& value) {
  const Json* list = nullptr;
  if (value.is_object()) {
    auto it = value.find("connections");
    if (it != value.end()) list = &*it;
  } else if (value.is_array()) {
    list = &value;
  }
  QList<TrackerInfo> out;
  if (!list || !list->is_array() || list->empty()) return out;
  for (const auto& e : *list)
    if (e.is_object()) out.append(TrackerInfo::ksReadJson(e));
  return out;
}

CoreEventManager& CoreEventManager::instance() {
  static CoreEventManager m;
  return m;
}

void CoreEventManager::addListener(CoreEventListener* listener) { listeners_.append(listener); }

// Listeners are not owned. One added twice is called twice per event, and a removal takes out one
// entry.
void CoreEventManager::removeListener(CoreEventListener* listener) { listeners_.removeOne(listener); }

void CoreEventManager::sendEvent(const CoreEvent& event) {
  queue_.push_back(event);
  if (scheduled_) return;
  scheduled_ = true;
  rt::post([this] { drain(); });
}

void CoreEventManager::drain() {
  scheduled_ = false;
  // One event per turn keeps later sends behind earlier ones and lets the loop breathe.
  if (queue_.empty()) return;
  CoreEvent e = std::move(queue_.front());
  queue_.pop_front();
  // The next turn is booked before dispatch: with A and B queued, a C sent by a listener of A
  // lands behind B without a second post.
  if (!queue_.empty()) {
    scheduled_ = true;
    rt::post([this] { drain(); });
  }
  dispatch(e);
}

void CoreEventManager::dispatch(const CoreEvent& event) {
  // The copy keeps the loop valid when a callback adds or removes listeners; such changes count
  // from the next event.
  auto copy = listeners_;
  using namespace coreread;
  for (CoreEventListener* l : copy) {
    // The try sits inside the loop so that one throwing listener does not keep the event from the
    // rest.
    try {
      const Json& d = event.data;
      auto needObject = [&] {
        if (!d.is_object()) throw FormatError(QStringLiteral("expected an object, found %1").arg(jsonKind(d)));
      };
      auto needText = [&]() -> QString {
        if (!d.is_string()) throw FormatError(QStringLiteral("expected a text, found %1").arg(jsonKind(d)));
        return toQ(d.get_ref<const std::string&>());
      };
      switch (event.type) {
        case CoreEventType::log: needObject(); l->onLog(Log::ksReadJson(d)); break;
        case CoreEventType::delay: needObject(); l->onDelay(Delay::ksReadJson(d)); break;
        case CoreEventType::request: needObject(); l->onRequest(TrackerInfo::ksReadJson(d)); break;
        case CoreEventType::requestTraffic:
          if (!d.is_array()) throw FormatError(QStringLiteral("expected a list, found %1").arg(jsonKind(d)));
          l->onRequestTraffic(d);
          break;
        case CoreEventType::dns: needObject(); l->onDns(DnsQuery::ksReadJson(d)); break;
        case CoreEventType::loaded: l->onLoaded(needText()); break;
        case CoreEventType::crash: l->onCrash(needText()); break;
        case CoreEventType::geoUpdate: {
          needObject();
          QString type = requiredText(d, "type");
          const Json* updating = field(d, "updating");
          // The pointer is dereferenced below, so this relies on fail throwing.
          if (!updating || !updating->is_boolean()) fail("updating", "a truth value");
          bool skipped = boolOr(d, "skipped");
          l->onGeoUpdate(type, updating->get<bool>(), skipped, optText(d, "error"));
          break;
        }
        case CoreEventType::routeChanged: needObject(); l->onRouteChanged(RouteSnapshot::ksReadJson(d)); break;
        case CoreEventType::dialerLoop: l->onDialerLoop(needText()); break;
        case CoreEventType::traffic:
          if (d.is_object()) l->onTraffic(d);
          break;
        case CoreEventType::connections: l->onConnections(parseConnectionsEventData(d)); break;
      }
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("Unable to dispatch Core event ") + enumName(event.type) + QStringLiteral(": ") +
                            errorText(e),
                        LogLevel::error);
    }
  }
}

}  // namespace ks::core
