// Several slivers laid out along the main axis as one, and a box filling the rest.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/widgets/sliver_fill_remaining.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/viewport.h"
#include <gtest/gtest.h>
#include <optional>

using namespace tk;
using tk::test::Tester;

namespace {

ViewPtr box(const QString& label, double extent) { return mk<SizedBox>(-1, extent, mk<Text>(label)); }

SliverChildBuilderDelegate rows(int count, int* built = nullptr, int* tapped = nullptr) {
  SliverChildBuilderDelegate d;
  d.childCount = count;
  d.builder = [built, tapped](BuildContext&, int i) -> ViewPtr {
    if (built) ++*built;
    auto g = mk<GestureDetector>(box("Row " + QString::number(i), 50));
    g->onTap = [tapped, i] { if (tapped) *tapped = i; };
    return g;
  };
  return d;
}

}  // namespace

TEST(SliverMainAxisGroup, ChildrenFollowOneAnotherAndScrollAsOne) {
  ScrollController c;  // outlives the tester
  Tester t({300, 500});
  int built = 0, tapped = -1;
  // Header 60, 100 rows of 50, footer 40, inside padding of 10 above and below; then a box of 100.
  auto group = mk<SliverMainAxisGroup>(Views{mk<SliverToBoxAdapter>(box("header", 60)), mk<SliverList>(rows(100, &built, &tapped)),
                                              mk<SliverToBoxAdapter>(box("footer", 40))});
  auto v = mk<CustomScrollView>(Views{mk<SliverPadding>(EdgeInsets::only(0, 10, 0, 10), group), mk<SliverToBoxAdapter>(box("after", 100))});
  v->controller = &c;
  t.pumpView(v);
  EXPECT_EQ(c.position().maxScrollExtent(), 10 + 60 + 5000 + 40 + 10 + 100 - 500);
  EXPECT_LT(built, 20);  // the list inside stays lazy

  struct Case {
    double scroll;
    const char* label;
    double top;
  } cases[] = {
      {0, "header", 10},       {0, "Row 0", 70},       {0, "Row 8", 470},
      {1000, "Row 18", -30},   {1000, "Row 19", 20},   {4700, "Row 99", 320},
      {4700, "footer", 370},    {4700, "after", 420},   {c.position().maxScrollExtent(), "after", 400},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.scroll << " " << k.label);
    c.jumpTo(k.scroll);
    t.pump();
    ASSERT_TRUE(t.exists(test::byText(k.label)));
    EXPECT_DOUBLE_EQ(t.globalRect(test::byText(k.label)).top, k.top);
  }
  c.jumpTo(1000);
  t.pump();
  t.tapAt({150, 45});  // Row 19 lies at 20..70
  EXPECT_EQ(tapped, 19);
}

TEST(SliverMainAxisGroup, APinnedHeaderLeavesWithItsGroup) {
  ScrollController c;  // outlives the tester
  Tester t({200, 300});
  int headerTaps = 0;
  auto header = mk<GestureDetector>(mk<SizedBox>(-1, 50, mk<ColoredBox>(colors::red)));
  header->onTap = [&] { ++headerTaps; };
  // The group: pinned header 50 + 10 rows of 50 = 550; then another section of 1000.
  auto group = mk<SliverMainAxisGroup>(Views{mk<PinnedHeaderSliver>(header), mk<SliverList>(rows(10))});
  auto v = mk<CustomScrollView>(Views{group, mk<SliverToBoxAdapter>(box("next section", 1000))});
  v->controller = &c;
  t.pumpView(v);
  struct Case {
    double scroll, headerTop;
  } cases[] = {{0, 0}, {300, 0}, {500, 0}, {530, -30}};  // 550 - 530 = 20 px of the group remain
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scroll);
    c.jumpTo(k.scroll);
    t.pump();
    EXPECT_DOUBLE_EQ(t.globalRect(test::byType<ColoredBox>()).top, k.headerTop);
  }
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("next section")).top, 20);
  t.tapAt({100, 10});
  EXPECT_EQ(headerTaps, 1);
  t.tapAt({100, 30});  // below the group: the next section, not the header
  EXPECT_EQ(headerTaps, 1);
}

TEST(SliverMainAxisGroup, AReversedAxisStacksTheChildrenFromTheEnd) {
  Tester t({200, 300});
  auto group = mk<SliverMainAxisGroup>(Views{mk<SliverToBoxAdapter>(box("first", 100)), mk<SliverToBoxAdapter>(box("second", 80))});
  auto v = mk<CustomScrollView>(Views{group});
  v->reverse = true;
  t.pumpView(v);
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("first")).top, 200);
  EXPECT_DOUBLE_EQ(t.globalRect(test::byText("second")).top, 120);
}

// A box filling the rest: the viewport's extent less what precedes it, or its content's extent
// when that is more; what follows it comes after it.
TEST(SliverFillRemaining, FillsWhatThePrecedingSliversLeaveOrItsContent) {
  struct Case {
    double before, content, top, height, maxScroll;
  } cases[] = {
      {100, 50, 100, 400, 40},    // 500 - 100 left; the gap of 40 after it scrolls
      {0, 50, 0, 500, 40},        // alone: the whole viewport
      {300, 350, 300, 350, 190},  // the content is taller than what is left
      {600, 50, 600, 50, 190},    // nothing left: its content
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.before << " " << k.content);
    ScrollController c;  // outlives the tester
    Tester t({300, 500});
    auto fill = mk<SliverFillRemaining>(mk<Align>(Alignment{0, 0}, box("empty", k.content)));
    auto v = mk<CustomScrollView>(Views{mk<SliverToBoxAdapter>(box("before", k.before)), fill,
                                        mk<SliverToBoxAdapter>(box("after", 40))});
    v->controller = &c;
    t.pumpView(v);
    EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), k.maxScroll);
    // Scrolled to the end, everything after the first box is in view.
    c.jumpTo(k.maxScroll);
    t.pump();
    const Rect filled = t.globalRect(test::byType<Align>());
    EXPECT_DOUBLE_EQ(filled.top, k.top - k.maxScroll);
    EXPECT_DOUBLE_EQ(filled.height(), k.height);
    EXPECT_DOUBLE_EQ(t.globalRect(test::byText("after")).top, k.top + k.height - k.maxScroll);
  }
}
