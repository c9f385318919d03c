// The kit's route motion: springs, card transition geometry and pictures, the deferred push and
// its holds, bar items, motion snapshots, route queries, motion holds and back layers.
#include "tests/tessel_ui/shell/route_harness.h"

namespace tessel {
namespace {
using namespace route_harness;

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

}  // namespace
}  // namespace tessel
