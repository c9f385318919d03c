// The window's first placement: the stored position only where enough of its title strip is on
// screen, centring under the cursor otherwise, the default size, and the fit into one work area.
#include "verdane/common/desktop/window_placement.h"
#include <gtest/gtest.h>

using namespace ks::desktop;

namespace {
DesktopDisplay display(QRectF bounds, bool primary = false, double scale = 1.0) {
  return DesktopDisplay{bounds, bounds, scale, primary};
}
StoredWindowGeometry stored(double left, double top, QSizeF size = {800, 600}) {
  return StoredWindowGeometry{size, left, top};
}
}  // namespace

TEST(WindowPlacement, TheStoredPositionNeedsHalfTheTitleStripOnAWorkArea) {
  const QList<DesktopDisplay> one{display({0, 0, 1600, 1000}, true)};
  struct Case {
    const char* name;
    StoredWindowGeometry props;
    QList<DesktopDisplay> displays;
    double currentScale;
    std::optional<QPointF> expected;
  };
  const Case cases[] = {
      {"logical pixels at the current ratio", stored(100, 50), one, 2.0, QPointF(200, 100)},
      {"the strip is as wide as the window at the current ratio", stored(500, 10), one, 2.0, std::nullopt},
      {"exactly half visible", stored(1200, 10), one, 1.0, QPointF(1200, 10)},
      {"less than half visible", stored(1201, 10), one, 1.0, std::nullopt},
      {"strip crosses the top edge", stored(100, -10), one, 1.0, std::nullopt},
      {"spread over two displays", stored(1200, 10),
       {display({0, 0, 1600, 1000}, true), display({1600, 0, 1600, 1000})}, 1.0, QPointF(1200, 10)},
      {"no position stored", StoredWindowGeometry{QSizeF(800, 600), std::nullopt, 10.0}, one, 1.0,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restoredWindowPosition(c.props, c.displays, c.currentScale), c.expected);
  }
}

TEST(WindowPlacement, CentresUnderTheCursorElseOnThePrimaryDisplay) {
  const QList<DesktopDisplay> two{display({0, 0, 1600, 1000}), display({1600, 0, 1000, 800}, true)};
  EXPECT_EQ(calcWindowPosition({800, 600}, 1.0, two, {100, 100}), QPointF(400, 200));
  EXPECT_EQ(calcWindowPosition({800, 600}, 1.0, two, {1599.5, 999}), QPointF(400, 200));
  EXPECT_EQ(calcWindowPosition({800, 600}, 1.0, two, {5000, 5000}), QPointF(1700, 100));  // on none: primary
  EXPECT_EQ(calcWindowPosition({800, 600}, 1.0, {display({0, 0, 1600, 1000}, false, 2.0)}, {1, 1}), QPointF(0, -100));
  EXPECT_EQ(calcWindowPosition({800, 600}, 1.0, {}, {1, 1}), QPointF(0, 0));
}

TEST(WindowPlacement, DefaultSize) {
  EXPECT_EQ(fittedWindowSize({1600, 1000}), QSizeF(800, 600));
  EXPECT_EQ(fittedWindowSize({800, 600}), QSizeF(720, 540));
  EXPECT_EQ(defaultWindowSize({}), QSizeF(800, 600));
  EXPECT_EQ(defaultWindowSize({display({0, 0, 1000, 500}), display({0, 0, 800, 600}, true)}), QSizeF(720, 540));
  // Logical pixels: at scale 2 the cap is 1600 x 1200 native ones, not a window of 400 x 300.
  EXPECT_EQ(defaultWindowSize({display({0, 0, 3840, 2100}, true, 2.0)}), QSizeF(1600, 1200));
  EXPECT_EQ(defaultWindowSize({display({0, 0, 1600, 1000}, true, 2.0)}), QSizeF(1440, 900));
}

// A window partly off its screen (its header's buttons out of reach) moves in, and shrinks only
// where it is larger than the work area it overlaps most.
TEST(WindowPlacement, TheWindowEndsWhollyInsideOneWorkArea) {
  DesktopDisplay left = display({0, 0, 1280, 1024}, true);
  left.workArea = QRectF(0, 0, 1280, 984);
  const DesktopDisplay right = display({1280, 0, 1920, 1080});
  const QList<DesktopDisplay> two{left, right};
  struct Case {
    const char* name;
    QRectF bounds;
    QList<DesktopDisplay> displays;
    QRectF expected;
  };
  const Case cases[] = {
      {"inside: unchanged", {100, 50, 800, 600}, two, {100, 50, 800, 600}},
      {"larger than its screen at scale 2", {200, 100, 1600, 1200}, {left}, {0, 0, 1280, 984}},
      {"over the bottom edge", {100, 600, 800, 600}, two, {100, 384, 800, 600}},
      {"above and left of every screen", {-300, -200, 800, 600}, two, {0, 0, 800, 600}},
      {"mostly on the second screen", {1100, 100, 800, 600}, two, {1280, 100, 800, 600}},
      {"on no screen: the primary one", {5000, 5000, 800, 600}, two, {480, 384, 800, 600}},
      {"no displays: as it was", {5000, 5000, 800, 600}, {}, {5000, 5000, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fittedWindowBounds(c.bounds, c.displays), c.expected);
  }
}
