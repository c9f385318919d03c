#pragma once
// System ports that record what the system action asked of the window, the tray, the system
// proxy and the core, for the action and manager tests.
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "verdane/providers/action_system.h"
#include <QStringList>
#include <functional>

namespace kstest {

using namespace ks;

// Records what the system action asks of the desktop; hangs where a case says so.
struct FakePorts final : SystemPorts {
  bool window = true, tray = true, trayShown = true, queue = true;
  int trayUpdates = 0;  // the tray's redraws that reached the port
  bool coreHangs = false, proxyHangs = false, coreThrows = false, clearing = false, trayHangs = false;
  int forceExits = 0;
  QStringList events;
  QList<Config> saved;
  QList<std::optional<QString>> addresses;  // answered in order by localIpAddress
  int ipReads = 0;
  std::function<void()> onForceExit;
  rt::Completer<void> never;

  bool hasWindow() const override { return window; }
  ks::desktop::Window* service = nullptr;  // what desktopWindow answers
  ks::desktop::Window* desktopWindow() override { return service; }
  QCoro::Task<void> hideWindow() override {
    events << QStringLiteral("hide");
    co_return;
  }
  std::optional<WindowProps> geometry;  // what captureNormalGeometry answers
  int captures = 0;
  QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override {
    ++captures;
    co_return geometry;
  }
  void forceExit() override {
    ++forceExits;
    if (onForceExit) onForceExit();
  }
  bool hasTray() const override { return tray; }
  bool isTrayShown() const override { return tray && trayShown; }
  QCoro::Task<void> updateTray(std::optional<Traffic>, TrayState) override {
    ++trayUpdates;
    if (trayHangs) co_await never.future();
  }
  QCoro::Task<void> shutdownTray() override {
    events << QStringLiteral("tray");
    co_return;
  }
  QCoro::Task<void> closeBootGuard() override { co_return; }
  bool hasSystemProxyQueue() const override { return queue; }
  QCoro::Task<void> closeSystemProxyQueue() override {
    events << QStringLiteral("proxy stop");
    if (proxyHangs) co_await never.future();
  }
  void clearProxyMarker() override { events << QStringLiteral("marker"); }
  QCoro::Task<void> flushSystemDnsCache() override {
    events << QStringLiteral("dns");
    co_return;
  }
  QCoro::Task<std::optional<QString>> localIpAddress() override {
    const int n = ipReads++;
    co_await rt::sleep(n == 0 ? 500 : 100);  // the first read is the slower one
    co_return addresses.value(n);
  }
  bool isClearingData() const override { return clearing; }
  QCoro::Task<void> saveConfig(Config config) override {
    saved << config;
    co_return;
  }
  rt::Future<void> closeCore() override {
    events << QStringLiteral("core");
    if (coreThrows) throw AppException(QStringLiteral("core"), QStringLiteral("pipe broken"));
    if (coreHangs) return never.future();
    rt::Completer<void> done;
    done.complete();
    return done.future();
  }
};

}  // namespace kstest
