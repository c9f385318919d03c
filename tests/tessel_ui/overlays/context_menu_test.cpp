// Context-menu regions: which inputs open the row's menu, where it is anchored and what it avoids.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/popup.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Drives a context-menu region with mouse, touch and keyboard, then looks at the navigator's top
// route to see whether a menu opened, where it is anchored and which rectangle it avoids. Helpers
// build one row at a fixed place, so positions can be compared as exact numbers. A history of one
// route means only the page is left, which covers both a closed menu and one that never opened.
// The last test switches sort mode on and off around the same page.
enum class Input { secondaryClick, touchLongPress, mouseLongPress, shiftF10, menuKey, plainF10 };

struct Row {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  // Places the region 50 from the left and 100 from the top. With the row's 300 by 60 box it
  // covers 50,100 to 350,160, the rectangle the menu is expected to avoid.
  tk::ViewPtr view(std::shared_ptr<ContextMenuRegion> region) {
    return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 100, 0, 0), region));
  }
};

std::shared_ptr<ContextMenuRegion> regionWith(std::optional<std::vector<PopupMenuItemPtr>> items, bool builder = false) {
  auto focus = tk::mk<tk::Focus>(tk::mk<tk::Text>("Home profile"));
  // Key events go to the focused view, so the keyboard cases need a focus inside the region;
  // nothing in the tests clicks the row first.
  focus->autofocus = true;
  auto row = tk::mk<tk::ColoredBox>(Color(1, 0.9, 0.9, 0.95), tk::mk<tk::SizedBox>(300, 60, tk::mk<tk::Center>(focus)));
  auto r = tk::mk<ContextMenuRegion>(row);
  if (builder) r->itemsBuilder = [items](tk::BuildContext&) { return items; };
  else r->items = items;
  return r;
}

std::vector<PopupMenuItemPtr> rowItems() {
  auto e = std::make_shared<PopupMenuItem>();
  e->label = "Rename";
  e->onTap = [] {};
  return {e};
}

TEST(ContextMenuRegionInput, OpensWhereAskedAndAvoidsTheRowForPressesAndKeys) {
  struct Case {
    Input input;
    bool opens;
    std::optional<tk::Offset> anchor;  // none: not checked
    bool avoids;
  };
  const tk::Offset at{120, 130};
  // A pointer anchors the menu where it pressed. The keys carry no position, so the row's bottom
  // left corner, 50,160, is used.
  const Case cases[] = {
      {Input::secondaryClick, true, at, false},   {Input::touchLongPress, true, at, true},
      {Input::mouseLongPress, false, {}, false},  {Input::shiftF10, true, tk::Offset{50, 160}, true},
      {Input::menuKey, true, tk::Offset{50, 160}, true}, {Input::plainF10, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.input));
    Row r;
    Tester t;
    t.pumpView(appAround(r.view(regionWith(rowItems())), r.nav));
    t.pump();
    switch (c.input) {
      case Input::secondaryClick: t.tapAt(at, tk::kSecondaryButton); break;
      case Input::touchLongPress: {
        auto g = t.startGesture(at, tk::PointerDeviceKind::touch);
        // The touch is held for 600 ms before release so that it counts as a long press; the mouse
        // gets the same hold below and must open nothing.
        t.pump(tk::ms(600));
        g.up();
        break;
      }
      case Input::mouseLongPress: {
        auto g = t.startGesture(at, tk::PointerDeviceKind::mouse);
        t.pump(tk::ms(600));
        g.up();
        break;
      }
      case Input::shiftF10: t.sendKey(Qt::Key_F10, Qt::ShiftModifier); break;
      case Input::menuKey: t.sendKey(Qt::Key_Menu); break;
      case Input::plainF10: t.sendKey(Qt::Key_F10); break;
    }
    t.pumpAndSettle();
    // With no menu open the current route is the page's, and the cast gives null.
    auto* route = dynamic_cast<AnchoredPopupRoute*>(r.nav->currentState()->current());
    ASSERT_EQ(route != nullptr, c.opens);
    if (!route) continue;
    EXPECT_TRUE(t.exists(byText("Rename")));
    EXPECT_EQ(route->placement, PopupPlacement::belowPoint);
    EXPECT_TRUE(route->modal);
    // A point is written as a rectangle without extent: 120,130 has left and right 120, top and
    // bottom 130.
    if (c.anchor) { EXPECT_EQ(route->anchorRect(), (tk::Rect{c.anchor->dx, c.anchor->dy, c.anchor->dx, c.anchor->dy})); }
    EXPECT_EQ(route->avoid.has_value(), c.avoids);
    if (c.avoids) { EXPECT_EQ(*route->avoid, (tk::Rect{50, 100, 350, 160})); }
    // Closing the menu leaves no route behind.
    t.tapAt({700, 550});
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byType<PopupMenu>()));
    EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  }
}

TEST(ContextMenuRegionInput, NothingOpensWithoutItems) {
  struct Case {
    std::optional<std::vector<PopupMenuItemPtr>> items;
    bool builder;
  };
  // An empty list, no list at all and a builder returning an empty list all count as nothing to
  // show.
  for (const Case& c : {Case{std::vector<PopupMenuItemPtr>{}, false}, Case{std::nullopt, false}, Case{std::vector<PopupMenuItemPtr>{}, true}}) {
    Row r;
    Tester t;
    t.pumpView(appAround(r.view(regionWith(c.items, c.builder)), r.nav));
    t.tapAt({120, 130}, tk::kSecondaryButton);
    t.pumpAndSettle();
    EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  }
}

TEST(ContextMenuRegionInput, SortingClosesTheOpenMenuAndTurnsTheRegionOff) {
  Row r;
  Tester t;
  auto page = tk::mk<SortableItem>(0, r.view(regionWith(rowItems())));
  // Each pump reuses the page and the navigator key, so only the sorting flag changes and the open
  // menu's route is not lost with a replaced navigator.
  auto app = [&](bool sorting) { return tk::mk<SortModeScope>(sorting, appAround(page, r.nav)); };
  t.pumpView(app(false));
  t.tapAt({120, 130}, tk::kSecondaryButton);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byType<PopupMenu>()));
  // Sort mode starts while the menu is open: it closes, and no input opens it again.
  t.pumpView(app(true));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byType<PopupMenu>()));
  EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  t.tapAt({120, 130}, tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  t.sendKey(Qt::Key_Menu);
  t.pumpAndSettle();
  EXPECT_EQ(r.nav->currentState()->history().size(), 1u);
  // Sorting over, the region works again.
  t.pumpView(app(false));
  t.pumpAndSettle();
  t.tapAt({120, 130}, tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byType<PopupMenu>()));
}

}  // namespace
}  // namespace tessel
