// Images of a repaint boundary's subtree taken at a device pixel ratio.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include <QImage>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

// Renders a boundary holding a red and a blue half at three pixel ratios, and checks the image's
// size, its recorded ratio and where the colours fall. The boundary sits at (30, 20) in the
// window, yet its image must start at its own corner.
TEST(RepaintBoundaryImage, FillsTheImageAtEveryRatioFromTheBoundarysOrigin) {
  const Color red = Color::fromARGB32(0xFFDC0000), blue = Color::fromARGB32(0xFF0000DC);
  for (double ratio : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(ratio);
    Tester t({200, 200});
    // Placed away from its parent's origin, so an image that kept the offset would be shifted.
    auto halves = mk<Row>(Views{Expanded(mk<ColoredBox>(red)), Expanded(mk<ColoredBox>(blue))});
    halves->crossAxisAlignment = CrossAxisAlignment::stretch;
    t.pumpView(mk<Padding>(EdgeInsets::only(30, 20, 0, 0),
                           mk<Align>(Alignment::topLeft(), mk<SizedBox>(40, 40, mk<RepaintBoundary>(halves)))));
    auto* boundary = dynamic_cast<RenderRepaintBoundary*>(t.renderBox(test::byType<RepaintBoundary>()));
    ASSERT_NE(boundary, nullptr);
    QImage img = boundary->toImageSync(ratio);
    // The 40 px box gives 40, 80 and 120 image pixels across.
    EXPECT_EQ(img.width(), int(40 * ratio));
    EXPECT_EQ(img.height(), int(40 * ratio));
    EXPECT_DOUBLE_EQ(img.devicePixelRatio(), ratio);
    // The sampled rectangles stay in logical pixels at every ratio, so the colours must meet at x
    // = 20 even where the image is 120 pixels wide.
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(0, 0, 20, 40), red), 0.97);
    EXPECT_GT(test::fractionMatching(img, Rect::fromLTWH(20, 0, 20, 40), blue), 0.97);
  }
}
