#pragma once
// The Wi-Fi network name and the permission to read it, and the process-wide manager that the
// connectivity code asks.
#include "hostlink/records.h"
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::hostlink {

QCoro::Task<WifiSsidPermission> checkWifiSsidPermission();
QCoro::Task<WifiSsidPermission> requestWifiSsidPermission();
// The current network's name; none when not on Wi-Fi. Throws the library's text.
QCoro::Task<std::optional<QString>> currentWifiSsid();

// Where the manager's answers come from: the library, or a test's stand-in.
class WifiSsidHost {
 public:
  virtual ~WifiSsidHost() = default;
  virtual QCoro::Task<WifiSsidPermission> checkPermission() = 0;
  virtual QCoro::Task<WifiSsidPermission> requestPermission() = 0;
  virtual QCoro::Task<std::optional<QString>> currentSsid() = 0;
};

// The Wi-Fi name and its permission for the connectivity code. Made on first read of
// `wifiSsidManager()` with the library as host; making it never calls the library.
class WifiSsidManager {
 public:
  explicit WifiSsidManager(std::shared_ptr<WifiSsidHost> host);
  QCoro::Task<WifiSsidPermission> checkPermission();
  QCoro::Task<WifiSsidPermission> requestPermission();
  // The current name, none when not on Wi-Fi; a failure of the library is logged (without
  // the name) and read as none.
  QCoro::Task<std::optional<QString>> getSsid();

 private:
  std::shared_ptr<WifiSsidHost> host_;
};

std::shared_ptr<WifiSsidHost> nativeWifiSsidHost();
WifiSsidManager& wifiSsidManager();

}  // namespace ks::hostlink
