/*
 * Keeps the window's three flags in one Shared block and tells a single listener when they change.
 * The flags are written from answers awaited from the port and from window signals that Events
 * turns into onEvent; both routes end in publish. The coroutines are free functions holding the
 * block by shared_ptr, so one still waiting when the controller is destroyed resumes on live data
 * and its publish is dropped.
 */
#include "verdane/manager/window_caption.h"
#include "hostlink/window.h"

namespace ks {

void WindowCaptionController::Shared::publish(WindowCaptionState next) {
  if (disposed || next == value) return;
  // Stored before the call, so a listener that reads value() already sees the new state.
  value = next;
  if (listener) listener(value);
}

WindowCaptionController::WindowCaptionController(WindowCaptionPort port) : s_(std::make_shared<Shared>()) {
  s_->port = std::move(port);
}

WindowCaptionController::~WindowCaptionController() { dispose(); }

namespace {
QCoro::Task<void> synchronizeShared(std::shared_ptr<WindowCaptionController::Shared> s) {
  // All three are asked before any answer is awaited.
  auto onTop = s->port.isAlwaysOnTop();
  auto maximized = s->port.isMaximized();
  auto fullScreen = s->port.isFullScreen();
  // The answers are collected here and published together, so the listener hears of one change at
  // most, not three.
  WindowCaptionState next;
  next.isPinned = co_await std::move(onTop);
  next.isMaximized = co_await std::move(maximized);
  next.isFullScreen = co_await std::move(fullScreen);
  s->publish(next);
}

QCoro::Task<void> togglePinShared(std::shared_ptr<WindowCaptionController::Shared> s) {
  auto before = s->port.isAlwaysOnTop();
  const bool onTop = co_await std::move(before);
  auto setting = s->port.setAlwaysOnTop(!onTop);
  co_await std::move(setting);
  // The window is asked again instead of trusting the request: if it refused to go on top, the
  // flag stays false and publish finds nothing new.
  auto after = s->port.isAlwaysOnTop();
  const bool now = co_await std::move(after);
  // Copied after the last await, so a maximise or full-screen event that arrived meanwhile is kept
  // and only the pin changes.
  WindowCaptionState next = s->value;
  next.isPinned = now;
  s->publish(next);
}

QCoro::Task<void> toggleMaximizedShared(std::shared_ptr<WindowCaptionController::Shared> s) {
  auto fullScreen = s->port.isFullScreen();
  // Full screen is tested first: a window that is both full screen and maximised only leaves full
  // screen, and a second call restores it.
  if (co_await std::move(fullScreen)) {
    auto leaving = s->port.setFullScreen(false);
    co_await std::move(leaving);
    co_return;
  }
  auto maximized = s->port.isMaximized();
  if (co_await std::move(maximized)) {
    auto restoring = s->port.unmaximize();
    co_await std::move(restoring);
  } else {
    auto maximizing = s->port.maximize();
    co_await std::move(maximizing);
  }
}
}  // namespace

QCoro::Task<void> WindowCaptionController::start() {
  if (s_->port.windowSignals && !s_->disposed && !s_->listening) {
    // Set before the listener is added, so the first signal finds its target. The pointer is weak
    // because Shared contains Events and would otherwise own itself.
    s_->events.owner = s_;
    try {
      s_->port.windowSignals->ensureListening();
      s_->port.windowSignals->addListener(&s_->events);
      s_->listening = true;
    } catch (...) {
      // No native window (a headless run): the window manager reports it; the buttons still draw.
    }
  }
  return synchronizeShared(s_);
}

void WindowCaptionController::Events::on(WindowCaptionEvent event) {
  if (auto s = owner.lock()) s->onEvent(event);
}
void WindowCaptionController::Events::onWindowMaximize() { on(WindowCaptionEvent::maximize); }
void WindowCaptionController::Events::onWindowUnmaximize() { on(WindowCaptionEvent::unmaximize); }
void WindowCaptionController::Events::onWindowEnterFullScreen() { on(WindowCaptionEvent::enterFullScreen); }
void WindowCaptionController::Events::onWindowLeaveFullScreen() { on(WindowCaptionEvent::leaveFullScreen); }

QCoro::Task<void> WindowCaptionController::synchronize() { return synchronizeShared(s_); }
QCoro::Task<void> WindowCaptionController::togglePin() { return togglePinShared(s_); }
QCoro::Task<void> WindowCaptionController::toggleMaximized() { return toggleMaximizedShared(s_); }

void WindowCaptionController::onWindowEvent(WindowCaptionEvent event) { s_->onEvent(event); }

void WindowCaptionController::Shared::onEvent(WindowCaptionEvent event) {
  WindowCaptionState next = value;
  switch (event) {
    case WindowCaptionEvent::maximize: next.isMaximized = true; break;
    case WindowCaptionEvent::unmaximize: next.isMaximized = false; break;
    case WindowCaptionEvent::enterFullScreen: next.isFullScreen = true; break;
    case WindowCaptionEvent::leaveFullScreen: next.isFullScreen = false; break;
  }
  publish(next);
}

void WindowCaptionController::dispose() {
  // May run twice, since the destructor calls it as well: the listening flag makes sure the
  // listener is removed once, and only if it was added.
  s_->disposed = true;
  s_->listener = {};
  if (s_->listening) s_->port.windowSignals->removeListener(&s_->events);
  s_->listening = false;
}

WindowCaptionPort nativeWindowCaptionPort() {
  WindowCaptionPort p;
  p.isAlwaysOnTop = [] { return hostlink::windowIsAlwaysOnTop(); };
  p.isMaximized = [] { return hostlink::windowIsMaximized(); };
  p.isFullScreen = [] { return hostlink::windowIsFullScreen(); };
  p.setAlwaysOnTop = [](bool on) { return hostlink::windowSetAlwaysOnTop(on); };
  p.setFullScreen = [](bool on) { return hostlink::windowSetFullScreen(on); };
  p.maximize = [] { return hostlink::windowMaximize(); };
  p.unmaximize = [] { return hostlink::windowUnmaximize(); };
  p.startDragging = [] { return hostlink::windowStartDragging(); };
  p.minimize = [] { return hostlink::windowMinimize(); };
  p.windowSignals = desktop::nativeWindowSignalHub();
  return p;
}

}  // namespace ks
