// The window's first placement: the stored position, scaled by the stored ratio over the current
// one, only where enough of its title strip is on screen, centring under the cursor otherwise, and
// the default size.
#include "verdane/common/desktop/window_placement.h"
#include <gtest/gtest.h>

using namespace ks::desktop;

namespace {
DesktopDisplay display(QRectF bounds, bool primary = false, double scale = 1.0) {
  return DesktopDisplay{bounds, bounds, scale, primary};
}
StoredWindowGeometry stored(double left, double top, std::optional<double> scale = std::nullopt,
                            QSizeF size = {800, 600}) {
  return StoredWindowGeometry{size, left, top, scale};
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
      {"stored at 2, shown at 1", stored(100, 50, 2.0), one, 1.0, QPointF(200, 100)},
      {"stored at 1, shown at 2", stored(100, 50, 1.0), one, 2.0, QPointF(50, 25)},
      {"no stored ratio: the current one", stored(100, 50), one, 2.0, QPointF(100, 50)},
      {"the strip is as wide as the window times the factor", stored(500, 10, 2.0), one, 1.0, std::nullopt},
      {"exactly half visible", stored(1200, 10), one, 1.0, QPointF(1200, 10)},
      {"less than half visible", stored(1201, 10), one, 1.0, std::nullopt},
      {"strip crosses the top edge", stored(100, -10), one, 1.0, std::nullopt},
      {"spread over two displays", stored(1200, 10),
       {display({0, 0, 1600, 1000}, true), display({1600, 0, 1600, 1000})}, 1.0, QPointF(1200, 10)},
      {"no position stored", StoredWindowGeometry{QSizeF(800, 600), std::nullopt, 10.0, 1.0}, one, 1.0,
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
  // The work area as the library measures it, whatever the display's ratio.
  EXPECT_EQ(defaultWindowSize({display({0, 0, 3840, 2100}, true, 2.0)}), QSizeF(800, 600));
  EXPECT_EQ(defaultWindowSize({display({0, 0, 800, 600}, true, 2.0)}), QSizeF(720, 540));
}
