#include "verdane/manager/desktop_ports.h"
#include "hostlink/window.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/base/errors.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/manager/app_services.h"
#include "verdane/manager/connectivity.h"
#include "verdane/manager/proxy_manager.h"
#include <QFile>
#include <qcoro/qcorofuture.h>

namespace ks {

QCoro::Task<void> DesktopSystemPorts::hideWindow() {
  try {
    auto hide = hostlink::windowHide();
    co_await std::move(hide);
  } catch (...) {
    commonPrint().log(QStringLiteral("Window hide failed: ") + rt::errorText(std::current_exception()), LogLevel::warning);
  }
}

void DesktopSystemPorts::forceExit() {
  if (d_.forceExit) d_.forceExit();
}

bool DesktopSystemPorts::hasSystemProxyQueue() const { return d_.systemProxy && d_.systemProxy->close; }

QCoro::Task<void> DesktopSystemPorts::closeSystemProxyQueue() {
  if (hasSystemProxyQueue()) co_await d_.systemProxy->close();
}

// Missing or undeletable: nothing to do either way.
void DesktopSystemPorts::clearProxyMarker() {
  if (!d_.markerPath.isEmpty()) QFile::remove(d_.markerPath);
}

QCoro::Task<void> DesktopSystemPorts::flushSystemDnsCache() {
  if (d_.systemProxy && d_.systemProxy->flushSystemDnsCache) co_await d_.systemProxy->flushSystemDnsCache();
}

QCoro::Task<std::optional<QString>> DesktopSystemPorts::localIpAddress() {
  const QString ip = co_await getLocalIpAddress();
  if (ip.isEmpty()) co_return std::nullopt;
  co_return ip;
}

QCoro::Task<void> DesktopSystemPorts::saveConfig(Config config) {
  if (!d_.preferences) co_return;
  auto save = d_.preferences->saveConfig(config.toJson());
  const bool saved = co_await std::move(save);
  if (!saved) throw StateError(QStringLiteral("the settings could not be saved"));
}

rt::Future<void> DesktopSystemPorts::closeCore() {
  rt::Completer<void> done;
  if (!d_.services) {
    done.complete();
    return done.future();
  }
  rt::Future<core::CoreLifecycleResult> closing = d_.services->coreService().close();
  closing.onSettled([done]() mutable { done.complete(); });
  return done.future();
}

}  // namespace ks
