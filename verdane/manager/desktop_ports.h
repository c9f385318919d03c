#pragma once
// The desktop parts the system action drives, as start-up provides them: the system-proxy queue
// with its marker and DNS flush, the preference store, the core, the local address, hiding the main
// window and the forced exit. Reading the window's geometry and the tray are not there yet.
// Borrows everything it is handed; the start-up object owns them.
#include "verdane/providers/action_system.h"
#include <functional>

namespace ks::storage {
class Preferences;
}

namespace ks {

class AppServices;
struct SystemProxyPort;

class DesktopSystemPorts final : public SystemPorts {
 public:
  struct Deps {
    AppServices* services = nullptr;
    storage::Preferences* preferences = nullptr;
    SystemProxyPort* systemProxy = nullptr;
    QString markerPath;
    std::function<void()> forceExit;  // releases the lock and ends the process
  };
  explicit DesktopSystemPorts(Deps deps) : d_(std::move(deps)) {}

  bool hasWindow() const override { return true; }
  // Through the native library; a failure is logged (the window stays).
  QCoro::Task<void> hideWindow() override;
  std::optional<WindowProps> captureNormalGeometry(const WindowProps&) override { return std::nullopt; }
  void forceExit() override;
  bool hasTray() const override { return false; }
  QCoro::Task<void> updateTray(std::optional<Traffic>, TrayState) override { co_return; }
  QCoro::Task<void> shutdownTray() override { co_return; }
  QCoro::Task<void> closeBootGuard() override { co_return; }
  bool hasSystemProxyQueue() const override;
  QCoro::Task<void> closeSystemProxyQueue() override;
  void clearProxyMarker() override;
  QCoro::Task<void> flushSystemDnsCache() override;
  QCoro::Task<std::optional<QString>> localIpAddress() override;
  bool isClearingData() const override { return false; }
  QCoro::Task<void> saveConfig(Config config) override;
  rt::Future<void> closeCore() override;

 private:
  Deps d_;
};

}  // namespace ks
