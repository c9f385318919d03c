#include "verdane/providers/action_core.h"

#include "platform/base/logger.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/state_global.h"

namespace ks {

namespace {

class ServiceLifecycle final : public CoreLifecycleControl {
 public:
  explicit ServiceLifecycle(core::CoreService* service) : service_(service) {}
  QCoro::Task<core::CoreLifecycleResult> start() override { co_return co_await service_->start(); }
  QCoro::Task<core::CoreLifecycleResult> restart() override { co_return co_await service_->restart(); }
  bool isRunning() const override { return service_->isConnected(); }

 private:
  core::CoreService* service_;
};


}  // namespace

CoreLifecycleControl* serviceLifecycleControl(sc::Ref ref) {
  // The adapter lives as long as its cell (the container's life: the provider is kept alive).
  auto* adapter = new ServiceLifecycle(ref.read(coreServiceProvider));
  ref.onDispose([adapter] { delete adapter; });
  return adapter;
}

QCoro::Task<void> CoreAction::startCore() {
  auto self = guard();
  try {
    auto connect = connectCore();
    co_await std::move(connect);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!self) co_return;
    markStopped(failure);
    const std::optional<QString> reason = ref().read(coreStopReasonProvider);
    if (reason && !reason->isEmpty()) ref().read(appDialogsProvider)->showBanner(*reason, BannerLevel::error);
  }
}

QCoro::Task<bool> CoreAction::connectCore() {
  if (!connectFuture_) {
    auto body = [](CoreAction* me, sc::Guard self) -> QCoro::Task<bool> {
      std::exception_ptr failure;
      bool ok = false;
      try {
        ok = co_await me->runStart();
      } catch (...) {
        failure = std::current_exception();
      }
      if (self) me->connectFuture_.reset();
      if (failure) std::rethrow_exception(failure);
      co_return ok;
    };
    rt::Future<bool> f = rt::toFuture(body(this, guard()));
    // A connect that finished at once has cleared nothing yet to be shared.
    if (!f.isDone()) connectFuture_ = f;
    co_return co_await f;
  }
  rt::Future<bool> f = *connectFuture_;
  co_return co_await f;
}

QCoro::Task<bool> CoreAction::runStart() {
  auto self = guard();
  ref().notifier(coreStatusProvider)->setValue(CoreStatus::connecting);
  try {
    CoreLifecycleControl* lifecycle = ref().read(coreLifecycleControlProvider);
    auto start = lifecycle->start();
    const core::CoreLifecycleResult result = co_await std::move(start);
    if (!self) co_return false;
    auto apply = applyLifecycleResult(result, false);
    co_return co_await std::move(apply);
  } catch (...) {
    if (self) markStopped(std::current_exception());
    throw;
  }
}

QCoro::Task<bool> CoreAction::applyLifecycleResult(core::CoreLifecycleResult result, bool statusFirst) {
  if (result.outcome == core::CoreLifecycleOutcome::superseded) co_return false;
  auto self = guard();
  if (statusFirst) ref().notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  auto init = initCore();
  co_await std::move(init);
  if (self && !statusFirst) ref().notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  co_return true;
}

QCoro::Task<void> CoreAction::initCore() {
  auto self = guard();
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  auto ask = core->handler().isInit();
  const bool initialised = co_await std::move(ask);
  if (!self) co_return;
  if (initialised) {
    auto groups = ref().notifier(proxiesActionProvider)->updateGroups();
    co_await std::move(groups);
    if (!self) co_return;
    auto providers = ref().notifier(providersProvider)->syncProviders();
    co_await std::move(providers);
    co_return;
  }
  auto init = core->init(ref().read(versionProvider));
  co_await std::move(init);
}

QCoro::Task<void> CoreAction::ensureConnectedAndInitialized() {
  if (!ensureFuture_) {
    auto body = [](CoreAction* me, sc::Guard self) -> QCoro::Task<void> {
      std::exception_ptr failure;
      try {
        co_await me->doEnsure();
      } catch (...) {
        failure = std::current_exception();
      }
      if (self) me->ensureFuture_.reset();
      if (failure) std::rethrow_exception(failure);
    };
    rt::Future<void> f = rt::toFuture(body(this, guard()));
    if (!f.isDone()) ensureFuture_ = f;
    co_await f;
    co_return;
  }
  rt::Future<void> f = *ensureFuture_;
  co_await f;
}

QCoro::Task<void> CoreAction::doEnsure() {
  CoreLifecycleControl* lifecycle = ref().read(coreLifecycleControlProvider);
  if (!connectFuture_ && lifecycle->isRunning()) {
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    auto ask = core->handler().isInit();
    const bool initialised = co_await std::move(ask);
    if (!initialised) {
      commonPrint().log(QStringLiteral("core not init, initializing before setupConfig"));
      auto init = initCore();
      co_await std::move(init);
    }
    co_return;
  }
  commonPrint().log(QStringLiteral("core not connected, connecting before setupConfig"));
  auto connect = connectCore();
  const bool ok = co_await std::move(connect);
  if (!ok) throw core::CoreMethodException(core::codes::coreUnavailable, QStringLiteral("Core start was superseded"));
}

QCoro::Task<bool> CoreAction::restartCore() {
  ++restartRequests_;
  if (!restartFuture_) {
    rt::Future<bool> f = rt::toFuture(runRestartWorker());
    if (!f.isDone()) restartFuture_ = f;
    co_return co_await f;
  }
  rt::Future<bool> f = *restartFuture_;
  co_return co_await f;
}

QCoro::Task<bool> CoreAction::runRestartWorker() {
  auto self = guard();
  auto setup = ref().notifier(setupActionProvider);
  bool authorizedNow = false;
  try {
    ref().notifier(coreStatusProvider)->setValue(CoreStatus::connecting);
    auto authorize = setup->authorizeTunBeforeRestart();
    authorizedNow = co_await std::move(authorize);
    CoreLifecycleControl* lifecycle = ref().read(coreLifecycleControlProvider);
    auto restart = lifecycle->restart();
    const core::CoreLifecycleResult result = co_await std::move(restart);
    if (!self) co_return false;
    auto apply = applyLifecycleResult(result, true);
    const bool ok = co_await std::move(apply);
    if (!ok) {
      if (self) restartFuture_.reset();
      co_return false;
    }
    bool r = true;
    int64_t handled = 0;
    while (self && handled < restartRequests_) {
      handled = restartRequests_;
      if (ref().read(isStartProvider) || setup->resumeAfterRestart()) {
        auto run = setup->run(true, true);
        r = co_await std::move(run);
      } else {
        ApplyOptions o;
        o.force = true;
        auto apply = setup->applyProfile(std::move(o));
        r = co_await std::move(apply);
      }
    }
    if (self) restartFuture_.reset();
    co_return r;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (self) {
      if (authorizedNow) setup->forgetTunAuthorization();
      markStopped(failure);
      restartFuture_.reset();
    }
    std::rethrow_exception(failure);
  }
}

void CoreAction::markStopped(std::exception_ptr error) {
  ref().notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
  const QString text = userFacingErrorMessage(error, currentAppLocalizations());
  ref().notifier(coreStopReasonProvider)->setValue(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

QCoro::Task<void> CoreAction::reportNetworkChange() {
  if (ref().read(coreStatusProvider) != CoreStatus::connected) co_return;
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  try {
    co_await core->handler().reportNetworkChange();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    commonPrint().log(QStringLiteral("reportNetworkChange error: ") + core::compactError(failure), core::coreFailureLogLevel(failure));
  }
}

QCoro::Task<void> CoreAction::crash() {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  co_await core->handler().crash();
}

}  // namespace ks
