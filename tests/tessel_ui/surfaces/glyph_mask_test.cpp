// Glyph masks: a glyph blitted from its mask looks as drawn from its paths, in any colour, at any
// device scale and sub-pixel offset; the cache keeps to its bound and evicts the least recently
// used; rotations and fills that change every frame draw through the paths.
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_mask_cache.h"
#include "tessel_ui/surfaces/icons/glyph_painter.h"
#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tessel::testing::onPage;
using tessel::testing::pinnedTheme;
using tk::test::Tester;

// Every kind of part: a body with a filled and a stroked detail, a rounded line, a dot that
// grows with the lines and a path line.
GlyphPtr richGlyph() {
  return std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect{3, 4, 21, 20}, 4, GlyphRole::body),
      std::make_shared<GlyphCircle>(9, 12, 2.5, GlyphRole::detail, true),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{13, 10, 0}, {17, 10, 0}}, false, GlyphRole::detail),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{7, 17, 0}, {11, 14, 1}, {14, 16, 1}, {18, 13, 0}}, false),
      std::make_shared<GlyphCircle>(19, 2.5, 1.2, GlyphRole::line, true),
      std::make_shared<GlyphPath>("M5 1.5 L14 1.5", GlyphRole::line),
  });
}

struct Frame {
  double fill = 0;
  Color color = Color::fromARGB32(0xFF1030A0);
  double dpr = 1;
  tk::Matrix4 transform = tk::Matrix4::identity();  // about the glyph's centre
  double side = 40;
};

// One frame of the glyph on a white page of 64 x 64.
QImage render(const GlyphPtr& g, const Frame& f, GlyphMaskCache* cache) {
  Tester t({64, 64}, f.dpr);
  auto painter = std::make_shared<GlyphPainter>(g, f.fill, f.color);
  painter->cache = cache;
  auto paint = tk::mk<tk::CustomPaint>(painter, nullptr, tk::Size(f.side, f.side));
  t.pumpView(onPage(tk::mk<tk::Transform>(f.transform, paint), pinnedTheme(Brightness::light)));
  return t.renderToImage();
}

// The largest difference of any channel of any pixel, in 1/255.
int maxDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
    }
  }
  return worst;
}

TEST(GlyphMask, ABlittedGlyphLooksAsDrawnFromItsPaths) {
  struct Case {
    const char* name;
    Frame frame;
    int tolerance;  // in 1/255
  };
  const Color translucent = Color::fromARGB32(0x99208040);
  const Case cases[] = {
      {"outline", {.fill = 0}, 2},
      {"quarter", {.fill = 0.25}, 2},
      {"half", {.fill = 0.5}, 2},
      {"three quarters, holes growing", {.fill = 0.75}, 2},
      {"solid with holes", {.fill = 1}, 2},
      {"translucent half", {.fill = 0.5, .color = translucent}, 2},
      {"translucent solid", {.fill = 1, .color = translucent}, 2},
      {"device ratio 2", {.fill = 0.5, .dpr = 2}, 2},
      {"device ratio 1.5 at an odd size", {.fill = 1, .dpr = 1.5, .side = 17}, 2},
      {"mirrored", {.fill = 0.5, .transform = tk::Matrix4::scale(-1, 1)}, 2},
      {"a quarter pixel off", {.fill = 0.5, .transform = tk::Matrix4::translation(0.25, 0.75)}, 2},
      // Made at the nearest quarter pixel: at most an eighth of a pixel off along the edges.
      {"between quarters", {.fill = 0.5, .transform = tk::Matrix4::translation(0.3, 0.1)}, 48},
  };
  const GlyphPtr g = richGlyph();
  for (const Case& c : cases) {
    GlyphMaskCache cache;
    const QImage paths = render(g, c.frame, nullptr);
    render(g, c.frame, &cache);  // a mask is made the second time its key is asked for
    const QImage blitted = render(g, c.frame, &cache);
    EXPECT_EQ(cache.made(), 1) << c.name;
    EXPECT_LE(maxDifference(paths, blitted), c.tolerance) << c.name;
    const QString name = QString("glyph_mask_%1").arg(QString(c.name).replace(' ', '_').remove(','));
    testing::saveToGallery(paths, name + "_paths");
    testing::saveToGallery(blitted, name + "_mask");
  }
}

TEST(GlyphMask, AColourChangeKeepsTheMaskAndRecolours) {
  GlyphMaskCache cache;
  const GlyphPtr g = richGlyph();
  const Color first = Color::fromARGB32(0xFF1030A0), second = Color::fromARGB32(0xFFC02010);
  render(g, {.fill = 1, .color = first}, &cache);
  render(g, {.fill = 1, .color = first}, &cache);
  ASSERT_EQ(cache.made(), 1);
  const qint64 hits = cache.hits();
  const QImage recoloured = render(g, {.fill = 1, .color = second}, &cache);
  EXPECT_EQ(cache.made(), 1) << "the colour is not part of the mask";
  EXPECT_EQ(cache.hits(), hits + 1);
  EXPECT_LE(maxDifference(recoloured, render(g, {.fill = 1, .color = second}, nullptr)), 2);
  // The solid body is in the new colour; the hole of the dot shows the page.
  const double u = 40.0 / 24;
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(recoloured, {15 * u, 17 * u}), second, 0.02));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(recoloured, {9 * u, 12 * u}), tk::colors::white, 0.02));
}

TEST(GlyphMask, RotationsAndChangingFillsDrawThroughThePaths) {
  const GlyphPtr g = richGlyph();
  {
    GlyphMaskCache cache;
    const Frame turned{.fill = 0.5, .transform = tk::Matrix4::rotationZ(M_PI / 6)};
    render(g, turned, &cache);
    const QImage img = render(g, turned, &cache);
    EXPECT_EQ(cache.made(), 0);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(maxDifference(img, render(g, turned, nullptr)), 0);
  }
  {
    // A fill animating between 0 and 1 never comes back to a value: nothing is made or kept.
    GlyphMaskCache cache;
    for (int frame = 1; frame < 20; ++frame) render(g, {.fill = frame / 20.0}, &cache);
    EXPECT_EQ(cache.made(), 0);
    EXPECT_EQ(cache.count(), 0);
  }
}

TEST(GlyphMaskCache, KeepsToItsBoundAndEvictsTheLeastRecentlyUsed) {
  const GlyphPtr g = richGlyph();
  const Color ink = Color::fromARGB32(0xFF1030A0);
  auto key = [&](double fill) {
    GlyphMaskKey k;
    k.glyph = g.get();
    k.fill = fill;
    return k;
  };
  int made = 0;
  auto mask = [&] {
    ++made;
    QImage coverage(32, 32, QImage::Format_Alpha8);
    coverage.fill(0);
    return tk::DeviceImage{coverage, {0, 0}};
  };
  GlyphMaskCache cache;
  auto kept = [&](double fill) {
    const int before = made;
    const bool found = cache.get(key(fill), g, ink, mask).has_value();
    return found && made == before;
  };
  EXPECT_FALSE(cache.get(key(0), g, ink, mask)) << "first ask: not made";
  EXPECT_TRUE(cache.get(key(0), g, ink, mask)) << "second ask: made and kept";
  // Room for three masks in one colour, not four.
  const qint64 one = cache.bytes();
  cache.setMaxBytes(3 * one + one / 2);
  for (double fill : {0.25, 0.5}) {
    cache.get(key(fill), g, ink, mask);
    cache.get(key(fill), g, ink, mask);
  }
  EXPECT_EQ(cache.count(), 3);
  EXPECT_TRUE(kept(0.0));  // 0.25 is now the least recently used
  cache.get(key(0.75), g, ink, mask);
  cache.get(key(0.75), g, ink, mask);
  EXPECT_EQ(cache.count(), 3);
  EXPECT_LE(cache.bytes(), 3 * one + one / 2);
  EXPECT_TRUE(kept(0.0));
  EXPECT_TRUE(kept(0.5));
  EXPECT_TRUE(kept(0.75));
  EXPECT_FALSE(kept(0.25));
  // A second colour is kept beside the first and counted; lowering the bound evicts at once,
  // the least recently used first.
  cache.setMaxBytes(10 * one);
  const qint64 before = cache.bytes();
  EXPECT_TRUE(cache.get(key(0.75), g, Color::fromARGB32(0xFFC02010), mask));
  EXPECT_EQ(made, 4) << "a new colour colours the kept coverage";
  EXPECT_EQ(cache.bytes(), before + 32 * 32 * 4);
  cache.setMaxBytes(one + 32 * 32 * 4);
  EXPECT_EQ(cache.count(), 1);
  EXPECT_TRUE(kept(0.75));
}

}  // namespace
}  // namespace tessel
