#pragma once
// Whether the app may read the Wi-Fi network's name: the state the suspend rule reads. The
// permission requests (refresh, request) belong with the Wi-Fi settings and extend this class.
#include "platform/state/container.h"
#include "verdane/models/app/app_enums.h"

namespace ks {

class LocationPermissions : public sc::Notifier<WifiSsidPermission> {
 public:
  WifiSsidPermission build(sc::Ref) override { return WifiSsidPermission::denied; }
};
inline constexpr sc::NotifierProvider<LocationPermissions> locationPermissionsProvider{"locationPermissionsProvider",
                                                                                       sc::keepAlive};

}  // namespace ks
