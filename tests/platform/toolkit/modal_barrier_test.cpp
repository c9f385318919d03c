// The modal barrier's semantics (label, tap hint, dismiss, the clipped node) and SafeArea.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/safe_area.h"

#include <gtest/gtest.h>

namespace tk {
namespace {
using test::Tester;

// Each case pumps a barrier into a 400 x 300 tester, builds the semantics tree and looks the node
// up by its label to check hint and rect. It then dismisses twice, through the semantics action
// and through a real tap, so the counter must read 1 and then 2. The clipped case goes on to
// change the clip while the barrier is mounted.
TEST(ModalBarrierSemantics, LabelHintDismissAndTheClippedNode) {
  struct Case {
    const char* name;
    QString hint;
    std::optional<EdgeInsets> clip;
    QString expectedHint;
    Rect expectedRect;
  };
  // Rects are left, top, right, bottom: a right inset of 150 moves the node's right edge from 400
  // to 250.
  const Case cases[] = {
      {"the hint falls back to the label", "", std::nullopt, "Close", {0, 0, 400, 300}},
      {"a hint of its own", "Close the sheet", std::nullopt, "Close the sheet", {0, 0, 400, 300}},
      {"the node leaves the sheet's strip out", "", EdgeInsets{0, 0, 150, 0}, "Close", {0, 0, 250, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueNotifier<EdgeInsets> clip(c.clip.value_or(EdgeInsets{}));  // outlives the tester
    Tester t({400, 300});
    int dismissed = 0;
    auto b = mk<ModalBarrier>();
    b->semanticsLabel = "Close";
    b->semanticsOnTapHint = c.hint;
    if (c.clip) b->semanticsClip = &clip;
    b->onDismiss = [&] { ++dismissed; };
    t.pumpView(b);
    t.dumpSemanticsTree();  // builds the semantics tree
    SemanticsNode* node = t.binding().semantics()->findByLabel("Close");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->config.onTapHint, c.expectedHint);
    EXPECT_EQ(node->rect, c.expectedRect);
    EXPECT_TRUE(t.binding().semantics()->performAction(node->id, SemanticsAction::dismiss));
    EXPECT_EQ(dismissed, 1);
    // Taps dismiss anywhere, also over the clipped strip.
    t.tapAt({390, 150});
    // The tap at x = 390 lies beyond the clipped node's right edge at 250, so the clip narrows the
    // semantics node but not the hit area.
    EXPECT_EQ(dismissed, 2);
    if (c.clip) {
      // No new view is pumped: the barrier must pick the change up from the notifier, and 400 -
      // 300 leaves a right edge of 100.
      clip.setValue(EdgeInsets{0, 0, 300, 0});
      t.pump();
      t.dumpSemanticsTree();
      EXPECT_EQ(t.binding().semantics()->findByLabel("Close")->rect, (Rect{0, 0, 100, 300}));
    }
  }
}

// Reports the padding its context sees and takes all the room it gets.
class PaddingProbe : public StatelessView {
 public:
  explicit PaddingProbe(EdgeInsets* out) : out(out) {}
  EdgeInsets* out;
  ViewPtr build(BuildContext& ctx) const override {
    *out = MediaQuery::of(ctx).padding;
    // Filling the room makes the probe's own rect equal to the area left inside the insets.
    return SizedBox::expand();
  }
};

TEST(SafeAreaLayout, PadsTheNamedSidesAndHandsThePaddingDownAsTaken) {
  struct Case {
    const char* name;
    bool top, bottom;
    EdgeInsets minimum;
    Rect child;
    EdgeInsets below;
  };
  // With padding 10, 20, 30, 40 the child spans 10..370 by 20..260. In the last case the larger
  // value wins per side: left max(10, 24) = 24, bottom 300 - max(40, 50) = 250.
  const Case cases[] = {
      {"all sides", true, true, {}, Rect{10, 20, 370, 260}, {}},
      {"the bottom left alone", true, false, {}, Rect{10, 20, 370, 300}, {0, 0, 0, 40}},
      {"a minimum wins where it is larger", true, true, {24, 0, 0, 50}, Rect{24, 20, 370, 250}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({400, 300});
    MediaQueryData data;
    data.size = {400, 300};
    data.padding = EdgeInsets{10, 20, 30, 40};
    // Starts at values no case expects, so a probe that was never built can't pass for one that
    // saw zero padding.
    EdgeInsets seen{-1, -1, -1, -1};
    auto probe = keyed(valueKey("probe"), mk<PaddingProbe>(&seen));
    auto area = mk<SafeArea>(probe);
    area->top = c.top;
    area->bottom = c.bottom;
    area->minimum = c.minimum;
    t.pumpView(mk<MediaQuery>(data, area));
    EXPECT_EQ(t.globalRect(test::byKey(valueKey("probe"))), c.child);
    EXPECT_EQ(seen, c.below);
  }
}

}  // namespace
}  // namespace tk
