#pragma once
// Keeps a web view's page at its scale: the engine zooms on Ctrl + wheel and on pinch gestures and
// has no switch to turn that off. Only Qt, so that the engine module can hold it.
#include <QChildEvent>
#include <QEvent>
#include <QNativeGestureEvent>
#include <QObject>
#include <QWheelEvent>

namespace tk::engine {

// Watches `view` and every widget it adds (the engine draws into a child it creates later), and
// drops their zooming input; owned by the view.
class ZoomBlocker : public QObject {
 public:
  explicit ZoomBlocker(QObject* view) : QObject(view) { watch(view); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType()) watch(child);
        return false;
      case QEvent::Wheel:
        return static_cast<QWheelEvent*>(e)->modifiers().testFlag(Qt::ControlModifier);
      case QEvent::NativeGesture: {
        const Qt::NativeGestureType t = static_cast<QNativeGestureEvent*>(e)->gestureType();
        return t == Qt::ZoomNativeGesture || t == Qt::SmartZoomNativeGesture;
      }
      default:
        return false;
    }
  }

 private:
  void watch(QObject* o) {
    o->installEventFilter(this);
    for (QObject* child : o->children())
      if (child->isWidgetType()) watch(child);
  }
};

}  // namespace tk::engine
