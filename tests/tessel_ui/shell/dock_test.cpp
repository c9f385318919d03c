// The navigation dock: its springs and rubber band, the layout of its cells and lens, the hit slop,
// press, slide and fling on the floating bar, the flat bar, and pictures of both.
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/shell/dock_layout.h"
#include "tessel_ui/shell/dock_lens.h"
#include "tessel_ui/surfaces/dock_spring.h"
#include "tessel_ui/shell/navigation_dock.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"

#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

struct Tickers : tk::TickerProvider {
  std::unique_ptr<tk::Ticker> createTicker(std::function<void(tk::Duration)> f) override {
    return std::make_unique<tk::Ticker>(std::move(f));
  }
};

TEST(DockSpringMotion, SettlesRedirectsAndJumps) {
  Tester t;
  Tickers tickers;
  t.pumpView(tk::mk<tk::SizedBox>(1, 1));
  DockSpring s(&tickers, 0);
  // A target equal to the value at rest finishes on the first frame, exactly there.
  s.springTo(DockSprings::press(), 0);
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  EXPECT_FALSE(s.isMoving());
  EXPECT_EQ(s.value(), 0);
  // Redirected mid-flight, the spring keeps its velocity.
  s.springTo(DockSprings::travel(), 1);
  for (int i = 0; i < 6; ++i) t.pump(tk::ms(16));
  const double v = s.velocity();
  ASSERT_GT(v, 0);
  s.springTo(DockSprings::travel(), 2);
  EXPECT_NEAR(s.velocity(), v, 1e-6);
  t.pumpAndSettle();
  EXPECT_EQ(s.value(), 2);
  EXPECT_EQ(s.goal(), 2);
  s.jumpTo(5);
  EXPECT_EQ(s.value(), 5);
  EXPECT_FALSE(s.isMoving());
  s.dispose();
}

TEST(DockSpringMotion, NamedSpringsFollowTheirDurationsAndBounces) {
  struct Case {
    const tk::SpringDescription& s;
    double stiffness, damping;
  };
  const Case cases[] = {{DockSprings::press(), 311, 20.915337817018397}, {DockSprings::track(), 2741.5568, 104.7198},
                        {DockSprings::hover(), 584.0003, 39.6324},      {DockSprings::lift(), 631.6547, 50.2655},
                        {DockSprings::jelly(), 100, 8},                 {DockSprings::settle(), 157.9137, 17.0903},
                        {DockSprings::travel(), 246.7401, 26.7035},     {DockSprings::fade(), 986.9604, 62.8319},
                        {DockSprings::glowOut(), 157.9137, 25.1327},    {DockSprings::follow(), 1024, 57.6},
                        {DockSprings::glowIn(), 3947.8418, 125.6637}};
  for (const Case& c : cases) {
    EXPECT_NEAR(c.s.stiffness, c.stiffness, 1e-3);
    EXPECT_NEAR(c.s.damping, c.damping, 1e-3);
  }
}

TEST(DockSpringMotion, RubberBandIsOddAndNeverReachesItsLimit) {
  EXPECT_EQ(rubberBand(0, 10), 0);
  for (double x : {0.5, 5.0, 50.0, 5000.0}) {
    EXPECT_DOUBLE_EQ(rubberBand(-x, 10), -rubberBand(x, 10));
    EXPECT_LT(rubberBand(x, 10), 10);
  }
  EXPECT_NEAR(rubberBand(0.01, 10) / 0.01, 0.55, 1e-3);
}

TEST(PressTransformFollowers, ACallbackAddedOrRemovedDuringACallCountsFromTheNextChange) {
  RenderPressTransform press;
  int first = 0, added = 0;
  tk::Fn<void()> late = [&] { ++added; };
  tk::Fn<void()> self;
  self = [&] {
    ++first;
    // Removing itself and adding another while the list is being walked.
    press.followers.erase(press.followers.begin());
    press.followers.push_back(late);
  };
  press.followers.push_back(self);
  press.setLift(0.5);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 0);
  press.setLift(0.6);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 1);
}

TEST(DockLayoutGeometry, EvenTitledAndEmptyLayouts) {
  // Three labels in 308: cells of 108 overlapping by 8.
  DockLayout three = dockLayout({30, 40, 50}, 308);
  EXPECT_EQ(three, DockLayout::even(3, 308, 108));
  EXPECT_DOUBLE_EQ(three.start(), 4);
  EXPECT_EQ(three.pitches(), (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(three.lensWidths(), (std::vector<double>{108, 108, 108}));
  EXPECT_EQ(three.centers(), (std::vector<double>{54, 154, 254}));
  // One label.
  DockLayout one = DockLayout::even(1, 200, 200);
  EXPECT_EQ(one.pitches(), (std::vector<double>{192}));
  EXPECT_EQ(one.lensWidths(), (std::vector<double>{200}));
  // None: every query gives its empty value.
  DockLayout none = dockLayout({}, 300);
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.centerAt(1), 0);
  EXPECT_EQ(none.pitchAt(1), 1);
  EXPECT_EQ(none.lensAt(1), 0);
  EXPECT_EQ(none.indexAt(50), 0);
  EXPECT_EQ(none.positionOf(50), 0);
  // Four compact labels in 300: the cell is raised from 85 to 94.
  DockLayout four = dockLayout({30, 42, 20, 40}, 300);
  EXPECT_EQ(four, DockLayout::even(4, 300, 94));
  EXPECT_NEAR(four.start(), 38.0 / 3, 1e-9);
  EXPECT_NEAR(four.pitches()[0], 94 - 76.0 / 3, 1e-9);
}

TEST(DockLayoutGeometry, CrowdedBarsSqueezeByOneAmountAboveAFloor) {
  struct Case {
    std::vector<double> labels;
    double width;
  };
  const Case cases[] = {{{80, 90, 100, 60, 70}, 300}, {{200, 10, 10, 10, 10}, 250}, {{60, 60, 60, 60, 60, 60}, 200}};
  for (const Case& c : cases) {
    DockLayout l = dockLayout(c.labels, c.width);
    const int n = int(c.labels.size());
    const double floor = std::min((c.width - 8.25) / n, 32.0);
    double sum = 0;
    for (double p : l.pitches()) {
      EXPECT_GE(p, floor - 1e-9);
      sum += p;
    }
    EXPECT_DOUBLE_EQ(l.start(), 8.25 / 2);
    EXPECT_LE(sum, c.width - 8.25 + 1e-6);
    for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(l.lensWidths()[i], l.pitches()[i] + 8.25);
  }
  // The same amount comes off every cell that stays above the floor.
  std::vector<double> squeezed = DockLayout::squeeze({100, 80, 60}, 180);
  EXPECT_NEAR(100 - squeezed[0], 80 - squeezed[1], 1e-9);
  EXPECT_NEAR(80 - squeezed[1], 60 - squeezed[2], 1e-9);
}

TEST(DockLayoutGeometry, QueriesAgreeWithTheCells) {
  DockLayout l = DockLayout::even(3, 308, 108);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(l.positionOf(l.centers()[k]), k);
  // Exactly on the boundary between cells 0 and 1 the pixel belongs to cell 1.
  EXPECT_EQ(l.indexAt(104), 1);
  EXPECT_EQ(l.indexAt(103.9), 0);
  EXPECT_EQ(l.indexAt(-20), 0);
  EXPECT_EQ(l.indexAt(1000), 2);
  EXPECT_DOUBLE_EQ(l.centerAt(1.5), 204);
  tk::Rect r = l.lensRect(54, 0, 1, 0);
  EXPECT_EQ(r, (tk::Rect{100, 0, 208, 54}));
  tk::Rect lifted = l.lensRect(54, 1, 1, 0.1);
  EXPECT_NEAR(lifted.width(), (108 + 16) * 1.1, 1e-9);
  EXPECT_NEAR(lifted.height(), (54 + 16) * (1 - 0.14), 1e-9);
  EXPECT_NEAR(lifted.center().dx, 154, 1e-9);
}

GlyphPtr dot() {
  return std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 8, GlyphRole::body, true)});
}

std::vector<NavigationDockDestination> dockDestinations(int n) {
  const char* names[] = {"Home", "Proxies", "Requests", "Logs", "Settings", "Tools"};
  std::vector<NavigationDockDestination> out;
  for (int i = 0; i < n; ++i) out.push_back({dot(), names[i]});
  return out;
}

struct DockHarness {
  int picked = -1, calls = 0;
  tk::ViewPtr view(int n, int selected, Brightness b = Brightness::light, bool glass = false, tk::EdgeInsets padding = {},
                   LiquidGlassQuality quality = LiquidGlassQuality::standard) {
    auto theme = testing::pinnedTheme(b);
    auto dock = tk::keyed(tk::valueKey("dock"), tk::mk<NavigationDock>(dockDestinations(n), selected, tk::Fn<void(int)>([this](int i) {
                                                     picked = i;
                                                     ++calls;
                                                   })));
    tk::MediaQueryData mq;
    mq.size = {420, 300};
    mq.padding = padding;
    const Color page = surfaceLevelColorOf(SurfaceLevel::page, *theme->colorScheme());
    tk::ViewPtr v = tk::mk<tk::ColoredBox>(page, tk::mk<tk::Align>(tk::Alignment::bottomCenter(), dock));
    v = tk::mk<LiquidGlassScope>(glass, quality, tk::mk<LiquidGlassHost>(glass, v));
    return tk::mk<tk::MediaQuery>(mq, tk::mk<Theme>(theme, v));
  }
};

TEST(NavigationDockSizes, HeightMarginAndWidth) {
  struct Case {
    double bottomPadding, height, inset;
  };
  for (Case c : {Case{0, 91, 83}, Case{34, 104, 96}}) {
    DockHarness h;
    Tester t({420, 300});
    t.pumpView(h.view(3, 0, Brightness::light, false, tk::EdgeInsets::only(0, 0, 0, c.bottomPadding)));
    EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("dock"))).height(), c.height);
    double inset = -1;
    t.pumpView(tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      inset = NavigationDock::insetOf(ctx);
      return tk::mk<tk::SizedBox>(1, 1);
    }));
    EXPECT_DOUBLE_EQ(inset, 83);  // without the test's padding
  }
  EXPECT_DOUBLE_EQ(NavigationDock::maxWidthFor(3), 274);
  EXPECT_DOUBLE_EQ(NavigationDock::maxWidthFor(5), 398);
  EXPECT_DOUBLE_EQ(NavigationDock::maxWidthFor(7), 398);
  // The bar of three is 274 wide, centred.
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(h.view(3, 0));
  tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
  EXPECT_DOUBLE_EQ(bar.width(), 274);
  EXPECT_DOUBLE_EQ(bar.center().dx, 210);
  EXPECT_DOUBLE_EQ(bar.height(), 62);
}

TEST(NavigationDockHitSlop, TouchesBesideThePillLandOnItsSpine) {
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(h.view(3, 1));
  tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
  t.tapAt({bar.left + 10, bar.bottom + 6}, tk::kPrimaryButton, tk::PointerDeviceKind::touch);
  t.pumpAndSettle();
  EXPECT_EQ(h.picked, 0);
  h.picked = -1;
  t.tapAt({bar.left + 10, bar.bottom + 10}, tk::kPrimaryButton, tk::PointerDeviceKind::touch);
  t.pumpAndSettle();
  EXPECT_EQ(h.picked, -1);
  // A bar without destinations is 16 wide and 62 high: nothing beside it takes a touch.
  DockHarness empty;
  Tester t2({420, 300});
  t2.pumpView(empty.view(0, 0));
  tk::Rect box = t2.globalRect(byType<FloatingNavigationBar>());
  EXPECT_DOUBLE_EQ(box.width(), 16);
  auto* slop = dynamic_cast<RenderHitSlop*>(t2.renderBox(byType<FloatingNavigationBar>())->parent()->parent());
  ASSERT_TRUE(slop);
  for (tk::Offset p : {tk::Offset{-4, 31}, tk::Offset{20, 31}, tk::Offset{8, -4}, tk::Offset{8, 66}}) {
    tk::HitTestResult r;
    EXPECT_FALSE(slop->hitTest(r, p)) << p.dx << "," << p.dy;
  }
  tk::HitTestResult inside;
  EXPECT_TRUE(slop->hitTest(inside, {8, 31}));
}

TEST(FloatingBarPress, TapSlideFlingAndCancel) {
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(h.view(3, 1));
  tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
  auto centreOf = [&](int i) { return tk::Offset{bar.left + 4 + DockLayout::even(3, 266, 94).centers()[i], bar.center().dy}; };
  // A tap on the selected destination lifts and drops the lens and calls nobody.
  t.tapAt(centreOf(1), tk::kPrimaryButton, tk::PointerDeviceKind::touch);
  t.pumpAndSettle();
  EXPECT_EQ(h.calls, 0);
  // A tap elsewhere reports that destination.
  t.tapAt(centreOf(2), tk::kPrimaryButton, tk::PointerDeviceKind::touch);
  t.pumpAndSettle();
  EXPECT_EQ(h.picked, 2);
  // A move under 18 pixels keeps the lens on the pressed destination.
  {
    auto g = t.startGesture(centreOf(1), tk::PointerDeviceKind::touch);
    t.pump(tk::ms(16));
    g.moveBy({15, 0});
    t.pump(tk::ms(16));
    g.moveBy({-15, 0});
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(h.picked, 2);
    EXPECT_EQ(h.calls, 1);
  }
  // A slide from 1 to 0 selects where it is let go.
  {
    auto g = t.startGesture(centreOf(1), tk::PointerDeviceKind::touch);
    for (int i = 0; i < 10; ++i) {
      t.pump(tk::ms(50));
      g.moveTo(centreOf(1) + (centreOf(0) - centreOf(1)) * ((i + 1) / 10.0));
    }
    t.pump(tk::ms(200));
    g.moveBy({0, 0});
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(h.picked, 0);
  }
  // A cancelled slide calls nobody.
  {
    const int before = h.calls;
    auto g = t.startGesture(centreOf(1), tk::PointerDeviceKind::touch);
    for (int i = 0; i < 5; ++i) {
      t.pump(tk::ms(16));
      g.moveBy({-20, 0});
    }
    g.cancel();
    t.pumpAndSettle();
    EXPECT_EQ(h.calls, before);
  }
}

// Right to left the first destination stands at the bar's right end: a press there picks it.
TEST(FloatingBarPress, RightToLeftAPressPicksTheDestinationUnderIt) {
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()},
                                       h.view(3, 1)));
  const tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
  const DockLayout cells = DockLayout::even(3, 266, 94);
  for (int i : {0, 2}) {
    t.tapAt({bar.right - 4 - cells.centers()[i], bar.center().dy}, tk::kPrimaryButton, tk::PointerDeviceKind::touch);
    t.pumpAndSettle();
    EXPECT_EQ(h.picked, i);
  }
}

TEST(FloatingBarPress, TheGlowFollowsThePressAndWidensAsItFades) {
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(h.view(3, 1, Brightness::light, true));
  // The bar's pane is the outermost; the lens has its own.
  auto glowOf = [&] { return dynamic_cast<const LiquidGlass&>(t.elements(byType<LiquidGlass>()).front()->view()).glow; };
  EXPECT_EQ(glowOf().strength, 0);
  const tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
  auto g = t.startGesture(bar.center(), tk::PointerDeviceKind::touch);
  t.pumpAndSettle();
  glass::Glow pressed = glowOf();
  EXPECT_NEAR(pressed.strength, 0.06, 1e-3);
  EXPECT_NEAR(pressed.radius, 28, 1e-6);
  EXPECT_NEAR(pressed.falloff, 0.7, 1e-6);
  EXPECT_NEAR(pressed.center.dx, bar.width() / 2, 1);
  g.moveBy({-20, 0});
  t.pump(tk::ms(16));
  EXPECT_NEAR(glowOf().center.dx, bar.width() / 2 - 20, 1) << "the glow follows the finger";
  g.up();
  for (int i = 0; i < 6; ++i) t.pump(tk::ms(16));
  const glass::Glow fading = glowOf();
  EXPECT_LT(fading.strength, 0.06);
  EXPECT_GT(fading.radius, 28) << "it widens as it fades";
  t.pumpAndSettle();
  EXPECT_NEAR(glowOf().strength, 0, 1e-4);
}

TEST(FloatingBarPress, AFastFlingCarriesOneDestinationFurtherAtMost) {
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(h.view(3, 0));
  tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
  const std::vector<double> centers = DockLayout::even(3, 266, 94).centers();
  auto g = t.startGesture({bar.left + 4 + centers[0], bar.center().dy}, tk::PointerDeviceKind::touch);
  // Slide quickly onto destination 1 and let go moving fast to the right.
  const double to = centers[1] + 10;
  for (int i = 1; i <= 5; ++i) {
    t.pump(tk::ms(8));
    g.moveTo({bar.left + 4 + centers[0] + (to - centers[0]) * i / 5.0, bar.center().dy});
  }
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(h.picked, 2);
}

// Right to left the destinations run from the bar's right edge and the lens follows: the lens
// and the tinted glyph sit under the selected destination at its mirrored place.
TEST(DockPictures, LensOnADestinationLightAndDarkGlassOffAndOnBothDirections) {
  for (bool rtl : {false, true}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      for (bool glass : {false, true}) {
        SCOPED_TRACE(QString("rtl %1 dark %2 glass %3").arg(rtl).arg(b == Brightness::dark).arg(glass).toStdString());
        DockHarness h;
        Tester t({420, 300});
        tk::ViewPtr v = h.view(4, 2, b, glass);
        if (rtl) v = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, v);
        t.pumpView(v);
        t.pumpAndSettle();
        QImage img = t.renderToImage();
        testing::saveToGallery(img, QString("dock_%1_%2%3").arg(b == Brightness::dark ? "dark" : "light").arg(glass ? "glass" : "plain").arg(rtl ? "_rtl" : ""));
        const ColorScheme& scheme = *testing::pinnedTheme(b)->colorScheme();
        tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
        const DockLayout l = dockLayout({1, 1, 1, 1}, bar.width() - 8);
        auto centre = [&](int i) { return rtl ? bar.right - 4 - l.centers()[size_t(i)] : bar.left + 4 + l.centers()[size_t(i)]; };
        // The lens sits under the third destination: its tinted glyph is drawn in primary.
        const double cx = centre(2);
        EXPECT_GT(tk::test::fractionMatching(img, {cx - 6, bar.top + 14, cx + 6, bar.top + 26}, scheme.primary, 0.08), 0.5);
        // The other destinations draw in on-surface-variant.
        const double ox = centre(0);
        EXPECT_GT(tk::test::fractionMatching(img, {ox - 6, bar.top + 14, ox + 6, bar.top + 26}, scheme.onSurfaceVariant, 0.08), 0.5);
        // The labels run from the reading start edge.
        EXPECT_EQ(t.globalRect(byText("Home")).center().dx < t.globalRect(byText("Requests")).center().dx, !rtl);
        // The page shows beside the bar.
        EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {4, 100}), surfaceLevelColorOf(SurfaceLevel::page, scheme), 0.03));
      }
    }
  }
}

TEST(FloatingBarPress, TheWholeBarSwellsAsAPressAGooSurfaceCanWeigh) {
  DockHarness h;
  Tester t({420, 300});
  t.pumpView(h.view(3, 1));
  auto* bar = dynamic_cast<RenderPressTransform*>(t.renderBox(byType<PressTransform>()));
  ASSERT_TRUE(bar);
  const tk::Rect r = t.globalRect(byType<FloatingNavigationBar>());
  auto g = t.startGesture(r.center(), tk::PointerDeviceKind::touch);
  for (int i = 0; i < 20; ++i) t.pump(tk::ms(16));
  EXPECT_GT(bar->lift(), 0.9);
  EXPECT_DOUBLE_EQ(bar->press(), bar->lift()) << "the raw press is the swell";
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(bar->press(), 0);
}

TEST(FloatingBarAccess, EachDestinationIsAClickableSelectableButtonSpokenOnce) {
  for (bool glass : {false, true}) {
    SCOPED_TRACE(glass ? "glass" : "plain");
    DockHarness h;
    Tester t({420, 300});
    t.binding().enableSemantics(true);
    t.pumpView(h.view(3, 1, Brightness::light, glass));
    t.pumpAndSettle();
    for (const char* label : {"Home", "Proxies", "Requests"}) {
      tk::SemanticsNode* n = t.binding().semantics()->findByLabel(label);
      ASSERT_TRUE(n) << label;
      EXPECT_TRUE(n->config.isButton) << label;
      EXPECT_EQ(n->config.isSelected, QString(label) == "Proxies") << label;
    }
    t.hover(t.center(byText("Home")));
    t.pump();
    EXPECT_EQ(t.binding().currentCursor(), tk::MouseCursor::click);
    // Held, the lens lifts into glass and the bar paints its content a second time inside it:
    // that copy says nothing.
    auto g = t.startGesture(t.center(byText("Proxies")), tk::PointerDeviceKind::touch);
    for (int i = 0; i < 20; ++i) t.pump(tk::ms(16));
    EXPECT_EQ(t.dumpSemanticsTree().count("Proxies"), 1) << t.dumpSemanticsTree().toStdString();
    g.up();
    t.pumpAndSettle();
    // Tab to a destination and Enter picks it.
    for (int i = 0; i < 8 && !(t.binding().semantics()->findByLabel("Requests") &&
                               t.binding().semantics()->findByLabel("Requests")->config.isFocused);
         ++i) {
      t.sendKey(Qt::Key_Tab);
      t.pump();
    }
    t.sendKey(Qt::Key_Return);
    t.pumpAndSettle();
    EXPECT_EQ(h.picked, 2);
  }
}

TEST(DockPictures, UltraGlassLaysTheLensContentPaneOverTheMagnifiedCopy) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    int panes[2] = {0, 0};
    for (LiquidGlassQuality q : {LiquidGlassQuality::standard, LiquidGlassQuality::ultra}) {
      const bool ultra = q == LiquidGlassQuality::ultra;
      DockHarness h;
      Tester t({420, 300});
      t.pumpView(h.view(3, 1, b, true, {}, q));
      t.pumpAndSettle();
      const tk::Rect bar = t.globalRect(byType<FloatingNavigationBar>());
      auto g = t.startGesture(bar.center(), tk::PointerDeviceKind::touch);
      for (int i = 0; i < 25; ++i) t.pump(tk::ms(16));
      panes[ultra] = int(t.elements(byType<LiquidGlass>()).size());
      QImage img = t.renderToImage();
      testing::saveToGallery(img, QString("dock_lifted_%1_%2").arg(ultra ? "ultra" : "standard").arg(b == Brightness::dark ? "dark" : "light"));
      const ColorScheme& scheme = *testing::pinnedTheme(b)->colorScheme();
      // The pressed destination shows magnified through the lens, lighter than the bar's other glyphs in
      // dark mode and darker in light mode: the tint, not the plain foreground.
      const double cx = bar.center().dx;
      const tk::Color glyph = tk::test::pixelAt(img, {cx, bar.top + 23});
      const tk::Color other = tk::test::pixelAt(img, {bar.left + 4 + dockLayout({1, 1, 1}, bar.width() - 8).centers()[0], bar.top + 23});
      EXPECT_FALSE(tk::test::colorsClose(glyph, other, 0.1)) << (ultra ? "ultra" : "standard");
      EXPECT_FALSE(tk::test::colorsClose(glyph, scheme.onSurfaceVariant, 0.1)) << (ultra ? "ultra" : "standard");
      g.up();
      t.pumpAndSettle();
    }
    // Ultra adds the lens content's pane over the magnified copy.
    EXPECT_EQ(panes[1], panes[0] + 1);
  }
}

TEST(NavigationBarFlat, SelectsAndShowsThePillIndicator) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    int picked = -1;
    auto theme = testing::pinnedTheme(b);
    const ColorScheme& scheme = *theme->colorScheme();
    std::vector<NavigationDestination> ds;
    for (const char* name : {"Home", "Proxies", "Logs"})
      ds.push_back({tk::mk<GlyphIcon>(dot()), name});
    auto bar = tk::mk<NavigationBar>(ds, 1, tk::Fn<void(int)>([&](int i) { picked = i; }));
    Tester t({360, 200});
    t.pumpView(tk::mk<Theme>(theme, tk::mk<tk::Align>(tk::Alignment::bottomCenter(), bar)));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("navigation_bar_%1").arg(b == Brightness::dark ? "dark" : "light"));
    const Color pill = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::inset : SurfaceLevel::block, scheme);
    const Color surface = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    // The bar is 80 high at the bottom; the selected (middle) icon sits on the pill, the others on the bar.
    EXPECT_GT(tk::test::fractionMatching(img, {0, 121, 360, 124}, surface, 0.03), 0.9);
    EXPECT_GT(tk::test::fractionMatching(img, {160, 145, 166, 155}, pill, 0.03), 0.8);
    EXPECT_LT(tk::test::fractionMatching(img, {40, 145, 46, 155}, pill, 0.01), 0.2);
    t.tap(byText("Logs"));
    EXPECT_EQ(picked, 2);
    const QString sem = t.dumpSemanticsTree();
    // The destinations are selectable buttons of one set, the shown one selected.
    EXPECT_TRUE(sem.contains("\"Proxies\" button selected")) << sem.toStdString();
    EXPECT_TRUE(sem.contains("\"Logs\" button")) << sem.toStdString();
    EXPECT_FALSE(sem.contains("\"Logs\" button selected")) << sem.toStdString();
  }
}

// While the selection moves, the leaving pill shrinks and the arriving one grows about the
// centre of their icons: at every moment each pill is the same on both sides of its cell's centre.
TEST(NavigationBarFlat, ThePillsScaleAboutTheirCentresWhileTheSelectionMoves) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    auto theme = testing::pinnedTheme(b);
    const ColorScheme& scheme = *theme->colorScheme();
    const Color surface = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    std::vector<NavigationDestination> ds;
    for (const char* name : {"Home", "Proxies", "Logs"}) ds.push_back({tk::mk<GlyphIcon>(dot()), name});
    auto barAt = [&](int selected) {
      return tk::mk<Theme>(theme, tk::mk<tk::Align>(tk::Alignment::bottomCenter(), tk::mk<NavigationBar>(ds, selected, tk::Fn<void(int)>())));
    };
    Tester t({360, 200});
    t.pumpView(barAt(1));
    t.pumpAndSettle();
    t.pumpView(barAt(2));
    int elapsed = 0;
    for (int at : {50, 100, 200}) {
      t.pump(tk::ms(at - elapsed));
      elapsed = at;
      const QImage img = t.renderToImage();
      if (at == 100) testing::saveToGallery(img, QString("navigation_bar_switching_%1").arg(b == Brightness::dark ? "dark" : "light"));
      // Above the icons, inside the pills' box: the leaving cell's centre is 180, the arriving one's 300.
      for (double centre : {180.0, 300.0})
        for (double dx : {6.0, 12.0, 20.0, 26.0}) {
          SCOPED_TRACE(::testing::Message() << "at " << at << " ms, cell " << centre << ", dx " << dx);
          EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {centre - dx, 137}), tk::test::pixelAt(img, {centre + dx, 137}), 0.004));
        }
      // The arriving pill already shows half way in.
      if (at == 100) {
        EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {288, 137}), surface, 0.01));
      }
    }
  }
}

}  // namespace
}  // namespace tessel
