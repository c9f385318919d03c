#include "verdane/manager/window_caption.h"

namespace ks {

void WindowCaptionController::Shared::publish(WindowCaptionState next) {
  if (disposed || next == value) return;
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
  WindowCaptionState next;
  next.isPinned = co_await std::move(onTop);
  next.isMaximized = co_await std::move(maximized);
  next.isFullScreen = co_await std::move(fullScreen);
  s->publish(next);
}

QCoro::Task<void> togglePinShared(std::shared_ptr<WindowCaptionController::Shared> s) {
  const bool onTop = co_await s->port.isAlwaysOnTop();
  co_await s->port.setAlwaysOnTop(!onTop);
  const bool now = co_await s->port.isAlwaysOnTop();
  WindowCaptionState next = s->value;
  next.isPinned = now;
  s->publish(next);
}

QCoro::Task<void> toggleMaximizedShared(std::shared_ptr<WindowCaptionController::Shared> s) {
  if (co_await s->port.isFullScreen()) {
    co_await s->port.setFullScreen(false);
  } else if (co_await s->port.isMaximized()) {
    co_await s->port.unmaximize();
  } else {
    co_await s->port.maximize();
  }
}
}  // namespace

QCoro::Task<void> WindowCaptionController::synchronize() { return synchronizeShared(s_); }
QCoro::Task<void> WindowCaptionController::togglePin() { return togglePinShared(s_); }
QCoro::Task<void> WindowCaptionController::toggleMaximized() { return toggleMaximizedShared(s_); }

void WindowCaptionController::onWindowEvent(WindowCaptionEvent event) {
  WindowCaptionState next = s_->value;
  switch (event) {
    case WindowCaptionEvent::maximize: next.isMaximized = true; break;
    case WindowCaptionEvent::unmaximize: next.isMaximized = false; break;
    case WindowCaptionEvent::enterFullScreen: next.isFullScreen = true; break;
    case WindowCaptionEvent::leaveFullScreen: next.isFullScreen = false; break;
  }
  s_->publish(next);
}

void WindowCaptionController::dispose() {
  s_->disposed = true;
  s_->listener = {};
}

}  // namespace ks
