/*
 * Checks and requests the system's permission to see the Wi-Fi network's name and keeps the answer
 * as the notifier's state. refresh() stores the checked answer first and may then go on to
 * request(), which stores its own. Two flags carry over between calls: requesting_ blocks
 * overlapping requests, and requested_ keeps refresh() from asking again until it has seen the
 * excluded list empty. After each wait the guard is tested before members or ref() are touched.
 */
#include "verdane/providers/runtime_wifi.h"
#include "hostlink/bridge.h"
#include "hostlink/wifi.h"
#include "platform/base/logger.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"

namespace ks {

hostlink::WifiSsidManager* nativeWifiSsidManager(sc::Ref) { return &hostlink::wifiSsidManager(); }

namespace {

WifiSsidPermission fromHost(hostlink::WifiSsidPermission p) {
  switch (p) {
    case hostlink::WifiSsidPermission::granted: return WifiSsidPermission::granted;
    case hostlink::WifiSsidPermission::permanentlyDenied: return WifiSsidPermission::permanentlyDenied;
    case hostlink::WifiSsidPermission::denied: break;
  }
  return WifiSsidPermission::denied;
}

// The native library's own failures; anything else is a fault of ours and passes on.
bool isPlatformError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const hostlink::HostLinkException&) {
    return true;
  } catch (const hostlink::HostLinkTextError&) {
    return true;
  } catch (const hostlink::HostLinkPanic&) {
    return true;
  } catch (const hostlink::HostLinkUnexpectedError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QCoro::Task<> LocationPermissions::refresh() {
  auto self = guard();
  if (ref().read(safeModeProvider)) co_return;
  hostlink::WifiSsidManager* manager = ref().read(wifiSsidManagerProvider);
  std::optional<WifiSsidPermission> answer;
  try {
    auto check = manager->checkPermission();
    answer = fromHost(co_await std::move(check));
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("checkPermission error ") + errorText(e), LogLevel::warning);
  }
  if (!answer || !self) co_return;
  // Only a grant lifts a permanent refusal.
  if (state() != WifiSsidPermission::permanentlyDenied || *answer == WifiSsidPermission::granted) setValue(*answer);
  // An empty list re-arms the request, so once names are excluded again the next denied answer
  // asks anew.
  if (ref().read(excludeSSIDsProvider).isEmpty()) {
    requested_ = false;
    co_return;
  }
  if (*answer != WifiSsidPermission::denied || requested_) co_return;
  std::exception_ptr failure;
  std::optional<WifiSsidPermission> asked;
  try {
    auto ask = request();
    asked = co_await std::move(ask);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    if (!isPlatformError(failure)) std::rethrow_exception(failure);
    commonPrint().log(QStringLiteral("requestPermission error ") + rt::errorText(failure), LogLevel::warning);
    co_return;
  }
  // Null means another request was already running; this round then does not count as asked, and a
  // later refresh() may ask. A failed request returns earlier and leaves the flag alone too.
  requested_ = asked.has_value();
}

QCoro::Task<std::optional<WifiSsidPermission>> LocationPermissions::request() {
  auto self = guard();
  if (requesting_) co_return std::nullopt;
  requesting_ = true;
  hostlink::WifiSsidManager* manager = ref().read(wifiSsidManagerProvider);
  std::exception_ptr failure;
  std::optional<WifiSsidPermission> answer;
  try {
    auto ask = manager->requestPermission();
    answer = fromHost(co_await std::move(ask));
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before the failure is rethrown; otherwise one failed request would make each later one
  // return null.
  if (self) requesting_ = false;
  if (failure) std::rethrow_exception(failure);
  if (self) setValue(*answer);
  co_return answer;
}

}  // namespace ks
