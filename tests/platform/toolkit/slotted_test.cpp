// Slotted render-object views: children by slot keep their elements while other slots change.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/slotted.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {

// Leading slot at the left, trailing slot at the right, each at its own size.
class RenderEnds : public RenderSlottedBox {
 public:
  void performLayout() override {
    size = constraints().biggest();
    if (auto* l = childForSlot(0)) {
      l->layout(BoxConstraints::loose(size), true);
      setChildOffset(l, {0, 0});
    }
    if (auto* t = childForSlot(1)) {
      t->layout(BoxConstraints::loose(size), true);
      setChildOffset(t, {size.width - t->size.width, 0});
    }
  }
  void paint(PaintingContext& ctx, Offset offset) override { defaultPaint(ctx, offset); }
};

class Ends : public SlottedRenderObjectView {
 public:
  Ends(ViewPtr leading, ViewPtr trailing) : leading(std::move(leading)), trailing(std::move(trailing)) {}
  ViewPtr leading, trailing;
  int slotCount() const override { return 2; }
  ViewPtr childForSlot(int slot) const override { return slot == 0 ? leading : trailing; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return std::make_unique<RenderEnds>(); }
};

// Counts its states.
int g_states = 0;
class Counted : public StatefulView {
 public:
  explicit Counted(double w) : w(w) {}
  double w;
  std::unique_ptr<StateBase> createState() const override;
};
class CountedState : public State<Counted> {
 public:
  void initState() override { ++g_states; }
  ViewPtr build(BuildContext&) override { return mk<SizedBox>(view().w, 10); }
};
std::unique_ptr<StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }

}  // namespace

TEST(Slotted, ChildrenFillTheirSlotsAndKeepTheirStateWhenAnotherSlotEmpties) {
  g_states = 0;
  Tester t({200, 100});
  auto scene = [](bool withLeading) {
    return mk<Align>(Alignment::topLeft(), mk<SizedBox>(200, 20, mk<Ends>(withLeading ? mk<Counted>(30) : nullptr, mk<Counted>(50))));
  };
  t.pumpView(scene(true));
  EXPECT_EQ(g_states, 2);
  EXPECT_EQ(t.globalRect(test::byPredicate([](Element* e) {
              auto* c = dynamic_cast<const Counted*>(&e->view());
              return c && c->w == 50;
            })),
            Rect::fromLTWH(150, 0, 50, 10));
  // The leading slot empties: the trailing child is the same element, laid out in the same place.
  t.pumpView(scene(false));
  EXPECT_EQ(g_states, 2);
  EXPECT_EQ(t.elements(test::byType<Counted>()).size(), 1u);
  t.pumpView(scene(true));
  EXPECT_EQ(g_states, 3);  // a new leading child; the trailing one stays
  auto* box = dynamic_cast<RenderEnds*>(t.renderBox(test::byType<Ends>()));
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(box->childForSlot(0)->size.width, 30);
  EXPECT_DOUBLE_EQ(box->childForSlot(1)->size.width, 50);
  // An equal rebuild asks for no layout.
  t.pumpView(scene(true));
  EXPECT_EQ(t.binding().lastFrameStats().layouts, 0);
}
