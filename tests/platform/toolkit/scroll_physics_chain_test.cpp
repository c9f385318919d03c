// Physics chains and the dimension-change hook: combined physics, following a growing list's end.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {
// Keeps the view at the end while content is added, when it was at the end before.
class FollowEnd : public ScrollPhysics {
 public:
  std::shared_ptr<ScrollPhysics> clone() const override { return std::make_shared<FollowEnd>(*this); }
  double adjustPositionForNewDimensions(const ScrollMetrics& before, const ScrollMetrics& after, bool scrolling,
                                        double velocity) const override {
    ++*asked;
    if (before.pixels >= before.maxScrollExtent - 1e-10) return after.maxScrollExtent;
    return ScrollPhysics::adjustPositionForNewDimensions(before, after, scrolling, velocity);
  }
  std::shared_ptr<int> asked = std::make_shared<int>(0);
};

ViewPtr rows(int n, ScrollController& c, PhysicsPtr physics) {
  auto l = ListView::builder(n, [](BuildContext&, int i) { return mk<SizedBox>(-1, 50, mk<Text>(QString::number(i))); },
                             50.0, &c);
  l->physics = std::move(physics);
  return l;
}
}  // namespace

TEST(PhysicsChain, AGrowingListFollowsItsEndOnlyWhenItWasThere) {
  struct Case {
    const char* name;
    double shortOfEnd;
    double expected;  // after growing from 20 to 30 rows of 50 in a 300 px viewport
  };
  const Case cases[] = {{"at the end", 0, 1200}, {"one pixel short", 1, 699}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto physics = std::make_shared<FollowEnd>();
    ScrollController c;
    Tester t({300, 300});
    t.pumpView(rows(20, c, physics));
    c.jumpTo(700 - k.shortOfEnd);
    t.pump();
    t.pumpView(rows(30, c, physics));
    EXPECT_EQ(c.offset(), k.expected);
    EXPECT_GT(*physics->asked, 0);
  }
}

TEST(PhysicsChain, APhysicsLeavesWhatItDoesNotDecideToItsParent) {
  PhysicsPtr chain = alwaysScrollablePhysics()->applyTo(pageScrollPhysics());
  ASSERT_TRUE(chain->parent);
  // applyTo copies: the shared originals keep no parent.
  EXPECT_FALSE(alwaysScrollablePhysics()->parent);
  // Through a scrollable: a short list accepts drags (always) and a fling snaps to a page (parent).
  // Both controllers outlive the tester, which disposes the lists using them.
  ScrollController c, shortList;
  Tester t({300, 300});
  ScrollBehavior b;
  b.physics = pageScrollPhysics();
  t.pumpView(mk<ScrollConfiguration>(b, rows(20, c, alwaysScrollablePhysics())));
  t.fling(test::byText("2"), {0, -200}, 1500);
  t.pumpAndSettle();
  EXPECT_EQ(c.offset(), 300);
  // A list shorter than the viewport still takes a drag with always-scrollable physics.
  t.pumpView(rows(2, shortList, alwaysScrollablePhysics()->applyTo(clampingPhysics())));
  EXPECT_TRUE(shortList.position().physics->shouldAcceptUserOffset(shortList.position()));
}
