#pragma once
// The kit's list views (a whole scrolling list, or a list piece for a custom scroll view), with
// optional gaps between items, and where an item sits in its visual group.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "tessel_ui/controls/sliver_list/super_sliver_list.h"
#include <functional>
#include <optional>

namespace tk {
class ScrollController;
}

namespace tessel {

class ListController;

// The place of an item in a visually grouped run of items.
enum class ItemPosition { start, middle, end, startAndEnd };
// For item i of n: startAndEnd when alone, start first, end last, middle otherwise.
ItemPosition itemPositionOf(int i, int n);

// Hands its item position to the item below; dependants rebuild when the position changes.
class ItemPositionProvider : public tk::InheritedView {
 public:
  ItemPositionProvider(ItemPosition position, tk::ViewPtr child) : InheritedView(std::move(child)), position(position) {}
  ItemPosition position;
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const ItemPositionProvider&>(old).position != position;
  }
  // The nearest provider's position (registering a dependency), or none.
  static std::optional<ItemPosition> of(tk::BuildContext& ctx);
};

// Corners of a grouped list item: 26 at the top of a group's first item, at the bottom of its last.
tk::BorderRadius listItemRadiusOf(std::optional<ItemPosition> position);

using ItemBuilder = std::function<tk::ViewPtr(tk::BuildContext&, int index)>;
using IndexFinder = std::function<std::optional<int>(const tk::KeyPtr&)>;

// What both list views are made of.
struct TesselListConfig {
  int itemCount = 0;
  ItemBuilder itemBuilder;
  double separatorExtent = 0;  // an empty gap of this size between items; 0: none
  std::optional<double> itemExtent;
  double estimatedExtent = 64;  // for items without a fixed extent
  IndexFinder findItemIndex;
  bool addRepaintBoundaries = true;
  bool addKeepAlives = true;
  bool anchorAtEnd = false;
};

// The child delegate of a list: with gaps the odd children are the gaps, and keys and semantic
// indexes count items only.
tk::SliverChildBuilderDelegate tesselListDelegate(const TesselListConfig& s);
// The extent estimate: with gaps there is no common one, so each new child is asked for.
ExtentEstimation tesselListEstimate(const TesselListConfig& s);

// A list piece: a fixed-extent list when every item has one extent and there are no gaps, else a
// SuperSliverList.
class SliverTesselList : public tk::StatelessView {
 public:
  explicit SliverTesselList(TesselListConfig config, ListController* controller = nullptr)
      : config(std::move(config)), listController(controller) {}
  TesselListConfig config;
  ListController* listController;  // not owned
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// A whole scrolling list over a SliverTesselList.
class TesselListView : public tk::StatelessView {
 public:
  explicit TesselListView(TesselListConfig config) : config(std::move(config)) {}
  TesselListConfig config;
  tk::Axis scrollDirection = tk::Axis::vertical;
  bool reverse = false;
  tk::ScrollController* controller = nullptr;  // not owned
  tk::PhysicsPtr physics;
  bool shrinkWrap = false;
  tk::EdgeInsets padding;
  double cacheExtent = 250;
  tk::Clip clip = tk::Clip::hardEdge;
  std::optional<int> semanticChildCount;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace tessel
