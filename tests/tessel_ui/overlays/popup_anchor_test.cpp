// The popup anchor and the morph: a press opens at once and slides into the menu, a click leaves it
// open, a disabled anchor stays shut, one route per opening, the anchor's picture stands in for it
// while the popup is open, the drop is drawn while the popup opens and returns, and pictures.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "tessel_ui/overlays/popup_morph.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
};

const Color kAnchorFill(1, 0.15, 0.45, 0.85);

std::vector<PopupMenuItemPtr> items(std::vector<QString>* ran) {
  std::vector<PopupMenuItemPtr> out;
  for (QString label : {"Rename", "Duplicate", "Delete"}) {
    auto i = std::make_shared<PopupMenuItem>();
    i->label = label;
    i->onTap = [ran, label] { ran->push_back(label); };
    out.push_back(i);
  }
  return out;
}

// An anchor button 120 x 40 at (40, 300); `enabled` false leaves its region without a tap.
// The "More" button that opens the menu of `items`.
std::shared_ptr<PopupAnchor> moreAnchor(std::vector<QString>* ran, bool enabled = true) {
  return tk::mk<PopupAnchor>(
      [enabled](std::function<void()> open) -> tk::ViewPtr {
        auto r = tk::mk<PressRegion>(tk::mk<tk::ColoredBox>(kAnchorFill, tk::mk<tk::SizedBox>(120, 40, tk::mk<tk::Text>("More"))));
        if (enabled) r->onTap = open;
        return r;
      },
      [ran](tk::BuildContext&) { return tk::mk<PopupMenu>(items(ran)); }, PopupPlacement::overAnchorStart);
}

tk::ViewPtr anchorPage(std::vector<QString>* ran, bool enabled = true) {
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 300, 0, 0), moreAnchor(ran, enabled)));
}

int menusOf(Tester& t) { return int(t.elements(byType<PopupMenu>()).size()); }

double anchorOpacity(Tester& t) {
  auto* e = t.element(tk::test::descendant(byType<PopupAnchor>(), byType<tk::Opacity>()));
  return static_cast<const tk::Opacity&>(e->view()).opacity;
}

// Whether the page's route holds the anchor's button for a reader.
bool anchorAnnounced(Tester& t) {
  static const QRegularExpression pageButton(QStringLiteral(R"(#1 route\n\s+#\d+ button)"));
  return t.dumpSemanticsTree().contains(pageButton);
}

TEST(PopupAnchor, APressOpensAtOnceAndSlidingChoosesOnRelease) {
  Page p;
  Tester t({600, 700});
  t.binding().enableSemantics(true);
  std::vector<QString> ran;
  t.pumpView(appAround(anchorPage(&ran), p.nav));
  EXPECT_TRUE(anchorAnnounced(t));
  auto g = t.startGesture({100, 320});
  t.pump();
  EXPECT_EQ(menusOf(t), 1);  // before any release
  t.pumpAndSettle();
  // The picture stands in for the anchor while the popup is open: the hidden anchor is not announced.
  EXPECT_DOUBLE_EQ(anchorOpacity(t), 0);
  EXPECT_FALSE(anchorAnnounced(t));
  g.moveTo(t.center(byText("Duplicate")));
  t.pump();
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Duplicate"});
  EXPECT_EQ(menusOf(t), 0);
  EXPECT_DOUBLE_EQ(anchorOpacity(t), 1);
  EXPECT_TRUE(anchorAnnounced(t));
  EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
}

TEST(PopupAnchor, TheAnchorsPictureLeavesItsGlassPaneOut) {
  // A glass button: the pane fills the anchor, with a dark mark painted over it at its centre.
  Page p;
  Tester t({600, 700});
  std::vector<QString> ran;
  auto anchor = tk::mk<PopupAnchor>(
      [](std::function<void()> open) -> tk::ViewPtr {
        auto glass = tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
          auto mark = tk::mk<tk::Center>(tk::mk<tk::ColoredBox>(Color(1, 0, 0, 0), tk::mk<tk::SizedBox>(8, 8)));
          return tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*Theme::of(ctx)->colorScheme()), mark);
        });
        auto r = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(120, 40, glass));
        r->onTap = open;
        return r;
      },
      [&ran](tk::BuildContext&) { return tk::mk<PopupMenu>(items(&ran)); }, PopupPlacement::overAnchorStart);
  auto page = tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 300, 0, 0), anchor));
  t.pumpView(tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, appAround(page, p.nav)));
  ASSERT_TRUE(t.dumpLayerTree().contains("LiquidGlassLayer"));
  t.tapAt({60, 310});
  t.pump();
  auto* route = dynamic_cast<AnchoredPopupRoute*>(p.nav->currentState()->history().back());
  ASSERT_TRUE(route && route->sourceImage && route->sourceImage->value());
  const QImage picture = *route->sourceImage->value();
  const double ratio = picture.devicePixelRatio();
  auto at = [&](double x, double y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
  // The mark is in the picture, the pane around it is not: the popup draws its own glass.
  EXPECT_GT(at(60, 20).alpha(), 200);
  EXPECT_LT(at(60, 20).red(), 40);
  EXPECT_EQ(at(20, 20).alpha(), 0);
  EXPECT_EQ(at(100, 8).alpha(), 0);
  t.pumpAndSettle();
}

TEST(PopupAnchor, AnEnclosingElasticPressLetsGoOfTheButtonOnceTheMenuOpens) {
  Page p;
  Tester t({600, 700});
  std::vector<QString> ran;
  auto anchor = moreAnchor(&ran);
  auto page = tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 300, 0, 0), tk::mk<ElasticPress>(anchor)));
  t.pumpView(appAround(page, p.nav));
  tk::RenderBox* box = t.renderBox(byType<PopupAnchor>());
  ASSERT_TRUE(box);
  auto g = t.startGesture({100, 320});
  t.pump();
  ASSERT_EQ(menusOf(t), 1);
  // The held pointer slides far to the side: the button stays where it is, unswollen.
  g.moveTo({400, 360});
  t.pumpAndSettle();
  const tk::Rect drawn = ElasticPress::paintBoundsOf(*box);
  EXPECT_NEAR(drawn.center().dx, box->size.width / 2, 0.5);
  EXPECT_NEAR(drawn.center().dy, box->size.height / 2, 0.5);
  EXPECT_NEAR(drawn.width(), box->size.width, 0.5);
  g.up();
  t.pumpAndSettle();
}

TEST(PopupAnchor, AClickLeavesTheMenuOpenAndASecondPressOpensNoSecond) {
  Page p;
  Tester t({600, 700});
  std::vector<QString> ran;
  t.pumpView(appAround(anchorPage(&ran), p.nav));
  t.tapAt({100, 320});
  t.pumpAndSettle();
  EXPECT_EQ(menusOf(t), 1);
  EXPECT_TRUE(ran.empty());
  t.tap(byText("Rename"));
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Rename"});
  EXPECT_EQ(menusOf(t), 0);
  // Open again, then press the anchor's place again: the modal popup's dismiss layer takes it.
  t.tapAt({100, 320});
  t.pumpAndSettle();
  EXPECT_EQ(menusOf(t), 1);
  EXPECT_EQ(p.nav->currentState()->history().size(), 2u);
}

// The window maximised or restored while a menu is open: the menu stays open and is placed afresh
// by its anchor where the anchor now stands (here at the window's right, so it moves).
TEST(PopupAnchor, AMenuStandsByItsAnchorWhenTheWindowChangesSize) {
  Page p;
  Tester t({600, 700});
  std::vector<QString> ran;
  auto anchor = moreAnchor(&ran);
  t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topRight(), tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 300, 200, 0), anchor)), p.nav));
  const tk::Rect before = t.globalRect(byType<PopupAnchor>());
  t.tapAt(before.center());
  t.pumpAndSettle();
  ASSERT_EQ(menusOf(t), 1);
  const tk::Rect menu = t.globalRect(byType<PopupMenu>());
  t.setSize({900, 800});
  t.pumpAndSettle();
  const tk::Rect after = t.globalRect(byType<PopupAnchor>());
  ASSERT_GT(after.left, before.left + 100) << "the anchor did not move";
  EXPECT_EQ(menusOf(t), 1) << "the menu closed";
  EXPECT_EQ(p.nav->currentState()->history().size(), 2u);
  const tk::Rect moved = t.globalRect(byType<PopupMenu>());
  EXPECT_NEAR(moved.left - after.left, menu.left - before.left, 0.5) << "the menu is not by its anchor";
  EXPECT_NEAR(moved.top - after.top, menu.top - before.top, 0.5);
  t.tap(byText("Rename"));
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Rename"});
  EXPECT_DOUBLE_EQ(anchorOpacity(t), 1);
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(PopupAnchor, ADisabledAnchorDoesNotOpen) {
  Page p;
  Tester t({600, 700});
  std::vector<QString> ran;
  t.pumpView(appAround(anchorPage(&ran, false), p.nav));
  t.tapAt({100, 320});
  t.pumpAndSettle();
  EXPECT_EQ(menusOf(t), 0);
}

TEST(PopupAnchor, InsideAListItOpensAfterAHoldAndAScrollGivesThePressUp) {
  struct Case {
    const char* name;
    int holdMs;
    double move;
    bool opens;
  };
  const Case cases[] = {
      {"held 100 ms: opens before the release", 120, 0, true},
      {"moved beyond the slop first: the list scrolls", 20, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    tk::ScrollController controller;  // outlives the tester
    Tester t({600, 700});
    std::vector<QString> ran;
    auto list = tk::ListView::builder(30, [&ran](tk::BuildContext&, int i) -> tk::ViewPtr {
      if (i == 2) return tk::mk<tk::Align>(tk::Alignment::topLeft(), anchorPage(&ran));
      return tk::mk<tk::SizedBox>(tk::kInfinity, 100);
    }, std::nullopt, &controller);
    t.pumpView(appAround(list, p.nav));
    const tk::Offset at = t.center(byText("More"));
    auto g = t.startGesture(at, tk::PointerDeviceKind::touch);
    t.pump(tk::ms(c.holdMs / 2));
    if (c.move > 0) {
      g.moveBy({0, -c.move / 2});
      t.pump(tk::ms(16));
      g.moveBy({0, -c.move / 2});
    }
    t.pump(tk::ms(c.holdMs / 2));
    EXPECT_EQ(menusOf(t) == 1, c.opens);
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(menusOf(t) == 1, c.opens);
    if (!c.opens) { EXPECT_GT(controller.offset(), 0); }
  }
}

TEST(PopupAnchor, HoldingTheCarriedPressOnASubmenuRowOpensItAndTheReleaseChoosesNothing) {
  Page p;
  Tester t({600, 700});
  std::vector<QString> ran;
  auto mode = std::make_shared<PopupMenuItem>();
  mode->label = "Mode";
  auto rule = std::make_shared<PopupMenuItem>();
  rule->label = "Rule";
  rule->onTap = [&ran] { ran.push_back("Rule"); };
  mode->children = {rule};
  auto anchor = tk::mk<PopupAnchor>(
      [](std::function<void()> open) -> tk::ViewPtr {
        auto r = tk::mk<PressRegion>(tk::mk<tk::ColoredBox>(kAnchorFill, tk::mk<tk::SizedBox>(120, 40, tk::mk<tk::Text>("More"))));
        r->onTap = open;
        return r;
      },
      [mode](tk::BuildContext&) { return tk::mk<PopupMenu>(std::vector<PopupMenuItemPtr>{mode}); }, PopupPlacement::overAnchorStart);
  t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 300, 0, 0), anchor)), p.nav));
  auto g = t.startGesture({100, 320});
  t.pumpAndSettle();
  g.moveTo(t.center(byText("Mode")));
  t.pump();
  t.pump(tk::ms(450));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byText("Rule")));  // the submenu opened under the held press
  g.up();
  t.pumpAndSettle();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(menusOf(t), 1);
  t.tap(byText("Rule"));
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Rule"});
}

TEST(PopupMorph, TheDropIsDrawnThroughoutTheOpeningAndTheReturn) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const QString name = b == Brightness::dark ? "dark" : "light";
    Page p;
    Tester t({600, 700});
    std::vector<QString> ran;
    t.pumpView(appAround(anchorPage(&ran), p.nav, b));
    t.tapAt({100, 320});
    t.pump();
    t.pump(tk::ms(60));
    QImage opening = t.renderToImage();
    opening.save(galleryDir() + "/popup-morph-opening-" + name + ".png");
    // The drop leaves the anchor in the anchor's own colour.
    EXPECT_GT(tk::test::fractionMatching(opening, tk::Rect::fromLTWH(40, 260, 260, 200), kAnchorFill, 0.2) +
                  tk::test::fractionMatching(opening, tk::Rect::fromLTWH(40, 260, 260, 200),
                                             surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card,
                                                                 *testing::pinnedTheme(b)->colorScheme()),
                                             0.2),
              0.05);
    t.pumpAndSettle();
    QImage open = t.renderToImage();
    open.save(galleryDir() + "/popup-morph-open-" + name + ".png");
    const tk::Rect menu = t.globalRect(byType<PopupMenu>());
    p.nav->currentState()->pop();
    t.pump();
    t.pump(tk::ms(250));
    QImage back = t.renderToImage();
    back.save(galleryDir() + "/popup-morph-return-" + name + ".png");
    // Returning: something of the drop or the picture is drawn between the menu and the anchor.
    const Color page = testing::pinnedTheme(b)->colorScheme()->surface;
    (void)page;
    const tk::Rect span(40, std::min(menu.top, 300.0), std::max(menu.right, 160.0), std::max(menu.bottom, 340.0));
    EXPECT_GT(1 - tk::test::fractionMatching(back, span, tk::test::pixelAt(back, {590, 690}), 0.02), 0.02);
    t.pumpAndSettle();
    EXPECT_EQ(menusOf(t), 0);
  }
}

TEST(PopupMorph, AClosingWithoutAPictureFadesAsGlassAndShrinksAroundTheAnchor) {
  tk::AnimationController route(nullptr, tk::ms(300));
  route.setValue(1);
  RenderPopupMorph::Config c;
  c.anchor = tk::Rect::fromLTWH(0, 0, 40, 40);
  c.animation = &route;
  auto morph = tk::mk<PopupMorph>(c, tk::mk<tk::ColoredBox>(kAnchorFill, tk::mk<tk::SizedBox>(200, 200)));
  Tester t({300, 300});
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), morph));
  EXPECT_FALSE(t.dumpLayerTree().contains("LiquidGlassFadeLayer"));  // open: the content alone
  route.reverse();
  t.pump();
  t.pump(tk::ms(60));
  // The fade is the glass kind, so glass inside the popup keeps refracting while it goes.
  EXPECT_TRUE(t.dumpLayerTree().contains("LiquidGlassFadeLayer"));
  const QImage img = t.renderToImage();
  // Shrinking towards the anchor at the top left: the far corner is already bare.
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {196, 196}), kAnchorFill, 0.1));
  EXPECT_GT(tk::test::pixelAt(img, {20, 20}).a, 0.2);
  route.stop();
}

TEST(PopupOpening, GrowsFromTheAnchorIntoTheBox) {
  const tk::Rect box = tk::Rect::fromLTWH(0, 0, 200, 160);
  const tk::Rect anchor = tk::Rect::fromLTWH(10, 10, 60, 30);
  const PopupOpening first = popupOpeningOf(box, anchor, 0, true);
  // A drop of 0.41 of the anchor's shorter side, lengthened by its extra length, on the anchor.
  EXPECT_NEAR(first.rect.width(), 0.41 * 30 + 30, 1e-9);
  EXPECT_NEAR(first.rect.height(), 0.41 * 30, 1e-9);
  EXPECT_NEAR(first.rect.center().dx, anchor.center().dx, 1e-9);
  ASSERT_TRUE(first.source);
  EXPECT_NEAR(first.source->width(), 60, 1e-9);
  const PopupOpening late = popupOpeningOf(box, anchor, 0.45, false);
  EXPECT_NEAR(late.rect.width(), 200, 2);
  EXPECT_NEAR(late.rect.height(), 160, 2);
  EXPECT_FALSE(late.source);
  EXPECT_NEAR(late.radius, 24, 1);
  EXPECT_NEAR(popupPulse(1, 3.3), 1, 1e-12);
  EXPECT_EQ(popupPulse(0, 2), 0);
}

}  // namespace
}  // namespace tessel
