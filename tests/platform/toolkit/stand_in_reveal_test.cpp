// Reveal offsets for a stand-in child of a sliver: an item that was never built.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/viewport.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {
// A box standing in for a list item at `offset` within its list, `extent` high.
class StandIn : public RenderBox {
 public:
  // Does by hand what building and layout do for a real item: the link to the list, the parent
  // data with the offset along the list, and a size. layout() is not called on this box.
  StandIn(RenderObject* list, double offset, double extent) {
    setStandInParent(list);
    auto pd = std::make_unique<SliverChildParentData>();
    pd->layoutOffset = offset;
    parentData = std::move(pd);
    size = Size(extent, extent);
  }
  ~StandIn() override { setStandInParent(nullptr); }
};
}  // namespace

// Rows are 40 high, so offset 20000 is where row 500 would begin, far from anything built at
// scroll offset 250. The answer has to come from the offsets of the list, its padding and the
// slivers before it.
TEST(StandInReveal, OffsetsFollowTheSliverChainNotPaintTransforms) {
  ScrollController c;
  Tester t({300, 600});
  SliverChildBuilderDelegate d;
  d.childCount = 1000;
  d.builder = [](BuildContext&, int) -> ViewPtr { return mk<SizedBox>(-1, 40); };
  auto view = mk<CustomScrollView>(Views{mk<SliverToBoxAdapter>(mk<SizedBox>(-1, 100)),
                                         mk<SliverPadding>(EdgeInsets{0, 20, 0, 0}, mk<SliverList>(d))});
  view->controller = &c;
  t.pumpView(view);
  c.jumpTo(250);
  t.pump();
  auto* vp = dynamic_cast<RenderViewport*>(t.renderBox(test::byType<Viewport>()));
  // The padding is the second sliver, after the header, and the list is its child.
  auto* padding = dynamic_cast<RenderSliverPadding*>(vp->slivers().at(1));
  ASSERT_NE(padding, nullptr);
  RenderSliver* list = padding->child();
  struct Case {
    double offset, extent, alignment, expected;
  };
  // Header 100 + padding 20 + the offset within the list, less the alignment's share of the room.
  const Case cases[] = {
      {20000, 50, 0.5, 120 + 20000 - 0.5 * (600 - 50)},
      {20000, 50, 0, 120 + 20000},
      {20000, 50, 1, 120 + 20000 - 550},
      {0, 600, 0.5, 120},
  };
  for (const auto& k : cases) {
    // Lives for one pass of the loop, so it is unlinked before the next one is made and before the
    // tester goes.
    StandIn s(list, k.offset, k.extent);
    Rect r;
    // The returned offset does not depend on the current scroll position, while the rect does. In
    // the first case the offset is 20120 - 275 = 19845, and the rect's top is 20120 - 250 = 19870.
    // In the last case the item is as high as the viewport, so no room is left for the alignment
    // to share out.
    EXPECT_DOUBLE_EQ(vp->getOffsetToReveal(&s, k.alignment, &r), k.expected) << k.offset << " " << k.alignment;
    EXPECT_DOUBLE_EQ(r.top, 120 + k.offset - 250) << "in the viewport at the current pixels";
    EXPECT_DOUBLE_EQ(r.height(), k.extent);
  }
}
