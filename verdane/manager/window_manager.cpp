#include "verdane/manager/window_manager.h"

#include "hostlink/window.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_system.h"

namespace ks {

WindowEvents nativeWindowEvents() {
  WindowEvents e;
  e.signalStream = [] { return hostlink::windowSignals(); };
  e.preventClose = []() -> QCoro::Task<> {
    auto prevent = hostlink::windowSetPreventClose(true);
    co_await std::move(prevent);
  };
  return e;
}

namespace {

QCoro::Task<void> closeOrHide(std::shared_ptr<SystemAction> system, bool allowExit) {
  auto closing = system->handleClose(allowExit);
  co_await std::move(closing);
}

QCoro::Task<void> exitApp(std::shared_ptr<SystemAction> system) {
  auto exiting = system->handleExit();
  co_await exiting;
}

QCoro::Task<void> trayUpdate(std::shared_ptr<SystemAction> system) {
  auto update = system->updateTray();
  co_await std::move(update);
}

QCoro::Task<void> preventCloseQuietly(std::function<QCoro::Task<>()> prevent) {
  try {
    auto t = prevent();
    co_await std::move(t);
  } catch (...) {
    // Without a window (a headless run) closing stays the runner's.
    commonPrint().log(QStringLiteral("Window close guard failed: ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
  }
}

class WindowManagerState : public tk::State<WindowManager> {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    const WindowEvents& e = view().events;
    if (e.signalStream) {
      std::weak_ptr<bool> alive = alive_;
      try {
        signals_ = e.signalStream().listen([this, alive](const hostlink::WindowSignal& s) {
          if (!alive.expired()) onSignal(s);
        });
      } catch (...) {
        // No native library (a headless run): there is no window to follow.
        commonPrint().log(QStringLiteral("Window signals unavailable: ") + rt::errorText(std::current_exception()),
                          LogLevel::warning);
        return;
      }
    }
    if (e.preventClose) rt::spawn(preventCloseQuietly(e.preventClose), QStringLiteral("window close guard"));
  }

  void dispose() override {
    signals_.cancel();
    tk::State<WindowManager>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    sc::Container* c = container_;
    auto close = std::make_shared<CloseWindowIntent>();
    tk::SingleActivator controlW{Qt::Key_W};
    controlW.control = true;
    auto shortcuts = tk::mk<tk::Shortcuts>(std::vector<std::pair<tk::ShortcutActivator, tk::IntentPtr>>{{controlW, close}},
                                           view().child);
    std::map<std::type_index, tk::ActionPtr> actions{tk::action<CloseWindowIntent>([c](const CloseWindowIntent&) {
      if (c) rt::spawn(closeOrHide(c->notifier(systemActionProvider), false), QStringLiteral("close intent"));
    })};
    return tk::mk<tk::Actions>(std::move(actions), shortcuts);
  }

 private:
  void onSignal(hostlink::WindowSignal s) {
    auto system = container_->notifier(systemActionProvider);
    switch (s) {
      case hostlink::WindowSignal::close: {
        const bool hides = container_->read(appSettingProvider).minimizeOnExit;
        auto body = [](std::shared_ptr<SystemAction> system, bool hides, WindowManagerState* self,
                       std::weak_ptr<bool> alive) -> QCoro::Task<void> {
          auto closing = closeOrHide(system, true);
          co_await std::move(closing);
          if (hides && !system->isExiting() && !alive.expired()) self->refreshTrayAfterFrame();
        };
        rt::spawn(body(system, hides, this, alive_), QStringLiteral("window close"));
        break;
      }
      case hostlink::WindowSignal::shouldTerminate:
        rt::spawn(exitApp(system), QStringLiteral("window terminate"));
        break;
      case hostlink::WindowSignal::minimize:
        refreshTrayAfterFrame();
        break;
      default:
        break;
    }
  }

  void refreshTrayAfterFrame() {
    std::weak_ptr<bool> alive = alive_;
    sc::Container* c = container_;
    tk::Scheduler::instance().addPostFrameCallback([alive, c](tk::Duration) {
      if (alive.expired()) return;
      rt::spawn(trayUpdate(c->notifier(systemActionProvider)), QStringLiteral("tray after window change"));
    });
    tk::Scheduler::instance().scheduleFrame();
  }

  sc::Container* container_ = nullptr;
  rt::StreamSubscription signals_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> WindowManager::createState() const { return std::make_unique<WindowManagerState>(); }

}  // namespace ks
