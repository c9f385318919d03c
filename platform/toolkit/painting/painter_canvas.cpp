#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/mask_blur_cache.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <Qt>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

struct PainterCanvas::Level {
  enum Kind { plain, layer } kind = plain;
  bool implicit = false;
  QImage image;
  std::unique_ptr<QPainter> painter;
  QPoint origin;
  Paint paint;
  std::optional<QPainterPath> mask;
  QTransform maskTransform;
  QPainter* parent = nullptr;
  // The clips this canvas set, in the level's device pixels (not the painter's own initial clip).
  QRectF clip;
};

// Frames are rasterised by several threads at once (in bands), and a path recorded once is drawn
// by each. Qt fills a path's bounds and its vector form lazily, in data its copies share; they are
// made here, under one lock, before Qt reads them without one.
static const QPainterPath& readyShared(const QPainterPath& p) {
  static std::mutex m;
  std::lock_guard lock(m);
  (void)p.boundingRect();
  (void)p.controlPointRect();
  (void)qtVectorPathForPath(p);
  return p;
}

// Qt's text layouts and the font engines they hold are not safe to draw from two threads at once.
static std::mutex& textLock() {
  static std::mutex m;
  return m;
}

static double deviceScaleOf(QPainter* p) { return p->device() ? p->device()->devicePixelRatio() : 1.0; }

// The one alpha rule of every draw: QPainter's opacity composes correctly only with source-over
// (an image added at 0.5 leaves a cross-fade at alpha 0.75; a layer composited with source, plus,
// source-in or clear loses it), so with any other mode an alpha below 1 is multiplied into the
// source and the opacity stays 1.
static bool alphaIntoSource(double alpha, BlendMode mode) { return alpha < 1 && mode != BlendMode::srcOver; }

// Sets the painter's opacity for a draw with `alpha` under `mode`; returns the alpha still to be
// multiplied into the source (1 when the opacity carries it).
static double applyAlpha(QPainter* p, double alpha, BlendMode mode) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alphaIntoSource(alpha, mode)) {
    p->setOpacity(1.0);
    return alpha;
  }
  p->setOpacity(alpha);
  return 1.0;
}

// Multiplies every premultiplied pixel of `img` by `alpha`.
static void multiplyAlpha(QImage& img, double alpha) {
  if (alpha >= 1) return;
  QPainter scale(&img);
  scale.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  scale.fillRect(img.rect(), QColor::fromRgbF(0, 0, 0, float(std::clamp(alpha, 0.0, 1.0))));
}

PainterCanvas::PainterCanvas(QPainter& painter, double dpr) : root_(&painter), cur_(&painter) {
  if (const QPaintDevice* d = root_->device()) rootClip_ = QRectF(0, 0, d->width(), d->height());
  root_->save();
  double ds = deviceScaleOf(root_);
  if (dpr / ds != 1.0) root_->scale(dpr / ds, dpr / ds);
  root_->setRenderHint(QPainter::Antialiasing, true);
  root_->setRenderHint(QPainter::TextAntialiasing, true);
  root_->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

PainterCanvas::~PainterCanvas() { finish(); }
void PainterCanvas::finish() {
  while (!levels_.empty()) popLevel();
  if (root_) {
    root_->restore();
    root_ = nullptr;
  }
}

void PainterCanvas::save() {
  cur_->save();
  auto l = std::make_unique<Level>();
  l->parent = cur_;
  l->clip = ownClip();
  levels_.push_back(std::move(l));
}

QRectF& PainterCanvas::ownClip() { return levels_.empty() ? rootClip_ : levels_.back()->clip; }

QRectF PainterCanvas::deviceClipBounds() const {
  QPaintDevice* d = cur_->device();
  QRectF full(0, 0, d->width(), d->height());
  if (cur_->hasClipping()) return cur_->deviceTransform().mapRect(cur_->clipBoundingRect()).intersected(full);
  return full;
}

// Qt's raster engine scan-converts a clip path over its whole extent: a path far beyond the device
// (everything but a hole) under a rotation took a third of a second. Only the part inside the current
// clip can matter, so a path reaching well past the device is cut to that clip (grown by two pixels
// for anti-aliasing); paths of about the device's size are left as they are, cutting costs too.
QPainterPath PainterCanvas::boundedToClip(const QPainterPath& p) const {
  const QTransform t = cur_->deviceTransform();
  const QPaintDevice* d = cur_->device();
  const QRectF near(-d->width(), -d->height(), 3.0 * d->width(), 3.0 * d->height());
  if (near.contains(t.mapRect(p.boundingRect())) || !t.isInvertible()) return p;
  QPainterPath window;
  window.addPolygon(t.inverted().map(QPolygonF(deviceClipBounds().adjusted(-2, -2, 2, 2))));
  window.closeSubpath();
  return p.intersected(window);
}

void PainterCanvas::pushLayer(const QRectF& deviceBounds, std::optional<QPainterPath> mask, const Paint& paint,
                              bool implicit, std::optional<QRectF> within) {
  auto l = std::make_unique<Level>();
  l->kind = Level::layer;
  l->implicit = implicit;
  l->paint = paint;
  l->parent = cur_;
  QRect r = deviceBounds.intersected(within ? *within : deviceClipBounds()).toAlignedRect();
  bool empty = r.isEmpty();
  if (empty) r = QRect(0, 0, 1, 1);
  l->origin = r.topLeft();
  l->clip = empty ? QRectF() : ownClip().translated(-r.topLeft()).intersected(QRectF(0, 0, r.width(), r.height()));
  l->image = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
  l->image.fill(Qt::transparent);
  l->painter = std::make_unique<QPainter>(&l->image);
  l->painter->setRenderHints(cur_->renderHints());
  l->painter->setWorldTransform(cur_->deviceTransform() * QTransform::fromTranslate(-r.x(), -r.y()));
  if (empty) l->painter->setClipRect(QRect());
  if (mask) {
    l->mask = std::move(mask);
    l->maskTransform = l->painter->worldTransform();
  }
  cur_ = l->painter.get();
  levels_.push_back(std::move(l));
}

void PainterCanvas::popLevel() {
  std::unique_ptr<Level> l = std::move(levels_.back());
  levels_.pop_back();
  if (l->kind == Level::plain) {
    l->parent->restore();
    cur_ = l->parent;
    return;
  }
  if (l->mask) {
    QImage m(l->image.size(), QImage::Format_ARGB32_Premultiplied);
    m.fill(Qt::transparent);
    {
      QPainter mp(&m);
      mp.setRenderHint(QPainter::Antialiasing, true);
      mp.setWorldTransform(l->maskTransform);
      mp.fillPath(*l->mask, Qt::black);
    }
    l->painter->resetTransform();
    l->painter->setClipping(false);
    l->painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    l->painter->drawImage(0, 0, m);
  }
  l->painter->end();
  if (l->paint.imageBlurSigma > 0) {
    double s = std::sqrt(std::abs(l->maskTransform.isIdentity() ? l->parent->deviceTransform().determinant()
                                                                   : l->maskTransform.determinant()));
    gaussianBlur(l->image, l->paint.imageBlurSigma * s, l->paint.imageBlurSigma * s);
  }
  if (l->paint.colorFilter) l->paint.colorFilter->apply(l->image);
  cur_ = l->parent;
  double ds = deviceScaleOf(cur_);
  cur_->save();
  cur_->setWorldTransform(QTransform::fromScale(1 / ds, 1 / ds));
  // A clip's implicit layer carries no alpha of its own.
  double rest = applyAlpha(cur_, l->mask ? 1.0 : l->paint.color.a, l->paint.blendMode);
  multiplyAlpha(l->image, rest);
  cur_->setCompositionMode(toQt(l->paint.blendMode));
  cur_->drawImage(l->origin, l->image);
  cur_->restore();
}

void PainterCanvas::saveLayer(std::optional<Rect> bounds, const Paint& paint) {
  QRectF dev = bounds ? cur_->deviceTransform().mapRect(bounds->qt()) : deviceClipBounds();
  if (paint.imageBlurSigma > 0) {
    // A blur near the edge of what is redrawn reads what lies beyond it: the layer holds the clip
    // grown by the blur's reach, within the clips this canvas set (so a partial redraw blurs the
    // same pixels as a full one).
    const double scale = std::sqrt(std::abs(cur_->deviceTransform().determinant()));
    const double g = std::ceil(3 * paint.imageBlurSigma * scale) + 2;
    const QRectF grown = deviceClipBounds().adjusted(-g, -g, g, g).intersected(ownClip());
    pushLayer(bounds ? dev : grown, std::nullopt, paint, false, grown);
    return;
  }
  pushLayer(dev, std::nullopt, paint, false);
}

void PainterCanvas::restore() {
  while (!levels_.empty() && levels_.back()->implicit) popLevel();
  if (!levels_.empty()) popLevel();
}

void PainterCanvas::translate(double dx, double dy) { cur_->translate(dx, dy); }
void PainterCanvas::scale(double sx, double sy) { cur_->scale(sx, sy); }
void PainterCanvas::rotate(double r) { cur_->rotate(r * 180 / M_PI); }
void PainterCanvas::transform(const QTransform& t) { cur_->setWorldTransform(t, true); }
void PainterCanvas::clipRect(const Rect& r, bool aa) {
  QTransform t = cur_->deviceTransform();
  bool pixelAligned = t.type() <= QTransform::TxScale;
  if (pixelAligned) {
    QRectF d = t.mapRect(r.qt());
    auto isInt = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    pixelAligned = isInt(d.left()) && isInt(d.top()) && isInt(d.right()) && isInt(d.bottom());
  }
  if (!aa || pixelAligned) {
    cur_->setClipRect(r.qt(), Qt::IntersectClip);
    ownClip() = ownClip().intersected(t.mapRect(r.qt()));
  } else {
    clipPath(rectPath(r), true);
  }
}

void PainterCanvas::clipPath(const QPainterPath& path, bool aa) {
  const QPainterPath& p = readyShared(path);
  if (!aa) {
    const QPainterPath bounded = boundedToClip(p);
    cur_->setClipPath(bounded, Qt::IntersectClip);
    ownClip() = ownClip().intersected(cur_->deviceTransform().map(bounded).boundingRect());
    return;
  }
  const QPainterPath bounded = boundedToClip(p);
  QRectF dev = cur_->deviceTransform().map(bounded).boundingRect().adjusted(-1, -1, 1, 1);
  if (!dev.intersects(deviceClipBounds())) {
    // Nothing shows: an empty clip instead of an offscreen layer and its mask.
    save();
    levels_.back()->implicit = true;
    cur_->setClipRect(QRect(), Qt::IntersectClip);
    ownClip() = QRectF();
    return;
  }
  pushLayer(dev, bounded, Paint(), true);
  ownClip() = ownClip().intersected(dev.translated(-levels_.back()->origin));
}

void PainterCanvas::applyPaint(const Paint& paint) {
  cur_->setRenderHint(QPainter::Antialiasing, paint.antiAlias);
  cur_->setCompositionMode(toQt(paint.blendMode));
  // A solid colour carries its alpha itself; a shader takes the paint's alpha as its opacity.
  QBrush brush;
  if (paint.shader) brush = paint.shader->toBrush(applyAlpha(cur_, paint.color.a, paint.blendMode));
  else brush = QBrush(paint.color.qt()), cur_->setOpacity(1.0);
  if (paint.style == PaintingStyle::fill) {
    cur_->setPen(Qt::NoPen);
    cur_->setBrush(brush);
  } else {
    QPen pen(brush, paint.strokeWidth, Qt::SolidLine, paint.cap, paint.join);
    if (paint.strokeWidth <= 0) pen.setCosmetic(true), pen.setWidthF(1.0);
    cur_->setPen(pen);
    cur_->setBrush(Qt::NoBrush);
  }
}

namespace {

// `coverage` (Alpha8) filled with `color`, premultiplied.
QImage tinted(const QImage& coverage, Color color) {
  const QColor c = color.qt();
  QRgb table[256];
  for (int v = 0; v < 256; ++v) table[v] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), qRound(c.alpha() * v / 255.0)));
  QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < coverage.height(); ++y) {
    const uchar* in = coverage.constScanLine(y);
    QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < coverage.width(); ++x) o[x] = table[in[x]];
  }
  return out;
}

// Scales every coverage value of an Alpha8 image by `alpha`.
void multiplyCoverage(QImage& coverage, double alpha) {
  if (alpha >= 1) return;
  uchar table[256];
  for (int v = 0; v < 256; ++v) table[v] = uchar(qRound(v * std::clamp(alpha, 0.0, 1.0)));
  for (int y = 0; y < coverage.height(); ++y) {
    uchar* row = coverage.scanLine(y);
    for (int x = 0; x < coverage.width(); ++x) row[x] = table[row[x]];
  }
}

}  // namespace

void PainterCanvas::drawMaskBlurred(const QPainterPath& shape, const Paint& paint) {
  const QPainterPath& path = readyShared(shape);
  const QTransform t = cur_->deviceTransform();
  const double s = std::sqrt(std::abs(t.determinant()));
  const double sigma = paint.maskBlurSigma * s;
  const double pad = std::ceil(3 * sigma) + 2;
  // Small is measured against the frame, not the current layer: an anti-aliased clip's layer or a
  // raster band is cut to what is redrawn, and a mask cut to it would be blurred again each frame.
  const QPaintDevice* d = root_->device() ? root_->device() : cur_->device();
  const double deviceArea = double(d->width()) * d->height();
  auto area = [](const QRect& r) { return double(r.width()) * r.height(); };
  // A blur is the same in every direction, so under a rotation the shape is blurred unrotated and
  // the image drawn rotated: a card that sways keeps its mask instead of blurring every frame.
  const bool rotated = t.type() == QTransform::TxRotate && std::abs(t.m11() * t.m11() + t.m12() * t.m12() - s * s) < 1e-6 * s * s &&
                       std::abs(t.m11() * t.m21() + t.m12() * t.m22()) < 1e-6 * s * s;
  QRect r;
  QTransform toImage, imageToDevice;
  if (rotated) {
    const QTransform scaled = QTransform::fromScale(s, s);
    r = scaled.map(path).boundingRect().adjusted(-pad, -pad, pad, pad).toAlignedRect();
    if (area(r) > 2 * deviceArea) r = QRect();
    toImage = scaled * QTransform::fromTranslate(-r.x(), -r.y());
    imageToDevice = QTransform::fromTranslate(r.x(), r.y()) * QTransform::fromScale(1 / s, 1 / s) * t;
    if (!r.isEmpty() && !imageToDevice.mapRect(QRectF(QPointF(0, 0), QSizeF(r.size()))).intersects(deviceClipBounds())) return;
  }
  if (r.isEmpty()) {
    // Where the whole shadow is small, it is kept whole, so that redrawing part of it finds it.
    const QRect whole = t.map(path).boundingRect().adjusted(-pad, -pad, pad, pad).toAlignedRect();
    r = area(whole) <= deviceArea ? whole
                                  : whole.intersected(deviceClipBounds().toAlignedRect().adjusted(-int(pad), -int(pad), int(pad), int(pad)));
    if (r.isEmpty() || !r.intersects(deviceClipBounds().toAlignedRect())) return;
    toImage = t * QTransform::fromTranslate(-r.x(), -r.y());
    imageToDevice = QTransform::fromTranslate(r.x(), r.y());
  }
  // A gradient is not compared: only solid masks are kept for the next paint.
  std::optional<MaskBlurKey> key;
  if (!paint.shader)
    key = MaskBlurKey{toImage.map(path), r.size(), paint.color, paint.style == PaintingStyle::stroke ? paint.strokeWidth * s : -1, sigma};
  std::optional<QImage> cached = key ? MaskBlurCache::instance().get(*key) : std::nullopt;
  QImage img;
  if (cached) {
    img = *cached;
  } else {
    // A solid colour needs only its coverage blurred: one channel instead of four, tinted after.
    const bool solid = !paint.shader;
    img = QImage(r.size(), solid ? QImage::Format_Alpha8 : QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setWorldTransform(toImage);
      const QBrush brush = solid ? QBrush(Qt::black) : paint.shader->toBrush(paint.color.a);
      p.setPen(Qt::NoPen);
      p.setBrush(brush);
      if (paint.style == PaintingStyle::stroke) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(solid ? brush : QBrush(paint.color.qt()), paint.strokeWidth));
      }
      p.drawPath(path);
    }
    gaussianBlur(img, sigma, sigma);
    // A black shadow stays one channel (Qt draws alpha-only images black): a quarter of the bytes
    // the cache keeps. Other colours are tinted.
    if (solid && paint.color.r == 0 && paint.color.g == 0 && paint.color.b == 0) multiplyCoverage(img, paint.color.a);
    else if (solid) img = tinted(img, paint.color);
    if (key) MaskBlurCache::instance().put(std::move(*key), img);
  }
  double ds = deviceScaleOf(cur_);
  cur_->save();
  cur_->setWorldTransform(imageToDevice * QTransform::fromScale(1 / ds, 1 / ds));
  cur_->setRenderHint(QPainter::SmoothPixmapTransform, true);
  cur_->setOpacity(1.0);
  cur_->setCompositionMode(toQt(paint.blendMode));
  cur_->drawImage(QPoint(0, 0), img);
  cur_->restore();
}

void PainterCanvas::drawDeviceRaster(const Rect&, const DeviceRaster& raster, const std::function<void(Canvas&)>& fallback) {
  const std::optional<DeviceImage> made = raster(cur_->deviceTransform());
  if (!made) return fallback(*this);
  if (made->image.isNull()) return;
  const double ds = deviceScaleOf(cur_);
  cur_->save();
  cur_->setWorldTransform(QTransform::fromScale(1 / ds, 1 / ds));
  cur_->setOpacity(1.0);
  cur_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  cur_->drawImage(made->topLeft, made->image);
  cur_->restore();
}

void PainterCanvas::drawPath(const QPainterPath& p, const Paint& paint) {
  if (paint.maskBlurSigma > 0) return drawMaskBlurred(p, paint);
  applyPaint(paint);
  cur_->drawPath(readyShared(p));
}

void PainterCanvas::drawRect(const Rect& r, const Paint& paint) {
  if (paint.maskBlurSigma > 0) return drawMaskBlurred(rectPath(r), paint);
  applyPaint(paint);
  cur_->drawRect(r.qt());
}

void PainterCanvas::drawLine(Offset a, Offset b, const Paint& paint) {
  Paint p = paint;
  p.style = PaintingStyle::stroke;
  applyPaint(p);
  cur_->drawLine(a.qt(), b.qt());
}

void PainterCanvas::drawColor(Color c, BlendMode mode) {
  cur_->save();
  cur_->resetTransform();
  cur_->setOpacity(1.0);
  cur_->setCompositionMode(toQt(mode));
  cur_->fillRect(QRectF(-1e5, -1e5, 2e5, 2e5), c.qt());
  cur_->restore();
}

void PainterCanvas::drawImageRect(const QImage& img, const Rect& src, const Rect& dst, const Paint& paint) {
  cur_->save();
  cur_->setRenderHint(QPainter::SmoothPixmapTransform, paint.filterQuality != FilterQuality::none);
  cur_->setCompositionMode(toQt(paint.blendMode));
  double rest = applyAlpha(cur_, paint.color.a, paint.blendMode);
  if (paint.colorFilter || rest < 1) {
    QRect aligned = src.qt().toAlignedRect().intersected(img.rect());
    QImage part = img.copy(aligned).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (paint.colorFilter) paint.colorFilter->apply(part);
    multiplyAlpha(part, rest);
    cur_->drawImage(dst.qt(), part, src.qt().translated(-aligned.topLeft()));
  } else {
    cur_->drawImage(dst.qt(), img, src.qt());
  }
  cur_->restore();
}

void PainterCanvas::drawBackdrop(const Paint& filter) {
  const double sigma = std::max(0.0, filter.imageBlurSigma);
  const std::optional<ColorFilter> colorFilter = filter.colorFilter;
  readBackdrop(
      [&](const QImage& backdrop, const QTransform& toBackdrop) {
        QImage part = backdrop;
        const double scale = std::sqrt(std::abs(toBackdrop.determinant()));
        if (sigma > 0) gaussianBlur(part, sigma * scale, sigma * scale);
        if (colorFilter) colorFilter->apply(part);
        return part;
      },
      [&](double scale) { return sigma > 0 ? int(std::ceil(3 * sigma * scale)) : 0; });
}

void PainterCanvas::drawBackdropShaded(const BackdropShade& shade, double pad) {
  readBackdrop(shade, [&](double scale) { return int(std::ceil(std::max(0.0, pad) * scale)); });
}

void PainterCanvas::readBackdrop(const BackdropShade& shade, const std::function<int(double)>& padFor) {
  // Device offsets of every save layer, so that the current painter and the image read from share
  // one coordinate space. Anti-aliased clips are implicit layers: the backdrop lies below them.
  QPoint curOrigin, srcOrigin;
  QImage* src = nullptr;
  std::vector<QPoint> origins(levels_.size());
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (levels_[i]->kind == Level::layer) curOrigin += levels_[i]->origin;
    origins[i] = curOrigin;
  }
  for (size_t i = levels_.size(); i-- > 0;) {
    if (levels_[i]->kind == Level::layer && !levels_[i]->implicit) {
      src = &levels_[i]->image;
      srcOrigin = origins[i];
      break;
    }
  }
  if (!src) src = dynamic_cast<QImage*>(root_->device());
  if (!src || src->isNull()) return;
  QRect area = deviceClipBounds().toAlignedRect();
  if (area.isEmpty()) return;
  const double scale = std::sqrt(std::abs(cur_->deviceTransform().determinant()));
  const int pad = padFor(scale);
  QPoint toSrc = curOrigin - srcOrigin;
  QRect read = area.adjusted(-pad, -pad, pad, pad).translated(toSrc).intersected(src->rect());
  if (read.isEmpty()) return;
  QImage part = src->copy(read).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  part.setDevicePixelRatio(1.0);
  QPoint at = read.topLeft() - toSrc;  // where `part` sits on the current device
  const QTransform toPart = cur_->deviceTransform() * QTransform::fromTranslate(-at.x(), -at.y());
  const QImage out = shade(part, toPart);
  if (out.isNull() || out.size() != part.size()) return;
  QRect target = area.intersected(QRect(at, out.size()));
  double ds = deviceScaleOf(cur_);
  cur_->save();
  cur_->setWorldTransform(QTransform::fromScale(1 / ds, 1 / ds));
  cur_->setOpacity(1.0);
  cur_->setCompositionMode(QPainter::CompositionMode_Source);
  cur_->drawImage(target.topLeft(), out, target.translated(-at));
  cur_->restore();
}

void PainterCanvas::drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) {
  cur_->setOpacity(1.0);
  cur_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  std::lock_guard lock(textLock());
  p->paint(*cur_, at);
}

void PainterCanvas::drawPicture(const PicturePtr& pic) {
  if (!pic) return;
  // A frame redraws only its damage: a picture that paints nowhere inside the clip is skipped.
  // Nothing outside the clip reaches the pixels (layers are cut to it, backdrops read only what is
  // already there), and drawn bounds hold every paint's reach.
  const Rect& drawn = pic->drawnBounds();
  if (drawn.isEmpty() || !cur_->deviceTransform().mapRect(drawn.qt()).intersects(deviceClipBounds())) {
    ++skippedPictures_;
    return;
  }
  pic->playback(*this);
}

}  // namespace tk
