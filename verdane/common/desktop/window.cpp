#include "verdane/common/desktop/window.h"
#include "hostlink/window.h"
#include "platform/base/logger.h"
#include "verdane/common/desktop/window_placement.h"
#include "verdane/common/desktop/window_signals.h"
#include <cmath>

namespace ks::desktop {

using hostlink::WindowBrightness;
using hostlink::WindowEffect;

namespace {

class NativeWindowHost : public WindowHost {
 public:
  explicit NativeWindowHost(std::shared_ptr<WindowSignalHub> signalHub) : signals_(std::move(signalHub)) {}
  QCoro::Task<> show() override { return hostlink::windowShow(); }
  QCoro::Task<> hide() override { return hostlink::windowHide(); }
  QCoro::Task<> focus() override { return hostlink::windowFocus(); }
  QCoro::Task<> setSkipTaskbar(bool skip) override { return hostlink::windowSetSkipTaskbar(skip); }
  QCoro::Task<hostlink::WindowBounds> getBounds() override { return hostlink::windowGetBounds(); }
  QCoro::Task<bool> isMaximized() override { return hostlink::windowIsMaximized(); }
  QCoro::Task<bool> isMinimized() override { return hostlink::windowIsMinimized(); }
  QCoro::Task<bool> isFullScreen() override { return hostlink::windowIsFullScreen(); }
  QCoro::Task<bool> isEffectSupported(WindowEffect effect) override { return hostlink::windowIsEffectSupported(effect); }
  QCoro::Task<> setEffect(WindowEffect effect, uint32_t tint, std::optional<WindowBrightness> brightness) override {
    return hostlink::windowSetEffect(effect, tint, brightness);
  }
  // The first call subscribes to the window's signals for the process, so that what the window
  // tells between the start-up placement and the window container's mount reaches the hub.
  QCoro::Task<> ensureInitialized() override {
    if (signals_) signals_->ensureListening();
    auto ensure = hostlink::windowEnsureInitialized();
    co_await std::move(ensure);
  }
  QCoro::Task<QList<hostlink::WindowDisplay>> getDisplays() override { return hostlink::windowGetDisplays(); }
  QCoro::Task<hostlink::WindowPoint> getCursorPosition() override { return hostlink::windowGetCursorPosition(); }
  QCoro::Task<> setBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                          std::optional<double> height) override {
    return hostlink::windowSetBounds(x, y, width, height);
  }
  QCoro::Task<> setMinimumSize(double width, double height) override {
    return hostlink::windowSetMinimumSize(width, height);
  }
  QCoro::Task<> setPreventClose(bool prevent) override { return hostlink::windowSetPreventClose(prevent); }
  QCoro::Task<> setTitleBarStyle(hostlink::TitleBarStyle style) override {
    return hostlink::windowSetTitleBarStyle(style);
  }
  QCoro::Task<bool> isVisible() override { return hostlink::windowIsVisible(); }

 private:
  std::shared_ptr<WindowSignalHub> signals_;
};

QRectF rectOf(const hostlink::WindowBounds& b) { return QRectF(b.x, b.y, b.width, b.height); }

QList<DesktopDisplay> displaysOf(const QList<hostlink::WindowDisplay>& native) {
  QList<DesktopDisplay> out;
  for (const auto& d : native) out.append(DesktopDisplay{rectOf(d.bounds), rectOf(d.workArea), d.scale, d.isPrimary});
  return out;
}

bool finite(double v) { return std::isfinite(v); }

}  // namespace

std::shared_ptr<WindowHost> nativeWindowHost(std::shared_ptr<WindowSignalHub> signalHub) {
  return std::make_shared<NativeWindowHost>(std::move(signalHub));
}

std::shared_ptr<WindowHost> nativeWindowHost() { return nativeWindowHost(nativeWindowSignalHub()); }

Window::Window(std::shared_ptr<WindowHost> host, std::function<double()> scale) : s_(std::make_shared<State>()) {
  s_->host = std::move(host);
  s_->scale = std::move(scale);
}

QCoro::Task<> Window::init(WindowProps props) {
  auto s = s_;
  auto ensure = s->host->ensureInitialized();
  co_await std::move(ensure);
  s->initialized = true;
  auto titleBar = s->host->setTitleBarStyle(hostlink::TitleBarStyle::hidden);
  co_await std::move(titleBar);
  const double scale = s->scale && s->scale() > 0 ? s->scale() : 1.0;
  QSizeF size;
  if (const auto saved = props.savedSize()) {
    size = QSizeF(saved->width, saved->height);
  } else {
    // Only the default size has a fallback: without the displays it is 800 x 600.
    QList<hostlink::WindowDisplay> native;
    try {
      auto reading = s->host->getDisplays();
      native = co_await std::move(reading);
    } catch (...) {
      commonPrint().log(QStringLiteral("Window displays unavailable: ") + rt::errorText(std::current_exception()),
                        LogLevel::warning);
    }
    size = defaultWindowSize(displaysOf(native));
  }
  auto sizing = s->host->setBounds(std::nullopt, std::nullopt, size.width(), size.height());
  co_await std::move(sizing);
  auto minimum = s->host->setMinimumSize(kMinimumWindowSize.width(), kMinimumWindowSize.height());
  co_await std::move(minimum);

  // A failure of the window functions from here on is the start-up's.
  std::optional<QPointF> position;
  if (props.left && props.top) {
    const auto saved = props.savedSize();
    auto reading = s->host->getDisplays();
    const QList<hostlink::WindowDisplay> native = co_await std::move(reading);
    position = restoredWindowPosition(
        StoredWindowGeometry{saved ? std::optional(QSizeF(saved->width, saved->height)) : std::nullopt, props.left,
                             props.top, props.scale},
        displaysOf(native), scale);
  }
  if (!position) {
    auto bounds = s->host->getBounds();
    const hostlink::WindowBounds b = co_await std::move(bounds);
    auto reading = s->host->getDisplays();
    const QList<hostlink::WindowDisplay> native = co_await std::move(reading);
    auto cursorRead = s->host->getCursorPosition();
    const hostlink::WindowPoint cursor = co_await std::move(cursorRead);
    position = calcWindowPosition(QSizeF(b.width, b.height), scale, displaysOf(native), QPointF(cursor.x, cursor.y));
  }
  auto placing = s->host->setBounds(position->x(), position->y(), std::nullopt, std::nullopt);
  co_await std::move(placing);
  auto prevent = s->host->setPreventClose(true);
  co_await std::move(prevent);
}

QCoro::Task<> Window::showInitFailure() {
  auto s = s_;
  try {
    auto ensure = s->host->ensureInitialized();
    co_await std::move(ensure);
    auto prevent = s->host->setPreventClose(true);
    co_await std::move(prevent);
    auto titleBar = s->host->setTitleBarStyle(hostlink::TitleBarStyle::normal);
    co_await std::move(titleBar);
    auto asking = s->host->isVisible();
    if (co_await std::move(asking)) co_return;
    auto sizing = s->host->setBounds(std::nullopt, std::nullopt, kInitFailureWindowSize.width(),
                                     kInitFailureWindowSize.height());
    co_await std::move(sizing);
    auto reading = s->host->getDisplays();
    const QList<DesktopDisplay> displays = displaysOf(co_await std::move(reading));
    auto bounds = s->host->getBounds();
    const hostlink::WindowBounds b = co_await std::move(bounds);
    auto cursorRead = s->host->getCursorPosition();
    const hostlink::WindowPoint cursor = co_await std::move(cursorRead);
    const QPointF at =
        calcWindowPosition(QSizeF(b.width, b.height), s->scale ? s->scale() : 1.0, displays, QPointF(cursor.x, cursor.y));
    auto placing = s->host->setBounds(at.x(), at.y(), std::nullopt, std::nullopt);
    co_await std::move(placing);
    auto showing = turn(s, true, [s] { return s->host->show(); });
    co_await std::move(showing);
    auto focusing = s->host->focus();
    co_await std::move(focusing);
  } catch (...) {
    commonPrint().log(QStringLiteral("show init failure window failed ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
  }
}

QCoro::Task<> Window::turn(std::shared_ptr<State> s, bool visible, std::function<QCoro::Task<>()> operation) {
  bool before = s->visible;
  s->visible = visible;
  if (before != visible) s->visibleChanges.publish(visible);
  try {
    auto run = operation();
    co_await std::move(run);
  } catch (...) {
    s->visible = before;
    if (before != visible) s->visibleChanges.publish(before);
    throw;
  }
}

QCoro::Task<> Window::show() {
  auto s = s_;
  std::function<QCoro::Task<>()> step = [s]() -> QCoro::Task<> {
    auto turning = turn(s, true, [s] { return s->host->show(); });
    co_await std::move(turning);
    auto focusing = s->host->focus();
    co_await std::move(focusing);
    auto bar = s->host->setSkipTaskbar(false);
    co_await std::move(bar);
  };
  auto queued = s_->visibility->run<void>(std::move(step));
  co_await std::move(queued);
}

QCoro::Task<> Window::hide() {
  auto s = s_;
  std::function<QCoro::Task<>()> step = [s]() -> QCoro::Task<> {
    auto turning = turn(s, false, [s] { return s->host->hide(); });
    co_await std::move(turning);
    auto bar = s->host->setSkipTaskbar(true);
    co_await std::move(bar);
  };
  auto queued = s_->visibility->run<void>(std::move(step));
  co_await std::move(queued);
}

QCoro::Task<std::optional<WindowProps>> Window::captureNormalGeometry(WindowProps props) {
  auto s = s_;
  // The three questions go out together.
  auto maximized = rt::toFuture(s->host->isMaximized());
  auto fullScreen = rt::toFuture(s->host->isFullScreen());
  auto minimized = rt::toFuture(s->host->isMinimized());
  bool isMax = co_await maximized;
  bool isFull = co_await fullScreen;
  bool isMin = co_await minimized;
  if (isMax || isFull || isMin) co_return std::nullopt;
  auto reading = s->host->getBounds();
  hostlink::WindowBounds b = co_await std::move(reading);
  if (!finite(b.width) || !finite(b.height) || b.width <= 0 || b.height <= 0) co_return std::nullopt;
  WindowProps out = std::move(props);
  out.width = b.width;
  out.height = b.height;
  if (finite(b.x) && finite(b.y) && s->initialized) {
    out.left = b.x;
    out.top = b.y;
    out.scale = s->scale && s->scale() > 0 ? s->scale() : 1.0;
  }
  co_return out;
}

QCoro::Task<std::optional<WindowEffect>> Window::resolveBlurEffect(std::shared_ptr<State> s) {
  if (s->blurEffect) co_return s->blurEffect;
  for (WindowEffect candidate : {WindowEffect::mica, WindowEffect::blur}) {
    auto asking = s->host->isEffectSupported(candidate);
    if (co_await std::move(asking)) {
      s->blurEffect = candidate;
      co_return candidate;
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<double>> Window::setBlur(BlurBrightness brightness, bool enabled, uint32_t argbTint) {
  auto s = s_;
  std::optional<WindowEffect> effect;
  if (enabled) {
    auto resolving = resolveBlurEffect(s);
    effect = co_await std::move(resolving);
  }
  std::optional<WindowBrightness> native;
  if (brightness == BlurBrightness::light) native = WindowBrightness::light;
  if (brightness == BlurBrightness::dark) native = WindowBrightness::dark;
  // Alpha 0.5 of 255, rounded.
  uint32_t tint = (argbTint & 0x00ffffffu) | (128u << 24);
  auto setting = s->host->setEffect(effect.value_or(WindowEffect::none), tint, native);
  co_await std::move(setting);
  if (!effect || *effect == WindowEffect::none) co_return std::nullopt;
  co_return 0.5;
}

struct WindowReactions::State {
  Deps d;
  int blurGeneration = 0;
};

WindowReactions::WindowReactions(Deps deps) : s_(std::make_shared<State>()) { s_->d = std::move(deps); }
WindowReactions::~WindowReactions() = default;

QCoro::Task<> WindowReactions::applyWindowBlur(BlurBrightness brightness, bool enabled, uint32_t tint) {
  auto s = s_;
  if (!s->d.window) co_return;
  int generation = ++s->blurGeneration;
  std::optional<double> result;
  try {
    auto setting = s->d.window->setBlur(brightness, enabled, tint);
    result = co_await std::move(setting);
  } catch (...) {
    commonPrint().log(QStringLiteral("Window blur failed: ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
    result.reset();
  }
  // A newer request, or a container that is gone, makes this answer stale.
  if (generation != s->blurGeneration) co_return;
  if (s->d.isMounted && !s->d.isMounted()) co_return;
  if (s->d.storeBlur) s->d.storeBlur(result);
}

void WindowReactions::onLifecycleChanged(bool resumed) {
  if (s_->d.isExiting && s_->d.isExiting()) return;
  if (s_->d.setFocused) s_->d.setFocused(resumed);
}

}  // namespace ks::desktop
