// The edit menu: which cells fit the bar, where the bar and the card go (a table of selections and
// screens), the route pushed and closed by a press outside, the more button unfolding into the
// card, new items folding it back, and pictures of the bar and the card in light and dark.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "tessel_ui/overlays/edit_menu.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using testing::pinnedTheme;
using tk::test::byText;
using tk::test::Tester;

TEST(EditMenuLayout, CellsBarSideAndCard) {
  const tk::Size screen{400, 800};
  struct Case {
    const char* name;
    tk::Rect anchor;
    std::vector<double> widths;
    double keyboard;
    int fitting;
    bool below;
    tk::Rect bar;
  };
  const std::vector<double> three{60, 70, 80};
  const std::vector<double> wide{150, 150, 150};
  const Case cases[] = {
      {"three that fit, upper half: below", {100, 100, 300, 120}, three, 0, 3, true, tk::Rect::fromLTWH(200 - 109, 135, 218, 44)},
      {"lower half: above", {100, 600, 300, 620}, three, 0, 3, false, tk::Rect::fromLTWH(91, 541, 218, 44)},
      {"too wide: two cells and the more button", {100, 100, 300, 120}, wide, 0, 2, true, tk::Rect::fromLTWH(28, 135, 344, 44)},
      {"lower half, room on neither side (keyboard up): above, clamped", {100, 20, 300, 560}, three, 300, 3, false, tk::Rect::fromLTWH(91, 0, 218, 44)},
      {"upper half, room on neither side: below, clamped to the safe bottom", {100, 20, 300, 470}, three, 300, 3, true, tk::Rect::fromLTWH(91, 456, 218, 44)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditMenuLayout l = editMenuLayoutFor(screen, {}, c.keyboard, c.anchor, c.widths);
    EXPECT_EQ(l.fitting, c.fitting);
    EXPECT_EQ(l.below, c.below);
    EXPECT_NEAR(l.bar.left, c.bar.left, 1e-9);
    EXPECT_NEAR(l.bar.top, c.bar.top, 1e-9);
    EXPECT_NEAR(l.bar.width(), c.bar.width(), 1e-9);
    EXPECT_LE(l.menu.width(), 250);
    EXPECT_LE(l.bar.width(), 400 - 32);
  }
  EXPECT_EQ(editMenuFittingCells({1000, 50}, 368), 1);  // at least one
}

std::vector<PopupMenuItemPtr> actions(std::vector<QString>* ran, std::vector<QString> labels) {
  std::vector<PopupMenuItemPtr> out;
  for (const QString& l : labels) {
    auto i = std::make_shared<PopupMenuItem>();
    i->label = l;
    i->onTap = [ran, l] { ran->push_back(l); };
    out.push_back(i);
  }
  return out;
}

struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  int pressesBelow = 0;
  tk::ViewPtr view() {
    auto g = tk::mk<tk::GestureDetector>(tk::mk<tk::ColoredBox>(Color(1, 0.85, 0.75, 0.55), tk::SizedBox::expand()));
    g->onTap = [this] { ++pressesBelow; };
    return g;
  }
};

TEST(EditMenuRoute, BarUnfoldsIntoTheCardAndAPressOutsideCloses) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const QString name = b == Brightness::dark ? "dark" : "light";
    Page p;
    Tester t({400, 800});
    t.pumpView(appAround(p.view(), p.nav, b));
    std::vector<QString> ran;
    auto route = std::make_shared<EditMenuRoute>(actions(&ran, {"Cut", "Copy", "Paste", "Select all", "Look up", "Share"}),
                                                 tk::Rect(60, 300, 340, 330), false);
    p.nav->currentState()->push(route);
    t.pumpAndSettle();
    QImage bar = t.renderToImage();
    bar.save(galleryDir() + "/edit-menu-bar-" + name + ".png");
    EXPECT_TRUE(t.exists(byText("Cut")));
    EXPECT_TRUE(t.dumpSemanticsTree().contains("More"));
    const Color fill = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, *pinnedTheme(b)->colorScheme());
    const tk::Rect cut = t.globalRect(byText("Cut"));
    EXPECT_GT(cut.top, 330);  // below the selection in the upper half
    EXPECT_GT(tk::test::fractionMatching(bar, tk::Rect::fromLTWH(cut.right + 3, cut.top, 8, cut.height()), fill, 0.03), 0.9);
    // Choosing an item runs it and leaves the menu.
    t.tap(byText("Copy"));
    t.pumpAndSettle();
    EXPECT_EQ(ran, std::vector<QString>{"Copy"});
    EXPECT_EQ(p.nav->currentState()->history().size(), 2u);
    // The more button unfolds into the card of every action.
    t.tap(tk::test::bySemanticsLabel("More"));
    t.pumpAndSettle();
    QImage card = t.renderToImage();
    card.save(galleryDir() + "/edit-menu-card-" + name + ".png");
    EXPECT_TRUE(t.exists(byText("Share")));
    // New items fold back into a bar.
    route->items.setValue(actions(&ran, {"Paste"}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(byText("Paste")));
    EXPECT_FALSE(t.exists(byText("Share")));
    // A press outside closes it and still reaches the page below.
    t.tapAt({200, 700});
    t.pumpAndSettle();
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
    EXPECT_EQ(p.pressesBelow, 1);
  }
}

TEST(EditMenuRoute, GlassOnDrawsThePaneOnLiquidGlass) {
  for (bool glass : {false, true}) {
    Page p;
    Tester t({400, 800});
    t.pumpView(tk::mk<LiquidGlassScope>(glass, LiquidGlassQuality::standard, appAround(p.view(), p.nav, Brightness::light)));
    std::vector<QString> ran;
    p.nav->currentState()->push(std::make_shared<EditMenuRoute>(actions(&ran, {"Cut", "Copy", "Paste"}), tk::Rect(60, 300, 340, 330), false));
    // Midway through the opening the pane is scaled down: its glass holds the whole menu's
    // bounds as seen from the scaled pane, with a steady frost, and fades with the opening.
    t.pump(tk::ms(60));
    if (glass) {
      const auto& pane = static_cast<const LiquidGlass&>(t.elements(tk::test::byType<LiquidGlass>()).front()->view());
      const tk::Size shown = t.renderBox(tk::test::byType<LiquidGlass>())->size;
      ASSERT_TRUE(pane.hold.has_value());
      EXPECT_TRUE(pane.steadyFrost);
      EXPECT_GT(pane.hold->width(), shown.width + 8);
      EXPECT_TRUE(t.exists(tk::test::ancestor(tk::test::byType<LiquidGlass>(), tk::test::byType<LiquidGlassFade>())));
    }
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(tk::test::byType<LiquidGlass>()), glass);
    // Without glass the pane is a surface that does not clip its rows to its rounded shape.
    if (!glass) {
      ASSERT_TRUE(t.exists(tk::test::byType<Surface>()));
      EXPECT_EQ(static_cast<const Surface&>(t.elements(tk::test::byType<Surface>()).front()->view()).clipBehavior, tk::Clip::none);
    }
    t.renderToImage().save(galleryDir() + QString("/edit-menu-bar-glass-%1.png").arg(glass ? "on" : "off"));
    t.tap(byText("Paste"));
    EXPECT_EQ(ran, std::vector<QString>{"Paste"});
  }
}

}  // namespace
}  // namespace tessel
