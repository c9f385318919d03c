#include "hostlink/wifi.h"
#include "hostlink/calls.h"
#include "native/hostlink/function_ids.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"

namespace ks::hostlink {

namespace fn = ::hostlink::fn;

namespace {
QCoro::Task<WifiSsidPermission> permissionCall(int32_t function) {
  return callDecoded<WifiSsidPermission>(function, HostLink::instance().newWriter(), ErrorType::none,
                                         [](Reader& r) { return readEnum<WifiSsidPermission>(r); });
}

class NativeHost : public WifiSsidHost {
 public:
  QCoro::Task<WifiSsidPermission> checkPermission() override { return checkWifiSsidPermission(); }
  QCoro::Task<WifiSsidPermission> requestPermission() override { return requestWifiSsidPermission(); }
  QCoro::Task<std::optional<QString>> currentSsid() override { return currentWifiSsid(); }
};
}  // namespace

QCoro::Task<WifiSsidPermission> checkWifiSsidPermission() { return permissionCall(fn::checkWifiSsidPermission); }
QCoro::Task<WifiSsidPermission> requestWifiSsidPermission() { return permissionCall(fn::requestWifiSsidPermission); }

QCoro::Task<std::optional<QString>> currentWifiSsid() {
  return callDecoded<std::optional<QString>>(fn::currentWifiSsid, HostLink::instance().newWriter(), ErrorType::text,
                                             [](Reader& r) { return r.optText(); });
}

WifiSsidManager::WifiSsidManager(std::shared_ptr<WifiSsidHost> host) : host_(std::move(host)) {}

QCoro::Task<WifiSsidPermission> WifiSsidManager::checkPermission() { return host_->checkPermission(); }
QCoro::Task<WifiSsidPermission> WifiSsidManager::requestPermission() { return host_->requestPermission(); }

QCoro::Task<std::optional<QString>> WifiSsidManager::getSsid() {
  auto host = host_;
  auto read = host->currentSsid();
  co_return co_await std::move(read);
}

std::shared_ptr<WifiSsidHost> nativeWifiSsidHost() { return std::make_shared<NativeHost>(); }

WifiSsidManager& wifiSsidManager() {
  static WifiSsidManager manager(nativeWifiSsidHost());
  return manager;
}

}  // namespace ks::hostlink
