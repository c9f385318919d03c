// Dragging a page back: the axis lock, thresholds and release speeds, the picture half way, and
// the fade page route that follows the drag.
#include "tests/tessel_ui/shell/route_harness.h"

namespace tessel {
namespace {
using namespace route_harness;

double leftOfKey(Tester& t, const char* name) { return t.globalRect(byKey(tk::valueKey(QString(name)))).left; }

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

// A drag starts once the length of its movements, each signed by its horizontal direction, passes
// the pan slop (36 for touch): a slanted drag counts its whole length, not only its sideways part.
TEST(DragBack, TheSlopCountsEachMovementsWholeLength) {
  struct Case {
    tk::Offset step;
    int steps;
    bool starts;
  } cases[] = {
      {{8, 8}, 4, true},     // 45.3 along, only 32 across
      {{8, 0}, 4, false},    // 32
      {{8, 0}, 5, true},     // 40
      {{0, 10}, 10, false},  // straight down counts nothing
      {{-8, 8}, 10, false},  // toward the start edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.step.dx << "," << c.step.dy << " x " << c.steps);
    Stack s;
    Tester t({400, 300});
    t.pumpView(appOf(s, pageNamed("A")));
    auto b = cardOf(pageNamed("B"));
    s.nav()->push(b);
    t.pumpAndSettle();
    auto g = t.startGesture({200, 100}, tk::PointerDeviceKind::touch);
    for (int i = 1; i <= c.steps; ++i) {
      t.pump(tk::ms(16));
      g.moveTo({200 + c.step.dx * i, 100 + c.step.dy * i});
    }
    t.pump(tk::ms(16));
    EXPECT_EQ(b->dragBackActive(), c.starts);
    g.up();
    t.pumpAndSettle();
  }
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

}  // namespace
}  // namespace tessel
