/*
 * Reads the machine's network and turns its changes into application state. Platform reachability
 * passes as result lists through the restore watcher, which has the panel action catch up after an
 * outage. Native events reach the view state, which stores the Wi-Fi flag in a record shared with
 * SSID reads that may finish late, starts a new read and then passes the event to the view's
 * callback. A separate handler, with its own memory of the VPN flag, refreshes the local address
 * and reports to the core. Both streams come from the port in the container, so its provider must
 * be overridden first.
 */
#include "verdane/manager/connectivity.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "hostlink/wifi.h"
#include "platform/runtime/timing.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/action_core.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/probe_route.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <algorithm>

namespace ks {

bool connectivityResultsLookOnline(const QList<ConnectivityResult>& results) {
  return std::any_of(results.begin(), results.end(), [](ConnectivityResult r) { return r != ConnectivityResult::none; });
}

void NetworkRestoreWatcher::onResults(const QList<ConnectivityResult>& results) {
  const bool online = connectivityResultsLookOnline(results);
  const rt::Millis now = rt::Clock::now();
  // Only the first offline reading sets the start, so repeated ones do not shorten the outage.
  // Offline at 1000 ms, offline again at 2500 and online at 3200 gives 2200 ms, which is a
  // restore; restarting at 2500 would give 700 and none.
  if (!online && !offlineSince_) offlineSince_ = now;
  std::optional<std::chrono::microseconds> offlineFor;
  if (offlineSince_) offlineFor = std::chrono::milliseconds(now - *offlineSince_);
  const bool initialized = d_.isInitialized && d_.isInitialized();
  // This must run before the two updates below, because it needs the previous reading and the
  // start of the outage. An outage that ends before the app is initialised is dropped, since
  // lastOnline_ turns true all the same.
  if (shouldTriggerNetworkRestore(initialized, online, offlineFor, lastOnline_) && d_.onRestored) d_.onRestored();
  if (online) offlineSince_.reset();
  lastOnline_ = online;
}

namespace {
// The action is held by value, so it stays alive in the coroutine frame until the catch-up ends.
QCoro::Task<void> catchUpPanel(std::shared_ptr<PanelAction> panel) {
  auto restored = panel->onNetworkRestored();
  co_await std::move(restored);
}
}  // namespace

rt::StreamSubscription watchNetworkRestore(sc::Container& container) {
  ConnectivityPort* port = container.read(connectivityPortProvider);
  if (!port || !port->results) return {};
  rt::Stream<QList<ConnectivityResult>> results = port->results();
  if (!results.isValid()) return {};
  // The callbacks keep this raw pointer, so the container must outlive the returned subscription.
  sc::Container* c = &container;
  auto watcher = std::make_shared<NetworkRestoreWatcher>(NetworkRestoreWatcher::Deps{
      [c] { return c->read(initProvider); },
      [c] { rt::spawn(catchUpPanel(c->notifier(panelActionProvider)), QStringLiteral("network restored")); }});
  // The listener's copy of the pointer keeps the watcher, and with it the memory of the last
  // reading, alive after this function returns.
  return results.listen([watcher](const QList<ConnectivityResult>& r) { watcher->onResults(r); },
                        [](std::exception_ptr e) {
                          commonPrint().log(QStringLiteral("Panel connectivity watcher: ") + core::compactError(e),
                                            LogLevel::warning);
                        });
}

rt::Stream<QList<ConnectivityResult>> platformConnectivityResults() {
  if (!QNetworkInformation::instance() &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    return {};
  QNetworkInformation* info = QNetworkInformation::instance();
  // Unknown gives no reading at all, so listeners keep their last state instead of seeing a false
  // outage. Every level other than Unknown and Disconnected counts as online, even one that
  // reaches only the local network; the medium then just picks the label.
  auto resultsNow = [info]() -> std::optional<QList<ConnectivityResult>> {
    switch (info->reachability()) {
      case QNetworkInformation::Reachability::Unknown: return std::nullopt;
      case QNetworkInformation::Reachability::Disconnected: return QList<ConnectivityResult>{ConnectivityResult::none};
      default: break;
    }
    switch (info->transportMedium()) {
      case QNetworkInformation::TransportMedium::Ethernet: return QList<ConnectivityResult>{ConnectivityResult::ethernet};
      case QNetworkInformation::TransportMedium::WiFi: return QList<ConnectivityResult>{ConnectivityResult::wifi};
      case QNetworkInformation::TransportMedium::Cellular: return QList<ConnectivityResult>{ConnectivityResult::mobile};
      case QNetworkInformation::TransportMedium::Bluetooth: return QList<ConnectivityResult>{ConnectivityResult::bluetooth};
      default: return QList<ConnectivityResult>{ConnectivityResult::other};
    }
  };
  rt::StreamController<QList<ConnectivityResult>> controller;
  // Both connections hang on this object, so deleting it on cancel ends them together while the
  // shared QNetworkInformation instance lives on.
  auto* context = new QObject();
  auto publish = [controller, resultsNow]() mutable {
    if (auto r = resultsNow()) controller.add(*r);
  };
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, publish);
  QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, publish);
  controller.setOnCancel([context] { context->deleteLater(); });
  // The signals tell only of changes, so the first reading is pushed by hand.
  publish();
  return controller.stream();
}

bool shouldTriggerNetworkRestore(bool initialized, bool onlineNow, std::optional<std::chrono::microseconds> offlineFor,
                                 std::optional<bool> lastOnline) {
  using namespace std::chrono_literals;
  // The has_value test must stay ahead of the dereference. An outage of exactly 2 s counts; one of
  // 1999 ms does not.
  return initialized && lastOnline.has_value() && !*lastOnline && onlineNow && offlineFor && *offlineFor >= 2s;
}

bool NetworkInterfaceInfo::isWifi() const {
  // The substring tests accept wlan0 and wlan1 alike, while the last two names must match whole:
  // eth1 is not taken for Wi-Fi.
  const QString n = name.toLower();
  return n.contains(QStringLiteral("wlan")) || n.contains(QStringLiteral("wi-fi")) || n == QStringLiteral("en0") ||
         n == QStringLiteral("eth0");
}

bool NetworkInterfaceInfo::includesIPv4() const {
  return std::any_of(addresses.begin(), addresses.end(),
                     [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
}

QCoro::Task<QList<NetworkInterfaceInfo>> listNetworkInterfaces() {
  QList<NetworkInterfaceInfo> out;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    NetworkInterfaceInfo info;
    // On Windows this is the friendly name, such as "Wi-Fi", which isWifi looks for; elsewhere it
    // is the interface name, such as wlan0.
    info.name = i.humanReadableName();
    for (const QNetworkAddressEntry& e : i.addressEntries()) info.addresses << e.ip();
    out << info;
  }
  co_return out;
}

QString localIpAddressOf(QList<NetworkInterfaceInfo> interfaces) {
  // Wi-Fi outranks IPv4: with eth1 holding an IPv4 address and wlan0 only an IPv6 one, wlan0 sorts
  // first and its IPv6 address is returned. The stable sort keeps the system's order among equals,
  // so the answer does not jump between calls. The list is a copy, so the caller's order is
  // untouched.
  std::stable_sort(interfaces.begin(), interfaces.end(), [](const NetworkInterfaceInfo& a, const NetworkInterfaceInfo& b) {
    if (a.isWifi() != b.isWifi()) return a.isWifi();
    return a.includesIPv4() && !b.includesIPv4();
  });
  for (const auto& i : interfaces) {
    if (i.addresses.isEmpty()) continue;
    QList<QHostAddress> addresses = i.addresses;
    std::stable_sort(addresses.begin(), addresses.end(), [](const QHostAddress& a, const QHostAddress& b) {
      return a.protocol() == QAbstractSocket::IPv4Protocol && b.protocol() != QAbstractSocket::IPv4Protocol;
    });
    return addresses.first().toString();
  }
  return {};
}

// Taking the lister by value keeps the captures of a coroutine lambda alive in this frame while
// its task is awaited.
QCoro::Task<QString> getLocalIpAddress(InterfaceLister list) {
  auto listed = list();
  const QList<NetworkInterfaceInfo> interfaces = co_await std::move(listed);
  co_return localIpAddressOf(interfaces);
}



ConnectivityPort* requireConnectivityPort(sc::Ref) {
  throw StateError(QStringLiteral("connectivityPortProvider has no override"));
}

namespace {

// The reads' shared facts, apart from the view so that a late read never touches a disposed one.
struct SsidReads {
  // Number of the newest read; a result carrying an older number is dropped by publish.
  int64_t sequence = 0;
  // False until the first network event, so a settings change before it cannot start a read.
  bool onWifi = false;
  bool mounted = true;
  sc::Container* container = nullptr;
  ConnectivityPort* port = nullptr;
};

bool publish(const std::shared_ptr<SsidReads>& s, int64_t n, std::optional<QString> ssid) {
  if (n != s->sequence || !s->mounted) return false;
  s->container->notifier(currentSSIDProvider)->setState(std::move(ssid));
  return true;
}

QCoro::Task<void> updateSsid(std::shared_ptr<SsidReads> s) {
  // The number is taken before the checks, so a call that reads nothing still outdates one in
  // flight. If read 4 is waiting when the machine leaves Wi-Fi, call 5 publishes no name, and the
  // late result of 4 is dropped because 4 is not 5.
  const int64_t n = ++s->sequence;
  const bool excluded = !s->container->read(excludeSSIDsProvider).isEmpty();
  // The permission is the reader's to weigh: a change of it reads again, it never stops a read.
  if (!s->onWifi || s->container->read(safeModeProvider) || !excluded || !s->port->readSsid) {
    publish(s, n, std::nullopt);
    co_return;
  }
  std::optional<QString> ssid;
  try {
    auto read = s->port->readSsid();
    ssid = co_await std::move(read);
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Unable to read the Wi-Fi SSID: ") + errorText(e), LogLevel::warning);
    // A failed read clears the name, as the previous one may belong to another network, unless a
    // newer call has taken over.
    publish(s, n, std::nullopt);
    co_return;
  }
  if (publish(s, n, ssid)) commonPrint().log(QStringLiteral("Wi-fi SSID: ") + ssid.value_or(QString()));
}

// Owns the shared record. Its listeners hold the record weakly, while a running read holds it
// strongly, which is why the record needs its own mounted flag.
class ConnectivityManagerState : public tk::State<ConnectivityManager> {
 public:
  void initState() override {
    sc::Container* container = tk::ProviderScope::containerOf(context());
    if (!container) return;
    reads_->container = container;
    reads_->port = container->read(connectivityPortProvider);
    std::weak_ptr<SsidReads> weak = reads_;
    auto update = [weak] {
      if (auto s = weak.lock()) rt::spawn(updateSsid(s), QStringLiteral("wifi ssid"));
    };
    if (reads_->port->changes) {
      stream_ = reads_->port->changes();
      events_ = stream_.listen([this, weak, update](const hostlink::NetworkState& e) {
        auto s = weak.lock();
        if (!s || !s->mounted) return;
        // The flag is set before update(), because the read decides by it whether to ask for a
        // name.
        s->onWifi = e.wifi;
        update();
        if (view().onChanged) view().onChanged(e);
      }, [](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          commonPrint().log(QStringLiteral("network change events failed: ") + errorText(e), LogLevel::warning);
        }
      });
    }
    // The list is reduced to whether it has entries, so adding a second SSID starts no read; only
    // the step between empty and filled does.
    excluded_ = container->listen(sc::select(excludeSSIDsProvider, [](const QStringList& l) { return !l.isEmpty(); }),
                                  [update](const std::optional<bool>&, const bool&) { update(); });
    permitted_ = container->listen(
        sc::select(locationPermissionsProvider, [](const WifiSsidPermission& p) { return p == WifiSsidPermission::granted; }),
        [update](const std::optional<bool>&, const bool&) { update(); });
  }
  void dispose() override {
    // A read still waiting keeps the record alive past this point; the flag makes publish discard
    // its result instead of using the container.
    reads_->mounted = false;
    events_ = {};
    excluded_ = {};
    permitted_ = {};
  }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  std::shared_ptr<SsidReads> reads_ = std::make_shared<SsidReads>();
  rt::Stream<hostlink::NetworkState> stream_;
  rt::StreamSubscription events_;
  sc::Subscription excluded_, permitted_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectivityManager::createState() const {
  return std::make_unique<ConnectivityManagerState>();
}

void NetworkChangeHandler::operator()(const hostlink::NetworkState& state) {
  commonPrint().log(QStringLiteral("connectivityChanged wifi: %1 vpn: %2")
                        .arg(state.wifi ? QStringLiteral("true") : QStringLiteral("false"),
                             state.vpn ? QStringLiteral("true") : QStringLiteral("false")));
  container_.notifier(systemActionProvider)->updateLocalIpDebounced();
  // An event that flips the VPN flag is only remembered. From the initial false, two events with
  // the VPN on give nothing for the first and a report for the second.
  if (state.vpn == lastVpn_) {
    container_.notifier(routeTrackerProvider)->bumpHostEpoch();
    sc::Container* c = &container_;
    rt::ScheduledTask report = [c]() -> QCoro::Task<> { co_await c->notifier(coreActionProvider)->reportNetworkChange(); };
    // Each further event restarts the wait: events at 0, 100 and 250 ms lead to one report at
    // about 450. The epoch above is bumped for each of them without waiting.
    rt::debouncer().call(FunctionTag::networkChange, std::move(report), rt::Millis(200));
  }
  lastVpn_ = state.vpn;
}

}  // namespace ks
