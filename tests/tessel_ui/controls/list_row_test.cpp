// List rows: slots, widths, heights, alignment, reading direction and safe areas as a table.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/controls/list_row.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Builds rows from boxes of known size and compares the rectangles of title, leading and trailing
// parts with values worked out by hand. Fixed boxes play icons, and flexible ones show how much
// width the row offers. Keys name the parts so that they can be found after the pump. The later
// tests swap in real texts, a theme probe and a title with a fixed baseline, to check pictures,
// inherited button colours and the baseline reported without a layout.
tk::ViewPtr box(const char* key, double w, double h) { return tk::keyed(tk::valueKey(key), tk::mk<tk::SizedBox>(w, h)); }
// A box that is as wide as it may be, up to `w`, 20 high (a stand-in for a text).
tk::ViewPtr flexibleBox(const char* key, double w) {
  return tk::keyed(tk::valueKey(key), tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, w, 20, 20}, tk::mk<tk::SizedBox>(w, 20)));
}
}  // namespace

TEST(ListRow, GeometryByTable) {
  struct Case {
    const char* name;
    double leadW, leadH, trailW, trailH;  // 0: absent
    bool rtl = false;
    ListRowAlignment alignment = ListRowAlignment::center;
    // The side takes the larger of padding and safe area, not their sum: with 20 and 30 the title
    // starts at 30, not at 50.
    double safeLeft = 0;
    // Expected, relative to the row's top left (row 300 wide, padding 20 at the sides).
    tk::Rect title, lead, trail;
    // A 20 px title has 15.5 above and below, which makes 51, so the minimum of 44 set below does
    // not come into play. The 56 px leading part gets no such room, and its row is exactly 56
    // high.
    double height;
  };
  const Case cases[] = {
      {"title only", 0, 0, 0, 0, false, ListRowAlignment::center, 0, {20, 15.5, 280, 35.5}, {}, {}, 51},
      {"a 20 px icon gets a 24 px slot", 20, 20, 0, 0, false, ListRowAlignment::center, 0, {60, 15.5, 280, 35.5},
       {22, 15.5, 42, 35.5}, {}, 51},
      {"a narrow trailing part reserves 32", 0, 0, 10, 10, false, ListRowAlignment::center, 0, {20, 15.5, 248, 35.5}, {},
       {270, 20.5, 280, 30.5}, 51},
      {"right to left", 20, 20, 10, 10, true, ListRowAlignment::center, 0, {52, 15.5, 240, 35.5}, {258, 15.5, 278, 35.5},
       {20, 20.5, 30, 30.5}, 51},
      {"a tall leading part is held to 56", 30, 80, 0, 0, false, ListRowAlignment::center, 0, {66, 18, 280, 38},
       {20, 0, 50, 56}, {}, 56},
      {"top alignment", 0, 0, 40, 40, false, ListRowAlignment::top, 0, {20, 25.5, 224, 45.5}, {}, {240, 15.5, 280, 55.5}, 71},
      {"a safe area wider than the padding", 0, 0, 0, 0, false, ListRowAlignment::center, 30, {30, 15.5, 280, 35.5}, {}, {},
       51},
  };
  // The slot sums behind the table: a 20 px icon is centred in its 24 px slot at 22 to 42, and the
  // title follows at 20 + 24 + 16 = 60. A 10 px trailing part takes 32 with its gap, so the title
  // ends at 280 - 32 = 248. Right to left mirrors this about the row's width: 300 - 248 = 52 and
  // 300 - 60 = 240.
  for (const auto& c : cases) {
    Tester t({400, 200});
    // The title asks for 1000, more than any row can give, so its rectangle shows all the width
    // that the other parts leave.
    auto row = tk::mk<ListRow>(flexibleBox("title", 1000));
    if (c.leadW) row->leading = box("lead", c.leadW, c.leadH);
    if (c.trailW) row->trailing = box("trail", c.trailW, c.trailH);
    row->padding = tk::EdgeInsets{20, 0, 20, 0};
    row->minHeight = 44;
    row->alignment = c.alignment;
    tk::ViewPtr v = tk::mk<tk::SizedBox>(300, -1, row);
    // The safe area reaches the row through a MediaQuery placed just around it; the other cases
    // keep the one they inherit.
    if (c.safeLeft) {
      tk::MediaQueryData m;
      m.size = {400, 200};
      m.padding = tk::EdgeInsets{c.safeLeft, 0, 0, 0};
      v = tk::mk<tk::MediaQuery>(m, v);
    }
    t.pumpView(kitPage(v, Brightness::light, c.rtl));
    auto rect = [&](const char* k) { return t.globalRect(tk::test::byKey(tk::valueKey(k))); };
    // Global rectangles are compared with row coordinates as they are, which holds as long as
    // kitPage puts the row at the window's origin in both reading directions.
    EXPECT_EQ(rect("title"), c.title) << c.name;
    if (c.leadW) { EXPECT_EQ(rect("lead"), c.lead) << c.name; }
    if (c.trailW) { EXPECT_EQ(rect("trail"), c.trail) << c.name; }
    EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<ListRow>()).height(), c.height) << c.name;
  }
}

TEST(ListRow, AWideTrailingPartTakesWhatTheTitleLeaves) {
  // a = 260 - 16 = 244 after the padding; a trailing part that wants more than 122 may use
  // max(a - title width, 122).
  struct Case {
    double titleWidth, expected;
  };
  // A 60 px title leaves 244 - 60 = 184 for the trailing part. A 1000 px title would leave less
  // than nothing, so the trailing part falls back to its half, 122.
  for (const Case& c : {Case{60, 184}, Case{1000, 122}}) {
    Tester t({400, 200});
    auto row = tk::mk<ListRow>(flexibleBox("title", c.titleWidth));
    // It asks for 500, well over the half of 122, so the width measured is the row's limit and not
    // the part's own wish.
    row->trailing = flexibleBox("trail", 500);
    row->padding = tk::EdgeInsets{20, 0, 20, 0};
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(300, -1, row)));
    EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byKey(tk::valueKey("trail"))).width(), c.expected) << c.titleWidth;
  }
}

// A trailing part that fills what it is offered (an alignment wrapper) is held to its content's
// size, as an unflexed child of a row is, and the title keeps the rest.
TEST(ListRow, AnAlignedTrailingPartKeepsToItsContent) {
  Tester t({400, 200});
  auto row = tk::mk<ListRow>(flexibleBox("title", 1000));
  row->trailing = tk::keyed(tk::valueKey("align"), tk::mk<tk::Align>(tk::Alignment::centerRight(), box("trail", 10, 10)));
  row->padding = tk::EdgeInsets{20, 0, 20, 0};
  row->minHeight = 44;
  t.pumpView(kitPage(tk::mk<tk::SizedBox>(300, -1, row)));
  auto rect = [&](const char* k) { return t.globalRect(tk::test::byKey(tk::valueKey(k))); };
  // The same title as for the bare 10 px trailing part in the table: the wrapper must not change
  // the row's sums.
  EXPECT_EQ(rect("title"), (tk::Rect{20, 15.5, 248, 35.5}));
  // The wrapper has shrunk to its child; had it filled the offer, its rectangle would be wider
  // than the 10 px box.
  EXPECT_EQ(rect("align"), rect("trail"));
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<ListRow>()).height(), 51);
  EXPECT_EQ(rect("trail"), (tk::Rect{270, 20.5, 280, 30.5}));
}

TEST(ListRow, PicturesOfRows) {
  for (bool rtl : {false, true}) {
    Tester t({320, 140});
    auto a = tk::mk<ListRow>(tk::mk<tk::Text>("Mode"));
    a->trailing = tk::mk<tk::Text>("Rule");
    a->leading = tk::mk<tk::SizedBox>(20, 20, tk::mk<tk::ColoredBox>(tk::Color::fromARGB32(0xFF6750A4)));
    a->padding = tk::EdgeInsets{16, 0, 16, 0};
    auto b = tk::mk<ListRow>(tk::mk<tk::Text>("Server"));
    b->subtitle = tk::mk<tk::Text>("proxy.example:443");
    b->trailing = tk::mk<tk::Text>("120 ms");
    b->padding = tk::EdgeInsets{16, 0, 16, 0};
    t.pumpView(kitPage(tk::mk<tk::SizedBox>(320, -1, tk::mk<tk::Column>(tk::Views{a, b})), Brightness::light, rtl));
    saveToGallery(t.renderToImage(), rtl ? "list_rows_rtl" : "list_rows");
    EXPECT_TRUE(t.exists(tk::test::byText("proxy.example:443")));
    double modeLeft = t.globalRect(tk::test::byText("Mode")).left;
    // Left to right the title follows the padding, the 24 px slot of the 20 px box and the gap: 16
    // + 24 + 16 = 56. Right to left the trailing text is on the left, and the title starts one gap
    // after it.
    EXPECT_DOUBLE_EQ(modeLeft, rtl ? t.globalRect(tk::test::byText("Rule")).right + 16 : 16 + 24 + 16) << rtl;
  }
}

TEST(ListRow, IconButtonsTakeTheSideColourUnlessTheirThemeHasOne) {
  const tk::Color red = tk::Color::fromARGB32(0xFFD32F2F);
  for (bool ambient : {false, true}) {
    Tester t({400, 200});
    std::optional<tk::Color> got, side;
    auto row = tk::mk<ListRow>(tk::mk<tk::Text>("Title"));
    // The probe sits in the trailing slot, so its context sees the button theme that the row puts
    // around its parts. Both colours are read in the same build, and got stays empty if no icon
    // style arrives there.
    row->trailing = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      side = Theme::of(ctx)->colorScheme()->onSurfaceVariant;
      if (const auto& icon = ButtonTheme::of(ctx).icon) got = icon->foregroundColor.resolve({});
      return tk::mk<tk::SizedBox>(20, 20);
    });
    tk::ViewPtr v = tk::mk<tk::SizedBox>(300, -1, row);
    if (ambient) {
      ButtonStyleValues fg;
      fg.foregroundColor = red;
      ButtonThemeData d;
      d.icon = ButtonStyle::from(fg);
      // The theme goes around the whole row, outside what the row sets itself; the red must still
      // reach the trailing part.
      v = ButtonTheme::merge(v, d);
    }
    t.pumpView(kitPage(v));
    // Must stop the test on failure, as the next line dereferences the value.
    ASSERT_TRUE(got.has_value()) << ambient;
    EXPECT_EQ(*got, ambient ? red : *side) << ambient;
  }
}

namespace {
// A 20 px high title stand-in whose baseline is 15 px down, also when laid out dry.
class RenderBaselineBox : public tk::RenderBox {
 public:
  // Takes the full width offered, so it needs a bounded maximum width.
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.constrain({c.maxWidth, 20}); }
  // Goes through the dry layout, so the size after a real layout cannot differ from the one
  // computed without it.
  void performLayout() override { size = computeDryLayout(constraints()); }
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline) override { return 15; }
  // Gives the same 15 as the real baseline, so a difference found in the test below can only come
  // from the row's own sums.
  std::optional<double> computeDryBaseline(const tk::BoxConstraints&, tk::TextBaseline) override { return 15; }
};
class BaselineBox : public tk::LeafRenderObjectView {
 public:
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderBaselineBox>();
  }
};
}  // namespace

TEST(ListRow, TheDryBaselineIsWhereTheLaidOutTitlesBaselineIs) {
  Tester t({400, 200});
  auto row = tk::mk<ListRow>(tk::mk<BaselineBox>());
  row->subtitle = tk::mk<tk::SizedBox>(10, 16);
  // Unequal room above and below, 6 and 4, so that a sum using the wrong one does not pass by
  // accident.
  row->padding = tk::EdgeInsets{20, 6, 20, 4};
  // The Align passes loose constraints on, so the row takes its own height; the dry query below
  // asks under the matching terms, 300 wide with free height.
  t.pumpView(kitPage(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, -1, row))));
  tk::RenderBox* r = t.renderBox(tk::test::byType<ListRowLayout>());
  auto actual = r->getDistanceToBaseline(tk::TextBaseline::alphabetic, true);
  auto dry = r->getDryBaseline(tk::BoxConstraints{300, 300, 0, tk::kInfinity}, tk::TextBaseline::alphabetic);
  ASSERT_TRUE(actual && dry);
  EXPECT_NEAR(*dry, *actual, 1e-9);
  // The title block (20 + 16) is centred in max(list-row height, 36 + 2 x 10) below the top padding.
  EXPECT_DOUBLE_EQ(*dry, 6 + (r->size.height - 10 - 36) / 2 + 15);
}
