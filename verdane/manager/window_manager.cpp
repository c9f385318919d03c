/*
 * Turns the window's signals, the app's lifecycle changes and the blur request into work on the
 * app's providers and on the native window. Signals arrive through a shared hub, and the longer
 * steps run as spawned coroutines. Tray refreshes and geometry captures outlive the call that
 * started them, so they check a weak pointer or a generation count before they act. A second
 * widget state stands apart from this: it takes the keyboard focus away when its window is hidden
 * and gives it back once a frame has shown the window again.
 */
#include "verdane/manager/window_manager.h"

#include "hostlink/window.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "verdane/common/desktop/window.h"
#include "verdane/common/desktop/window_signals.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_colors.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/navigator.h"
#include <algorithm>

namespace ks {

// Fills in the native hub and calls but no root navigator: with these defaults Escape pops nothing
// until the caller sets `rootNavigator`.
WindowEvents nativeWindowEvents() {
  WindowEvents e;
  e.hub = desktop::nativeWindowSignalHub();
  e.preventClose = []() -> QCoro::Task<> {
    auto prevent = hostlink::windowSetPreventClose(true);
    co_await std::move(prevent);
  };
  e.setRoundedCorners = [](bool rounded) -> QCoro::Task<> {
    auto setting = hostlink::windowSetRoundedCorners(rounded);
    co_await std::move(setting);
  };
  return e;
}

std::shared_ptr<desktop::WindowHost> appWindowHost(std::shared_ptr<desktop::WindowSignalHub> hub) {
  // The channel has to be set before the hub is moved into the host, because `hub` is empty
  // afterwards. A null hub skips this step and is passed on as it is.
  if (hub)
    hub->setLifecycleChannel([](const QString& state) {
      // The binding is looked up for each message, so a state that arrives while no binding exists
      // is dropped.
      if (auto* binding = tk::Binding::instance()) binding->platform().handleLifecycleMessage(state);
    });
  return desktop::nativeWindowHost(std::move(hub));
}

namespace {

// The window's own close signal passes true for `allowExit`, Control+W passes false. The action is
// held by value, so it stays alive while the coroutine is suspended.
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

// Captures the window's geometry and stores it unless a newer capture or cancel came meanwhile.
QCoro::Task<void> captureGeometry(sc::Container* c, std::weak_ptr<int> generation, int expected) {
  SystemPorts* ports = c->read(systemPortsProvider);
  // Without a window there is nothing to measure, and while the data is being cleared a stored
  // geometry would write settings back.
  if (!ports->hasWindow() || ports->isClearingData()) co_return;
  std::optional<WindowProps> props;
  try {
    auto capture = ports->captureNormalGeometry(c->read(windowSettingProvider));
    props = co_await std::move(capture);
  } catch (...) {
    commonPrint().log(QStringLiteral("Window geometry capture failed: ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
    // A failed capture leaves the stored geometry as it was.
    co_return;
  }
  auto current = generation.lock();
  // Everything is checked again because the world may have changed during the wait. A capture
  // started at generation 4 finds 5 after a minimise and drops its result; an expired pointer
  // means the manager is gone.
  if (!current || *current != expected || !props || ports->isClearingData()) co_return;
  c->notifier(windowSettingProvider)->setValue(*props);
}

// Runs a window call whose failure only matters to the log (`what` leads the line).
QCoro::Task<void> quietly(std::function<QCoro::Task<>()> step, QString what) {
  // `step` is a by-value parameter, so its captures live in this coroutine's frame until the
  // awaited task ends. It is called inside the try so that a failure before its first suspension
  // is logged too.
  try {
    auto t = step();
    co_await std::move(t);
  } catch (...) {
    commonPrint().log(what + rt::errorText(std::current_exception()), LogLevel::warning);
  }
}

desktop::BlurBrightness blurBrightness(Brightness b) {
  return b == Brightness::dark ? desktop::BlurBrightness::dark : desktop::BlurBrightness::light;
}

// Owns the hub listener, the blur subscription, the lifecycle observer and the capture timer.
// `initState` may stop early, so `dispose` copes with each of them never having been set up.
class WindowManagerState : public tk::State<WindowManager>, public tk::PlatformObserver {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    // Started before the hub is tried, so the blur and lifecycle reactions run even when the hub
    // fails and set-up ends early.
    startReactions();
    const WindowEvents& e = view().events;
    if (e.hub) {
      try {
        e.hub->ensureListening();
        // Kept only once listening has succeeded; `dispose` then removes the listener from this
        // same hub, whatever the view holds by that time.
        hub_ = e.hub;
        hub_->addListener(&listener_);
      } catch (...) {
        // No native library (a headless run): there is no window to follow.
        commonPrint().log(QStringLiteral("Window signals unavailable: ") + rt::errorText(std::current_exception()),
                          LogLevel::warning);
        return;
      }
    }
    // Without a window (a headless run) closing stays the runner's.
    if (e.preventClose)
      rt::spawn(quietly(e.preventClose, QStringLiteral("Window close guard failed: ")), QStringLiteral("window close guard"));
  }

  void dispose() override {
    // Also raises the generation, so a capture already under way stores nothing after disposal.
    cancelCapture();
    if (observing_)
      if (auto* binding = tk::Binding::instance()) binding->platform().removeObserver(this);
    // Closed before the reactions are destroyed, because the blur callback holds a plain pointer
    // to them.
    blurListen_.close();
    reactions_.reset();
    // The hub knows the listener by its address, so it must let go of it before this object is
    // destroyed.
    if (hub_) hub_->removeListener(&listener_);
    hub_.reset();
    tk::State<WindowManager>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    sc::Container* c = container_;
    auto close = std::make_shared<CloseWindowIntent>();
    tk::SingleActivator controlW{Qt::Key_W};
    controlW.control = true;
    auto back = std::make_shared<EscapeBackIntent>();
    tk::SingleActivator escape{Qt::Key_Escape};
    auto shortcuts = tk::mk<tk::Shortcuts>(
        std::vector<std::pair<tk::ShortcutActivator, tk::IntentPtr>>{{controlW, close}, {escape, back}}, view().child);
    // Held weakly, so the Escape action doesn't keep the navigator's key alive; once the key is
    // gone, Escape does nothing.
    std::weak_ptr<tk::GlobalKeyBase> navigator = view().events.rootNavigator;
    std::map<std::type_index, tk::ActionPtr> actions{
        tk::action<CloseWindowIntent>([c](const CloseWindowIntent&) {
          if (c) rt::spawn(closeOrHide(c->notifier(systemActionProvider), false), QStringLiteral("close intent"));
        }),
        tk::action<EscapeBackIntent>([navigator](const EscapeBackIntent&) {
          // Only the root navigator's top route goes; the home page itself never goes.
          auto key = std::dynamic_pointer_cast<tk::GlobalKey<tk::NavigatorState>>(navigator.lock());
          tk::NavigatorState* state = key ? key->currentState() : nullptr;
          // With only the home page on the stack `canPop` is false and the key press has no
          // effect.
          if (state && state->canPop()) state->maybePop();
        })};
    return tk::mk<tk::Actions>(std::move(actions), shortcuts);
  }

 private:
  // `container_` is never null here: the listener is added only after `initState` has found a
  // container.
  void onSignal(hostlink::WindowSignal s) {
    auto system = container_->notifier(systemActionProvider);
    switch (s) {
      case hostlink::WindowSignal::close: {
        // Read before the close starts, so a change of the setting during the wait doesn't alter
        // what this close does afterwards.
        const bool hides = container_->read(appSettingProvider).minimizeOnExit;
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the lambda at the end of this
        // case.
        auto body = [](std::shared_ptr<SystemAction> system, bool hides, WindowManagerState* self,
                       std::weak_ptr<bool> alive) -> QCoro::Task<void> {
          auto closing = closeOrHide(system, true);
          co_await std::move(closing);
          // The liveness test comes before `self` is touched, since the state may have been
          // destroyed during the close. The tray is refreshed only when the window was hidden and
          // no exit is running.
          if (hides && !system->isExiting() && !alive.expired()) self->refreshTrayAfterFrame();
        };
        rt::spawn(body(system, hides, this, alive_), QStringLiteral("window close"));
        break;
      }
      case hostlink::WindowSignal::shouldTerminate:
        rt::spawn(exitApp(system), QStringLiteral("window terminate"));
        break;
      case hostlink::WindowSignal::minimize:
        // A capture still waiting from an earlier restore must not measure a minimised window.
        cancelCapture();
        system->savePreferencesDebounce();
        container_->notifier(desktopWindowFocusedProvider)->setFocused(false);
        refreshTrayAfterFrame();
        break;
      case hostlink::WindowSignal::activate:
        // Also on every focus change of a shown window: the window's show leaves a shown, active
        // window alone, so typing goes on undisturbed.
        if (!system->isExiting()) showWindow();
        break;
      case hostlink::WindowSignal::screensUnseen:
      case hostlink::WindowSignal::screensSeen:
        // One handler serves both signals: the stored value is true for `screensSeen` and false
        // for `screensUnseen`.
        container_->notifier(screensSeenProvider)->setValue(s == hostlink::WindowSignal::screensSeen);
        break;
      case hostlink::WindowSignal::maximize:
        // Drops a pending capture so that the maximised frame doesn't replace the normal geometry;
        // the corners turn square until `unmaximize` rounds them again.
        cancelCapture();
        roundCorners(false);
        break;
      case hostlink::WindowSignal::unmaximize:
        roundCorners(true);
        scheduleCapture();
        break;
      case hostlink::WindowSignal::enterFullScreen:
        cancelCapture();
        break;
      case hostlink::WindowSignal::restore:
        // During an exit the focus flag is left alone.
        if (!system->isExiting()) container_->notifier(desktopWindowFocusedProvider)->setFocused(true);
        scheduleCapture();
        break;
      case hostlink::WindowSignal::leaveFullScreen:
        scheduleCapture();
        break;
      default:
        break;
    }
  }

  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    // Only `resumed` counts as active; every other lifecycle state is reported as false.
    if (reactions_) reactions_->onLifecycleChanged(state == tk::AppLifecycleState::resumed);
  }

  // The backdrop follows the blur request (at once, then on each change); the focus flag follows
  // the app's lifecycle.
  void startReactions() {
    sc::Container* c = container_;
    desktop::WindowReactions::Deps deps;
    deps.window = c->read(systemPortsProvider)->desktopWindow();
    std::weak_ptr<bool> alive = alive_;
    // The callbacks hold the weak flag or the container instead of `this`, so calling them doesn't
    // touch a destroyed state.
    deps.isMounted = [alive] { return !alive.expired(); };
    deps.storeBlur = [c](std::optional<double> opacity) { c->notifier(windowBlurProvider)->setValue(opacity); };
    deps.isExiting = [c] { return c->notifier(systemActionProvider)->isExiting(); };
    deps.setFocused = [c](bool focused) { c->notifier(desktopWindowFocusedProvider)->setFocused(focused); };
    reactions_ = std::make_unique<desktop::WindowReactions>(std::move(deps));
    if (auto* binding = tk::Binding::instance()) {
      binding->platform().addObserver(this);
      // Remembers that the observer was really added, so `dispose` removes it only in that case.
      observing_ = true;
    }
    sc::ListenOptions now;
    // The listener also gets the current request, so the backdrop is set without waiting for a
    // change. This is why `reactions_` must exist before `listen` is called.
    now.fireImmediately = true;
    desktop::WindowReactions* reactions = reactions_.get();
    blurListen_ = c->listen(windowBlurRequestProvider, [reactions](const auto&, const WindowBlurRequest& r) {
      rt::spawn(reactions->applyWindowBlur(blurBrightness(r.brightness), r.enabled, r.tint), QStringLiteral("window blur"));
    }, now);
  }

  void showWindow() {
    desktop::Window* window = container_->read(systemPortsProvider)->desktopWindow();
    // With no desktop window there is nothing to show.
    if (!window) return;
    rt::spawn(quietly([window] { return window->show(); }, QStringLiteral("Window show failed: ")),
              QStringLiteral("window activate"));
  }

  void cancelCapture() {
    // Two steps for two cases: cancelling the timer stops a capture that hasn't started, and the
    // new generation makes one already running drop its result.
    ++*captureGeneration_;
    captureTimer_.cancel();
  }

  void scheduleCapture() {
    // Each call restarts the delay. An unmaximise at 0 ms and a restore at 50 ms give a single
    // capture, at 170 ms.
    cancelCapture();
    if (container_->read(systemPortsProvider)->isClearingData()) return;
    // Read after `cancelCapture` has raised the count; a value read before it would make the new
    // capture stale from the start.
    const int expected = *captureGeneration_;
    std::weak_ptr<int> generation = captureGeneration_;
    sc::Container* c = container_;
    captureTimer_ = rt::Timer::once(kGeometryCaptureDelay, [c, generation, expected] {
      rt::spawn(captureGeometry(c, generation, expected), QStringLiteral("window geometry capture"));
    });
  }

  void roundCorners(bool rounded) {
    // A copy of the function goes into the task, which therefore doesn't depend on the view still
    // being there.
    auto set = view().events.setRoundedCorners;
    if (!set) return;
    rt::spawn(quietly([set, rounded] { return set(rounded); }, QStringLiteral("Window corners failed: ")),
              QStringLiteral("window corners"));
  }

  void refreshTrayAfterFrame() {
    std::weak_ptr<bool> alive = alive_;
    sc::Container* c = container_;
    tk::Scheduler::instance().addPostFrameCallback([alive, c](tk::Duration) {
      if (alive.expired()) return;
      // An exit that began before the frame leaves the tray alone.
      auto system = c->notifier(systemActionProvider);
      if (system->isExiting()) return;
      rt::spawn(trayUpdate(std::move(system)), QStringLiteral("tray after window change"));
    });
    // The callback waits for a frame, and an idle app may have none due, so one is requested.
    tk::Scheduler::instance().scheduleFrame();
  }

  sc::Container* container_ = nullptr;
  std::shared_ptr<desktop::WindowSignalHub> hub_;  // the one listened to, until disposal
  desktop::WindowSignalFunction listener_{[this](hostlink::WindowSignal s) { onSignal(s); }};
  // Only grows; a capture stores its result only while the generation is the one it started with.
  std::shared_ptr<int> captureGeneration_ = std::make_shared<int>(0);
  rt::Timer captureTimer_;
  std::unique_ptr<desktop::WindowReactions> reactions_;
  sc::Subscription blurListen_;
  bool observing_ = false;
  // Only weak copies are handed out, so they expire exactly when this state is destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Wraps the child in one focus node and switches the whole subtree's focusability with the
// window's visibility.
class HiddenWindowFocusGuardState : public tk::State<HiddenWindowFocusGuard> {
 public:
  void initState() override {
    // The guard's own node is only a container: it never takes the focus itself and Tab passes it
    // by.
    node_.canRequestFocus = false;
    node_.skipTraversal = true;
    subscribe();
  }

  void didUpdateView(const tk::View& old) override {
    tk::State<HiddenWindowFocusGuard>::didUpdateView(old);
    // Subscribes again only when the window itself changed; a new child alone keeps the
    // subscription.
    if (static_cast<const HiddenWindowFocusGuard&>(old).window != view().window) subscribe();
  }

  void dispose() override {
    // Cancelled first, because the callback uses `this` and the node that is disposed below.
    changes_.cancel();
    remembered_ = nullptr;
    node_.dispose();
    tk::State<HiddenWindowFocusGuard>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    // Visibility is read afresh at each build, so `onShown` only has to ask for a rebuild.
    const bool shown = isShown();
    node_.descendantsAreFocusable = shown;
    node_.descendantsAreTraversable = shown;
    auto focus = tk::mk<tk::Focus>(view().child, &node_);
    focus->debugLabel = QStringLiteral("HiddenWindowFocusGuard");
    return focus;
  }

 private:
  // Without a window the child counts as shown and keeps its normal focus behaviour.
  bool isShown() const { return !view().window || view().window->isVisible(); }

  void subscribe() {
    // The old subscription goes first, so a change to a null window leaves none behind.
    changes_.cancel();
    if (!view().window) return;
    changes_ = view().window->visibleChanges().subscribe([this](bool shown) { onShown(shown); });
  }

  // Whether `n` is still one of the guard's nodes (compared by address only: it may be gone).
  bool stillAttached(const tk::FocusNode* n) const {
    const auto all = node_.descendants();
    return std::find(all.begin(), all.end(), n) != all.end();
  }

  void onShown(bool shown) {
    if (!shown) {
      // The focused node must be noted before `unfocus` clears it. If the focus lies outside the
      // guard, nothing is remembered and nothing is taken away.
      remembered_ = node_.hasFocus() ? tk::FocusManager::instance().primaryFocus() : nullptr;
      if (remembered_) remembered_->unfocus();
      setState();
      return;
    }
    // The rebuild makes the subtree focusable again, and the request has to wait for that frame:
    // before it the remembered node couldn't take the focus.
    setState();
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive](tk::Duration) {
          if (alive.expired() || !mounted()) return;
          tk::FocusNode* n = remembered_;
          // Cleared before the checks, so a remembered node is used at most once. It is
          // dereferenced only after `stillAttached` has found its address in the tree.
          remembered_ = nullptr;
          if (n && isShown() && stillAttached(n)) n->requestFocus();
        },
        true);
  }

  tk::FocusNode node_{QStringLiteral("HiddenWindowFocusGuard")};
  tk::FocusNode* remembered_ = nullptr;  // compared against the tree before any use
  Broadcast<bool>::Subscription changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> WindowManager::createState() const { return std::make_unique<WindowManagerState>(); }
std::unique_ptr<tk::StateBase> HiddenWindowFocusGuard::createState() const {
  return std::make_unique<HiddenWindowFocusGuardState>();
}

}  // namespace ks
