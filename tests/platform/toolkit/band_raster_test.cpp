// Frames rasterised in bands on several threads: the same pixels one painter draws, backdrops and
// blurs read across seams included, and seams kept out of what a backdrop reads.
#include "platform/toolkit/painting/band_raster.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/painting/text_painter.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tk;

namespace {

constexpr int kW = 640, kH = 480;

// Something like the dashboard: cards with soft shadows, anti-aliased clips with gradients, text,
// a glyph, a frosted pane (a backdrop blur) and a blurred layer, most of them over band seams.
PicturePtr dashboardLike() {
  PictureRecorder r(Rect::fromLTWH(0, 0, kW, kH));
  r.drawRect(Rect::fromLTWH(0, 0, kW, kH), Paint::fill(Color::fromARGB32(0xFFEFEAF0)));
  TextPainter title(TextSpan(QStringLiteral("Status  Running  00:16:40"), TextStyle{}));
  title.layout();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col) {
      const Rect card = Rect::fromLTWH(20 + col * 310, 20 + row * 150, 290, 130);
      const QPainterPath shape = superellipsePath(RSuperellipse{card, BorderRadius::circular(22)});
      Paint shadow = Paint::fill(Color::fromARGB32(0x40000000));
      shadow.maskBlurSigma = Paint::radiusToSigma(12);
      r.drawPath(shape.translated(0, 4), shadow);
      r.save();
      r.clipPath(shape, true);
      Paint wash;
      wash.shader = Gradient::linear(Offset(card.left, card.top), Offset(card.right, card.bottom),
                                     {Color::fromARGB32(0xFFFDF8FC), Color::fromARGB32(0xFF8E7CC3)});
      r.drawRect(card, wash);
      r.drawCircle(Offset(card.right - 40, card.top + 40), 30, Paint::fill(Color::fromARGB32(0xFF5E4B8B)));
      r.restore();
      title.paint(r, Offset(card.left + 16, card.top + 14));
      QPainterPath glyph;
      glyph.moveTo(card.left + 20, card.bottom - 20);
      glyph.lineTo(card.left + 32, card.bottom - 44);
      glyph.lineTo(card.left + 44, card.bottom - 20);
      glyph.closeSubpath();
      r.drawPath(glyph, Paint::fill(Color::fromARGB32(0xFFB3261E)));
    }
  // A frosted pane across the middle rows, inside a picture of its own.
  {
    PictureRecorder pane(Rect::fromLTWH(0, 0, kW, kH));
    pane.save();
    pane.clipRect(Rect::fromLTWH(60, 170, 520, 140), false);
    Paint frost;
    frost.imageBlurSigma = 10;
    pane.drawBackdrop(frost);
    pane.drawRect(Rect::fromLTWH(60, 170, 520, 140), Paint::fill(Color::fromARGB32(0x30FFFFFF)));
    pane.restore();
    r.drawPicture(pane.endRecording());
  }
  // A blurred layer, whose blur spreads over rows on both sides.
  Paint soft;
  soft.imageBlurSigma = 6;
  r.saveLayer(std::nullopt, soft);
  r.drawRect(Rect::fromLTWH(100, 380, 440, 20), Paint::fill(Color::fromARGB32(0xFF1E6A3A)));
  r.restore();
  return r.endRecording();
}

// The frame as one painter draws it, over a frame left from before.
QImage drawn(const Picture& scene, const QRegion& damage, int bands, int* used = nullptr) {
  QImage frame(kW, kH, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor(255, 0, 255));  // the frame before: shows wherever a band reads unpainted rows
  const int was = BandRaster::maxBands;
  BandRaster::maxBands = bands;
  const int n = BandRaster::raster(frame, damage, scene, 1.0, colors::white);
  BandRaster::maxBands = was;
  if (used) *used = n;
  return frame;
}

// Largest channel difference and mean colour of `a` and `b` in `r`.
struct Compared {
  int worst = 0;
  QColor meanA, meanB;
};
Compared compare(const QImage& a, const QImage& b, const QRect& r) {
  Compared c;
  double sa[4] = {}, sb[4] = {};
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      const int pa[4] = {p.red(), p.green(), p.blue(), p.alpha()}, qa[4] = {q.red(), q.green(), q.blue(), q.alpha()};
      for (int i = 0; i < 4; ++i) c.worst = std::max(c.worst, std::abs(pa[i] - qa[i])), sa[i] += pa[i], sb[i] += qa[i];
    }
  const double n = double(r.width()) * r.height();
  c.meanA = QColor(int(sa[0] / n), int(sa[1] / n), int(sa[2] / n), int(sa[3] / n));
  c.meanB = QColor(int(sb[0] / n), int(sb[1] / n), int(sb[2] / n), int(sb[3] / n));
  return c;
}

}  // namespace

// The whole frame and a partial damage of two pieces, in eight bands and in one: every region
// (cards, the frosted pane, the blurred bar, the seams' rows) shows the same colours, and what lies
// outside the damage keeps the frame before.
TEST(BandRaster, BandsDrawWhatOnePainterDraws) {
  const PicturePtr scene = dashboardLike();
  const QRegion partial = QRegion(20, 160, 600, 160) + QRegion(300, 340, 320, 120);
  for (const QRegion& damage : {QRegion(0, 0, kW, kH), partial}) {
    SCOPED_TRACE(damage.rectCount());
    int bands = 0;
    const QImage one = drawn(*scene, damage, 1);
    const QImage many = drawn(*scene, damage, 8, &bands);
    EXPECT_GT(bands, 2);
    if (std::getenv("KS_TEST_SHOTS")) many.save(QString::fromUtf8(std::getenv("KS_TEST_SHOTS")) + "/bands.png");
    const QRect regions[] = {{20, 20, 290, 130},  {330, 170, 290, 130}, {60, 170, 520, 140},
                             {60, 350, 520, 80}, {0, 0, kW, kH}};
    for (const QRect& r : regions) {
      SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString());
      const Compared c = compare(one, many, r);
      EXPECT_LE(c.worst, 2);
      EXPECT_EQ(c.meanA, c.meanB);
    }
    EXPECT_EQ(many.pixelColor(5, 5), damage.contains(QPoint(5, 5)) ? one.pixelColor(5, 5) : QColor(255, 0, 255));
    // The pane really blurs: its middle is a mix of the cards and the page behind.
    EXPECT_NE(one.pixelColor(320, 240), QColor(255, 0, 255));
  }
}

// Seams fall at equal shares of the damaged area, but never inside what a backdrop reads, which is
// found inside nested pictures (its clip grown by three sigmas and the edge's pixels).
TEST(BandRaster, SeamsStayOutOfWhatBackdropsRead) {
  const PicturePtr scene = dashboardLike();
  const std::vector<QRect> reads = BandRaster::backdropReads(*scene, 1.0, QRect(0, 0, kW, kH));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(reads[0].contains(QRect(30, 140, 580, 200))) << reads[0].y() << " " << reads[0].height();
  EXPECT_TRUE(BandRaster::backdropReads(*scene, 1.0, QRect(0, 0, kW, 100)).empty());

  const QRegion full(0, 0, kW, 480);
  EXPECT_EQ(BandRaster::cuts(full, 4, {}), (std::vector<int>{120, 240, 360}));
  const std::vector<int> cut = BandRaster::cuts(full, 4, reads);
  ASSERT_EQ(cut.size(), 3u);
  for (int y : cut) EXPECT_FALSE(reads[0].top() < y && y <= reads[0].bottom()) << y;
  // Unequal rows: the seam follows the area, not the height.
  EXPECT_EQ(BandRaster::cuts(QRegion(0, 0, 100, 100) + QRegion(0, 100, 300, 100), 2, {}), (std::vector<int>{134}));
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
