#include "verdane/providers/action_system.h"
#include "platform/base/logger.h"
#include "platform/runtime/timing.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/app_database.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/view_tray.h"
#include <qcoro/qcorofuture.h>

namespace ks {

namespace {

// No window, tray or system-proxy queue; the core service is closed.
class HeadlessPorts final : public SystemPorts {
 public:
  explicit HeadlessPorts(sc::Ref ref) : ref_(std::move(ref)) {}
  bool hasWindow() const override { return false; }
  QCoro::Task<void> hideWindow() override { co_return; }
  QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps) override { co_return std::nullopt; }
  void forceExit() override {}
  bool hasTray() const override { return false; }
  bool isTrayShown() const override { return false; }
  QCoro::Task<void> updateTray(std::optional<Traffic>, TrayState) override { co_return; }
  QCoro::Task<void> shutdownTray() override { co_return; }
  QCoro::Task<void> closeBootGuard() override { co_return; }
  bool hasSystemProxyQueue() const override { return false; }
  QCoro::Task<void> closeSystemProxyQueue() override { co_return; }
  void clearProxyMarker() override {}
  QCoro::Task<void> flushSystemDnsCache() override { co_return; }
  QCoro::Task<std::optional<QString>> localIpAddress() override { co_return std::nullopt; }
  bool isClearingData() const override { return false; }
  QCoro::Task<void> saveConfig(Config) override { co_return; }
  rt::Future<void> closeCore() override {
    rt::Completer<void> done;
    core::CoreService* service = ref_.read(coreServiceProvider);
    rt::Future<core::CoreLifecycleResult> closing = service->close();
    closing.onSettled([done]() mutable { done.complete(); });
    return done.future();
  }

 private:
  sc::Ref ref_;
};

QString compact(std::exception_ptr e) { return core::compactError(e); }

rt::Future<void> futureOf(QCoro::Task<void> task) { return rt::toFuture<void>(std::move(task)); }

// Free coroutines: their arguments live in their frames, which may outlive the caller's.
QCoro::Task<void> shutdownTray(SystemPorts* p) {
  try {
    auto task = p->shutdownTray();
    co_await std::move(task);
  } catch (...) {
    commonPrint().log(QStringLiteral("Tray shutdown failed: ") + compact(std::current_exception()), LogLevel::error);
  }
}

QCoro::Task<void> stopSystemProxy(SystemPorts* p) {
  auto close = p->closeSystemProxyQueue();
  co_await std::move(close);
  p->clearProxyMarker();
  auto flush = p->flushSystemDnsCache();
  co_await std::move(flush);
}

}  // namespace

SystemPorts* defaultSystemPorts(sc::Ref ref) {
  auto* ports = new HeadlessPorts(ref);
  ref.onDispose([ports] { delete ports; });
  return ports;
}

QCoro::Task<void> bounded(rt::Future<void> future, rt::Millis bound) {
  if (future.isDone()) co_return;
  rt::Completer<void> done;
  auto finish = [done]() mutable {
    if (!done.isCompleted()) done.complete();
  };
  future.onSettled(finish);
  rt::Timer limit = rt::Timer::once(bound, finish);
  auto waited = done.future();
  co_await waited;
}

// ---- exit coordinator ----

SystemExitCoordinator::SystemExitCoordinator(rt::Millis watchdog, Step closeWindow, Step closeCore,
                                             Step exitApplication)
    : watchdog_(watchdog),
      closeWindow_(std::move(closeWindow)),
      closeCore_(std::move(closeCore)),
      exitApplication_(std::move(exitApplication)) {}

rt::Future<void> SystemExitCoordinator::exit(Step cleanup) {
  if (!exitFuture_) exitFuture_ = futureOf(run(std::move(cleanup)));
  return *exitFuture_;
}

rt::Future<void> SystemExitCoordinator::exitApplicationOnce() {
  if (!exitApplicationFuture_) {
    try {
      exitApplicationFuture_ = futureOf(exitApplication_());
    } catch (...) {
      rt::Completer<void> failed;
      failed.completeError(std::current_exception());
      exitApplicationFuture_ = failed.future();
    }
  }
  return *exitApplicationFuture_;
}

QCoro::Task<void> SystemExitCoordinator::run(Step cleanup) {
  std::exception_ptr first;
  watchdogTimer_ = rt::Timer::once(watchdog_, [this] {
    rt::Future<void> f = exitApplicationOnce();
    f.onSettled([] {});  // its failure is swallowed: the process ends either way
  });
  auto runStep = [&first](Step step) -> QCoro::Task<void> {
    try {
      auto task = step();
      co_await std::move(task);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  auto cleanupStep = runStep(std::move(cleanup));
  co_await std::move(cleanupStep);
  auto windowStep = runStep(closeWindow_);
  co_await std::move(windowStep);
  auto coreStep = runStep(closeCore_);
  co_await std::move(coreStep);
  watchdogTimer_.cancel();
  Step exitStep = [this]() -> QCoro::Task<void> {
    auto f = exitApplicationOnce();
    co_await f;
  };
  auto last = runStep(std::move(exitStep));
  co_await std::move(last);
  if (first) std::rethrow_exception(first);
}

// ---- system action ----

QCoro::Task<void> SystemAction::updateTray() {
  auto self = guard();
  try {
    SystemPorts& p = ports();
    if (!p.hasTray()) co_return;
    const FixedList<Traffic>& traffics = ref().read(trafficsProvider);
    std::optional<Traffic> latest;
    if (!traffics.isEmpty()) latest = traffics[traffics.size() - 1];
    auto update = p.updateTray(latest, ref().read(trayStateProvider));
    co_await std::move(update);
  } catch (...) {
    commonPrint().log(QStringLiteral("Tray operation failed: ") + compact(std::current_exception()), LogLevel::error);
  }
}

void SystemAction::updateAutoLaunch() {
  auto settings = ref().notifier(appSettingProvider);
  AppSettingProps next = settings->state();
  next.autoLaunch = !next.autoLaunch;
  settings->setValue(std::move(next));
}

void SystemAction::updateSystemProxy() {
  auto settings = ref().notifier(networkSettingProvider);
  NetworkProps next = settings->state();
  next.systemProxy = !next.systemProxy;
  settings->setValue(std::move(next));
}

void SystemAction::updateTun() {
  auto settings = ref().notifier(patchClashConfigProvider);
  PatchClashConfig next = settings->state();
  next.tun.enable = !next.tun.enable;
  settings->setValue(std::move(next));
}

void SystemAction::updateLocalIpDebounced() {
  auto self = guard();
  rt::ScheduledTask refresh = [this, self]() -> QCoro::Task<void> {
    if (!self) co_return;
    auto run = updateLocalIp();
    co_await std::move(run);
  };
  rt::debouncer().call(FunctionTag::updateLocalIp, std::move(refresh));
}

QCoro::Task<void> SystemAction::updateLocalIp() {
  auto self = guard();
  const int64_t generation = ++localIpGeneration_;
  ref().notifier(localIpProvider)->setValue(std::nullopt);
  co_await rt::sleep(300);
  if (!self) co_return;
  auto read = ports().localIpAddress();
  const std::optional<QString> address = co_await std::move(read);
  if (self && generation == localIpGeneration_) ref().notifier(localIpProvider)->setValue(address);
}

QCoro::Task<void> SystemAction::handleClose(bool allowExit) {
  auto self = guard();
  const AppSettingProps settings = ref().read(appSettingProvider);
  // Hidden, the window comes back through the tray or through starting the app again.
  if (settings.minimizeOnExit || !allowExit) {
    auto save = savePreferencesSafely();
    co_await std::move(save);
    if (!self) co_return;
    if (ports().hasWindow()) {
      auto hide = ports().hideWindow();
      co_await std::move(hide);
    }
    co_return;
  }
  auto exiting = handleExit();
  co_await exiting;
}

QCoro::Task<void> SystemAction::savePreferences() {
  auto self = guard();
  SystemPorts& p = ports();
  if (p.isClearingData()) co_return;
  if (p.hasWindow()) {
    try {
      auto capture = p.captureNormalGeometry(ref().read(windowSettingProvider));
      const std::optional<WindowProps> geometry = co_await std::move(capture);
      if (!self) co_return;
      if (geometry) ref().notifier(windowSettingProvider)->setValue(*geometry);
    } catch (...) {
      commonPrint().log(QStringLiteral("Window geometry capture failed: ") + compact(std::current_exception()),
                        LogLevel::warning);
    }
  }
  auto save = p.saveConfig(ref().read(configProvider));
  co_await std::move(save);
}

void SystemAction::savePreferencesDebounce() {
  // While the data is cleared nothing is scheduled: a clear that then fails must not find a save
  // asked for meanwhile still waiting to run.
  if (ports().isClearingData()) return;
  // The same delayed save as a settings change: one wait, restarted by either, that saves the
  // record current then.
  auto weak = weak_from_this();
  rt::debouncer().call(kSavePreferencesKey, rt::ScheduledTask([weak]() -> QCoro::Task<> {
    auto core = weak.lock();
    if (!core || !core->mounted()) co_return;
    auto self = std::static_pointer_cast<SystemAction>(core);
    SystemPorts& p = self->ports();
    if (p.isClearingData()) co_return;
    try {
      auto save = p.saveConfig(self->ref().read(configProvider));
      co_await std::move(save);
    } catch (...) {
      commonPrint().log(QStringLiteral("Preferences save failed: ") + compact(std::current_exception()), LogLevel::error);
    }
  }));
}

QCoro::Task<void> SystemAction::savePreferencesSafely() {
  try {
    auto save = savePreferences();
    co_await std::move(save);
  } catch (...) {
    commonPrint().log(QStringLiteral("Preferences save failed: ") + compact(std::current_exception()), LogLevel::error);
  }
}

QCoro::Task<void> SystemAction::settleStorage() {
  auto self = guard();
  // The settings are written now rather than after the save's debounce, which would never come.
  rt::debouncer().cancel(kSavePreferencesKey);
  auto save = savePreferencesSafely();
  co_await std::move(save);
  if (!self) co_return;
  // Statements run in hand-in order, so an empty one settles after every write in flight.
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  if (!database) co_return;
  try {
    auto barrier = database->run([](db::Database&) {});
    co_await std::move(barrier);
  } catch (...) {
    commonPrint().log(QStringLiteral("Database flush failed: ") + compact(std::current_exception()), LogLevel::warning);
  }
}

QCoro::Task<void> SystemAction::closeCore() {
  auto closing = ports().closeCore();
  auto wait = bounded(closing, kCoreCloseBound);
  co_await std::move(wait);
  commonPrint().log(QStringLiteral("exit"), LogLevel::info);
}

QCoro::Task<void> SystemAction::exitApplication() {
  // The desktop ends the process with or without its window; the headless ports do nothing.
  ports().forceExit();
  co_return;
}

QCoro::Task<void> SystemAction::cleanupExitResources() {
  auto self = guard();
  SystemPorts& p = ports();
  if (p.hasWindow()) rt::spawn(p.hideWindow(), QStringLiteral("exit window hide"));
  if (p.hasTray()) rt::spawn(bounded(futureOf(shutdownTray(&p)), kTrayShutdownBound), QStringLiteral("exit tray shutdown"));
  rt::spawn(p.closeBootGuard(), QStringLiteral("exit boot guard"));
  std::vector<rt::Future<void>> waits;
  if (p.hasSystemProxyQueue()) waits.push_back(futureOf(bounded(futureOf(stopSystemProxy(&p)), kCleanupBound)));
  waits.push_back(futureOf(bounded(futureOf(settleStorage()), kCleanupBound)));
  for (auto& w : waits) co_await w;
}

rt::Future<void> SystemAction::handleExit() {
  if (!exitCoordinator_) {
    exitCoordinator_ = std::make_unique<SystemExitCoordinator>(
        kWatchdog, [this] { return closeWindow(); }, [this] { return closeCore(); },
        [this] { return exitApplication(); });
  }
  return exitCoordinator_->exit([this] { return cleanupExitResources(); });
}

}  // namespace ks
