#pragma once
// Gestures, wheel and a scroll position for a viewport.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class ScrollController;
class ScrollPosition;

// Gestures, wheel and a position for a viewport built by `viewportBuilder`.
class Scrollable : public StatefulView {
 public:
  Scrollable(std::function<ViewPtr(BuildContext&, ScrollPosition*)> vb) : viewportBuilder(std::move(vb)) {}
  std::function<ViewPtr(BuildContext&, ScrollPosition*)> viewportBuilder;
  AxisDirection axisDirection = AxisDirection::down;
  ScrollController* controller = nullptr;
  PhysicsPtr physics;
  bool primary = false;
  // When given, the scrollable is a node of its own that tells assistive technology how many
  // children it holds.
  std::optional<int> semanticChildCount;
  std::unique_ptr<StateBase> createState() const override;
  // The nearest Scrollable's position.
  static ScrollPosition* of(BuildContext& ctx);
  // Scrolls every enclosing Scrollable so that `ctx`'s render object shows at `alignment`; with
  // `onlyIfNeeded`, a scrollable that shows it whole stays, another moves as little as shows it.
  static rt::Future<bool> ensureVisible(BuildContext& ctx, double alignment = 0, Duration d = Duration(0),
                                    CurvePtr curve = curves::ease, bool onlyIfNeeded = false, EdgeInsets margin = {});
};

}  // namespace tk
