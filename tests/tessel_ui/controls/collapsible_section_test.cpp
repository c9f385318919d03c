// Collapsible groups: closed at first, unfolding on a tap (at once under reduced motion), plain
// headers when not collapsible, item positions, the header's semantics and pictures.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/collapsible_section.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"

#include <gtest/gtest.h>
#include <map>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// The row builders keep a pointer to this object, so it has to outlive the tester; the tests
// declare it first for that reason.
struct Harness {
  bool collapsible = true;
  // Filled by the rows as they are built. An entry stays after its row has left the tree, so it
  // tells the last position seen and not whether the row is shown now.
  std::map<QString, ItemPosition> positions;
  tk::ViewPtr view(Brightness b = Brightness::light) {
    std::vector<CollapsibleGroup> groups{{QString("proxies"), "Proxies", 3}, {QString("rules"), "Rules", 1}};
    auto g = tk::mk<SliverCollapsibleGroups>(groups, [this](tk::BuildContext& ctx, int group, int item) -> tk::ViewPtr {
      // The position is looked up from the row's own context c, since the provider is placed
      // around the row; the outer ctx lies above it and would not find it.
      return tk::mk<tk::Builder>([this, group, item](tk::BuildContext& c) -> tk::ViewPtr {
        const QString name = QString("row %1.%2").arg(group).arg(item);
        if (auto p = ItemPositionProvider::of(c)) positions[name] = *p;
        // The width of -1 leaves the width open. The fixed height of 48 is what the row distances
        // of 48, 96 and 144 in the first test are built on.
        return tk::mk<tk::SizedBox>(-1, 48, tk::mk<tk::Text>(name));
      });
    });
    // Copied into a new view on each call, so a test changes the mode by setting the field and
    // pumping view() again.
    g->collapsible = collapsible;
    return kitPage(tk::mk<tk::SizedBox>(300, 400, tk::mk<tk::CustomScrollView>(tk::Views{g})), b);
  }
};

// Centre of the i-th header in tree order, worked out at the time of the call, because headers
// move when a group above them unfolds. An index out of range throws from at().
tk::Offset headerAt(Tester& t, size_t i) {
  auto* box = dynamic_cast<tk::RenderBox*>(t.elements(tk::test::byType<CollapsibleHeader>()).at(i)->findRenderObject());
  return box->localToGlobal({box->size.width / 2, box->size.height / 2});
}

}  // namespace

TEST(CollapsibleGroups, StartClosedAndUnfoldOnATap) {
  Harness h;
  Tester t({300, 400});
  // Switched on before the first pump, as the header is looked up in the semantics tree further
  // down.
  t.binding().enableSemantics(true);
  t.pumpView(h.view());
  EXPECT_FALSE(t.exists(tk::test::byText("row 0.0")));
  EXPECT_EQ(t.elements(tk::test::byType<GlyphIcon>()).size(), 2u);  // a chevron per header
  saveToGallery(t.renderToImage(), "collapsible_closed");
  auto* header = t.binding().semantics()->findByLabel("Proxies 3");
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->config.isButton);
  // isExpanded is an optional, so this asks for a value that is false. An empty one, as a plain
  // header has, would fail here.
  EXPECT_EQ(header->config.isExpanded, false);

  t.tapAt(headerAt(t, 0));
  t.pump(tk::ms(16));
  t.pump(tk::ms(40));
  // Read 56 ms after the tap, while the group is still unfolding; settling first would leave
  // nothing to observe.
  auto* state = t.state<SliverCollapsibleGroupsState>(tk::test::byType<SliverCollapsibleGroups>());
  EXPECT_TRUE(state->isAnimating(QString("proxies")));
  // The header is not rebuilt while it folds: only its chevron follows the animation.
  const tk::View* headerView = &t.elements(tk::test::byType<CollapsibleHeader>()).at(0)->view();
  t.pump(tk::ms(16));
  // Compares addresses: a rebuilt header would bring a new view object in the same place.
  EXPECT_EQ(&t.elements(tk::test::byType<CollapsibleHeader>()).at(0)->view(), headerView);
  saveToGallery(t.renderToImage(), "collapsible_unfolding");
  t.pumpAndSettle();
  EXPECT_FALSE(state->isAnimating(QString("proxies")));
  EXPECT_TRUE(t.exists(tk::test::byText("row 0.2")));
  // The tap opens its own group and leaves the other folded.
  EXPECT_FALSE(t.exists(tk::test::byText("row 1.0")));
  EXPECT_EQ(t.binding().semantics()->findByLabel("Proxies 3")->config.isExpanded, true);
  saveToGallery(t.renderToImage(), "collapsible_open");
  // The rows that came through the unfolding block sit one under another, above the next header.
  const double first = t.globalRect(tk::test::byText("row 0.0")).top;
  EXPECT_NEAR(t.globalRect(tk::test::byText("row 0.1")).top - first, 48, 0.01);
  EXPECT_NEAR(t.globalRect(tk::test::byText("row 0.2")).top - first, 96, 0.01);
  // Three rows of 48 make 144, so the next header may not start higher than that below the first
  // row; the 0.01 allows for rounding.
  EXPECT_GE(dynamic_cast<tk::RenderBox*>(t.elements(tk::test::byType<CollapsibleHeader>()).at(1)->findRenderObject())
                ->localToGlobal({0, 0}).dy,
            first + 144 - 0.01);
  EXPECT_EQ(h.positions["row 0.0"], ItemPosition::start);
  EXPECT_EQ(h.positions["row 0.1"], ItemPosition::middle);
  EXPECT_EQ(h.positions["row 0.2"], ItemPosition::end);

  t.tapAt(headerAt(t, 0));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("row 0.0")));
}

TEST(CollapsibleGroups, ReducedMotionOpensAtOnce) {
  Harness h;
  Tester t({300, 400});
  t.setDisableAnimations(true);
  t.pumpView(h.view());
  t.tapAt(headerAt(t, 1));
  // Two frames with no time given instead of pumpAndSettle, which would also pass if the group
  // unfolded slowly.
  t.pump();
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("row 1.0")));
  // The group has a single row, which is both its first and its last.
  EXPECT_EQ(h.positions["row 1.0"], ItemPosition::startAndEnd);
}

TEST(CollapsibleGroups, NotCollapsibleMeansOpenWithPlainHeaders) {
  Harness h;
  h.collapsible = false;
  Tester t({300, 400});
  t.binding().enableSemantics(true);
  t.pumpView(h.view(Brightness::dark));
  EXPECT_TRUE(t.exists(tk::test::byText("row 0.0")));
  EXPECT_TRUE(t.exists(tk::test::byText("row 1.0")));
  EXPECT_FALSE(t.exists(tk::test::byType<GlyphIcon>()));
  auto* header = t.binding().semantics()->findByLabel("Rules 1");
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(header->config.isButton);
  EXPECT_FALSE(header->config.isExpanded.has_value());
  saveToGallery(t.renderToImage(), "collapsible_plain_dark");
  // Nothing may fold here, so the row must still exist once the tap has settled.
  t.tapAt(headerAt(t, 0));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byText("row 0.0")));

  // Switching to collapsible folds every group that was not opened.
  h.collapsible = true;
  // The same tester gets the same kind of view, so the group's state is carried over. Row 0.0 then
  // disappears, which shows that the earlier tap on the plain header was not remembered as opening
  // the group.
  t.pumpView(h.view(Brightness::dark));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(tk::test::byText("row 0.0")));
}
