#pragma once
// The state of the header's caption buttons (pinned on top, maximised, full screen) and the two
// toggles behind them. The pin state is read at creation and after each toggle only; maximised
// and full screen follow the window's events. Owned by the window header for its whole life.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/desktop/window_signals.h"
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ks {

struct WindowCaptionState {
  bool isPinned = false;
  bool isMaximized = false;
  bool isFullScreen = false;
  bool operator==(const WindowCaptionState&) const = default;
};

// The window functions the header calls; the default is the native bridge's.
struct WindowCaptionPort {
  std::function<QCoro::Task<bool>()> isAlwaysOnTop, isMaximized, isFullScreen;
  std::function<QCoro::Task<void>(bool)> setAlwaysOnTop, setFullScreen;
  std::function<QCoro::Task<void>()> maximize, unmaximize;
  // The bar's own calls: moving the window with the pointer, and minimising.
  std::function<QCoro::Task<void>()> startDragging, minimize;
  // The window's signals; none (or one that cannot listen: no native window) leaves the state to
  // the toggles.
  std::shared_ptr<desktop::WindowSignalHub> windowSignals;
};
WindowCaptionPort nativeWindowCaptionPort();

enum class WindowCaptionEvent { maximize, unmaximize, enterFullScreen, leaveFullScreen };

class WindowCaptionController {
 public:
  using Listener = std::function<void(const WindowCaptionState&)>;
  explicit WindowCaptionController(WindowCaptionPort port);
  ~WindowCaptionController();

  const WindowCaptionState& value() const { return s_->value; }
  void setListener(Listener listener) { s_->listener = std::move(listener); }

  // Listens to the window's signals, then synchronises: what a new header does first.
  QCoro::Task<void> start();
  // Asks the three states at once and publishes them; dropped when disposed meanwhile.
  QCoro::Task<void> synchronize();
  void onWindowEvent(WindowCaptionEvent event);
  QCoro::Task<void> togglePin();
  // Leaves full screen, else restores a maximised window, else maximises; the state follows
  // through the window's events.
  QCoro::Task<void> toggleMaximized();
  void dispose();

  struct Shared;
  // The controller's place among the window's listeners.
  struct Events final : desktop::WindowListener {
    std::weak_ptr<Shared> owner;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowEnterFullScreen() override;
    void onWindowLeaveFullScreen() override;
    void on(WindowCaptionEvent event);
  };
  struct Shared {
    WindowCaptionPort port;
    WindowCaptionState value;
    Listener listener;
    Events events;
    bool listening = false;
    bool disposed = false;
    void publish(WindowCaptionState next);
    void onEvent(WindowCaptionEvent event);
  };

 private:
  std::shared_ptr<Shared> s_;
};

}  // namespace ks
