#pragma once
// Hosts gesture recognisers made by factories: one recogniser per type, made once and set up again
// on every build, fed every pointer down that hits the child.
#include "platform/toolkit/gestures/recognizer.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>
#include <map>
#include <memory>
#include <typeindex>

namespace tk {

// Makes a recogniser and configures it (again on every build of the detector).
struct GestureRecognizerFactory {
  std::function<std::unique_ptr<GestureRecognizer>()> constructor;
  std::function<void(GestureRecognizer&)> initializer;
  // A factory for recognisers of type R.
  template <class R>
  static GestureRecognizerFactory of(std::function<std::unique_ptr<R>()> make, std::function<void(R&)> init) {
    return {[make] { return std::unique_ptr<GestureRecognizer>(make()); },
            [init](GestureRecognizer& r) {
              if (init) init(static_cast<R&>(r));
            }};
  }
};

// Its state owns the recognisers and disposes them when their factory goes or the detector does.
class RawGestureDetector : public StatefulView {
 public:
  RawGestureDetector(std::map<std::type_index, GestureRecognizerFactory> gestures, ViewPtr child)
      : gestures(std::move(gestures)), child(std::move(child)) {}
  std::map<std::type_index, GestureRecognizerFactory> gestures;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
