// Custom scroll activities: a caller's activity takes the user's drags and wheel deltas first,
// may handle the end of a drag, and is disposed when another activity begins.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"

#include <gtest/gtest.h>

namespace tk {
namespace {
using test::Tester;

// Takes every delta while `taking`, and the drag end when `endsDrag`.
class RecordingActivity : public CustomScrollActivity {
 public:
  bool taking = true, endsDrag = false, scrolling = true;
  double taken = 0, endVelocity = 0;
  int disposed = 0;
  bool isScrolling() const override { return scrolling; }
  bool applyUserOffset(ScrollPosition&, double delta) override {
    if (!taking) return false;
    taken += delta;
    return true;
  }
  bool applyDragEnd(ScrollPosition&, double v) override {
    endVelocity = v;
    return endsDrag;
  }
  void dispose() override { ++disposed; }
};

ViewPtr longList(ScrollController* c) {
  return ListView::builder(200, [](BuildContext&, int i) { return mk<SizedBox>(-1, 40, mk<Text>(QString("row %1").arg(i))); },
                           40.0, c);
}

TEST(CustomScrollActivity, TakesDragsAndWheelFirstAndEndsWhenAnotherBegins) {
  struct Case {
    const char* name;
    bool taking, endsDrag;
    bool listMoves;
  };
  const Case cases[] = {
      {"taken: the list stays and the activity ends the drag", true, true, false},
      {"declined: the list scrolls and flings as usual", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollController controller;
    Tester t({300, 400});
    t.pumpView(longList(&controller));
    ScrollPosition& pos = controller.position();
    auto g = t.startGesture({150, 300}, PointerDeviceKind::touch);
    g.moveBy({0, -30});
    t.pump(ms(16));
    auto activity = std::make_shared<RecordingActivity>();
    activity->taking = c.taking;
    activity->endsDrag = c.endsDrag;
    const double before = pos.pixels();
    pos.beginCustomActivity(activity);
    EXPECT_EQ(pos.activity(), ScrollActivity::custom);
    EXPECT_EQ(pos.customActivity(), activity.get());
    EXPECT_TRUE(pos.isScrollingNotifier.value());
    for (int i = 0; i < 5; ++i) {
      g.moveBy({0, -20});
      t.pump(ms(16));
    }
    EXPECT_EQ(pos.pixels() != before, c.listMoves);
    EXPECT_NEAR(activity->taken, c.taking ? 100 : 0, 1e-9);
    g.up();
    t.pump(ms(16));
    EXPECT_GT(activity->endVelocity, 0);  // towards the end of the list
    EXPECT_EQ(activity->disposed, 1);     // the fling or the idle that followed ended it
    EXPECT_EQ(pos.customActivity(), nullptr);
    t.pumpAndSettle();
    EXPECT_EQ(activity->disposed, 1);
  }
}

TEST(CustomScrollActivity, WheelDeltasJumpsAndQuietActivities) {
  ScrollController controller;
  Tester t({300, 400});
  t.pumpView(longList(&controller));
  ScrollPosition& pos = controller.position();
  auto activity = std::make_shared<RecordingActivity>();
  activity->scrolling = false;
  pos.beginCustomActivity(activity);
  EXPECT_FALSE(pos.isScrollingNotifier.value());  // it says it does not scroll
  t.scroll({150, 200}, {0, 60});
  t.pump();
  EXPECT_NEAR(activity->taken, 60, 1e-9);
  EXPECT_EQ(pos.pixels(), 0);
  // A second custom activity replaces the first; a jump ends it.
  auto next = std::make_shared<RecordingActivity>();
  pos.beginCustomActivity(next);
  EXPECT_EQ(activity->disposed, 1);
  pos.jumpTo(120);
  EXPECT_EQ(next->disposed, 1);
  EXPECT_EQ(pos.activity(), ScrollActivity::idle);
  EXPECT_EQ(pos.pixels(), 120);
}

}  // namespace
}  // namespace tk
