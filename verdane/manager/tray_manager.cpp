/*
 * Runs the tray from two provider listeners and the port's event stream. State and locale changes
 * go to requestUpdate, which starts the drain loop or leaves a mark for the loop already running.
 * Icon events skip that loop and are spawned through reported. Both paths catch their failures and
 * log them, so one failed operation does not stop later ones.
 */
#include "verdane/manager/tray_manager.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_tray.h"

namespace ks {

TrayPort* requireTrayPort(sc::Ref) { throw StateError(QStringLiteral("trayPortProvider has no override")); }

namespace {

void reportFailure(const std::exception_ptr& e) {
  commonPrint().log(QStringLiteral("Tray operation failed: ") + core::compactError(e), LogLevel::error);
}

// Taking the function by value keeps it in the coroutine frame while the task it made is awaited.
QCoro::Task<void> reported(std::function<QCoro::Task<void>()> op) {
  try {
    if (op) co_await op();
  } catch (...) {
    reportFailure(std::current_exception());
  }
}

// The redraw loop's flags live apart from the view's state so that a loop still running after
// disposal never touches a destroyed object.
struct Redraws {
  bool updating = false;
  bool pending = false;
  bool mounted = true;
  TrayPort* port = nullptr;
};

QCoro::Task<void> drain(std::shared_ptr<Redraws> r);

void requestUpdate(const std::shared_ptr<Redraws>& r) {
  if (r->updating) {
    r->pending = true;
    return;
  }
  // Set before the spawn, so a request arriving before the loop's first step only marks pending
  // instead of starting a second loop.
  r->updating = true;
  rt::spawn(drain(r), QStringLiteral("tray redraw"));
}

QCoro::Task<void> drain(std::shared_ptr<Redraws> r) {
  std::exception_ptr failure;
  try {
    do {
      // Cleared before the redraw, not after: a change that comes in during the await sets it
      // again and earns another pass.
      r->pending = false;
      if (r->port->updateTray) co_await r->port->updateTray();
    } while (r->pending && r->mounted);
  } catch (...) {
    failure = std::current_exception();
  }
  // This must be false before requestUpdate, which would otherwise only set pending with no loop
  // left to see it. The restart matters after a throw, which leaves the loop without testing
  // pending.
  r->updating = false;
  if (r->pending && r->mounted) requestUpdate(r);
  if (failure) reportFailure(failure);
}

class TrayManagerState : public tk::State<TrayManager> {
 public:
  void initState() override {
    sc::Container* container = tk::ProviderScope::containerOf(context());
    if (!container) return;
    redraws_->port = container->read(trayPortProvider);
    TrayPort* port = redraws_->port;
    if (port->events)
      events_ = port->events->subscribe([port](const TrayPortEvent& e) {
        switch (e) {
          case TrayPortEvent::iconActivated: rt::spawn(reported(port->showWindow), QStringLiteral("tray show")); break;
          case TrayPortEvent::menuRequested: rt::spawn(reported(port->openMenu), QStringLiteral("tray menu")); break;
          case TrayPortEvent::menuItemSelected: break;  // the item's own action already ran
        }
      });
    // The listeners hold the flags weakly; the state and a running loop are the owners.
    std::weak_ptr<Redraws> weak = redraws_;
    state_ = container->listen(trayStateProvider, [weak](const std::optional<TrayState>& previous, const TrayState& next) {
      auto r = weak.lock();
      if (!r || (previous && *previous == next)) return;
      requestUpdate(r);
    });
    locale_ = container->listen(loadedLocaleProvider, [weak](const std::optional<std::optional<AppLocale>>& previous,
                                                             const std::optional<AppLocale>& next) {
      auto r = weak.lock();
      // The first locale is what the first redraw already used.
      if (!r || !previous || !*previous || !next || **previous == *next) return;
      requestUpdate(r);
    });
  }

  void dispose() override {
    // A loop in the middle of a redraw finishes that pass and then stops, even with a request
    // pending.
    redraws_->mounted = false;
    events_.cancel();
    state_ = {};
    locale_ = {};
  }

  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  std::shared_ptr<Redraws> redraws_ = std::make_shared<Redraws>();
  Broadcast<TrayPortEvent>::Subscription events_;
  sc::Subscription state_, locale_;
};

}  // namespace

std::unique_ptr<tk::StateBase> TrayManager::createState() const { return std::make_unique<TrayManagerState>(); }

}  // namespace ks
