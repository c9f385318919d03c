/*
 * Reads pixels of rendered images for test checks, taking positions in logical units and scaling
 * them by the image's device pixel ratio.
 */
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/foundation/geometry.h"
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <cmath>

namespace tk::test {

Color pixelAt(const QImage& img, Offset p) {
  double dpr = img.devicePixelRatio();
  int x = int(p.dx * dpr), y = int(p.dy * dpr);
  // A point outside the image gives a default Color rather than an error.
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return {};
  return Color::fromQt(QColor::fromRgba(img.pixel(x, y)));
}

bool colorsClose(const Color& a, const Color& b, double tol) {
  return std::abs(a.a - b.a) <= tol && std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

double fractionMatching(const QImage& img, const Rect& r, const Color& c, double tol) {
  double dpr = img.devicePixelRatio();
  // Rounds outwards to whole pixels, then clips to the image: at ratio 1, left 0.5 and width 1
  // cover columns 0 and 1. The fraction counts only pixels inside the image.
  QRect px = QRectF(r.left * dpr, r.top * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect() & img.rect();
  if (px.isEmpty()) return 0;
  int match = 0;
  for (int y = px.top(); y <= px.bottom(); ++y)
    for (int x = px.left(); x <= px.right(); ++x)
      if (colorsClose(Color::fromQt(QColor::fromRgba(img.pixel(x, y))), c, tol)) ++match;
  return double(match) / (double(px.width()) * px.height());
}

}  // namespace tk::test
