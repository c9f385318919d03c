/*
 * Keeps one recogniser per gesture type across rebuilds and feeds them pointer downs through a
 * Listener. A build first disposes those whose type has left the map, then makes the missing ones,
 * and runs the initialisers on old and new alike, so a kept recogniser picks up the latest view's
 * callbacks.
 */
#include "platform/toolkit/widgets/raw_gesture_detector.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/listener.h"

namespace tk {

namespace {

class RawGestureDetectorState : public State<RawGestureDetector> {
 public:
  void dispose() override {
    for (auto& [type, r] : recognizers_) r->dispose();
    recognizers_.clear();
  }
  ViewPtr build(BuildContext&) override {
    const auto& gestures = view().gestures;
    for (auto it = recognizers_.begin(); it != recognizers_.end();) {
      if (gestures.count(it->first)) {
        ++it;
        continue;
      }
      it->second->dispose();
      // erase returns the next iterator, so the loop advances by hand only for recognisers it
      // keeps.
      it = recognizers_.erase(it);
    }
    for (const auto& [type, factory] : gestures) {
      auto it = recognizers_.find(type);
      if (it == recognizers_.end()) {
        // Without a constructor the type gets no recogniser, and its initialiser does not run.
        if (!factory.constructor) continue;
        it = recognizers_.emplace(type, factory.constructor()).first;
      }
      if (it->second && factory.initializer) factory.initializer(*it->second);
    }
    auto l = mk<Listener>(view().child);
    l->behavior = view().behavior;
    l->onPointerDown = [this](const PointerEvent& e) {
      for (auto& [type, r] : recognizers_)
        if (r) r->addPointer(e);
    };
    return l;
  }

 private:
  std::map<std::type_index, std::unique_ptr<GestureRecognizer>> recognizers_;
};

}  // namespace

std::unique_ptr<StateBase> RawGestureDetector::createState() const { return std::make_unique<RawGestureDetectorState>(); }

}  // namespace tk
