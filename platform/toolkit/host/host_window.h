#pragma once
// The application window: frames painted into a QBackingStore, input forwarded to the binding.
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/host/accessibility.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include <QBackingStore>
#include <QEvent>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointingDevice>
#include <QRegion>
#include <QResizeEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <memory>

namespace tk {

class Binding;

// The application window: paints the binding's frames into its backing store on update requests
// (only the damaged region) and feeds mouse, wheel, touch, key and input-method events to the binding,
// which it does not own.
class HostWindow : public QWindow {
  Q_OBJECT
 public:
  // Hidden at (10, 10), 1280 x 720 logical pixels (Qt scales by the monitor), titled "Kestrova".
  explicit HostWindow(Binding& binding, QWindow* parent = nullptr);
  ~HostWindow() override;
  // Renders the first frame, then shows the window with it.
  void start();
  int framesPresented() const { return presented_; }
  // When set, closing is refused and `onCloseRequested` runs instead.
  bool preventClose = false;
  std::function<void()> onCloseRequested;
  QObject* focusObject() const override;
  // Publishes the semantics tree through Qt's accessibility interfaces.
  void enableAccessibility();
  // The published tree's root; none before enableAccessibility. Qt's platform bridges (AT-SPI,
  // UI Automation) reach a window's tree through its top-level window's root.
  QAccessibleInterface* accessibleRoot() const override;
  // The life-cycle state of a Qt application state.
  static AppLifecycleState lifecycleOf(Qt::ApplicationState s);
  // Whether this window and every window it sits in are shown.
  bool shownOnScreen() const;

 signals:
  // Emitted as the window is destroyed, while its children still live: native surfaces placed
  // in it leave now (a child window destroyed with it would hang the exit).
  void aboutToGo();

 protected:
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void touchEvent(QTouchEvent* e) override;
  // Pen and eraser as stylus pointers; accepted, so Qt makes no mouse events of them.
  void tabletEvent(QTabletEvent* e) override;

 private:
  void present(const QRegion& deviceRegion);
  void syncMetrics();
  // Reports hidden while the window is minimised or not shown, else the application's state.
  void reportShown();
  void pointer(QMouseEvent* e, PointerEventType t);
  Binding& binding_;
  QBackingStore store_;
  int presented_ = 0;
  bool started_ = false;
  std::unique_ptr<AccessibilityBridge> accessibility_;
};

// The pointer kind of a Qt device (the eraser is the inverted stylus).
PointerDeviceKind deviceKindOf(const QPointingDevice* d);

}  // namespace tk
