#pragma once
// The runner's one top-level window: hosts the engine's view over its whole client area and offers
// each of its events first to the engine, then to the native library's message hook, then handles
// it itself. Owns the engine's view controller from creation until the window closes.
#include "runner/engine_abi.h"
#include "runner/engine_project.h"
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWindow>
#include <cstdint>
#include <string>
#include <vector>

namespace ks::runner {

// `verdane_window_message`: window, message, WPARAM, LPARAM and the result; true when the library
// handled the message. On Windows these are the window's own messages; elsewhere the message is
// the Qt event's type, WPARAM 0 and LPARAM the event.
using WindowMessageHook = bool (*)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result);

class MainWindow : public QWindow {
 public:
  // The plug-ins registered with the engine, in this order.
  static const std::vector<std::string>& pluginNames();

  // `engine` and `hook` may be null (no engine library, no native library or export).
  MainWindow(const KestrovaEngineApi* engine, EngineProject project, WindowMessageHook hook);
  ~MainWindow() override;

  // Makes the window hidden at `origin` (physical pixels, unscaled) with `size` logical pixels
  // (scaled by the nearest screen's DPI), then the engine view over it; false when either fails.
  bool create(const QString& title, QPoint origin, QSize size);
  void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
  bool hasViewController() const { return controller_ != nullptr; }
  QWindow* engineView() const { return view_; }
  // The engine view's published tree: the platform's accessibility bridge reaches a window's
  // tree only through its top-level window.
  QAccessibleInterface* accessibleRoot() const override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
#ifdef _WIN32
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif

 private:
  bool createViewController();
  void releaseViewController();
  void layOutView(QSize clientSize);
  const KestrovaEngineApi* engine_;
  EngineProject project_;
  std::vector<const char*> argv_;
  KestrovaEngineProject cProject_{};
  WindowMessageHook hook_;
  KestrovaViewController* controller_ = nullptr;
  QWindow* view_ = nullptr;
  bool quitOnClose_ = false;
};

}  // namespace ks::runner
