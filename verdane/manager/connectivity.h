#pragma once
// How the app reads the machine's network: whether the platform's connectivity results look
// online, when coming back online counts as a restore after an outage, and which local address
// is shown to the user; and the manager of the root view that follows the native network events.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include <QHostAddress>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks {

enum class ConnectivityResult { none, wifi, ethernet, mobile, vpn, bluetooth, other };

// Any result other than `none`; an empty list is offline.
bool connectivityResultsLookOnline(const QList<ConnectivityResult>& results);

// True exactly when the app is initialised, the last reading was offline (an absent reading, as
// before the first event, does not count), the machine is online now and the outage lasted at
// least 2 s.
bool shouldTriggerNetworkRestore(bool initialized, bool onlineNow, std::optional<std::chrono::microseconds> offlineFor,
                                 std::optional<bool> lastOnline);

// One network interface (loopback excluded) with its addresses.
struct NetworkInterfaceInfo {
  QString name;
  QList<QHostAddress> addresses;
  // The name in lower case contains "wlan" or "wi-fi", or is "en0" or "eth0".
  bool isWifi() const;
  bool includesIPv4() const;
};

// The interfaces of the machine without loopback ones; replaceable for tests.
using InterfaceLister = std::function<QCoro::Task<QList<NetworkInterfaceInfo>>()>;
QCoro::Task<QList<NetworkInterfaceInfo>> listNetworkInterfaces();

// The address to show: Wi-Fi interfaces first, then those with an IPv4 address; of the first
// interface that has addresses, an IPv4 one first. Empty when no interface has an address.
QString localIpAddressOf(QList<NetworkInterfaceInfo> interfaces);
QCoro::Task<QString> getLocalIpAddress(InterfaceLister list = &listNetworkInterfaces);

// ---- the manager of the root view ----

// What the connectivity manager reads: the native network-change events and the Wi-Fi name; and
// what the root view watches for a restore after an outage: the platform's connectivity results.
// Start-up hands in the native bridge's and the platform's; tests hand in their own.
struct ConnectivityPort {
  std::function<rt::Stream<hostlink::NetworkState>()> changes;
  std::function<QCoro::Task<std::optional<QString>>()> readSsid;
  // None: the platform has no connectivity watcher and no restore is noticed.
  std::function<rt::Stream<QList<ConnectivityResult>>()> results;
};

// The platform's connectivity results over Qt's network information (its reachability and
// transport medium): the current results at once and again on each change. An invalid stream
// where no backend loads.
rt::Stream<QList<ConnectivityResult>> platformConnectivityResults();

// The root view's memory of the platform connectivity: when the machine comes back online after an
// outage of at least 2 s while the app is initialised, `onRestored` runs (once per outage). The
// first reading after start never counts as a restore. Times come from the runtime clock.
class NetworkRestoreWatcher {
 public:
  struct Deps {
    std::function<bool()> isInitialized;
    std::function<void()> onRestored;
  };
  explicit NetworkRestoreWatcher(Deps deps) : d_(std::move(deps)) {}
  void onResults(const QList<ConnectivityResult>& results);

 private:
  Deps d_;
  std::optional<bool> lastOnline_;
  std::optional<rt::Millis> offlineSince_;
};

// The root view's restore watch: the port's platform results through a NetworkRestoreWatcher that
// asks the panel to catch up (PanelAction.onNetworkRestored). A stream error is logged and the
// watch stays. An inactive subscription without a platform watcher.
rt::StreamSubscription watchNetworkRestore(sc::Container& container);

ConnectivityPort* requireConnectivityPort(sc::Ref ref);
// Overridden by the start-up object; reading it without an override fails.
inline constexpr sc::Provider<ConnectivityPort*> connectivityPortProvider{"connectivityPortProvider", sc::keepAlive,
                                                                          &requireConnectivityPort};

// Turns the native network events into the current Wi-Fi name (read only while on Wi-Fi, outside
// safe mode, with SSIDs excluded and the permission granted; a newer read always wins) and hands
// every event to `onChanged`.
class ConnectivityManager : public tk::StatefulView {
 public:
  ConnectivityManager(std::function<void(const hostlink::NetworkState&)> onChanged, tk::ViewPtr child)
      : onChanged(std::move(onChanged)), child(std::move(child)) {}
  std::function<void(const hostlink::NetworkState&)> onChanged;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The root view's reaction to a network event: the local address is refreshed; while the VPN flag
// stays what it was, per-host route knowledge goes stale and the core hears of the change once
// per burst (200 ms after the last event). The VPN flag starts false.
class NetworkChangeHandler {
 public:
  explicit NetworkChangeHandler(sc::Container& container) : container_(container) {}
  void operator()(const hostlink::NetworkState& state);

 private:
  sc::Container& container_;
  bool lastVpn_ = false;
};

}  // namespace ks
