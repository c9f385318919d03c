#pragma once
// The window the runner creates: a QWindow with a backing store that shows the binding's frames.
// Frames are requested through the window's update requests and painted at its device pixel ratio.
#include "platform/toolkit/accessibility.h"
#include "platform/toolkit/binding.h"
#include <QBackingStore>
#include <QWindow>

namespace tk {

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

 private:
  void present(const QRegion& deviceRegion);
  void syncMetrics();
  void pointer(QMouseEvent* e, PointerEventType t);
  Binding& binding_;
  QBackingStore store_;
  int presented_ = 0;
  bool started_ = false;
  std::unique_ptr<AccessibilityBridge> accessibility_;
};

PointerDeviceKind deviceKindOf(const QPointingDevice* d);

}  // namespace tk
