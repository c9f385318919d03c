// How PainterCanvas spares Qt's raster engine work: clips cut to the device, pictures outside the
// clip skipped, turned shadows and shadows under a cut clip layer blurred once.
#include "platform/toolkit/painting/mask_blur_cache.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/painting/picture.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// Everything but a 40 x 40 hole at (30, 30): how a card's shadow skips the area the card covers.
QPainterPath everythingBut() {
  QPainterPath keep;
  keep.addRect(QRectF(-1e5, -1e5, 2e5, 2e5));
  QPainterPath hole;
  hole.addRect(QRectF(30, 30, 40, 40));
  return keep.subtracted(hole);
}

}  // namespace

// Qt scan-converts a clip path over its whole extent, which under a rotation took a third of a
// second for a path like this one; the canvas cuts it to the clip first and draws the same pixels.
TEST(PainterCanvasClip, APathFarBeyondTheDeviceIsCutToTheClipAndDrawsTheSame) {
  for (const bool antiAlias : {false, true}) {
    SCOPED_TRACE(antiAlias ? "anti-aliased" : "hard edge");
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      PainterCanvas c(p);
      c.translate(50, 50);
      c.rotate(0.01);
      c.translate(-50, -50);
      c.clipPath(everythingBut(), antiAlias);
      if (!antiAlias) {
        // What Qt keeps as the clip stays near the device.
        const QRectF kept = c.painter().deviceTransform().mapRect(c.painter().clipBoundingRect());
        EXPECT_TRUE(QRectF(-10, -10, 120, 120).contains(kept)) << kept.width() << " x " << kept.height();
      }
      c.drawRect(Rect(-1000, -1000, 1000, 1000), Paint::fill(colors::green));
      c.finish();
    }
    EXPECT_EQ(img.pixelColor(50, 50).alpha(), 0);   // the hole
    for (const QPoint at : {QPoint(5, 5), QPoint(95, 95), QPoint(20, 50)}) EXPECT_EQ(img.pixelColor(at), colors::green.qt());
  }
}

namespace {

// A 10 x 10 green square at `at`, recorded as a picture.
PicturePtr square(Offset at) {
  PictureRecorder rec;
  rec.drawRect(Rect::fromLTWH(at.dx, at.dy, 10, 10), Paint::fill(colors::green));
  return rec.endRecording();
}

}  // namespace

// Redrawing a damaged area replays only the pictures that paint into it; one a blur spreads into it
// still counts, and the pixels are what a replay of everything gives.
TEST(PainterCanvasClip, PicturesThatPaintNowhereInsideTheClipAreSkipped) {
  struct Case {
    const char* name;
    Offset at;
    double blur;
    int skipped;
  };
  const Case cases[] = {{"inside the clip", {45, 45}, 0, 0},
                        {"beside it", {75, 45}, 0, 1},
                        {"beside it, spread into it by a blur", {62, 45}, 3, 0},
                        {"beyond the blur's reach", {85, 45}, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRecorder scene;
    if (c.blur > 0) {
      Paint blur;
      blur.imageBlurSigma = c.blur;
      scene.saveLayer(std::nullopt, blur);
    }
    scene.drawPicture(square(c.at));
    if (c.blur > 0) scene.restore();
    const PicturePtr frame = scene.endRecording();
    auto draw = [&](bool clipped, int* skipped) {
      QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      if (clipped) p.setClipRect(QRect(40, 40, 20, 20));
      PainterCanvas canvas(p);
      canvas.drawPicture(frame);
      canvas.finish();
      if (skipped) *skipped = canvas.skippedPictures();
      p.end();
      return img.copy(40, 40, 20, 20);
    };
    int skipped = -1;
    const QImage part = draw(true, &skipped);
    EXPECT_EQ(skipped, c.skipped);
    EXPECT_EQ(part, draw(false, nullptr));
  }
}

// A blur is the same in every direction: a shadow that turns a little each frame (a card that
// sways) is not blurred again but drawn turned from the mask of the straight one, and looks like it.
TEST(PainterCanvasMaskBlur, AShadowThatTurnsIsBlurredOnceAndDrawnTurned) {
  MaskBlurCache::instance().clear();
  auto draw = [](double angle) {
    QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    PainterCanvas c(p);
    c.translate(60, 60);
    c.rotate(angle);
    Paint shadow = Paint::fill(colors::black);
    shadow.maskBlurSigma = 4;
    QPainterPath card;
    card.addRect(QRectF(-30, -20, 60, 40));
    c.drawPath(card, shadow);
    c.finish();
    p.end();
    return img;
  };
  const QImage straight = draw(0);
  EXPECT_EQ(straight.pixelColor(60, 60).rgb(), QColor(Qt::black).rgb());  // a black shadow stays black
  const qint64 hits = MaskBlurCache::instance().hits();
  for (const double angle : {0.011, 0.023, -0.017}) {
    SCOPED_TRACE(angle);
    const QImage turned = draw(angle);
    // Inside, at the edges (half covered) and far outside, as the straight one.
    for (const QPoint at : {QPoint(60, 60), QPoint(90, 60), QPoint(60, 40), QPoint(30, 60), QPoint(60, 100), QPoint(5, 5)})
      EXPECT_NEAR(turned.pixelColor(at).alphaF(), straight.pixelColor(at).alphaF(), 0.06) << at.x() << "," << at.y();
  }
  EXPECT_EQ(MaskBlurCache::instance().hits(), hits + 3);  // every turn found the straight one's mask
}

// A shadow kept out of its shape by an anti-aliased clip (its layer cut to what is redrawn) and
// redrawn in bands of rows, as a partial frame does: the mask is blurred once, whole, and every
// band shows what the full drawing shows there.
TEST(PainterCanvasMaskBlur, AShadowUnderAClipLayerIsBlurredOnceWhicheverRowsAreRedrawn) {
  MaskBlurCache::instance().clear();
  auto draw = [](std::optional<QRect> rows) {
    QImage img(200, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (rows) p.setClipRect(*rows);
    PainterCanvas c(p);
    QPainterPath card;
    card.addRoundedRect(QRectF(40, 50, 120, 40), 20, 20);
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, 200, 160));
    outside.addPath(card);
    outside.setFillRule(Qt::OddEvenFill);
    Paint shadow = Paint::fill(Color(0.5, 0, 0, 0));
    shadow.maskBlurSigma = 8;
    c.save();
    c.clipPath(outside, true);
    c.drawPath(card.translated(0, 6), shadow);
    c.restore();
    c.finish();
    p.end();
    return img;
  };
  const QImage full = draw(std::nullopt);
  EXPECT_GT(full.pixelColor(100, 96).alphaF(), 0.1);  // the shadow below the card
  EXPECT_LT(full.pixelColor(100, 70).alphaF(), 0.02);  // none inside it
  const qint64 hits = MaskBlurCache::instance().hits();
  for (const QRect rows : {QRect(0, 0, 200, 50), QRect(0, 50, 200, 60), QRect(0, 100, 200, 60)}) {
    SCOPED_TRACE(rows.top());
    const QImage part = draw(rows);
    for (int y = rows.top(); y <= rows.bottom(); y += 3)
      for (int x = 0; x < 200; x += 5)
        ASSERT_NEAR(part.pixelColor(x, y).alphaF(), full.pixelColor(x, y).alphaF(), 0.01) << x << "," << y;
  }
  EXPECT_EQ(MaskBlurCache::instance().hits(), hits + 3);
}

// A drawing kept as device pixels by its owner: recorded with its bounds, handed the device
// transform at playback, blitted at whole device pixels; where the owner makes no image (here
// under a rotation), the fallback draws instead.
TEST(PainterCanvasDeviceRaster, TheImageLandsAtItsDevicePixelsElseTheFallbackDraws) {
  std::vector<QTransform> seen;
  const Canvas::DeviceRaster raster = [&](const QTransform& toDevice) -> std::optional<DeviceImage> {
    seen.push_back(toDevice);
    if (toDevice.type() > QTransform::TxScale) return std::nullopt;
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0));
    return DeviceImage{red, QPoint(int(toDevice.dx()) + 1, int(toDevice.dy()) + 1)};
  };
  const std::function<void(Canvas&)> fallback = [](Canvas& c) { c.drawRect(Rect{0, 0, 3, 3}, Paint::fill(Color(1, 1, 0, 0))); };
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "translated");
    seen.clear();
    PictureRecorder rec;
    rec.translate(10, 20);
    if (turned) rec.rotate(M_PI / 2);
    rec.drawDeviceRaster(Rect{0, 0, 3, 3}, raster, fallback);
    const PicturePtr pic = rec.endRecording();
    EXPECT_TRUE(seen.empty()) << "nothing is rasterised while recording";
    EXPECT_EQ(pic->drawnBounds(), turned ? Rect(7, 20, 10, 23) : Rect(10, 20, 13, 23));
    QImage img(40, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      PainterCanvas c(p, 2.0);
      pic->playback(c);
      c.finish();
    }
    ASSERT_EQ(seen.size(), 1u);
    if (!turned) {
      EXPECT_EQ(seen[0], QTransform::fromTranslate(20, 40).scale(2, 2));
      EXPECT_EQ(img.pixel(21, 41), qRgb(255, 0, 0));
      EXPECT_EQ(img.pixel(24, 44), qRgb(255, 0, 0));
      EXPECT_EQ(img.pixel(25, 45), qRgb(255, 255, 255));
      EXPECT_EQ(img.pixel(20, 40), qRgb(255, 255, 255));
    } else {
      // The fallback's 3 x 3 square turned about (10, 20): device x 14..20, y 40..46.
      EXPECT_EQ(img.pixel(17, 43), qRgb(255, 0, 0));
      EXPECT_EQ(img.pixel(22, 43), qRgb(255, 255, 255));
    }
  }
}
