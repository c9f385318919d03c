// Every draw with an alpha below 1 composes as the Porter-Duff formulas say: colour, gradient,
// image and save layer, under each blend mode the toolkit's users need.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/testing/tester.h"
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace tk {
namespace {

struct Px {
  double a, r, g, b;  // premultiplied, 0..1
};

enum class Source { color, gradient, image, layer };
const char* nameOf(Source s) {
  switch (s) {
    case Source::color: return "colour";
    case Source::gradient: return "gradient";
    case Source::image: return "image";
    case Source::layer: return "layer";
  }
  return "?";
}

// The source colour (opaque) drawn at `alpha`, and the destination already on the target.
constexpr Color kSource(1, 0.9, 0.3, 0.1);
constexpr Color kDest(0.8, 0.2, 0.4, 0.6);

Px premul(Color c) { return {c.a, c.r * c.a, c.g * c.a, c.b * c.a}; }

// What the compositing formulas give for source S over destination D.
Px compose(BlendMode m, Px s, Px d) {
  auto each = [&](auto f) { return Px{f(s.a, d.a), f(s.r, d.r), f(s.g, d.g), f(s.b, d.b)}; };
  switch (m) {
    case BlendMode::srcOver: return each([&](double x, double y) { return x + y * (1 - s.a); });
    case BlendMode::src: return s;
    case BlendMode::dstOut: return each([&](double, double y) { return y * (1 - s.a); });
    case BlendMode::dstIn: return each([&](double, double y) { return y * s.a; });
    case BlendMode::srcIn: return each([&](double x, double) { return x * d.a; });
    case BlendMode::srcATop: return each([&](double x, double y) { return x * d.a + y * (1 - s.a); });
    case BlendMode::plus: return each([](double x, double y) { return std::min(1.0, x + y); });
    case BlendMode::clear: return {0, 0, 0, 0};
    default: ADD_FAILURE() << "no formula for this mode"; return {};
  }
}

// Draws the source at `alpha` with `mode` over a target filled with kDest; returns the centre pixel.
Px draw(Source src, BlendMode mode, double alpha) {
  QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
  target.fill(kDest.qt());
  {
    QPainter p(&target);
    PainterCanvas c(p);
    Rect box(10, 10, 30, 30);
    Paint paint;
    paint.blendMode = mode;
    switch (src) {
      case Source::color:
        paint.color = Color(alpha, kSource.r, kSource.g, kSource.b);
        c.drawRect(box, paint);
        break;
      case Source::gradient:
        paint.color = Color(alpha, 0, 0, 0);
        paint.shader = Gradient::linear({10, 0}, {30, 0}, {kSource, kSource});
        c.drawRect(box, paint);
        break;
      case Source::image: {
        QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
        img.fill(kSource.qt());
        paint.color = Color(alpha, 0, 0, 0);
        c.drawImageRect(img, Rect(0, 0, 8, 8), box, paint);
        break;
      }
      case Source::layer:
        paint.color = Color(alpha, 0, 0, 0);
        c.saveLayer(box, paint);
        c.drawRect(box, Paint::fill(kSource));
        c.restore();
        break;
    }
    c.finish();
  }
  QColor q = target.pixelColor(20, 20);  // unpremultiplied
  double a = q.alphaF();
  return {a, q.redF() * a, q.greenF() * a, q.blueF() * a};
}

TEST(AlphaRule, EveryDrawComposesByTheFormulas) {
  test::ensureApplication();
  const BlendMode modes[] = {BlendMode::srcOver, BlendMode::src,    BlendMode::dstOut, BlendMode::dstIn,
                             BlendMode::srcIn,   BlendMode::srcATop, BlendMode::plus,   BlendMode::clear};
  const double alphas[] = {1.0, 0.5, 0.25};
  const Source sources[] = {Source::color, Source::gradient, Source::image, Source::layer};
  for (Source src : sources)
    for (BlendMode mode : modes)
      for (double alpha : alphas) {
        Px want = compose(mode, premul(Color(alpha, kSource.r, kSource.g, kSource.b)), premul(kDest));
        Px got = draw(src, mode, alpha);
        const double tol = 3.0 / 255;
        SCOPED_TRACE(::testing::Message() << nameOf(src) << " mode " << int(mode) << " alpha " << alpha);
        EXPECT_NEAR(got.a, want.a, tol);
        if (want.a > 0.05) {  // colour channels of a nearly transparent pixel lose precision
          EXPECT_NEAR(got.r, want.r, tol);
          EXPECT_NEAR(got.g, want.g, tol);
          EXPECT_NEAR(got.b, want.b, tol);
        }
      }
}

// The opacity one draw needs must not stay on the painter for the next.
TEST(AlphaRule, AnAlphaDoesNotCarryIntoTheNextDraw) {
  test::ensureApplication();
  QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    PainterCanvas c(p);
    Paint faded;
    faded.color = Color(0.5, 0, 0, 0);
    faded.shader = Gradient::linear({0, 0}, {10, 0}, {colors::black, colors::black});
    c.drawRect(Rect(0, 0, 10, 10), faded);
    c.drawColor(Color(1, 0, 0, 1), BlendMode::src);  // opaque blue everywhere
    c.saveLayer(Rect(20, 20, 30, 30), Paint());
    c.drawRect(Rect(20, 20, 30, 30), Paint::fill(Color(1, 1, 0, 0)));
    c.restore();
    c.finish();
  }
  EXPECT_EQ(target.pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(target.pixel(25, 25), 0xFFFF0000u);
}

}  // namespace
}  // namespace tk

namespace tk {
namespace {

// An image drawn onto exactly its pixels (here at DPR 2) lands where a scaled draw would: the same
// place and size, whatever the image's own pixel ratio, also under other modes and alphas.
TEST(ImageDraws, OneToOneAndScaledDrawsCoverTheSamePixels) {
  test::ensureApplication();
  QImage src(8, 8, QImage::Format_ARGB32_Premultiplied);
  src.fill(Qt::red);
  src.setDevicePixelRatio(2);
  const struct {
    Rect dst;  // logical
    QRect covered;  // device pixels
    BlendMode mode;
    double alpha;
  } cases[] = {
      {Rect(2, 2, 6, 6), QRect(4, 4, 8, 8), BlendMode::srcOver, 1.0},   // 1:1
      {Rect(2, 2, 6, 6), QRect(4, 4, 8, 8), BlendMode::plus, 0.5},      // 1:1, alpha in the source
      {Rect(1, 1, 9, 9), QRect(2, 2, 16, 16), BlendMode::srcOver, 1.0},  // scaled twice
  };
  for (const auto& c : cases) {
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    target.setDevicePixelRatio(2);
    {
      QPainter p(&target);
      PainterCanvas canvas(p, 2);
      Paint paint;
      paint.blendMode = c.mode;
      paint.color = Color(c.alpha, 0, 0, 0);
      canvas.drawImageRect(src, Rect(0, 0, 8, 8), c.dst, paint);
      canvas.finish();
    }
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        int a = target.pixelColor(x, y).alpha();
        if (c.covered.contains(x, y)) EXPECT_NEAR(a, 255 * c.alpha, 2) << x << "," << y;
        else EXPECT_EQ(a, 0) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace tk
