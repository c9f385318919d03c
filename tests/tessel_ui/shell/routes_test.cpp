// The kit's route motion: springs, card transition geometry and pictures, the deferred push and
// its holds, drag back, bar items, motion snapshots, route queries, back layers and page push, on
// the headless tester's fake clock.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/dialog.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/platform_view_slot.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/tessel_ui/support/surface_harness.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/card_transition.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/shell/drag_back.h"
#include "tessel_ui/shell/fade_page_route.h"
#include "tessel_ui/shell/open_container.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/shell/route_springs.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::Tester;

// ---------------------------------------------------------------------------------------------
// Harness: the widgets' labels, a pinned theme and a navigator whose home is a card page.

tk::ViewPtr pageNamed(const char* name) {
  return tk::keyed(tk::valueKey(QString(name)), tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Text>(name)));
}

double leftOfKey(Tester& t, const char* name) { return t.globalRect(byKey(tk::valueKey(QString(name)))).left; }

struct Stack {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = tk::globalKey<tk::NavigatorState>("nav");
  tk::NavigatorState* nav() const { return key->currentState(); }
  CardPageRoute* home() const { return dynamic_cast<CardPageRoute*>(nav()->history().front()); }
};

tk::ViewPtr appOf(Stack& s, tk::ViewPtr home, Brightness b = Brightness::light, bool mobile = true) {
  auto nav = tk::mk<tk::Navigator>();
  nav->onGenerateRoute = [home](const tk::RouteSettings& rs) -> tk::RoutePtr {
    return std::make_shared<CardPageRoute>([home](tk::BuildContext&) { return home; }, rs);
  };
  static const auto widgets = tk::widgetsLocalizationsDelegate();
  tk::ViewPtr body = tk::mk<ViewScope>(tk::Size{400, 300}, mobile, tk::Size{}, tk::keyed(s.key, nav));
  return tk::mk<tk::Localizations>(QLocale(QLocale::English), std::vector<tk::DelegatePtr>{widgets},
                                   tk::mk<Theme>(testing::pinnedTheme(b), body));
}

std::shared_ptr<CardPageRoute> cardOf(tk::ViewPtr page) {
  return std::make_shared<CardPageRoute>([page](tk::BuildContext&) { return page; });
}

// Pumps 16 ms frames until `done` or two seconds have passed; returns the time taken.
template <class F>
tk::Duration pumpUntil(Tester& t, F done) {
  tk::Duration start = t.now();
  while (!done() && t.now() - start < tk::ms(2000)) t.pump(tk::ms(16));
  return t.now() - start;
}

// ---------------------------------------------------------------------------------------------
// Springs

TEST(RouteSprings, DeclaredByDurationAndBounce) {
  struct Case {
    tk::SpringDescription spring;
    double stiffness, damping;
  } cases[] = {
      {kitSpring(0.3, 0), 438.649, 41.888},
      {pushSpring(), 438.649, 41.888},
      {dragFollowSpring(), 6168.50, 133.52},
      {dragReleaseSpring(), 438.65, 35.60},
      {kitSpring(0.5, -0.5), 157.914, 50.265},  // a negative bounce is over-damped: ratio 1 / (1 + b)
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.spring.mass, 1);
    EXPECT_NEAR(c.spring.stiffness, c.stiffness, 0.01);
    EXPECT_NEAR(c.spring.damping, c.damping, 0.01);
  }
  EXPECT_EQ(settlingTimeOf(pushSpring(), kDefaultSettleSpeed), tk::ms(449));
  EXPECT_EQ(settlingTimeOf(pushSpring(), kDefaultSettleSpeed), cardTransitionDuration);
}

TEST(RouteSprings, ArrivingSimulationStopsAtItsTargetOrWithItsSpring) {
  // A fast start reaches the target early and stops there without swinging back.
  auto fling = std::make_shared<tk::SpringSimulation>(pushSpring(), 0, 1, 40, kSettleTolerance, true);
  ArrivingSimulation arriving(fling, 1.0);
  double t = 0;
  while (!arriving.isDone(t) && t < 2) t += 0.001;
  EXPECT_LT(t, 0.1);
  EXPECT_GE(fling->x(t), 1.0);
  EXPECT_DOUBLE_EQ(arriving.x(t), 1.0);
  EXPECT_FALSE(arriving.isDone(t - 0.001));
  // Starting at its target it is done only when the spring is.
  auto still = std::make_shared<tk::SpringSimulation>(pushSpring(), 1, 1, 5, kSettleTolerance, true);
  ArrivingSimulation atTarget(still, 1.0);
  for (double s : {0.0, 0.01, 0.05, 0.2, 1.0}) EXPECT_EQ(atTarget.isDone(s), still->isDone(s)) << s;
}

// ---------------------------------------------------------------------------------------------
// Card geometry

TEST(CardGeometry, RecedingShrinksTowardTheCentreAndIsInvertible) {
  EXPECT_NEAR(recededShrinkOf({360, 640}), 34.667 / 360, 1e-12);
  EXPECT_DOUBLE_EQ(recededShrinkOf({150, 300}), 1 - 0.8);  // narrow screens lose 20 %
  const tk::Size size{400, 300};
  const tk::Rect full{0, 0, 400, 300};
  tk::Rect r = recededRect(full, size, 1);
  EXPECT_NEAR(r.width(), 400 - 34.667, 1e-9);
  EXPECT_NEAR(r.center().dx, 200, 1e-9);
  EXPECT_NEAR(r.center().dy, 150, 1e-9);
  EXPECT_NEAR(r.height() / r.width(), 0.75, 1e-12);  // keeps the page's aspect
  tk::Rect back = unrecededRect(recededRect(tk::Rect{10, 20, 110, 220}, size, 0.6), size, 0.6);
  EXPECT_NEAR(back.left, 10, 1e-9);
  EXPECT_NEAR(back.bottom, 220, 1e-9);
}

TEST(CardGeometry, OffsetSlidesShiftsSnapsAndMirrors) {
  struct Case {
    double animation, overdrag, covered;
    bool recedes;
    double dpr;
    bool rtl;
    double dx;
  } cases[] = {
      {0, 0, 0, false, 1, false, 400},       // enters at the trailing edge
      {1, 0, 1, false, 1, false, -120},      // a covered page shifts 30 % the other way
      {1, 0, 1, true, 1, false, 0},          // a receding page does not shift
      {1, 0.1, 0, false, 1, false, -40},     // overdrag pulls toward the start edge
      {0.5, 0, 0, false, 1, true, -200},     // right-to-left slides in from the left
      {0.4999, 0, 0, false, 2, false, 200},  // snapped to half pixels
      {1, 0, 1.2, false, 1, false, -144},    // an overdragged route above shifts it further
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(cardOffsetOf(c.animation, c.overdrag, c.covered, c.recedes, 400, c.dpr, c.rtl), c.dx)
        << c.animation << " " << c.covered;
}

TEST(CardGeometry, UncoveredRegionsOfAPageUnderAnOpaqueCard) {
  CardPaintInputs base;
  base.size = {400, 300};
  base.card = {-60, 0, 340, 300};
  base.coveredByOpaque = true;
  base.covered = 0.5;
  struct Case {
    const char* name;
    std::function<void(CardPaintInputs&)> change;
    std::optional<tk::Rect> clip;
    size_t corners;
  } cases[] = {
      {"square corners", [](CardPaintInputs&) {}, tk::Rect{0, 0, 201, 300}, 0},
      {"glass reaches 56 px further", [](CardPaintInputs& i) { i.glass = true; }, tk::Rect{0, 0, 256, 300}, 0},
      {"right to left", [](CardPaintInputs& i) { i.rightToLeft = true; i.card = {60, 0, 460, 300}; }, tk::Rect{199, 0, 400, 300}, 0},
      {"rounded corners reach into the strip", [](CardPaintInputs& i) { i.radius = tk::BorderRadius::circular(10); },
       tk::Rect{0, 0, 219.5, 300}, 0},
      {"the covering card's trailing corners leave the edge uncovered",
       [](CardPaintInputs& i) { i.radius = tk::BorderRadius::circular(10); i.covered = 0.97; i.card = {-116, 0, 284, 300}; },
       tk::Rect{0, 0, 31.5, 300}, 2},
      {"this page would show through those corners",
       [](CardPaintInputs& i) { i.radius = tk::BorderRadius::circular(10); i.covered = 0.97; i.card = {0, 0, 400, 300}; },
       std::nullopt, 0},
      {"nothing covered", [](CardPaintInputs& i) { i.covered = 0; }, std::nullopt, 0},
      {"fully covered", [](CardPaintInputs& i) { i.covered = 1; }, std::nullopt, 0},
      {"not opaque", [](CardPaintInputs& i) { i.coveredByOpaque = false; }, std::nullopt, 0},
      {"receding", [](CardPaintInputs& i) { i.recedes = true; }, std::nullopt, 0},
      {"still arriving", [](CardPaintInputs& i) { i.arrived = false; }, std::nullopt, 0},
      {"strip reaches the edge", [](CardPaintInputs& i) { i.covered = 0.001; }, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    CardPaintInputs in = base;
    c.change(in);
    auto r = uncoveredRegionsOf(in);
    ASSERT_EQ(r.has_value(), c.clip.has_value()) << c.name;
    if (!r) continue;
    EXPECT_EQ(r->clip, *c.clip) << c.name;
    EXPECT_EQ(r->corners.size(), c.corners) << c.name;
  }
  EXPECT_TRUE(insideCardInterior({0, 0, 201, 300}, {-60, 0, 340, 300}, {}));
  EXPECT_FALSE(insideCardInterior({0, 0, 201, 300}, {0, 0, 400, 300}, tk::BorderRadius::circular(10)));
}

TEST(CardGeometry, MeasuringAtRestNestsAndSurvivesThrows) {
  EXPECT_FALSE(measuringAtRest());
  measureAtRest([] {
    EXPECT_TRUE(measuringAtRest());
    EXPECT_THROW(measureAtRest([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(measuringAtRest());  // the outer value is back
  });
  EXPECT_FALSE(measuringAtRest());
}

// ---------------------------------------------------------------------------------------------
// Card push: motion, bar items, pictures and snapshots

TEST(CardRoute, PushSettlesOnTheSpringAndPublishesBarItems) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  CardPageRoute* home = s.home();
  ASSERT_TRUE(home);
  EXPECT_EQ(home->barItems().value(), (BarItems{false, false, true, std::nullopt}));

  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  EXPECT_FALSE(b->barItems().value().shown);  // not yet moved
  EXPECT_TRUE(home->coveredByOpaque().value());  // an opaque card slides over it at once
  EXPECT_FALSE(home->recedes().value());
  t.pump();
  EXPECT_EQ(b->animation()->value(), 0.0);  // held for the page's first frame
  t.pump(tk::ms(16));
  EXPECT_GT(b->animation()->value(), 0.0);
  EXPECT_TRUE(b->barItems().value().shown);
  EXPECT_TRUE(b->barItems().value().moving);
  EXPECT_FALSE(home->barItems().value().shown);
  EXPECT_TRUE(home->barItems().value().moving);
  tk::Duration took = pumpUntil(t, [&] { return b->animation()->isCompleted(); });
  EXPECT_NEAR(double(took.count()) / 1000, 449, 20);
  EXPECT_EQ(b->barItems().value(), (BarItems{false, false, true, std::nullopt}));
  EXPECT_EQ(home->barItems().value(), (BarItems{false, false, false, std::nullopt}));

  // A third card covering B leaves B's page visible below it (not opaque-covered any more).
  auto c = cardOf(pageNamed("C"));
  s.nav()->push(c);
  t.pump();
  t.pump(tk::ms(16));
  EXPECT_FALSE(home->coveredByOpaque().value());
  EXPECT_TRUE(b->coveredByOpaque().value());
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(home->coveredByOpaque().value());

  // A popup is not a card route: nothing below moves.
  tk::showDialog(*s.key->currentContext(), [](tk::BuildContext&) { return tk::mk<tk::SizedBox>(50, 50); });
  t.pumpAndSettle();
  EXPECT_EQ(b->nextCard(), nullptr);
  EXPECT_DOUBLE_EQ(b->secondaryAnimation()->value(), 0);
}

TEST(CardRoute, SnapshotsOnlyWhilePushedOverOrLeaving) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  CardPageRoute* home = s.home();
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pump();
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  // A programmatic push paints the arriving page live; the page below is pushed over: snapshot.
  EXPECT_FALSE(b->motionSnapshot().allowSnapshotting());
  EXPECT_TRUE(home->motionSnapshot().allowSnapshotting());
  auto snapshots = t.elements(tk::test::byType<tk::SnapshotView>());
  ASSERT_EQ(snapshots.size(), 2u);
  auto captured = [&](size_t i) {
    auto* r = dynamic_cast<tk::RenderSnapshot*>(snapshots[i]->renderObjectBelow());
    return r && !r->snapshot().isNull();
  };
  EXPECT_TRUE(captured(0));   // the home page, drawn from its image
  EXPECT_FALSE(captured(1));  // the arriving page, live
  t.pumpAndSettle();
  EXPECT_FALSE(home->motionSnapshot().allowSnapshotting());
  EXPECT_FALSE(b->motionSnapshot().allowSnapshotting());
  EXPECT_FALSE(captured(0));
  // Leaving: the top page is drawn from its image.
  s.nav()->pop();
  t.pump(tk::ms(16));
  EXPECT_TRUE(b->motionSnapshot().allowSnapshotting());
  EXPECT_TRUE(captured(1));
  t.pumpAndSettle();
}

TEST(CardRoute, APopDuringThePushKeepsItsSpeedAndAPopDuringADragDoesNotSpring) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pump();
  for (int i = 0; i < 4; ++i) t.pump(tk::ms(16));
  double mid = b->animation()->value();
  double speed = b->controller()->velocity();
  ASSERT_GT(speed, 1);
  s.nav()->pop();
  EXPECT_NEAR(b->controller()->velocity(), speed, speed * 0.05);  // not restarted from rest
  EXPECT_EQ(b->animation()->status(), tk::AnimationStatus::reverse);
  t.pump(tk::ms(16));
  EXPECT_GT(b->animation()->value(), mid);  // carried on a little by the push's speed
  t.pumpAndSettle();
  EXPECT_FALSE(s.nav()->isPresent(b.get()));
}

// A page for pictures: a title and a primary block near the top left, in the scheme's colours.
tk::ViewPtr picturePage(const char* name, const ColorScheme& scheme) {
  tk::TextStyle style;
  style.color = scheme.onSurface;
  style.fontSize = 22;
  tk::BoxDecoration block;
  block.color = scheme.primary;
  auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Text>(QString("Page ") + name, style),
                                             tk::keyed(tk::valueKey(QString(name)), tk::mk<tk::SizedBox>(120, 48, tk::mk<tk::DecoratedBox>(block)))});
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(24, 24, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), column));
}

// The picture of a card push half-way: the page below shifted by parallax under the veil, the
// card's shadow along its leading edge in light mode, and the card itself undimmed.
TEST(CardRoute, PushHalfWayPictureLightAndDark) {
  for (Brightness br : {Brightness::light, Brightness::dark}) {
    Stack s;
    Tester t({400, 300});
    const ColorScheme& scheme = *testing::pinnedTheme(br)->colorScheme();
    t.pumpView(appOf(s, picturePage("A", scheme), br));
    auto b = cardOf(picturePage("B", scheme));
    s.nav()->push(b);
    t.pump();
    pumpUntil(t, [&] { return b->animation()->value() >= 0.5; });
    const double v = b->animation()->value();
    QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("card_push_half_%1").arg(br == Brightness::dark ? "dark" : "light"));
    const Color surface = surfaceLevelColorOf(SurfaceLevel::page, scheme);
    const double edge = std::round((1 - v) * 400);
    // Parallax: the block of A stands 30 % of the card's travel to the left, dimmed by the veil.
    tk::Rect blockA = t.globalRect(byKey(tk::valueKey(QString("A"))));
    EXPECT_NEAR(blockA.left, 24 - 0.3 * v * 400, 1.01);
    const Color primary = scheme.primary;
    const Color veiledPrimary(1, primary.r * (1 - 0.1 * v), primary.g * (1 - 0.1 * v), primary.b * (1 - 0.1 * v));
    EXPECT_GT(tk::test::fractionMatching(img, blockA.deflate(4), veiledPrimary, 0.02), 0.9);
    // The card's block, undimmed at its place on the card.
    tk::Rect blockB = t.globalRect(byKey(tk::valueKey(QString("B"))));
    EXPECT_NEAR(blockB.left, edge + 24, 1.01);
    EXPECT_GT(tk::test::fractionMatching(img, blockB.deflate(4), primary, 0.01), 0.9);
    // The veil over the page below.
    const Color veiled(surface.a, surface.r * (1 - 0.1 * v), surface.g * (1 - 0.1 * v), surface.b * (1 - 0.1 * v));
    EXPECT_GT(tk::test::fractionMatching(img, {20, 150, edge - 60, 290}, veiled, 0.02), 0.9);
    // The card, undimmed.
    EXPECT_GT(tk::test::fractionMatching(img, {edge + 40, 150, 390, 290}, surface, 0.01), 0.9);
    // The shadow darkens the strip just before the card's leading edge in light mode only.
    Color nearEdge = tk::test::pixelAt(img, {edge - 2, 200}), farther = tk::test::pixelAt(img, {edge - 50, 200});
    if (br == Brightness::light) EXPECT_LT(nearEdge.r, farther.r - 0.005);
    else EXPECT_TRUE(tk::test::colorsClose(nearEdge, farther, 0.004));
    t.pumpAndSettle();
  }
}

// ---------------------------------------------------------------------------------------------
// Deferred push and arrival holds

TEST(DeferredPush, AHoldDelaysThePushUntilReadyOrFiftyMilliseconds) {
  struct Case {
    const char* name;
    bool hold;
    bool readyInSecondFrame;
    tk::Duration startsAfter;  // after the page's first frame
  } cases[] = {
      {"no hold", false, false, tk::ms(0)},
      {"ready in the second frame", true, true, tk::ms(16)},
      {"never ready", true, false, tk::ms(50)},
  };
  for (const Case& c : cases) {
    Stack s;
    Tester t({400, 300});
    t.pumpView(appOf(s, pageNamed("A")));
    auto ready = std::make_shared<tk::ValueNotifier<bool>>(false);
    tk::ViewPtr page = pageNamed("B");
    std::shared_ptr<CardPageRoute> b;
    if (c.hold) {
      b = std::make_shared<CardPageRoute>([page, ready](tk::BuildContext&) -> tk::ViewPtr {
        return tk::mk<tk::ListenableBuilder>(ready.get(), [page, ready](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
          return tk::mk<ArrivalHold>(ready->value(), page);
        });
      });
    } else {
      b = cardOf(page);
    }
    s.nav()->push(b);
    t.pump();  // the page's first frame
    tk::Duration first = t.now();
    if (c.readyInSecondFrame) {
      t.pump(tk::ms(16));
      ready->setValue(true);
    }
    while (b->animation()->value() == 0 && t.now() - first < tk::ms(200)) t.pump(tk::ms(1));
    // It moves on the frame after the release (one frame interval in).
    tk::Duration started = t.now() - first;
    EXPECT_GE(started, c.startsAfter) << c.name;
    EXPECT_LE(started, c.startsAfter + tk::ms(c.readyInSecondFrame ? 17 : 2)) << c.name;
    t.pumpAndSettle();
  }
}

TEST(DeferredPush, TheFirstTickOfARunShowsOneFrameOfProgress) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pump();
  t.pump(tk::ms(16));
  // One frame interval (60 Hz) of the push spring from rest at speed 9.
  tk::SpringSimulation sim(pushSpring(), 0, 1, 9, kSettleTolerance, true);
  EXPECT_NEAR(b->animation()->value(), sim.x(1.0 / 60), 0.01);
}

TEST(DeferredPush, AReadyHoldNeverRegisters) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto b = std::make_shared<CardPageRoute>([](tk::BuildContext&) { return tk::mk<ArrivalHold>(true, pageNamed("B")); });
  s.nav()->push(b);
  t.pump();
  t.pump(tk::ms(16));
  EXPECT_GT(b->animation()->value(), 0);
  t.pumpAndSettle();
}

// ---------------------------------------------------------------------------------------------
// Drag back

TEST(DragBack, AxisLock) {
  struct Case {
    tk::Offset d;
    double towardEnd;
    std::optional<DragAxis> axis;
  } cases[] = {
      {{20, 7}, 1, DragAxis::horizontal},
      {{20, -1}, 1, std::nullopt},  // any upward motion, however slight, rejects
      {{20, -7}, 1, std::nullopt},
      {{20, 8}, 1, DragAxis::horizontal},
      {{20, 9}, 1, std::nullopt},
      {{20, -9}, 1, std::nullopt},
      {{3, 20}, 1, DragAxis::vertical},
      {{9, 20}, 1, std::nullopt},
      {{0, -20}, 1, std::nullopt},
      {{3, -20}, 1, std::nullopt},
      {{-20, 0}, 1, std::nullopt},  // toward the start edge
      {{-20, 7}, -1, DragAxis::horizontal},  // right to left: the end edge is on the left
      {{-20, -1}, -1, std::nullopt},
      {{20, 0}, -1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dragAxisLockOf(c.d, c.towardEnd), c.axis) << c.d.dx << "," << c.d.dy << " " << c.towardEnd;
}

TEST(DragBack, ReleaseSpeed) {
  struct Case {
    double in, out;
  } cases[] = {{0.8, 0.8}, {1, 1}, {1.25, 1.25 * 2.625}, {1.5, 1.5 * 4.25}, {2, 8.5}, {-1, -1}};
  for (const Case& c : cases) EXPECT_NEAR(dragReleaseSpeedOf(c.in), c.out, 1e-12) << c.in;
}

// Drags the top page by `travel` logical pixels, holding still before release for no fling.
void dragPage(Tester& t, double travel, bool hold = true) {
  auto g = t.startGesture({50, 150}, tk::PointerDeviceKind::touch);
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    t.pump(tk::ms(16));
    g.moveTo({50 + travel * i / steps, 150});
  }
  t.pump(tk::ms(16));
  if (hold) {
    g.moveTo({50 + travel, 150});
    t.pump(tk::ms(200));
    g.moveTo({50 + travel, 150});
    t.pump(tk::ms(16));
  }
  g.up();
}

TEST(DragBack, ThresholdPopsOrSpringsBackAndHoldsTheUserGestureUntilSettled) {
  struct Case {
    double travel;
    bool pops;
  } cases[] = {{187, true}, {186, false}, {60, false}, {-150, false}, {400, true}};
  for (const Case& c : cases) {
    Stack s;
    Tester t({400, 300});
    t.pumpView(appOf(s, pageNamed("A")));
    auto b = cardOf(pageNamed("B"));
    s.nav()->push(b);
    t.pumpAndSettle();
    auto g = t.startGesture({100, 150}, tk::PointerDeviceKind::touch);
    double overdrag = 0;
    // A drag starts toward the end edge; one toward the start edge goes there first, then back.
    std::vector<double> path;
    if (c.travel < 0)
      for (int i = 1; i <= 4; ++i) path.push_back(15.0 * i);
    for (int i = 1; i <= 10; ++i) path.push_back((c.travel < 0 ? 60 : 0) + (c.travel - (c.travel < 0 ? 60 : 0)) * i / 10);
    for (double x : path) {
      g.moveTo({100 + x, 150});
      t.pump(tk::ms(16));
      ASSERT_TRUE(b->dragBackActive() || x < 40) << c.travel << " at " << x;
      double v = b->animation()->value();
      if (b->dragBackActive()) {
        EXPECT_GT(v, 0) << c.travel;
        EXPECT_LT(v, 1) << c.travel;
      }
      overdrag = std::max(overdrag, b->dragBackOverdrag()->value());
    }
    t.pump(tk::ms(200));
    g.moveTo({100 + c.travel, 150});
    t.pump(tk::ms(16));
    EXPECT_TRUE(s.nav()->userGestureInProgress.value()) << c.travel;
    if (c.travel < 0) {
      EXPECT_GT(overdrag, 0);
      EXPECT_LT(t.globalRect(byKey(tk::valueKey(QString("B")))).left, 0);
      EXPECT_GT(t.globalRect(byKey(tk::valueKey(QString("B")))).left, -200);  // at most half a page
    }
    g.up();
    t.pump(tk::ms(16));
    if (c.travel < 300) {  // a page dragged all the way out has nothing left to settle
      EXPECT_TRUE(s.nav()->userGestureInProgress.value()) << c.travel;  // still settling
      EXPECT_TRUE(b->barItems().value().moving) << c.travel;
    }
    t.pumpAndSettle();
    EXPECT_FALSE(s.nav()->userGestureInProgress.value()) << c.travel;
    EXPECT_EQ(s.nav()->isPresent(b.get()), !c.pops) << c.travel;
    EXPECT_DOUBLE_EQ(b->dragBackOverdrag()->value(), 0);
    if (!c.pops) { EXPECT_TRUE(b->animation()->isCompleted()) << c.travel; }
  }
}

TEST(DragBack, ReleaseSpeedPopsAShortFling) {
  struct Case {
    double speed;
    bool pops;
  } cases[] = {{300, true}, {200, false}};
  for (const Case& c : cases) {
    Stack s;
    Tester t({400, 300});
    t.pumpView(appOf(s, pageNamed("A")));
    auto b = cardOf(pageNamed("B"));
    s.nav()->push(b);
    t.pumpAndSettle();
    // 100 px travelled at a steady speed, released while moving.
    auto g = t.startGesture({50, 150}, tk::PointerDeviceKind::touch);
    const int steps = 20;
    const double dt = 100.0 / c.speed / steps;
    for (int i = 1; i <= steps; ++i) {
      t.pump(tk::Duration(int64_t(dt * 1e6)));
      g.moveTo({50 + 100.0 * i / steps, 150});
    }
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(s.nav()->isPresent(b.get()), !c.pops) << c.speed;
  }
}

TEST(DragBack, TheFirstPageAndADragTowardTheStartEdgeNeverStart) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  dragPage(t, 200);
  t.pumpAndSettle();
  EXPECT_FALSE(s.home()->dragBackActive());
  EXPECT_TRUE(s.nav()->isPresent(s.home()));
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pumpAndSettle();
  auto g = t.startGesture({300, 150}, tk::PointerDeviceKind::touch);
  for (int i = 1; i <= 10; ++i) {
    t.pump(tk::ms(16));
    g.moveTo({300 - 25.0 * i, 150});
  }
  EXPECT_FALSE(b->dragBackActive());
  EXPECT_FALSE(s.nav()->userGestureInProgress.value());
  g.up();
  t.pumpAndSettle();
}

TEST(DragBack, FollowerMovesShareOneFutureAndStopOnArrival) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  int changes = 0;
  DragFollower f(s.nav(), [&] { ++changes; });
  auto a = f.moveTo({100, 0}, dragReleaseSpring(), tk::Offset{3000, 0}, true);
  t.pump(tk::ms(16));
  auto b = f.moveTo({100, 0}, dragReleaseSpring(), std::nullopt, true);
  EXPECT_TRUE(a.sameAs(b));
  double maxX = 0;
  while (f.isMoving() && changes < 200) {
    t.pump(tk::ms(16));
    maxX = std::max(maxX, f.offset.dx);
  }
  EXPECT_DOUBLE_EQ(f.offset.dx, 100);  // stopped exactly on the target, never past it
  EXPECT_LE(maxX, 100);
  EXPECT_TRUE(a.isDone());
  f.dispose();
}

// ---------------------------------------------------------------------------------------------
// Route queries, back layers and page push

TEST(RouteQueries, ArrivingAndSettledFollowTheCarryingRoutes) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  EXPECT_EQ(rootNavigatorKey().get(), rootNavigatorKey().get());
  tk::BuildContext* pageCtx = nullptr;
  auto b = std::make_shared<CardPageRoute>([&pageCtx](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::Builder>([&pageCtx](tk::BuildContext& c) {
      pageCtx = &c;
      return pageNamed("B");
    });
  });
  s.nav()->push(b);
  t.pump();
  ASSERT_TRUE(pageCtx);
  auto carrying = routesCarrying(*pageCtx);
  ASSERT_EQ(carrying.size(), 1u);
  EXPECT_EQ(carrying[0], b.get());
  EXPECT_TRUE(isRouteArriving(*pageCtx));
  auto settled = whenRouteSettled(*pageCtx);
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  EXPECT_FALSE(settled.isDone());
  t.pumpAndSettle();
  EXPECT_TRUE(settled.isDone());
  EXPECT_FALSE(isRouteArriving(*pageCtx));
  // Settled already: completes without a frame.
  auto again = whenRouteSettled(*pageCtx);
  t.loop().advance(0);
  EXPECT_TRUE(again.isDone());
}

TEST(BackLayer, BackClosesTheLayerFirstThenThePage) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto layerOpen = std::make_shared<tk::ValueNotifier<bool>>(true);
  int closed = 0;
  auto b = std::make_shared<CardPageRoute>([layerOpen, &closed](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::ListenableBuilder>(layerOpen.get(), [layerOpen, &closed](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      if (!layerOpen->value()) return pageNamed("B");
      return tk::mk<BackLayerScope>([layerOpen, &closed] { ++closed; layerOpen->setValue(false); }, pageNamed("B"));
    });
  });
  s.nav()->push(b);
  t.pumpAndSettle();
  s.nav()->maybePop();
  t.pumpAndSettle();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(s.nav()->isPresent(b.get()));
  s.nav()->maybePop();
  t.pumpAndSettle();
  EXPECT_FALSE(s.nav()->isPresent(b.get()));
  EXPECT_EQ(closed, 1);
}

TEST(BackLayer, RemovingTheLayerDropsItsEntryWithoutClosingIt) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto layerOpen = std::make_shared<tk::ValueNotifier<bool>>(true);
  int closed = 0;
  auto b = std::make_shared<CardPageRoute>([layerOpen, &closed](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::ListenableBuilder>(layerOpen.get(), [layerOpen, &closed](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      if (!layerOpen->value()) return pageNamed("B");
      return tk::mk<BackLayerScope>([&closed] { ++closed; }, pageNamed("B"));
    });
  });
  s.nav()->push(b);
  t.pumpAndSettle();
  EXPECT_TRUE(b->willHandlePopInternally());
  layerOpen->setValue(false);
  t.pumpAndSettle();
  EXPECT_FALSE(b->willHandlePopInternally());
  EXPECT_EQ(closed, 0);
}

TEST(PagePush, CardPagesOnTheMobileLayoutFadePagesOnWiderOnes) {
  for (bool mobile : {true, false}) {
    Stack s;
    Tester t({400, 300});
    t.pumpView(appOf(s, pageNamed("A"), Brightness::light, mobile));
    auto result = BaseNavigator::push(*s.key->currentContext(), pageNamed("B"));
    t.pump();
    tk::Route* top = s.nav()->current();
    EXPECT_EQ(dynamic_cast<CardPageRoute*>(top) != nullptr, mobile);
    EXPECT_EQ(dynamic_cast<FadePageRoute*>(top) != nullptr, !mobile);
    t.pumpAndSettle();
    s.nav()->pop(std::any(QString("done")));
    t.pumpAndSettle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(std::any_cast<QString>(result.get()), "done");
    EXPECT_EQ(s.nav()->history().size(), 1u);  // popped normally: not reopened
  }
}


// ---------------------------------------------------------------------------------------------
// Drag-back picture, fade page route, motion holds and keyboard insets

TEST(DragBack, HalfWayPictureLightAndDark) {
  for (Brightness br : {Brightness::light, Brightness::dark}) {
    Stack s;
    Tester t({400, 300});
    const ColorScheme& scheme = *testing::pinnedTheme(br)->colorScheme();
    t.pumpView(appOf(s, picturePage("A", scheme), br));
    auto b = cardOf(picturePage("B", scheme));
    s.nav()->push(b);
    t.pumpAndSettle();
    auto g = t.startGesture({100, 200}, tk::PointerDeviceKind::touch);
    for (int i = 1; i <= 10; ++i) {
      g.moveTo({100 + 20.0 * i, 200});
      t.pump(tk::ms(16));
    }
    t.pump(tk::ms(300));  // the follower has caught up
    ASSERT_TRUE(b->dragBackActive());
    EXPECT_NEAR(b->animation()->value(), 0.5, 0.01);
    QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("card_drag_back_%1").arg(br == Brightness::dark ? "dark" : "light"));
    // The page follows the finger; the page below stands at its parallax under the veil.
    tk::Rect blockB = t.globalRect(byKey(tk::valueKey(QString("B"))));
    EXPECT_NEAR(blockB.left, 224, 1.01);
    EXPECT_GT(tk::test::fractionMatching(img, blockB.deflate(4), scheme.primary, 0.01), 0.9);
    tk::Rect blockA = t.globalRect(byKey(tk::valueKey(QString("A"))));
    EXPECT_NEAR(blockA.left, 24 - 60, 1.01);
    const Color p = scheme.primary;
    EXPECT_GT(tk::test::fractionMatching(img, blockA.deflate(4), Color(1, p.r * 0.95, p.g * 0.95, p.b * 0.95), 0.02), 0.9);
    // Both pages are drawn from their images while dragged.
    EXPECT_TRUE(b->motionSnapshot().allowSnapshotting());
    Color nearEdge = tk::test::pixelAt(img, {198, 250}), farther = tk::test::pixelAt(img, {150, 250});
    if (br == Brightness::light) EXPECT_LT(nearEdge.r, farther.r - 0.005);
    else EXPECT_TRUE(tk::test::colorsClose(nearEdge, farther, 0.004));
    g.up();
    t.pumpAndSettle();
  }
}

TEST(FadePageRoute, FadesInAndSlidesWhileDraggedBack) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto f = std::make_shared<FadePageRoute>([](tk::BuildContext&) { return pageNamed("B"); });
  s.nav()->push(f);
  t.pump();
  EXPECT_DOUBLE_EQ(leftOfKey(t, "B"), 0);  // fades in place
  pumpUntil(t, [&] { return f->animation()->isCompleted(); });
  EXPECT_NEAR(double(t.now().count()) / 1000, 200, 40);
  EXPECT_DOUBLE_EQ(s.home()->secondaryAnimation()->value(), 0);  // not a card route: the card below stays
  auto g = t.startGesture({50, 150}, tk::PointerDeviceKind::touch);
  for (int i = 1; i <= 10; ++i) {
    g.moveTo({50 + 25.0 * i, 150});
    t.pump(tk::ms(16));
  }
  t.pump(tk::ms(300));
  EXPECT_GT(leftOfKey(t, "B"), 200);  // slides with the finger
  g.up();
  t.pumpAndSettle();
  EXPECT_FALSE(s.nav()->isPresent(f.get()));
}

TEST(RouteMotion, NothingAnimatesAtOnceOrGivesUpAfterHalfASecond) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto idle = whenNothingAnimates();
  t.loop().advance(0);
  EXPECT_TRUE(idle.isDone());
  tk::AnimationController endless(s.nav(), tk::ms(100));
  endless.repeat();
  auto wait = whenNothingAnimates();
  tk::Duration start = t.now();
  while (!wait.isDone() && t.now() - start < tk::ms(2000)) t.pump(tk::ms(16));
  EXPECT_TRUE(wait.isDone());
  EXPECT_NEAR(double((t.now() - start).count()) / 1000, 500, 40);
  endless.stop();
  endless.dispose();
}

TEST(RouteMotion, AHoldRunsTheLatestUpdateOnceTheRouteStandsStill) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  tk::BuildContext* pageCtx = nullptr;
  auto b = std::make_shared<CardPageRoute>([&pageCtx](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::Builder>([&pageCtx](tk::BuildContext& c) {
      pageCtx = &c;
      return pageNamed("B");
    });
  });
  s.nav()->push(b);
  t.pump();
  RouteMotionHold hold;
  hold.didChangeDependencies(*pageCtx);
  std::vector<int> ran;
  t.pump(tk::ms(16));
  for (int i = 1; i <= 3; ++i) hold.updateWhenRouteSettled([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(isRouteMoving(*pageCtx));
  EXPECT_TRUE(ran.empty());
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<int>{3});
  hold.updateWhenRouteSettled([&ran] { ran.push_back(4); });  // still: at once
  EXPECT_EQ(ran, (std::vector<int>{3, 4}));
  hold.dispose();
}

// The frame in which a push ends still moves: an update made in it waits for that frame to end,
// although nothing was held when the motion stopped.
TEST(RouteMotion, AnUpdateInTheFrameThatEndsTheMotionWaitsForItsEnd) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  tk::BuildContext* pageCtx = nullptr;
  auto b = std::make_shared<CardPageRoute>([&pageCtx](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<tk::Builder>([&pageCtx](tk::BuildContext& c) {
      pageCtx = &c;
      return pageNamed("B");
    });
  });
  s.nav()->push(b);
  t.pump();
  RouteMotionHold hold;
  hold.didChangeDependencies(*pageCtx);
  std::vector<int> ran;
  bool ranInTheFrame = false;
  int token = b->animation()->addStatusListener([&](tk::AnimationStatus st) {
    if (st != tk::AnimationStatus::completed) return;
    hold.updateWhenRouteSettled([&ran] { ran.push_back(1); });
    ranInTheFrame = !ran.empty();
  });
  t.pumpAndSettle();
  EXPECT_FALSE(ranInTheFrame);
  EXPECT_EQ(ran, std::vector<int>{1});
  b->animation()->removeStatusListener(token);
  hold.dispose();
}

TEST(RouteQueries, ARouteRemovedWhileOffstageEndsTheWaitAtOnce) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pumpAndSettle();
  b->setOffstage(true);
  auto settled = whenSettled(b.get());
  for (int i = 0; i < 3; ++i) t.pump(tk::ms(16));
  EXPECT_FALSE(settled.isDone());
  s.nav()->removeRoute(b.get());
  t.pump(tk::ms(16));
  t.loop().advance(0);
  EXPECT_TRUE(settled.isDone());
}

// Counts the states made for it.
class Counted : public tk::StatefulView {
 public:
  explicit Counted(int* made) : made(made) {}
  int* made;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class CountedState : public tk::State<Counted> {
 public:
  void initState() override { ++*view().made; }
  tk::ViewPtr build(tk::BuildContext&) override { return pageNamed("counted"); }
};
std::unique_ptr<tk::StateBase> Counted::createState() const { return std::make_unique<CountedState>(); }

TEST(KeyboardInsetHold, APageKeepsItsStateWhileCoveredAndUncovered) {
  Stack s;
  Tester t({400, 300});
  int made = 0;
  t.pumpView(appOf(s, tk::mk<Counted>(&made)));
  auto b = cardOf(pageNamed("B"));
  s.nav()->push(b);
  t.pumpAndSettle();
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_EQ(made, 1);
}

TEST(KeyboardInsetHold, ACoveredPageKeepsItsBottomInset) {
  Stack s;
  Tester t({400, 300});
  double insetA = -1, insetB = -1;
  auto reader = [](double* out, const char* name) {
    return tk::mk<tk::Builder>([out, name](tk::BuildContext& c) {
      *out = tk::MediaQuery::of(c).viewInsets.bottom;
      return pageNamed(name);
    });
  };
  tk::ViewPtr app = appOf(s, reader(&insetA, "A"));
  auto withKeyboard = [&](double bottom) {
    tk::MediaQueryData d;
    d.size = {400, 300};
    d.viewInsets.bottom = bottom;
    t.pumpView(tk::mk<tk::MediaQuery>(d, app));
  };
  withKeyboard(0);
  auto b = cardOf(reader(&insetB, "B"));
  s.nav()->push(b);
  t.pumpAndSettle();
  withKeyboard(280);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetB, 280);  // the current page follows the keyboard
  EXPECT_DOUBLE_EQ(insetA, 0);    // the page below does not rise
  s.nav()->pop();
  t.pump(tk::ms(16));
  withKeyboard(100);
  t.pump(tk::ms(16));
  EXPECT_DOUBLE_EQ(insetA, 0);
  t.pumpAndSettle();
  withKeyboard(0);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetA, 0);
}

// A held page follows the keyboard as soon as the focus lands on a field inside it, also when the
// focus only moves between two nodes inside it (from a scope of its own to the field).
TEST(KeyboardInsetHold, AHeldPageFollowsOnceFocusMovesToAFieldInsideIt) {
  Stack s;
  Tester t({400, 300});
  double insetA = -1;
  tk::FocusScopeNode scope("panel");
  tk::FocusNode field("field");
  auto reader = tk::mk<tk::Builder>([&insetA](tk::BuildContext& c) {
    insetA = tk::MediaQuery::of(c).viewInsets.bottom;
    return pageNamed("A");
  });
  tk::ViewPtr app = appOf(s, tk::mk<tk::FocusScope>(tk::mk<tk::Focus>(reader, &field), &scope));
  auto withKeyboard = [&](double bottom) {
    tk::MediaQueryData d;
    d.size = {400, 300};
    d.viewInsets.bottom = bottom;
    t.pumpView(tk::mk<tk::MediaQuery>(d, app));
  };
  withKeyboard(0);
  s.nav()->push(cardOf(pageNamed("B")));
  t.pumpAndSettle();
  withKeyboard(280);
  t.pumpAndSettle();
  // Back on top while the keyboard is still up: still held.
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(insetA, 0);
  scope.requestFocus();  // a scope holding the focus is not a field: the page stays held
  t.pumpAndSettle();
  ASSERT_EQ(tk::FocusManager::instance().primaryFocus(), &scope);
  EXPECT_DOUBLE_EQ(insetA, 0);
  field.requestFocus();
  t.pump(tk::ms(16));
  ASSERT_EQ(tk::FocusManager::instance().primaryFocus(), &field);
  EXPECT_DOUBLE_EQ(insetA, 280);
  field.unfocus();
  t.pumpView(pageNamed("gone"));
  field.dispose();
  scope.dispose();
}

// ---------------------------------------------------------------------------------------------
// Container transform

TEST(ContainerMotion, FramesAndDragGeometry) {
  ZoomEnds e{{50, 340, 350, 460}, {0, 0, 400, 800}, tk::BorderRadius::circular(16), {}};
  ZoomFrame first = openingFrame(e, 0);
  EXPECT_NEAR(first.rect.width(), 300, 1e-9);
  EXPECT_NEAR(first.rect.height(), 120, 1e-9);
  EXPECT_NEAR(first.rect.center().dx, 200, 1e-9);
  EXPECT_NEAR(first.rect.center().dy, 400, 1e-9);
  EXPECT_NEAR(first.radius.topLeft.x, 16, 1e-9);
  EXPECT_EQ(openingFrame(e, 1).rect, e.open);
  EXPECT_EQ(closingFrame(e, 0).rect, e.closed);
  // A reversed opening starts where the opening stood and blends into the plain closing path.
  ZoomFrame cutClosing = closingFrame(e, 0.4), cutOpening = openingFrame(e, 0.4);
  ZoomFrame atCut = closingFrame(e, 0.4).movedBy(cutClosing, cutOpening, 0.4 / 0.4);
  EXPECT_NEAR(atCut.rect.left, cutOpening.rect.left, 1e-9);
  EXPECT_NEAR(atCut.rect.bottom, cutOpening.rect.bottom, 1e-9);
  EXPECT_EQ(closingFrame(e, 0).movedBy(cutClosing, cutOpening, 0), closingFrame(e, 0));
  // 240 px down an 800 px page: half way to closing, at 80 % scale.
  EXPECT_DOUBLE_EQ(containerDragProgress(240, 800), 0.5);
  auto [scale, centre] = containerDraggedTransform({400, 800}, {0, 240}, {200, 400}, 0.5, false);
  EXPECT_DOUBLE_EQ(scale, 0.8);
  EXPECT_NEAR(centre.dy, 640, 1e-9);
  EXPECT_TRUE(containerDragPops(120, 400));
  EXPECT_FALSE(containerDragPops(120, 200));
  // Resistance beyond 60 % along the axis and from the first pixel across it.
  EXPECT_DOUBLE_EQ(containerDragTarget({0, 300}, true, {400, 800}).dy, 300);
  EXPECT_LT(containerDragTarget({0, 600}, true, {400, 800}).dy, 600);
  EXPECT_GT(containerDragTarget({0, 600}, true, {400, 800}).dy, 480);
  EXPECT_LT(containerDragTarget({40, 100}, true, {400, 800}).dx, 40);
  EXPECT_DOUBLE_EQ(openOpacityOf(0.325, false), 0.5);
  EXPECT_DOUBLE_EQ(closedOpacityOf(0.675, false), 0.5);
  struct Case {
    tk::SpringDescription spring;
    double stiffness, damping;
  } springs[] = {{containerOpenSpring(), 341.51, 36.96},      {containerCloseSpring(), 341.51, 34.00},
                 {containerMorphSpring(), 246.74, 31.42},     {containerReturnSpring(), 631.65, 50.27},
                 {containerFirstFollowSpring(), 986.96, 62.83}, {containerChasePlaceSpring(), 194.96, 22.90},
                 {containerChaseScaleSpring(), 223.80, 23.94}};
  for (const Case& c : springs) {
    EXPECT_NEAR(c.spring.stiffness, c.stiffness, 0.01);
    EXPECT_NEAR(c.spring.damping, c.damping, 0.01);
  }
  EXPECT_NEAR(containerOpenSpeed(), 5.464, 0.001);
}

TEST(ContainerMotion, ADragDismissChasesTheCard) {
  auto spring = std::make_shared<tk::SpringSimulation>(containerMorphSpring(), 1, 0, 0, kSettleTolerance, true);
  auto target = [](double x) { return std::pair<double, tk::Offset>{0.75 + 0.25 * x, {200, 400 * x + 100 * (1 - x)}}; };
  DragDismiss d({220, 500}, {0, 300}, spring, 0.8, target, -0.2);
  double t = 0;
  while (!d.isDone(t) && t < 5) t += 1.0 / 60;
  EXPECT_LT(t, 2);
  EXPECT_NEAR(d.scale(), 0.75, 0.001);
  EXPECT_NEAR(d.place().dx, 200, 0.05);
  EXPECT_NEAR(d.place().dy, 100, 0.05);
  EXPECT_DOUBLE_EQ(d.x(t), 0);
}

// A card that moved while its page was open (its list scrolled) takes the closing page at its new place.
TEST(OpenContainer, ClosesIntoTheCardWhereItHasMovedTo) {
  Stack s;
  tk::ValueNotifier<double> top{340};  // outlives the tester
  Tester t({400, 800});
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  container->transitionType = OpenContainerTransition::morph;
  auto placed = tk::mk<tk::ListenableBuilder>(&top, [&top, container](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::Padding>(tk::EdgeInsets::only(50, top.value(), 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container));
  });
  t.pumpView(appOf(s, placed, Brightness::light));
  open();
  auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
  ASSERT_TRUE(route);
  t.pumpAndSettle();
  top.setValue(200);
  t.pump();
  s.nav()->pop();
  EXPECT_EQ(*route->closedRect().value(), (tk::Rect{50, 340, 350, 460})) << "measured again only after the frame";
  t.pump(tk::ms(16));
  ASSERT_TRUE(route->closedRect().value());
  const tk::Rect moved = *route->closedRect().value();
  EXPECT_NEAR(moved.left, 50, 1e-6);
  EXPECT_NEAR(moved.top, 200, 1e-6);
  EXPECT_NEAR(moved.bottom, 320, 1e-6);
  t.pumpAndSettle();
  EXPECT_FALSE(s.nav()->isPresent(route));
  EXPECT_TRUE(t.takeErrors().empty());
}

// A morphing container opens from its card, shows the page once open and closes back into the
// card, whose state comes back with it.
TEST(OpenContainer, MorphOpensFromTheCardAndClosesIntoIt) {
  for (Brightness br : {Brightness::light, Brightness::dark}) {
    Stack s;
    Tester t({400, 800});
    const ColorScheme& scheme = *testing::pinnedTheme(br)->colorScheme();
    std::function<void()> open;
    std::any closedWith;
    auto container = tk::mk<OpenContainer>(
        [&open, &scheme](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
          open = o;
          tk::BoxDecoration d;
          d.color = scheme.tertiaryContainer;
          return tk::keyed(tk::valueKey(QString("card")), tk::mk<tk::SizedBox>(300, 120, tk::mk<tk::DecoratedBox>(d)));
        },
        [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
    container->transitionType = OpenContainerTransition::morph;
    container->closedShape = tk::BorderRadius::circular(16);
    container->onClosed = [&closedWith](std::any r) { closedWith = r; };
    t.pumpView(appOf(s, tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 340, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container)), br));
    ASSERT_TRUE(open);
    open();
    auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->closedCaptured());
    ASSERT_TRUE(route->closedRect().value());
    EXPECT_EQ(*route->closedRect().value(), (tk::Rect{50, 340, 350, 460}));
    EXPECT_TRUE(s.home()->recedes().value());
    t.pump();
    auto f0 = containerFrameOf(*route, {400, 800}, false, std::nullopt);
    ASSERT_TRUE(f0);
    EXPECT_NEAR(f0->rect.width(), 300, 1e-6);
    EXPECT_NEAR(f0->rect.height(), 120, 1e-6);
    pumpUntil(t, [&] { return route->animation()->value() >= 0.5; });
    QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("container_open_half_%1").arg(br == Brightness::dark ? "dark" : "light"));
    auto f = containerFrameOf(*route, {400, 800}, false, std::nullopt);
    ASSERT_TRUE(f);
    EXPECT_GT(f->rect.width(), 300);
    EXPECT_LT(f->rect.width(), 400);
    // The page below has receded: the closed end is narrower than the measured card, and its
    // radius shrinks with it (the ends a reversed opening is cut from too).
    const ZoomEnds ends = containerEndsOf(*route, {400, 800}, false);
    EXPECT_LT(ends.closed.width(), 300);
    EXPECT_NEAR(ends.closedRadius.topLeft.x, 16 * ends.closed.width() / 300, 1e-6);
    // Inside the container the page fill shows; outside it, the receded page below.
    const Color page = surfaceLevelColorOf(SurfaceLevel::page, scheme);
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {f->rect.center().dx, f->rect.bottom - 20}), scheme.tertiaryContainer, 0.01) &&
                 route->openOpacity() >= 1);
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {f->rect.center().dx, f->rect.bottom - 10}), page, 0.08));
    EXPECT_TRUE(s.home()->barItems().value().lifted);
    t.pumpAndSettle();
    EXPECT_TRUE(route->settled());
    EXPECT_FALSE(containerFrameOf(*route, {400, 800}, false, std::nullopt));
    EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("Open")))));
    s.nav()->pop(std::any(QString("picked")));
    t.pump(tk::ms(16));
    EXPECT_EQ(route->animation()->status(), tk::AnimationStatus::reverse);
    t.pumpAndSettle();
    EXPECT_FALSE(s.nav()->isPresent(route));
    ASSERT_TRUE(closedWith.has_value());
    EXPECT_EQ(std::any_cast<QString>(closedWith), "picked");
    // The card is back in its page, at its place.
    tk::Rect card = t.globalRect(byKey(tk::valueKey(QString("card"))));
    EXPECT_EQ(card, (tk::Rect{50, 340, 350, 460}));
    QImage back = t.renderToImage();
    EXPECT_GT(tk::test::fractionMatching(back, card.deflate(8), scheme.tertiaryContainer, 0.02), 0.9);
  }
}

// A receding page that holds a layer of its own (a repaint boundary, as every scrolling view
// is) is scaled with the page: the band across its top pulls in from the window's edges. The
// clip and transform layers the receding page was drawn through are let go once it is at rest
// again, and a page left open when the window goes keeps neither route alive.
TEST(OpenContainer, ARecedingPagesOwnLayersRecedeWithIt) {
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  auto homeWithBand = [&scheme](std::function<void()>& open) {
    auto container = tk::mk<OpenContainer>(
        [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
          open = o;
          return tk::mk<tk::SizedBox>(300, 120);
        },
        [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
    container->transitionType = OpenContainerTransition::morph;
    auto band = tk::keyed(tk::valueKey(QString("band")),
                          tk::mk<tk::RepaintBoundary>(tk::mk<tk::ColoredBox>(Color(1, 1, 0, 0), tk::mk<tk::SizedBox>(400, 100))));
    auto home = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(0, 60), band, tk::mk<tk::SizedBox>(0, 180),
                                             tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 0, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container))});
    home->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return home;
  };
  // Every clip and transform layer of the frame.
  auto wrappersIn = [](const tk::Layer& root) {
    std::vector<std::weak_ptr<tk::Layer>> out;
    std::function<void(const tk::Layer&)> walk = [&](const tk::Layer& l) {
      if (dynamic_cast<const tk::TransformLayer*>(&l) || dynamic_cast<const tk::ClipPathLayer*>(&l))
        out.push_back(const_cast<tk::Layer&>(l).weak_from_this());
      if (const auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
        for (const tk::LayerPtr& child : c->children()) walk(*child);
    };
    walk(root);
    return out;
  };
  auto inTreeOf = [](const tk::Layer& root, const tk::Layer* wanted) {
    std::function<bool(const tk::Layer&)> walk = [&](const tk::Layer& l) {
      if (&l == wanted) return true;
      if (const auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
        for (const tk::LayerPtr& child : c->children())
          if (walk(*child)) return true;
      return false;
    };
    return walk(root);
  };
  {
    Stack s;
    Tester t({400, 800});
    std::function<void()> open;
    t.pumpView(appOf(s, homeWithBand(open)));
    ASSERT_TRUE(open);
    open();
    auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
    ASSERT_TRUE(route);
    t.pump();
    pumpUntil(t, [&] { return route->animation()->value() >= 0.5; });
    ASSERT_TRUE(s.home()->recedes().value());
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, "container_recede_layer");
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {1, 110}), Color(1, 1, 0, 0), 0.2)) << "the band did not recede";
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {200, 110}), Color(1, 1, 0, 0), 0.25));
    ASSERT_TRUE(t.binding().rootLayer());
    const std::vector<std::weak_ptr<tk::Layer>> receding = wrappersIn(*t.binding().rootLayer());
    ASSERT_FALSE(receding.empty()) << "the receding page drew through no layer of its own";
    t.pumpAndSettle();
    // Closed again: at rest the page draws its band plainly, and no layer it receded through is
    // kept aside.
    s.nav()->pop();
    t.pumpAndSettle();
    t.pump();
    const tk::ContainerLayer* root = t.binding().rootLayer();
    ASSERT_TRUE(root);
    int kept = 0;
    for (const auto& w : receding)
      if (auto l = w.lock(); l && !inTreeOf(*root, l.get())) ++kept;
    EXPECT_EQ(kept, 0) << "a layer the page no longer draws through is still held";
  }
  // Left open when the window goes: nothing the pages drew through keeps a route.
  std::weak_ptr<const bool> homeLife, containerLife;
  {
    Stack s;
    Tester t({400, 800});
    std::function<void()> open;
    t.pumpView(appOf(s, homeWithBand(open)));
    ASSERT_TRUE(open);
    open();
    t.pumpAndSettle();
    ASSERT_TRUE(dynamic_cast<ContainerRoute*>(s.nav()->current()));
    homeLife = s.home()->lifeToken();
    containerLife = s.nav()->current()->lifeToken();
    ASSERT_FALSE(homeLife.expired());
  }
  EXPECT_TRUE(homeLife.expired()) << "the page below outlived its window";
  EXPECT_TRUE(containerLife.expired()) << "the open container outlived its window";
}

// An opening page that holds a layer of its own (a platform view's slot, which the page's
// snapshot cannot take) is scaled and clipped with the container: the surface goes where the
// page is drawn, and once the page has settled open it stands at its own place again.
TEST(OpenContainer, AnOpeningPagesOwnLayersFollowTheContainer) {
  Stack s;
  Tester t({400, 800});
  std::function<void()> open;
  std::optional<tk::PlatformViewPlacement> placed;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&placed](tk::BuildContext&, std::function<void(std::any)>) -> tk::ViewPtr {
        return tk::mk<tk::PlatformViewSlot>([&placed](std::optional<tk::PlatformViewPlacement> p) { placed = p; });
      });
  container->transitionType = OpenContainerTransition::morph;
  t.pumpView(appOf(s, tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 340, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container))));
  ASSERT_TRUE(open);
  open();
  auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
  ASSERT_TRUE(route);
  t.pump();
  for (double at : {0.3, 0.8}) {
    pumpUntil(t, [&] { return route->animation()->value() >= at; });
    const auto f = containerFrameOf(*route, {400, 800}, false, std::nullopt);
    ASSERT_TRUE(f) << at;
    ASSERT_TRUE(placed) << at;
    const double k = f->rect.width() / 400;
    EXPECT_NEAR(placed->rect.left, f->rect.left, 0.5) << at;
    EXPECT_NEAR(placed->rect.top, f->rect.top, 0.5) << at;
    EXPECT_NEAR(placed->rect.width(), 400 * k, 0.5) << at;
    EXPECT_NEAR(placed->rect.height(), 800 * k, 0.5) << at;
    // The container's frame cuts the page's foot off.
    EXPECT_LE(placed->visible.bottom, f->rect.bottom + 0.5) << at;
    EXPECT_GE(placed->visible.top, f->rect.top - 0.5) << at;
  }
  t.pumpAndSettle();
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->rect, (tk::Rect{0, 0, 400, 800}));
  s.nav()->pop();
  t.pumpAndSettle();
}

// A tap on a clear part of the card stays with the card: what lies behind it never sees it.
TEST(OpenContainer, TheCardKeepsItsTapsFromWhatLiesBehind) {
  for (OpenContainerTransition type : {OpenContainerTransition::push, OpenContainerTransition::morph}) {
    Stack s;
    Tester t({400, 800});
    int behind = 0;
    auto under = tk::mk<tk::Listener>(tk::mk<tk::SizedBox>(400, 800));
    under->behavior = tk::HitTestBehavior::opaque;
    under->onPointerDown = [&behind](const tk::PointerEvent&) { ++behind; };
    auto container = tk::mk<OpenContainer>(
        [](tk::BuildContext&, std::function<void()>) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(300, 120); },
        [](tk::BuildContext&, std::function<void(std::any)>) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(400, 800); });
    container->transitionType = type;
    container->closedShape = tk::BorderRadius::circular(16);
    auto layers = tk::mk<tk::Stack>(tk::Views{under, tk::mk<tk::Align>(tk::Alignment::topLeft(), container)});
    t.pumpView(appOf(s, layers, Brightness::light));
    t.tapAt({150, 60});
    EXPECT_EQ(behind, 0) << int(type);
    t.tapAt({150, 400});  // beside the card
    EXPECT_EQ(behind, 1) << int(type);
  }
}

// Assistive technology reads the open page only once it shows: not at the very start of the
// opening (its opacity still 0), then through the opening and once settled.
TEST(OpenContainer, ThePageIsReadOnlyWhileItShows) {
  Stack s;
  Tester t({400, 800});
  t.binding().enableSemantics(true);
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  container->transitionType = OpenContainerTransition::morph;
  t.pumpView(appOf(s, tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 340, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container))));
  ASSERT_TRUE(open);
  open();
  auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
  ASSERT_TRUE(route);
  auto readable = [&t] {
    t.dumpSemanticsTree();
    return t.binding().semantics() && t.binding().semantics()->findByLabel("Page Open");
  };
  t.pump();
  ASSERT_TRUE(t.exists(tk::test::byText("Page Open")));
  EXPECT_DOUBLE_EQ(route->openOpacity(), 0);
  EXPECT_FALSE(readable()) << "read before it shows";
  pumpUntil(t, [&] { return route->openOpacity() > 0.2; });
  EXPECT_TRUE(readable());
  t.pumpAndSettle();
  EXPECT_TRUE(readable());
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_FALSE(readable());
}

// A wide-layout page whose navigator is discarded (the layout changes) opens again through its
// opener, in the layout of that moment, and its result reaches the first caller.
TEST(PagePush, ADroppedDesktopPageIsReopenedThroughItsOpener) {
  Stack s;
  Tester t({400, 300});
  auto nested = std::make_shared<tk::ValueNotifier<bool>>(true);
  auto openerKey = tk::globalKey<>("opener");
  tk::ViewPtr opener = tk::keyed(openerKey, tk::mk<tk::Builder>([](tk::BuildContext&) { return pageNamed("opener"); }));
  auto home = tk::mk<tk::ListenableBuilder>(nested.get(), [nested, opener](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    if (!nested->value()) return opener;
    auto inner = tk::mk<tk::Navigator>();
    inner->onGenerateRoute = [opener](const tk::RouteSettings& rs) -> tk::RoutePtr {
      return std::make_shared<CardPageRoute>([opener](tk::BuildContext&) { return opener; }, rs);
    };
    return inner;
  });
  t.pumpView(appOf(s, home, Brightness::light, false));
  ASSERT_TRUE(openerKey->currentContext());
  tk::NavigatorState* inner = tk::Navigator::of(*openerKey->currentContext());
  ASSERT_NE(inner, s.nav());
  auto result = BaseNavigator::push(*openerKey->currentContext(), pageNamed("P"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("P")))));
  nested->setValue(false);  // the inner navigator goes; the opener moves up
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("P")))));
  ASSERT_EQ(s.nav()->history().size(), 2u);
  EXPECT_TRUE(dynamic_cast<FadePageRoute*>(s.nav()->current()));
  EXPECT_FALSE(result.isDone());
  s.nav()->pop(std::any(QString("ok")));
  t.pumpAndSettle();
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(std::any_cast<QString>(result.get()), "ok");
}

// A form page that counts how often it was built anew: a field whose typing its state holds, and
// the context inside it that opens the next page.
class FormPage : public tk::StatefulView {
 public:
  FormPage(const char* name, std::shared_ptr<int> made, tk::BuildContext** inside)
      : name(name), made(std::move(made)), inside(inside) {}
  const char* name;
  std::shared_ptr<int> made;
  tk::BuildContext** inside;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class FormPageState : public tk::State<FormPage> {
 public:
  void initState() override { ++*view().made; }
  tk::ViewPtr build(tk::BuildContext&) override {
    auto field = tk::keyed(tk::valueKey(QString(view().name) + " field"), tk::mk<tk::EditableText>(&controller_, &focus_));
    tk::BuildContext** inside = view().inside;
    auto marker = tk::mk<tk::Builder>([inside, name = view().name](tk::BuildContext& c) {
      *inside = &c;
      return pageNamed(name);
    });
    return tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(200, 40, marker), tk::mk<tk::SizedBox>(200, 40, field)});
  }

 private:
  tk::TextEditingController controller_;
  tk::FocusNode focus_{"form page field"};
};
std::unique_ptr<tk::StateBase> FormPage::createState() const { return std::make_unique<FormPageState>(); }

QString fieldText(Tester& t, const char* page) {
  auto* field = dynamic_cast<const tk::EditableText*>(&t.element(byKey(tk::valueKey(QString(page) + " field")))->view());
  return field ? field->controller->text() : QString("(no field)");
}

// A card page opened on the narrow layout moves beside the side bar when the window widens (its
// page now under a navigator of its own), through its opener or, when the change rebuilt the
// opener, through the nearest of its ancestors still there; narrowed again it covers the window
// once more when that navigator goes. A page opened from inside it moves with it and stays above
// it. Both keep their state (the typing in a field) all the way, and their results reach their
// callers.
TEST(PagePush, ANarrowPageMovesBesideTheSideBarAndBackWithItsState) {
  for (bool openerRebuilt : {false, true}) {
    SCOPED_TRACE(openerRebuilt ? "opener rebuilt" : "opener kept");
    Stack s;
    Tester t({400, 300});
    auto wide = std::make_shared<tk::ValueNotifier<bool>>(false);
    auto pageKey = tk::globalKey<>("page");
    tk::BuildContext* openerCtx = nullptr;
    auto page = tk::keyed(pageKey, tk::mk<tk::ListenableBuilder>(wide.get(), [&, wide](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      auto opener = tk::mk<tk::Builder>([&](tk::BuildContext& c) {
        openerCtx = &c;
        return pageNamed("opener");
      });
      // A card laid out anew in the other layout is another element.
      opener->key = tk::valueKey(QString(openerRebuilt && wide->value() ? "wide" : "narrow"));
      return tk::ViewPtr(opener);
    }));
    auto home = tk::mk<tk::ListenableBuilder>(wide.get(), [wide, page](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      if (!wide->value()) return page;
      auto inner = tk::mk<tk::Navigator>();
      inner->onGenerateRoute = [page](const tk::RouteSettings& rs) -> tk::RoutePtr { return std::make_shared<RootPageRoute>(page, rs); };
      return inner;
    });
    auto nav = tk::mk<tk::Navigator>();
    nav->onGenerateRoute = [home](const tk::RouteSettings& rs) -> tk::RoutePtr {
      return std::make_shared<CardPageRoute>([home](tk::BuildContext&) { return home; }, rs);
    };
    static const auto widgets = tk::widgetsLocalizationsDelegate();
    auto keyedNav = tk::keyed(s.key, nav);
    auto scoped = tk::mk<tk::ListenableBuilder>(wide.get(), [wide, keyedNav](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      return tk::mk<ViewScope>(tk::Size{400, 300}, !wide->value(), tk::Size{}, keyedNav);
    });
    t.pumpView(tk::mk<tk::Localizations>(QLocale(QLocale::English), std::vector<tk::DelegatePtr>{widgets},
                                         tk::mk<Theme>(testing::pinnedTheme(Brightness::light), scoped)));
    ASSERT_TRUE(openerCtx);
    auto made = std::make_shared<int>(0), madeInner = std::make_shared<int>(0);
    tk::BuildContext* inP = nullptr;
    tk::BuildContext* inQ = nullptr;
    auto result = BaseNavigator::push(*openerCtx, tk::mk<FormPage>("P", made, &inP));
    t.pumpAndSettle();
    ASSERT_EQ(s.nav()->history().size(), 2u);
    EXPECT_TRUE(dynamic_cast<CardPageRoute*>(s.nav()->current()));
    // A second page opened from inside the first, with something typed in each.
    ASSERT_TRUE(inP);
    auto innerResult = BaseNavigator::push(*inP, tk::mk<FormPage>("Q", madeInner, &inQ));
    t.pumpAndSettle();
    ASSERT_EQ(s.nav()->history().size(), 3u);
    t.enterText(byKey(tk::valueKey(QString("Q field"))), "typed in Q");
    t.pump();
    ASSERT_EQ(fieldText(t, "Q"), "typed in Q");
    // Each page on the route it is shown in now, opener below the page it opened.
    auto routesInOrder = [&](tk::NavigatorState* nav) {
      ASSERT_TRUE(inP && inQ);
      ASSERT_EQ(nav->history().size(), 3u);
      EXPECT_EQ(static_cast<tk::Route*>(tk::ModalRoute::of(*inP)), static_cast<tk::Route*>(nav->history()[1])) << "the first page is not above the home";
      EXPECT_EQ(static_cast<tk::Route*>(tk::ModalRoute::of(*inQ)), static_cast<tk::Route*>(nav->history()[2])) << "the page opened from it is not above it";
    };
    wide->setValue(true);
    t.pumpAndSettle();
    EXPECT_EQ(s.nav()->history().size(), 1u) << "the card page still covers the window";
    EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("P")))));
    EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("Q"))))) << "the page opened from the narrow page was lost";
    tk::NavigatorState* inner = tk::Navigator::of(*pageKey->currentContext());
    ASSERT_NE(inner, s.nav());
    routesInOrder(inner);
    EXPECT_TRUE(dynamic_cast<FadePageRoute*>(inner->current()));
    EXPECT_EQ(*made, 1) << "the page was built anew beside the side bar";
    EXPECT_EQ(*madeInner, 1) << "the page opened from it was built anew beside the side bar";
    EXPECT_EQ(fieldText(t, "Q"), "typed in Q");
    EXPECT_FALSE(innerResult.isDone()) << "the page opened from the narrow page completed";
    // Narrow again: the side bar's navigator goes, and the pages cover the window in that frame.
    wide->setValue(false);
    t.pump();
    ASSERT_EQ(s.nav()->history().size(), 3u) << "the pages went with the side bar's navigator";
    EXPECT_TRUE(dynamic_cast<CardPageRoute*>(s.nav()->current()));
    t.pumpAndSettle();
    routesInOrder(s.nav());
    EXPECT_EQ(*made, 1) << "the page was built anew over the window";
    EXPECT_EQ(*madeInner, 1);
    EXPECT_EQ(fieldText(t, "Q"), "typed in Q");
    wide->setValue(true);
    t.pumpAndSettle();
    inner = tk::Navigator::of(*pageKey->currentContext());
    ASSERT_NE(inner, s.nav());
    routesInOrder(inner);
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(*madeInner, 1);
    EXPECT_EQ(fieldText(t, "Q"), "typed in Q");
    EXPECT_FALSE(result.isDone());
    inner->pop(std::any(QString("q")));
    t.pumpAndSettle();
    ASSERT_TRUE(innerResult.isDone());
    EXPECT_EQ(std::any_cast<QString>(innerResult.get()), "q");
    ASSERT_EQ(inner->history().size(), 2u);
    inner->pop(std::any(QString("ok")));
    t.pumpAndSettle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(std::any_cast<QString>(result.get()), "ok");
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST(PagedSheetRoute, StillBarItemsSheetCornersAndTheFirstPageClosesTheSheet) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  std::any closedWith;
  int closes = 0;
  auto first = std::make_shared<PagedSheetRoute>([](tk::BuildContext&) { return pageNamed("S"); },
                                                 [&](std::any r) { ++closes; closedWith = r; });
  s.nav()->push(first);
  t.pump();
  t.pump(tk::ms(16));
  EXPECT_EQ(first->barItems().value(), (BarItems{false, false, true, std::nullopt}));  // even while it moves
  t.pumpAndSettle();
  EXPECT_EQ(first->scrollController(), nullptr);  // outside any snap sheet
  s.nav()->pop(std::any(QString("r")));
  t.pumpAndSettle();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(std::any_cast<QString>(closedWith), "r");
  EXPECT_TRUE(s.nav()->isPresent(first.get()));  // the page stays; the sheet closes around it
  // Corners by the sheet type: square in a page-type sheet, 34 px in a form sheet.
  struct Case {
    SheetType type;
    tk::BorderRadius radius;
  } cases[] = {{SheetType::page, {}}, {SheetType::formSheet, tk::BorderRadius::circular(34)}};
  for (const Case& c : cases) {
    tk::BorderRadius seen{tk::Radius{-1, -1}, {}, {}, {}};
    auto probe = tk::mk<SheetProvider>(c.type, tk::Fn<void(std::any)>(), tk::Fn<void()>(), tk::mk<tk::Builder>([&](tk::BuildContext& ctx) {
      seen = first->cardRadiusOf(ctx);
      return pageNamed("probe");
    }));
    Tester probeTester({200, 100});
    probeTester.pumpView(probe);
    EXPECT_EQ(seen, c.radius);
  }
}

// A sheet that makes the route below recede while it is shown.
class CoverSheet : public SheetCoverRouteMixin<tk::PopupRoute> {
 public:
  CoverSheet() { transitionDuration = tk::ms(300); }
  tk::ViewPtr buildPage(tk::BuildContext&, tk::Animation*, tk::Animation*) override { return tk::mk<tk::SizedBox>(100, 100); }
};

TEST(SheetCover, ASheetDrivesTheCoverBelowAndHandsItOver) {
  Stack s;
  Tester t({400, 300});
  t.pumpView(appOf(s, pageNamed("A")));
  CardPageRoute* home = s.home();
  tk::ProxyAnimation* cover = coverOf(home);
  EXPECT_TRUE(cover->isDismissed());
  auto first = std::make_shared<CoverSheet>();
  s.nav()->push(first);
  t.pump(tk::ms(16));
  EXPECT_EQ(cover->parent(), first->animation());
  EXPECT_TRUE(home->motionSnapshot().allowSnapshotting());  // a moving sheet: the page below from its image
  t.pumpAndSettle();
  EXPECT_FALSE(home->motionSnapshot().allowSnapshotting());
  EXPECT_TRUE(cover->isCompleted());
  auto second = std::make_shared<CoverSheet>();
  s.nav()->pushReplacement(second, {}, true);
  t.pumpAndSettle();
  EXPECT_EQ(cover->parent(), second->animation());  // the old sheet's disposal left it alone
  EXPECT_TRUE(cover->isCompleted());
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(cover->isDismissed());
}

// A container page opened over a page with bar actions: the actions fade out with the page below
// and never stay on top of the open page.
TEST(OpenContainer, ThePageBelowsBarItemsLeaveWithIt) {
  Stack s;
  Tester t({400, 800});
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  auto action = BarItemPresence::item(tk::mk<tk::ColoredBox>(tk::colors::red, tk::mk<tk::SizedBox>(40, 40)));
  auto page = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Align>(tk::Alignment::topRight(), action), tk::mk<tk::SizedBox>(0, 200), container});
  t.pumpView(appOf(s, page, Brightness::light));
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {380, 20}), tk::colors::red));
  ASSERT_TRUE(open);
  open();
  t.pumpAndSettle();
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, "container_open_over_bar_items");
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {380, 20}), tk::colors::red, 0.2)) << "the action of the page below shows on the open page";
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {380, 20}), tk::colors::red));
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace tessel
