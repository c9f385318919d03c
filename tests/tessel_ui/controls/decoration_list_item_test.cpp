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
#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

TEST(ListItemMetrics, SeparatorThicknessAndCompactPaddingByTable) {
  struct T {
    double dpr, logical;
  };
  for (const T& c : {T{1, 1}, T{1.25, 0.8}, T{2, 1}, T{3, 2.0 / 3}})
    EXPECT_NEAR(list_item::separatorThickness(c.dpr), c.logical, 1e-12) << c.dpr;
  struct P {
    std::optional<double> given;
    bool minHeight, subtitle;
    std::optional<double> expected;
  };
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
  const Case cases[] = {
      {"fills a bounded height", tight(tk::mk<FillsBoundedHeight>(tk::keyed(tk::valueKey("child"), tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 100, 0, tk::kInfinity}, tk::mk<tk::SizedBox>(40, -1))))), 64, 64},
      {"hangs 18 below a 30 px child", tk::mk<HangingBottom>(18, child(30)), 12, 30},
      {"hangs a 10 px child away", tk::mk<HangingBottom>(18, child(10)), 0, 10},
  };
  for (const auto& c : cases) {
    Tester t({200, 200});
    auto probe = tk::keyed(tk::valueKey("box"), tk::mk<tk::Column>(tk::Views{c.view}));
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
    it->onTap = [] {};
    return tk::keyed(tk::valueKey(i), tk::mk<ItemPositionProvider>(itemPositionOf(i, n), it));
  };
  auto col = tk::mk<tk::Column>(tk::Views{item(0, 3), item(1, 3), item(2, 3)});
  col->mainAxisSize = tk::MainAxisSize::min;
  t.pumpView(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(300, -1, col))));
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
  double titleLeft = t.globalRect(tk::test::byText("Row 0")).left;
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {titleLeft - 4, r0.bottom - 0.5}),
                                    tk::test::pixelAt(img, {titleLeft - 4, r0.bottom - 3}), 0.01));
  // Pressing row 1 hides its line and the one above it.
  auto g = t.startGesture(t.center(tk::test::byText("Row 1")), tk::PointerDeviceKind::mouse);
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

namespace {
// Three rows of one group; row i keyed i, each counting its taps.
struct Rows {
  int taps[3] = {0, 0, 0};
  tk::ViewPtr view(bool sortable, bool sorting) {
    tk::Views rows;
    for (int i = 0; i < 3; ++i) {
      auto it = tk::mk<DecorationListItem>(tk::mk<tk::Text>(QString("Row %1").arg(i)));
      it->onTap = [this, i] { ++taps[i]; };
      it->trailing = tk::mk<tk::Text>("end");
      std::shared_ptr<tk::View> row = tk::mk<ItemPositionProvider>(itemPositionOf(i, 3), it);
      if (sortable) row = tk::mk<SortableItem>(i, row);
      rows.push_back(tk::keyed(tk::valueKey(i), row));
    }
    auto col = tk::mk<tk::Column>(std::move(rows));
    col->mainAxisSize = tk::MainAxisSize::min;
    tk::ViewPtr body = tk::mk<tk::Padding>(tk::EdgeInsets{10, 10, 10, 0}, tk::mk<tk::SizedBox>(300, -1, col));
    if (sortable) body = tk::mk<SortModeScope>(sorting, body);
    return withLabels(kitPage(tk::mk<RemoteFocusAdapter>(false, body)));
  }
};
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
  t.pumpView(rows.view(true, false));
  t.tap(tk::test::byText("Row 1"));
  EXPECT_EQ(rows.taps[1], 1);
  EXPECT_FALSE(t.exists(tk::test::byType<SortHandle>()));
  t.pumpView(rows.view(true, true));
  t.pumpAndSettle();
  saveToGallery(t.renderToImage(), "list_items_sorting");
  EXPECT_EQ(t.elements(tk::test::byType<SortHandle>()).size(), 3u);
  t.tap(tk::test::byText("Row 1"));
  t.pumpAndSettle();
  EXPECT_EQ(rows.taps[1], 1);  // the card takes no tap while sorting
}
