// The kit's lazy list: layout around the window, offset corrections, anchoring and reveal.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/aspect_ratio.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/controls/sliver_list/list_controller.h"
#include "tessel_ui/controls/sliver_list/super_sliver_list.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace tk;
using namespace tessel;
using tk::test::Tester;

namespace {

struct ListSetup {
  int count = 1000;
  double estimate = 64;
  // The measured height of item i; with a ratio the height follows the width instead.
  std::function<double(int)> height = [](int) { return 100.0; };
  double ratio = 0;
  ListController* controller = nullptr;
  bool anchorAtEnd = false;
  int keyBase = 0;
};

ViewPtr superList(const ListSetup& s) {
  SliverChildBuilderDelegate d;
  d.childCount = s.count;
  auto height = s.height;
  double ratio = s.ratio;
  int base = s.keyBase;
  d.builder = [height, ratio, base](BuildContext&, int i) -> ViewPtr {
    if (ratio > 0) return keyed(valueKey(base + i), mk<AspectRatio>(ratio, mk<SizedBox>(-1, -1)));
    return keyed(valueKey(base + i), mk<SizedBox>(-1, height(i)));
  };
  double e = s.estimate;
  return mk<SuperSliverList>(d, [e](std::optional<int>, double) { return e; }, s.controller, s.anchorAtEnd);
}

ViewPtr scrollView(ScrollController* c, Views slivers) {
  auto v = mk<CustomScrollView>(std::move(slivers));
  v->controller = c;
  return v;
}

RenderViewport* viewportOf(Tester& t) { return dynamic_cast<RenderViewport*>(t.renderBox(test::byType<Viewport>())); }

RenderSuperSliverList* listAt(Tester& t, int n = 0) {
  auto lists = RenderSuperSliverList::getSuperSliverLists(*viewportOf(t));
  return lists.at(size_t(n));
}

std::vector<int> childIndexes(RenderSuperSliverList* l) {
  std::vector<int> out;
  for (auto& [i, c] : l->children()) out.push_back(i);
  return out;
}

double topOf(Tester& t, int key) { return t.globalRect(test::byKey(valueKey(key))).top; }

}  // namespace

TEST(SuperSliverList, EmptyListReportsNothingAndUnderflows) {
  ScrollController c;
  Tester t({400, 640});
  t.pumpView(scrollView(&c, {superList({.count = 0})}));
  auto* l = listAt(t);
  EXPECT_EQ(l->geometry.scrollExtent, 0);
  EXPECT_EQ(l->geometry.paintExtent, 0);
  EXPECT_TRUE(l->children().empty());
  auto* e = dynamic_cast<SuperSliverMultiBoxAdaptorElement*>(t.element(test::byType<SuperSliverList>()));
  EXPECT_TRUE(e->didUnderflow());
}

TEST(SuperSliverList, ItemsTallerThanEstimatedKeepTheirScreenPlaceWhileScrollingUp) {
  // Scrolling up builds items above the window that measure 100 instead of 64: the list corrects
  // the offset by their difference, so what the user looks at moves by the scroll amount only.
  ScrollController c;
  Tester t({400, 640});
  t.pumpView(scrollView(&c, {superList({})}));
  c.jumpTo(40000);
  t.pump();
  t.pump();
  auto* l = listAt(t);
  int watched = childIndexes(l).front() + 4;  // just inside the window
  for (double step : {150.0, 200.0, 90.0}) {
    double before = topOf(t, watched);
    c.jumpTo(c.offset() - step);
    t.pump();
    EXPECT_NEAR(topOf(t, watched), before + step, 1e-6) << step;
  }
}

TEST(SuperSliverList, FirstItemAlwaysStartsAtZero) {
  ScrollController c;
  Tester t({400, 640});
  t.pumpView(scrollView(&c, {superList({})}));
  c.jumpTo(5000);
  t.pump();
  t.pump();
  // Back to the top: every item above was estimated at 64 and measures 100.
  while (c.offset() > 0) {
    c.jumpTo(std::max(0.0, c.offset() - 500));
    t.pump();
  }
  auto* l = listAt(t);
  ASSERT_NE(l->childAt(0), nullptr);
  EXPECT_EQ(RenderSliverMultiBoxAdaptor::layoutOffsetOf(l->childAt(0)), 0);
  EXPECT_NEAR(topOf(t, 0), 0, 1e-6);
}

TEST(SuperSliverList, AFarJumpBuildsTheVisibleItemsFirstAndTheCacheAfterTheFrame) {
  ScrollController c;
  Tester t({400, 600});
  t.pumpView(scrollView(&c, {superList({.count = 100000, .estimate = 50, .height = [](int) { return 50.0; }})}));
  c.jumpTo(2'000'000);
  t.pump();
  auto* l = listAt(t);
  auto visible = childIndexes(l);
  ASSERT_FALSE(visible.empty());
  EXPECT_EQ(visible.front(), 40000);
  EXPECT_EQ(visible.back(), 40011);  // 600 px of 50 px items, nothing of the cache
  EXPECT_EQ(l->geometry.cacheExtent, l->constraints().remainingCacheExtent);
  t.pump();
  auto cached = childIndexes(l);
  EXPECT_EQ(cached.front(), 40000 - 5);  // 250 px of cache on either side
  EXPECT_EQ(cached.back(), 40011 + 5);
}

TEST(SuperSliverList, WidthChangesKeepTheFirstVisibleItemOrTheEndInPlace) {
  // Items as tall as a quarter of the width; the width halves.
  for (bool anchor : {false, true}) {
    ScrollController c;
    Tester t({400, 640});
    t.pumpView(scrollView(&c, {superList({.count = 200, .estimate = 100, .ratio = 4, .anchorAtEnd = anchor})}));
    if (anchor) {
      c.jumpTo(c.position().maxScrollExtent());
    } else {
      c.jumpTo(5030);
    }
    t.pump();
    t.pump();
    int watched = anchor ? 199 : 51;  // the last item, or the first whole visible one
    double before = anchor ? t.globalRect(test::byKey(valueKey(watched))).bottom : topOf(t, watched);
    t.setSize({200, 640});
    t.pump();
    double after = anchor ? t.globalRect(test::byKey(valueKey(watched))).bottom : topOf(t, watched);
    EXPECT_NEAR(after, before, 1e-6) << anchor;
    if (anchor) { EXPECT_NEAR(after, 640, 1e-6); }
  }
}

TEST(SuperSliverList, JumpToItemCentresAnItemWhoseEstimateWasWrong) {
  ScrollController c;
  ListController lc;
  Tester t({400, 640});
  // The items laid out at the top measure what they were estimated at; the others 100.
  t.pumpView(scrollView(&c, {superList({.height = [](int i) { return i < 100 ? 64.0 : 100.0; }, .controller = &lc})}));
  ASSERT_NE(lc.extentManager(), nullptr);
  EXPECT_DOUBLE_EQ(lc.extentManager()->getOffsetToReveal(500), 31712);  // 500 * 64 + 32 - 320
  lc.jumpToItem(500, c);
  t.pump();
  auto* l = listAt(t);
  // The first layout lays out 495 to 501 and corrects by 198; its rerun fills the cache before the
  // window and keeps the items in place while doing so.
  auto built = childIndexes(l);
  EXPECT_LE(built.front(), 495);
  EXPECT_GE(built.back(), 501);
  EXPECT_NEAR(std::fmod(c.offset() - 31712 - 198, 36), 0, 1e-9);
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(500))).center().dy, 320, 1e-6);
  EXPECT_FALSE(l->pendingEstimation());
}

// A jump that does not happen (the position already rests at that end) does nothing: the reveal
// stays pending until the next layout lays its item out.
TEST(SuperSliverList, AJumpThatDoesNotHappenKeepsItsRevealUntilTheItemIsLaidOut) {
  struct Case {
    const char* name;
    bool atEnd;  // the position rests at its maximum, else at 0
    int index;
  };
  for (const Case& k : {Case{"last item while at the end", true, 999}, Case{"first item while at the top", false, 0}}) {
    ScrollController c;
    ListController lc;
    Tester t({400, 640});
    t.pumpView(scrollView(&c, {superList({.estimate = 100, .controller = &lc})}));
    if (k.atEnd) {
      c.jumpTo(c.position().maxScrollExtent());
      t.pump();
    }
    double pixels = c.offset();
    lc.jumpToItem(k.index, c);
    EXPECT_EQ(c.offset(), pixels) << k.name;
    EXPECT_TRUE(listAt(t)->pendingEstimation()) << k.name;
    t.pump();
    EXPECT_TRUE(t.exists(test::byKey(valueKey(k.index)))) << k.name;
    EXPECT_FALSE(listAt(t)->pendingEstimation()) << k.name;
  }
}

TEST(SuperSliverList, ARevealOfAFarItemIsDroppedWhenTheUserScrollsElsewhere) {
  ScrollController c;
  ListController lc;
  Tester t({400, 640});
  t.pumpView(scrollView(&c, {superList({.controller = &lc})}));
  lc.jumpToItem(500, c);
  c.jumpTo(1000);  // before the next layout
  t.pump();
  EXPECT_FALSE(listAt(t)->pendingEstimation());
  EXPECT_EQ(c.offset(), 1000);
}

TEST(SuperSliverList, ARevealInTheSecondListDropsTheFirstListsReveal) {
  ScrollController c;
  ListController first, second;
  Tester t({400, 640});
  t.pumpView(scrollView(&c, {superList({.count = 40, .controller = &first}),
                             superList({.count = 1000, .controller = &second, .keyBase = 1000})}));
  first.extentManager()->getOffsetToReveal(30);
  EXPECT_TRUE(listAt(t, 0)->pendingEstimation());
  second.jumpToItem(500, c);
  EXPECT_FALSE(listAt(t, 0)->pendingEstimation());
  t.pump();
  EXPECT_FALSE(listAt(t, 0)->pendingEstimation());
  EXPECT_FALSE(listAt(t, 1)->pendingEstimation());
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(1500))).center().dy, 320, 1e-6);
}

TEST(SuperSliverList, TheListControllerFollowsTheListConfiguration) {
  ScrollController c;
  ListController a, b;
  Tester t({400, 640});
  t.pumpView(scrollView(&c, {superList({.controller = &a})}));
  ExtentManager* m = a.extentManager();
  ASSERT_NE(m, nullptr);
  t.pumpView(scrollView(&c, {superList({.controller = &b})}));
  EXPECT_EQ(a.extentManager(), nullptr);
  EXPECT_EQ(b.extentManager(), m);
  b.release(nullptr);  // another manager: ignored
  EXPECT_EQ(b.extentManager(), m);
  t.pumpView(mk<SizedBox>(10, 10));
  EXPECT_EQ(b.extentManager(), nullptr);
}
