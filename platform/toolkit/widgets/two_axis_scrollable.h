#pragma once
// A scrollable along both axes: drags, wheel and trackpad move one axis at a time.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

class ScrollController;
class ScrollPosition;

// Gestures, wheel and two scroll positions (vertical and horizontal) for a viewport built by
// `viewportBuilder`. Never diagonal: a drag follows the axis of its first movement to its end, a
// trackpad gesture the axis of its first scroll, a wheel step its larger component.
class TwoAxisScrollable : public StatefulView {
 public:
  explicit TwoAxisScrollable(std::function<ViewPtr(BuildContext&, ScrollPosition* vertical, ScrollPosition* horizontal)> vb)
      : viewportBuilder(std::move(vb)) {}
  std::function<ViewPtr(BuildContext&, ScrollPosition*, ScrollPosition*)> viewportBuilder;
  ScrollController* verticalController = nullptr;
  ScrollController* horizontalController = nullptr;
  PhysicsPtr physics;  // none: the configuration's, else clamping
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
