// Decorated list items: separator thickness and placement, hiding next to a pressed or
// keyboard-focused row, sort mode, padding of compact rows and the two list boxes.
#include "tests/tessel_ui/support/controls_harness.h"
#include "tests/tessel_ui/support/kit_labels.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

TEST(ListItemMetrics, SeparatorThicknessAndCompactPaddingByTable) {
  struct T {
    double dpr, logical;
  };
  // The line covers a whole number of device pixels: 1 / 1 = 1, 1 / 1.25 = 0.8, 2 / 2 = 1 and 2 /
  // 3 at a ratio of 3.
  for (const T& c : {T{1, 1}, T{1.25, 0.8}, T{2, 1}, T{3, 2.0 / 3}})
    EXPECT_NEAR(list_item::separatorThickness(c.dpr), c.logical, 1e-12) << c.dpr;
  struct P {
    std::optional<double> given;
    bool minHeight, subtitle;
    std::optional<double> expected;
  };
  // A given padding is returned unchanged, as 8 is in the last case. Without one a value comes
  // back just for a row with a minimum height and no subtitle; the other two cases yield an empty
  // optional.
  for (const P& c : {P{{}, true, false, 11.5}, P{{}, true, true, {}}, P{{}, false, false, {}}, P{8, true, false, 8}})
    EXPECT_EQ(list_item::verticalPadding(c.given, c.minHeight, c.subtitle, 45, 53), c.expected);
}

TEST(ListBoxes, FillingAndHangingByTable) {
  struct Case {
    const char* name;
    tk::ViewPtr view;
    double boxHeight, childHeight;
  };
  auto child = [](double h) { return tk::keyed(tk::valueKey("child"), tk::mk<tk::SizedBox>(40, h)); };
  auto tight = [](tk::ViewPtr v) { return tk::mk<tk::SizedBox>(100, 64, v); };
  // The first child accepts any height and asks for none, so its 64 can only come from the box
  // being filled. Hanging subtracts from the box but leaves the child as it is: 30 - 18 = 12,
  // while 10 - 18 stops at 0.
  const Case cases[] = {
      {"fills a bounded height", tight(tk::mk<FillsBoundedHeight>(tk::keyed(tk::valueKey("child"), tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 100, 0, tk::kInfinity}, tk::mk<tk::SizedBox>(40, -1))))), 64, 64},
      {"hangs 18 below a 30 px child", tk::mk<HangingBottom>(18, child(30)), 12, 30},
      {"hangs a 10 px child away", tk::mk<HangingBottom>(18, child(10)), 0, 10},
  };
  for (const auto& c : cases) {
    Tester t({200, 200});
    auto probe = tk::keyed(tk::valueKey("box"), tk::mk<tk::Column>(tk::Views{c.view}));
    // With the minimum size the column is as high as its one child, so the probe's rectangle gives
    // the height that the tested box reports to its parent.
    probe->mainAxisSize = tk::MainAxisSize::min;
    t.pumpView(kitPage(probe));
    EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byKey(tk::valueKey("box"))).height(), c.boxHeight) << c.name;
    EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byKey(tk::valueKey("child"))).height(), c.childHeight) << c.name;
  }
}

TEST(DecorationListItem, SeparatorsBetweenRowsOfAGroupHideNextToAPress) {
  Tester t({320, 240});
  auto item = [](int i, int n) {
    auto it = tk::mk<DecorationListItem>(tk::mk<tk::Text>(QString("Row %1").arg(i)));
    // An empty callback is enough to make the row react to a press.
    it->onTap = [] {};
    // The position is derived from index and count: of three rows, 0 is the start, 1 the middle
    // and 2 the end, and the end draws no line.
    return tk::keyed(tk::valueKey(i), tk::mk<ItemPositionProvider>(itemPositionOf(i, n), it));
  };
  auto col = tk::mk<tk::Column>(tk::Views{item(0, 3), item(1, 3), item(2, 3)});
  col->mainAxisSize = tk::MainAxisSize::min;
  t.pumpView(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(300, -1, col))));
  // Compares the pixel half a px above the row's bottom, where a line would be, with one 3 px
  // above it on the plain card. Any visible difference counts as a line.
  auto lineUnder = [&](const QImage& img, int i) {
    tk::Rect r = t.globalRect(tk::test::byKey(tk::valueKey(i)));
    Color line = tk::test::pixelAt(img, {r.center().dx, r.bottom - 0.5});
    Color above = tk::test::pixelAt(img, {r.center().dx, r.bottom - 3});
    return !tk::test::colorsClose(line, above, 0.01);
  };
  QImage img = t.renderToImage();
  saveToGallery(img, "list_items_group");
  EXPECT_TRUE(lineUnder(img, 0));
  EXPECT_TRUE(lineUnder(img, 1));
  EXPECT_FALSE(lineUnder(img, 2)) << "the last row of a group";
  // The line starts at the title, not at the card's edge.
  tk::Rect r0 = t.globalRect(tk::test::byKey(tk::valueKey(0)));
  // The title's left edge is the reference: 4 px before it the two samples must agree, so no line
  // is drawn there.
  double titleLeft = t.globalRect(tk::test::byText("Row 0")).left;
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {titleLeft - 4, r0.bottom - 0.5}),
                                    tk::test::pixelAt(img, {titleLeft - 4, r0.bottom - 3}), 0.01));
  // Pressing row 1 hides its line and the one above it.
  auto g = t.startGesture(t.center(tk::test::byText("Row 1")), tk::PointerDeviceKind::mouse);
  // The pointer stays down for 400 ms in all, so the press is in full effect when the picture is
  // taken.
  t.pump(tk::ms(200));
  t.pump(tk::ms(200));
  QImage pressed = t.renderToImage();
  saveToGallery(pressed, "list_items_pressed");
  EXPECT_FALSE(lineUnder(pressed, 0));
  EXPECT_FALSE(lineUnder(pressed, 1));
  g.up();
  t.pumpAndSettle();
  EXPECT_TRUE(lineUnder(t.renderToImage(), 0));
}

TEST(DecorationListItem, ALineThatIsNoLongerWantedGoesAtOnce) {
  Tester t({320, 240});
  auto page = [](bool separated) {
    auto it = tk::mk<DecorationListItem>(tk::mk<tk::Text>("Row 0"));
    it->separated = separated;
    // A second row is needed, as the first has a line under it only while it is not the last of
    // the group.
    auto next = tk::mk<DecorationListItem>(tk::mk<tk::Text>("Row 1"));
    auto col = tk::mk<tk::Column>(tk::Views{tk::keyed(tk::valueKey(0), tk::mk<ItemPositionProvider>(ItemPosition::start, it)),
                                            tk::mk<ItemPositionProvider>(ItemPosition::end, next)});
    col->mainAxisSize = tk::MainAxisSize::min;
    return kitPage(tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(300, -1, col)));
  };
  auto lineUnder = [&](const QImage& img) {
    tk::Rect r = t.globalRect(tk::test::byKey(tk::valueKey(0)));
    return !tk::test::colorsClose(tk::test::pixelAt(img, {r.center().dx, r.bottom - 0.5}),
                                  tk::test::pixelAt(img, {r.center().dx, r.bottom - 3}), 0.01);
  };
  t.pumpView(page(true));
  // An assertion, because the check that the line is gone would prove nothing if it had never been
  // there.
  ASSERT_TRUE(lineUnder(t.renderToImage()));
  t.pumpView(page(false));
  // The picture is taken right after the pump, with no time passing, so a line that faded out
  // would still be seen.
  QImage gone = t.renderToImage();
  saveToGallery(gone, "list_items_line_withdrawn");
  EXPECT_FALSE(lineUnder(gone));
  t.pumpView(page(true));
  EXPECT_TRUE(lineUnder(t.renderToImage()));
}

namespace {
// Three rows of one group; row i keyed i, each counting its taps.
struct Rows {
  // Kept across calls of view(), so a test can compare the counts before and after sort mode is
  // switched. The callbacks hold a pointer to this object, which has to outlive the tester.
  int taps[3] = {0, 0, 0};
  tk::ViewPtr view(bool sortable, bool sorting) {
    tk::Views rows;
    for (int i = 0; i < 3; ++i) {
      auto it = tk::mk<DecorationListItem>(tk::mk<tk::Text>(QString("Row %1").arg(i)));
      it->onTap = [this, i] { ++taps[i]; };
      it->trailing = tk::mk<tk::Text>("end");
      // Held as the base type so that the sortable wrapper can take its place on the next line.
      std::shared_ptr<tk::View> row = tk::mk<ItemPositionProvider>(itemPositionOf(i, 3), it);
      if (sortable) row = tk::mk<SortableItem>(i, row);
      rows.push_back(tk::keyed(tk::valueKey(i), row));
    }
    auto col = tk::mk<tk::Column>(std::move(rows));
    col->mainAxisSize = tk::MainAxisSize::min;
    tk::ViewPtr body = tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(300, -1, col));
    // The scope stands above the rows, which read the mode from it; changing the flag and pumping
    // again switches the three rows together.
    if (sortable) body = tk::mk<SortModeScope>(sorting, body);
    return withLabels(kitPage(tk::mk<RemoteFocusAdapter>(false, body)));
  }
};
// A line counts as drawn when the pixel row at the bottom differs from the card 3 px above the
// bottom.
bool lineUnderRow(Tester& t, const QImage& img, int i) {
  tk::Rect r = t.globalRect(tk::test::byKey(tk::valueKey(i)));
  Color line = tk::test::pixelAt(img, {r.center().dx, r.bottom - 0.5});
  Color above = tk::test::pixelAt(img, {r.center().dx, r.bottom - 3});
  return !tk::test::colorsClose(line, above, 0.01);
}
}  // namespace

TEST(DecorationListItem, OnlyKeyboardFocusHidesTheLines) {
  Rows rows;
  Tester t({320, 240});
  t.pumpView(rows.view(false, false));
  t.sendKey(Qt::Key_Tab);
  t.sendKey(Qt::Key_Tab);  // row 1
  t.pumpAndSettle();
  QImage focused = t.renderToImage();
  EXPECT_FALSE(lineUnderRow(t, focused, 0) && lineUnderRow(t, focused, 1));
  // A pointer press elsewhere: the focus stays, but it no longer came by keyboard.
  t.tapAt({315, 235});
  t.pumpAndSettle();
  QImage clicked = t.renderToImage();
  EXPECT_TRUE(lineUnderRow(t, clicked, 0));
  EXPECT_TRUE(lineUnderRow(t, clicked, 1));
}

TEST(DecorationListItem, SortModeTakesTheRowsPressAndShowsTheHandle) {
  Rows rows;
  Tester t({320, 240});
  // Sortable but not sorting: the row still takes its tap and shows no handle.
  t.pumpView(rows.view(true, false));
  t.tap(tk::test::byText("Row 1"));
  EXPECT_EQ(rows.taps[1], 1);
  EXPECT_FALSE(t.exists(tk::test::byType<SortHandle>()));
  // The same Rows object and tester go on, so the count of 1 from before is the value that must
  // not grow.
  t.pumpView(rows.view(true, true));
  t.pumpAndSettle();
  saveToGallery(t.renderToImage(), "list_items_sorting");
  EXPECT_EQ(t.elements(tk::test::byType<SortHandle>()).size(), 3u);
  t.tap(tk::test::byText("Row 1"));
  t.pumpAndSettle();
  EXPECT_EQ(rows.taps[1], 1);  // the card takes no tap while sorting
}

TEST(ListRowSeparator, OverhangAndTheRealignmentAfterTheRowComesToRest) {
  struct O {
    double deviceY;
    std::optional<double> overhang;
  };
  // The overhang is the signed distance to the nearest whole device pixel: 100.4 gives 0.4, and
  // 99.9995 gives -0.0005 since 100 is nearer than 99. Infinity and NaN have no such pixel and
  // give an empty result.
  for (const O& c : {O{100.4, 0.4}, O{99.9995, -0.0005}, O{100, 0}, O{std::numeric_limits<double>::infinity(), {}},
                     O{std::nan(""), {}}}) {
    const auto got = list_item::pixelOverhang(c.deviceY);
    // Checked first and fatally, because the expected value is dereferenced below whenever a
    // result came back.
    ASSERT_EQ(got.has_value(), c.overhang.has_value()) << c.deviceY;
    if (got) {
      EXPECT_NEAR(*got, *c.overhang, 1e-9) << c.deviceY;
    }
  }
  // Painted on a boundary, then moved 0.4 px by its layer: one more check sees it still, then
  // one repaint; a repaint there settles it; a line that keeps moving is only watched.
  using Step = list_item::PixelAlignment::Step;
  // Each check compares the new overhang with the painted one and with the one seen last, so the
  // calls below depend on their order.
  list_item::PixelAlignment a;
  EXPECT_EQ(a.check(0.4), Step::none);  // nothing painted yet
  a.painted = 0;
  EXPECT_EQ(a.check(0.0), Step::none);
  EXPECT_EQ(a.check(0.4), Step::checkAgain);
  EXPECT_EQ(a.check(0.4), Step::repaint);
  EXPECT_EQ(a.check(0.4), Step::none);  // asked once; the paint has not come yet
  EXPECT_EQ(a.check(0.7), Step::checkAgain);  // moved on before the paint came
  EXPECT_EQ(a.check(0.7), Step::none);        // still waiting for that paint
  a.painted = 0.4;                            // the paint: it also clears the request
  a.repainted = false;
  EXPECT_EQ(a.check(0.4), Step::none);
  // 0.7 differs from the painted 0.4 and was not seen before, so it is only watched. 0.2 is new
  // again, and just its second sighting in a row asks for the repaint.
  EXPECT_EQ(a.check(0.7), Step::checkAgain);
  EXPECT_EQ(a.check(0.2), Step::checkAgain);  // still moving
  EXPECT_EQ(a.check(0.2), Step::repaint);
}

TEST(ListRowSeparator, ALineScrolledByAFractionOfAPixelIsRedrawnOnThePixelGrid) {
  tk::ScrollController sc;  // outlives the tester, whose teardown detaches the list from it
  Tester t({320, 300});
  // No fixed row height is given, so the rows take the height of their content.
  auto list = tk::ListView::builder(8, [](tk::BuildContext&, int i) -> tk::ViewPtr {
    auto it = tk::mk<DecorationListItem>(tk::mk<tk::Text>(QString("Row %1").arg(i)));
    it->onTap = [] {};
    return tk::keyed(tk::valueKey(i), tk::mk<ItemPositionProvider>(itemPositionOf(i, 8), it));
  }, std::nullopt, &sc);
  t.pumpView(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets{10, 0, 10, 0}, list)));
  t.pumpAndSettle();
  // Measured before the scroll. Moving the list by 0.4 lifts the row by as much, which is why the
  // later calls pass row.bottom - 0.4.
  const tk::Rect row = t.globalRect(tk::test::byKey(tk::valueKey(1)));
  const double x = t.globalRect(tk::test::byText("Row 1")).left + 40;
  QImage img = t.renderToImage();
  // The two reference colours are taken at rest, when the line lies whole on one row of pixels;
  // the later pictures are judged against them.
  const Color card = tk::test::pixelAt(img, {x, row.bottom - 4});
  const Color line = tk::test::pixelAt(img, {x, row.bottom - 0.5});
  ASSERT_FALSE(tk::test::colorsClose(card, line, 0.02));
  // Rows that differ from the card near the line's place, and whether one of them is the full line.
  auto lineRows = [&](const QImage& im, double bottom, bool* full) {
    int n = 0;
    *full = false;
    // Seven pixel rows are sampled at their centres. For a bottom of 99.6 these are 95 to 101,
    // enough to catch a line that is spread over two of them.
    for (int y = int(bottom) - 4; y <= int(bottom) + 2; ++y) {
      const Color c = tk::test::pixelAt(im, {x, y + 0.5});
      if (!tk::test::colorsClose(c, card, 0.03)) ++n;  // the card's own edge tints a row a little
      // Tighter than the tolerance for the card, so a line blended with its neighbours does not
      // pass as the full one.
      if (tk::test::colorsClose(c, line, 0.01)) *full = true;
    }
    return n;
  };
  sc.jumpTo(0.4);
  // A single frame, so the picture shows the moved line before the checks have had time to ask for
  // a repaint.
  t.pump();
  bool full = false;
  QImage moved = t.renderToImage();
  saveToGallery(moved, "list_separator_moved");
  const int movedRows = lineRows(moved, row.bottom - 0.4, &full);
  EXPECT_FALSE(full && movedRows == 1);  // the layer moved the old line off the grid
  // At rest, the next checks redraw the line whole on one row of pixels.
  for (int i = 0; i < 4; ++i) t.pump(tk::ms(16));
  QImage settled = t.renderToImage();
  saveToGallery(settled, "list_separator_settled");
  // One differing row alone could still be a faint line, and a full row could have a tinted
  // neighbour. The count and the flag together mean a line that is whole and sharp.
  EXPECT_EQ(lineRows(settled, row.bottom - 0.4, &full), 1) << "before: " << movedRows;
  EXPECT_TRUE(full);
}
