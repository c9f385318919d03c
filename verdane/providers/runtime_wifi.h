#pragma once
// Whether the app may read the Wi-Fi network's name (the state the suspend rule reads), and the
// permission checks and requests that keep it current.
#include "platform/state/container.h"
#include "verdane/models/app/app_enums.h"

namespace ks::hostlink {
class WifiSsidManager;
}

namespace ks {

// The Wi-Fi name and its permission; start-up leaves the library's manager, tests give their own.
hostlink::WifiSsidManager* nativeWifiSsidManager(sc::Ref ref);
inline constexpr sc::Provider<hostlink::WifiSsidManager*> wifiSsidManagerProvider{"wifiSsidManagerProvider",
                                                                                  sc::keepAlive, &nativeWifiSsidManager};

class LocationPermissions : public sc::Notifier<WifiSsidPermission> {
 public:
  WifiSsidPermission build(sc::Ref) override { return WifiSsidPermission::denied; }
  // Reads the permission (not in safe mode); with excluded Wi-Fi names and a denied answer, asks
  // once per filling of the excluded list. Failures of the platform are logged, not raised.
  QCoro::Task<> refresh();
  // Asks the system for the permission; none while a request runs. Failures pass on.
  QCoro::Task<std::optional<WifiSsidPermission>> request();

 private:
  bool requesting_ = false;
  bool requested_ = false;
};
inline constexpr sc::NotifierProvider<LocationPermissions> locationPermissionsProvider{"locationPermissionsProvider",
                                                                                       sc::keepAlive};

}  // namespace ks
