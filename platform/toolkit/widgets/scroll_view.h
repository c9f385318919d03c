#pragma once
// Scroll views over slivers, and lists.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class ScrollController;

// A scrollable viewport of slivers.
class CustomScrollView : public StatelessView {
 public:
  explicit CustomScrollView(Views slivers) : slivers(std::move(slivers)) {}
  Views slivers;
  Axis scrollDirection = Axis::vertical;
  bool reverse = false;
  ScrollController* controller = nullptr;
  bool primary = false;  // with no controller: use the PrimaryScrollController
  PhysicsPtr physics;
  bool shrinkWrap = false;
  double cacheExtent = 250;
  Clip clip = Clip::hardEdge;
  std::optional<int> semanticChildCount;  // see Scrollable
  ViewPtr build(BuildContext& ctx) const override;
};

// Scroll views of boxes in a list, built lazily or from children.
struct ListView {
  static std::shared_ptr<CustomScrollView> builder(int itemCount, std::function<ViewPtr(BuildContext&, int)> builder,
                                                   std::optional<double> itemExtent = {}, ScrollController* controller = nullptr,
                                                   EdgeInsets padding = {});
  static std::shared_ptr<CustomScrollView> children(Views children, ScrollController* controller = nullptr);
};

}  // namespace tk
