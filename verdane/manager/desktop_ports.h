#pragma once
// The desktop parts the system action drives, as start-up provides them: the main window (show,
// hide, its restorable geometry), the tray with its menu, the system-proxy queue with its marker
// and DNS flush, the settings saver, the core, the local address and the forced exit; and the
// tray manager's port over the same tray. Owns the window service, the tray client and the tray
// presenter; borrows everything else, which the start-up object owns.
#include "platform/base/async.h"
#include "verdane/common/desktop/app_tray.h"
#include "verdane/common/desktop/window.h"
#include "verdane/manager/tray_manager.h"
#include "verdane/providers/action_system.h"
#include <functional>
#include <memory>

namespace ks {

class AppServices;
class ConfigSaver;
struct SystemProxyPort;

// The native tray's answer on a desktop without a notification area.
inline constexpr const char* kNoSystemTray = "no system tray is available";

class DesktopSystemPorts final : public SystemPorts {
 public:
  struct Deps {
    AppServices* services = nullptr;
    SystemProxyPort* systemProxy = nullptr;
    QString markerPath;
    std::function<void()> forceExit;  // releases the lock and ends the process
    // The native window and tray; none: the app runs without that part.
    std::shared_ptr<desktop::WindowHost> windowHost;
    std::shared_ptr<hostlink::TrayHost> trayHost;
    std::function<double()> windowScale;  // the app view's pixel ratio
    QString assetsFolder;                 // what the tray's icon paths are relative to
    QString stableId = QStringLiteral("Kestrova");
    std::function<void(const QString&)> copyToClipboard;
  };
  explicit DesktopSystemPorts(Deps deps);
  ~DesktopSystemPorts() override;

  // The container whose system action the tray's menu calls; set once it exists.
  void setContainer(sc::Container* container) { container_ = container; }
  // The settings' one writer, which the window's saves go through; none: they store nothing.
  void setSettingsSaver(ConfigSaver* saver) { saver_ = saver; }
  // The window service; null without a window.
  desktop::Window* window() { return window_.get(); }
  desktop::Window* desktopWindow() override { return window_.get(); }
  // What the tray manager drives: the tray's events, the redraw, the menu and showing the window.
  TrayPort* trayPort() { return &trayPort_; }

  bool hasWindow() const override { return bool(window_); }
  // A failure is logged (the window stays).
  QCoro::Task<void> hideWindow() override;
  QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps current) override;
  void forceExit() override;
  bool hasTray() const override { return bool(tray_); }
  bool isTrayShown() const override { return tray_ && tray_->isVisible(); }
  QCoro::Task<void> updateTray(std::optional<Traffic> latest, TrayState state) override;
  QCoro::Task<void> shutdownTray() override;
  QCoro::Task<void> closeBootGuard() override { co_return; }
  bool hasSystemProxyQueue() const override;
  QCoro::Task<void> closeSystemProxyQueue() override;
  void clearProxyMarker() override;
  QCoro::Task<void> flushSystemDnsCache() override;
  QCoro::Task<std::optional<QString>> localIpAddress() override;
  // The store action's clear is under way.
  bool isClearingData() const override;
  QCoro::Task<void> saveConfig(Config config) override;
  rt::Future<void> closeCore() override;

  // The tray menu's labels in the current language.
  static desktop::AppTray::Labels trayLabels();

 private:
  desktop::AppTray::Actions trayActions();

  Deps d_;
  sc::Container* container_ = nullptr;
  ConfigSaver* saver_ = nullptr;
  std::unique_ptr<desktop::Window> window_;
  std::unique_ptr<hostlink::Tray> tray_;
  std::unique_ptr<desktop::AppTray> appTray_;
  Broadcast<TrayPortEvent> trayEvents_;
  Broadcast<hostlink::TrayEvent>::Subscription trayForward_;
  TrayPort trayPort_;
  bool trayMissing_ = false;
};

}  // namespace ks
