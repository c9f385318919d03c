#pragma once
// The main window's signals for everyone who follows them (the window container, the header's
// caption state, the start-up failure screen): one subscription to the signal stream, made by the
// first ensureListening() and kept for the hub's life, handed to each listener in turn. The hub
// borrows its listeners; the three lifecycle signals are not window events and reach no listener:
// they go, as the state's text ("hidden", "inactive", "resumed"), to the lifecycle channel.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include <functional>
#include <memory>
#include <vector>

namespace ks::desktop {

// A receiver of window events; every handler does nothing unless overridden.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowClose() {}
  virtual void onWindowMaximize() {}
  virtual void onWindowUnmaximize() {}
  virtual void onWindowMinimize() {}
  virtual void onWindowRestore() {}
  virtual void onWindowGeometryChanged() {}
  virtual void onWindowEnterFullScreen() {}
  virtual void onWindowLeaveFullScreen() {}
  virtual void onWindowShouldTerminate() {}
  virtual void onWindowActivate() {}
  virtual void onWindowScreensUnseen() {}
  virtual void onWindowScreensSeen() {}
};

// A listener that hands every event to one function, as its signal.
class WindowSignalFunction final : public WindowListener {
 public:
  explicit WindowSignalFunction(std::function<void(hostlink::WindowSignal)> fn) : fn_(std::move(fn)) {}
  void onWindowClose() override { fn_(hostlink::WindowSignal::close); }
  void onWindowMaximize() override { fn_(hostlink::WindowSignal::maximize); }
  void onWindowUnmaximize() override { fn_(hostlink::WindowSignal::unmaximize); }
  void onWindowMinimize() override { fn_(hostlink::WindowSignal::minimize); }
  void onWindowRestore() override { fn_(hostlink::WindowSignal::restore); }
  void onWindowGeometryChanged() override { fn_(hostlink::WindowSignal::geometryChanged); }
  void onWindowEnterFullScreen() override { fn_(hostlink::WindowSignal::enterFullScreen); }
  void onWindowLeaveFullScreen() override { fn_(hostlink::WindowSignal::leaveFullScreen); }
  void onWindowShouldTerminate() override { fn_(hostlink::WindowSignal::shouldTerminate); }
  void onWindowActivate() override { fn_(hostlink::WindowSignal::activate); }
  void onWindowScreensUnseen() override { fn_(hostlink::WindowSignal::screensUnseen); }
  void onWindowScreensSeen() override { fn_(hostlink::WindowSignal::screensSeen); }

 private:
  std::function<void(hostlink::WindowSignal)> fn_;
};

class WindowSignalHub {
 public:
  using Source = std::function<rt::Stream<hostlink::WindowSignal>()>;
  explicit WindowSignalHub(Source source) : source_(std::move(source)) {}

  // Subscribes on the first successful call. A source that throws (no native window) throws
  // here, and the next call tries again.
  void ensureListening();
  bool isListening() const { return subscription_.isActive(); }

  // Adding or removing during a dispatch is safe: a removed listener is skipped, an added one
  // first hears the next event. Adding one twice keeps one entry.
  void addListener(WindowListener* listener);
  void removeListener(WindowListener* listener);
  // Calls each listener's handler for `signal`, in the order they were added; a lifecycle
  // signal goes to the lifecycle channel instead.
  void dispatch(hostlink::WindowSignal signal);
  // Where the lifecycle states go (the UI toolkit's lifecycle messages); none drops them.
  void setLifecycleChannel(std::function<void(const QString& state)> channel) { lifecycle_ = std::move(channel); }

 private:
  Source source_;
  std::function<void(const QString&)> lifecycle_;
  std::vector<WindowListener*> listeners_;
  rt::StreamSubscription subscription_;
};

// The hub over the native library's window signals, one for the process.
std::shared_ptr<WindowSignalHub> nativeWindowSignalHub();

}  // namespace ks::desktop
