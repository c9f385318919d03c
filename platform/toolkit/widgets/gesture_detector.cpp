/*
 * Turns the callbacks set on a GestureDetector into a matching set of gesture recognizers. Each
 * build goes through the recognizer types, creating, keeping or dropping one of each through
 * ensure, and copies the view's current callbacks into those that remain. The Listener it returns
 * wraps the child and hands each pointer-down to every recognizer in the map.
 */
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/long_press.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listener.h"
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace tk {
namespace {
class GestureDetectorState : public State<GestureDetector> {
 public:
  // Recognizers dropped earlier by ensure have left the map already, so none is disposed twice.
  void dispose() override {
    for (auto& [t, r] : recognizers_) r->dispose();
  }
  // Returns the one recognizer of type R, or null when it is not needed. If onDoubleTap is set in
  // one build and empty in the next, the first call creates the recognizer and the second disposes
  // and erases it, and the caller's if skips the copying.
  template <class R>
  R* ensure(bool needed) {
    auto it = recognizers_.find(typeid(R));
    if (!needed) {
      if (it != recognizers_.end()) {
        it->second->dispose();
        recognizers_.erase(it);
      }
      return nullptr;
    }
    if (it == recognizers_.end()) it = recognizers_.emplace(typeid(R), std::make_unique<R>()).first;
    // The cast holds because the entry under typeid(R) is only ever created as an R.
    auto* r = static_cast<R*>(it->second.get());
    r->supportedDevices = view().supportedDevices;
    return r;
  }
  ViewPtr build(BuildContext&) override {
    auto& v = view();
    // Callbacks are copied on every build, empty ones too, so a kept recognizer does not go on
    // calling those of an earlier view.
    if (auto* t = ensure<TapGestureRecognizer>(v.onTap || v.onTapDown || v.onTapUp || v.onTapCancel || v.onSecondaryTap ||
                                               v.onSecondaryTapDown || v.onSecondaryTapUp)) {
      t->onTap = v.onTap; t->onTapDown = v.onTapDown; t->onTapUp = v.onTapUp; t->onTapCancel = v.onTapCancel;
      t->onSecondaryTap = v.onSecondaryTap; t->onSecondaryTapDown = v.onSecondaryTapDown; t->onSecondaryTapUp = v.onSecondaryTapUp;
    }
    if (auto* d = ensure<DoubleTapGestureRecognizer>(bool(v.onDoubleTap))) d->onDoubleTap = v.onDoubleTap;
    if (auto* l = ensure<LongPressGestureRecognizer>(v.onLongPress || v.onLongPressStart || v.onLongPressEnd)) {
      l->onLongPress = v.onLongPress; l->onLongPressStart = v.onLongPressStart; l->onLongPressEnd = v.onLongPressEnd;
    }
    if (auto* h = ensure<HorizontalDragGestureRecognizer>(v.onHorizontalDragStart || v.onHorizontalDragUpdate || v.onHorizontalDragEnd)) {
      h->onStart = v.onHorizontalDragStart; h->onUpdate = v.onHorizontalDragUpdate; h->onEnd = v.onHorizontalDragEnd;
      h->onCancel = v.onHorizontalDragCancel;
    }
    if (auto* h = ensure<VerticalDragGestureRecognizer>(v.onVerticalDragStart || v.onVerticalDragUpdate || v.onVerticalDragEnd)) {
      h->onStart = v.onVerticalDragStart; h->onUpdate = v.onVerticalDragUpdate; h->onEnd = v.onVerticalDragEnd;
      h->onCancel = v.onVerticalDragCancel;
    }
    if (auto* h = ensure<PanGestureRecognizer>(v.onPanStart || v.onPanUpdate || v.onPanEnd)) {
      h->onStart = v.onPanStart; h->onUpdate = v.onPanUpdate; h->onEnd = v.onPanEnd; h->onCancel = v.onPanCancel;
    }
    auto l = mk<Listener>(v.child);
    l->behavior = v.behavior;
    // Reads the map when the event arrives, not when the view is built, so it sees the recognizers
    // of the latest build.
    l->onPointerDown = [this](const PointerEvent& e) {
      for (auto& [t, r] : recognizers_) r->addPointer(e);
    };
    return l;
  }

 private:
  std::map<std::type_index, std::unique_ptr<GestureRecognizer>> recognizers_;
};
}  // namespace

std::unique_ptr<StateBase> GestureDetector::createState() const { return std::make_unique<GestureDetectorState>(); }

}  // namespace tk
