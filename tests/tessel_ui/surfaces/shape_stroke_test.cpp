// The unit-shape stroke keeps the side's width in pixels and puts the line inside, on or outside
// the outline by its alignment.
#include "platform/toolkit/painting/painter_canvas.h"
#include "tessel_ui/surfaces/shape_stroke.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tessel {
namespace {

// The unit square stroked over a 100 px square drawn at (50, 50) of a 200 px picture.
QImage stroked(double align) {
  QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  tk::PainterCanvas c(p);
  c.translate(50, 50);
  c.scale(100, 100);
  QPainterPath unit;
  unit.addRect(0, 0, 1, 1);
  tk::BorderSide side;
  side.color = tk::Color(1, 1, 0, 0);
  side.width = 10;
  side.strokeAlign = align;
  strokeUnitShape(c, unit, side, 100);
  p.end();
  return img;
}

bool red(const QImage& img, int x, int y) {
  const QColor c = img.pixelColor(x, y);
  return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

TEST(StrokeUnitShape, WidthInPixelsAndPlaceByAlignment) {
  struct Case {
    const char* name;
    double align;
    int firstRed, lastRed;  // along the row through the middle, from the square's left edge at 50
  } cases[] = {{"inside", -1, 50, 59}, {"centred", 0, 45, 54}, {"outside", 1, 40, 49}};
  for (const Case& c : cases) {
    const QImage img = stroked(c.align);
    int first = -1, last = -1;
    for (int x = 0; x < 100; ++x)
      if (red(img, x, 100)) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_NEAR(first, c.firstRed, 1) << c.name;
    EXPECT_NEAR(last, c.lastRed, 1) << c.name;
  }
}

}  // namespace
}  // namespace tessel
