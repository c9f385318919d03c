#pragma once
// The app's control of its main window: the first placement at start-up, show and hide in strict
// order, the normal geometry for storing, and the blurred backdrop. The native window calls come through a host; the window
// owns its visibility queue and the cached blur effect.
#include "hostlink/records.h"
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/app_settings.h"
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::desktop {

// The native window functions the window uses; the default goes to the library.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual QCoro::Task<> show() = 0;
  virtual QCoro::Task<> hide() = 0;
  virtual QCoro::Task<> focus() = 0;
  virtual QCoro::Task<> setSkipTaskbar(bool skip) = 0;
  virtual QCoro::Task<hostlink::WindowBounds> getBounds() = 0;
  virtual QCoro::Task<bool> isMaximized() = 0;
  virtual QCoro::Task<bool> isMinimized() = 0;
  virtual QCoro::Task<bool> isFullScreen() = 0;
  virtual QCoro::Task<bool> isEffectSupported(hostlink::WindowEffect effect) = 0;
  virtual QCoro::Task<> setEffect(hostlink::WindowEffect effect, uint32_t argbTint,
                                  std::optional<hostlink::WindowBrightness> brightness) = 0;
  virtual QCoro::Task<> ensureInitialized() = 0;
  virtual QCoro::Task<QList<hostlink::WindowDisplay>> getDisplays() = 0;
  virtual QCoro::Task<hostlink::WindowPoint> getCursorPosition() = 0;
  // Absent parts stay as they are.
  virtual QCoro::Task<> setBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                                  std::optional<double> height) = 0;
  virtual QCoro::Task<> setMinimumSize(double width, double height) = 0;
  virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
  virtual QCoro::Task<> setTitleBarStyle(hostlink::TitleBarStyle style) = 0;
  virtual QCoro::Task<bool> isVisible() = 0;
};
// The native window; its first ensureInitialized() subscribes `signalHub` (the app's hub) to the
// window's signals for the process.
std::shared_ptr<WindowHost> nativeWindowHost();
class WindowSignalHub;
std::shared_ptr<WindowHost> nativeWindowHost(std::shared_ptr<WindowSignalHub> signalHub);

enum class BlurBrightness { light, dark, system };

class Window {
 public:
  // `scale`: the device pixel ratio of the app's view, 1 without one.
  explicit Window(std::shared_ptr<WindowHost> host = nativeWindowHost(), std::function<double()> scale = {});

  // The first placement, once per start: the system title bar hidden (the app draws its header),
  // the stored size as it was stored or the default one, the minimum size, the stored position
  // (scaled by the stored ratio over the current one) where enough of its title strip is on a
  // display, else centred under the cursor; then closing arrives as an event. Marks the window
  // initialised. The native failures reach the caller.
  QCoro::Task<> init(WindowProps props);

  // The window of the start-up failure screen: closing arrives as an event, the system title bar
  // is back, and a window not yet shown gets 680 x 580 centred under the cursor, is shown and
  // focused; one already visible keeps its place. Never throws: a failure is logged as
  // "show init failure window failed ".
  QCoro::Task<> showInitFailure();

  // Queued one at a time in call order; the caller sees its own operation's failure.
  QCoro::Task<> show();
  QCoro::Task<> hide();
  // The restorable geometry in the native library's physical pixels with the view's ratio: none
  // while maximised, minimised or full screen, or for bounds without a size; the stored position
  // and ratio are kept until the window is initialised.
  QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props);
  // Sets the backdrop; the opacity of the chrome over it (0.5), or none without an effect.
  QCoro::Task<std::optional<double>> setBlur(BlurBrightness brightness, bool enabled, uint32_t argbTint);

  bool isVisible() const { return s_->visible; }
  // Every change of the visible flag (the hidden-window focus guard listens).
  Broadcast<bool>& visibleChanges() { return s_->visibleChanges; }
  void markInitialized() { s_->initialized = true; }
  bool isInitialized() const { return s_->initialized; }

  struct State {
    std::shared_ptr<WindowHost> host;
    std::function<double()> scale;
    bool initialized = false;
    bool visible = false;
    Broadcast<bool> visibleChanges;
    std::optional<hostlink::WindowEffect> blurEffect;
    std::shared_ptr<rt::SerialChain> visibility = std::make_shared<rt::SerialChain>(QStringLiteral("window"));
  };

 private:
  static QCoro::Task<> turn(std::shared_ptr<State> s, bool visible, std::function<QCoro::Task<>()> operation);
  static QCoro::Task<std::optional<hostlink::WindowEffect>> resolveBlurEffect(std::shared_ptr<State> s);
  std::shared_ptr<State> s_;
};

// The window container's reactions without the container: blur requests (only the newest one
// stores its result) and the app's lifecycle (the focus flag, unless exiting). The container owns
// it and hands in where the results go.
class WindowReactions {
 public:
  struct Deps {
    Window* window = nullptr;                                   // none: blur requests store nothing
    std::function<bool()> isMounted;                            // the container still lives
    std::function<void(std::optional<double>)> storeBlur;       // the window blur state
    std::function<bool()> isExiting;                            // the app is leaving
    std::function<void(bool)> setFocused;                       // the desktop window focus flag
  };
  explicit WindowReactions(Deps deps);
  ~WindowReactions();

  QCoro::Task<> applyWindowBlur(BlurBrightness brightness, bool enabled, uint32_t tint);
  // `resumed`: the app's lifecycle state is resumed; every other state clears the flag.
  void onLifecycleChanged(bool resumed);

  struct State;

 private:
  std::shared_ptr<State> s_;
};

}  // namespace ks::desktop
