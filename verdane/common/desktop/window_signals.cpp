#include "verdane/common/desktop/window_signals.h"

#include "hostlink/window.h"
#include <algorithm>

namespace ks::desktop {

void WindowSignalHub::ensureListening() {
  if (subscription_.isActive() || !source_) return;
  subscription_ = source_().listen([this](const hostlink::WindowSignal& s) { dispatch(s); });
}

void WindowSignalHub::addListener(WindowListener* listener) {
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void WindowSignalHub::removeListener(WindowListener* listener) { std::erase(listeners_, listener); }

void WindowSignalHub::dispatch(hostlink::WindowSignal signal) {
  using S = hostlink::WindowSignal;
  if (signal == S::lifecycleHidden || signal == S::lifecycleInactive || signal == S::lifecycleResumed) {
    if (lifecycle_)
      lifecycle_(signal == S::lifecycleHidden     ? QStringLiteral("hidden")
                 : signal == S::lifecycleInactive ? QStringLiteral("inactive")
                                                  : QStringLiteral("resumed"));
    return;
  }
  const std::vector<WindowListener*> copy = listeners_;
  for (WindowListener* l : copy) {
    // Removed by an earlier listener of this dispatch (and perhaps gone).
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
    switch (signal) {
      case S::close: l->onWindowClose(); break;
      case S::maximize: l->onWindowMaximize(); break;
      case S::unmaximize: l->onWindowUnmaximize(); break;
      case S::minimize: l->onWindowMinimize(); break;
      case S::restore: l->onWindowRestore(); break;
      case S::geometryChanged: l->onWindowGeometryChanged(); break;
      case S::enterFullScreen: l->onWindowEnterFullScreen(); break;
      case S::leaveFullScreen: l->onWindowLeaveFullScreen(); break;
      case S::shouldTerminate: l->onWindowShouldTerminate(); break;
      case S::activate: l->onWindowActivate(); break;
      case S::screensUnseen: l->onWindowScreensUnseen(); break;
      case S::screensSeen: l->onWindowScreensSeen(); break;
      case S::lifecycleHidden:
      case S::lifecycleInactive:
      case S::lifecycleResumed: return;
    }
  }
}

std::shared_ptr<WindowSignalHub> nativeWindowSignalHub() {
  static const auto hub = std::make_shared<WindowSignalHub>([] { return hostlink::windowSignals(); });
  return hub;
}

}  // namespace ks::desktop
