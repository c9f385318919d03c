#include "tessel_ui/surfaces/icons/glyph_painter.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "tessel_ui/surfaces/icons/glyph_mask_cache.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessel {

namespace {

constexpr double kBodyWidth = 1.8;
const QRectF kGrid(0, 0, 24, 24);
// A mask of more device pixels than this would crowd the cache: such a glyph draws its paths.
constexpr double kMaxMaskPixels = 256.0 * 256.0;

// What the fill makes of the drawing: the width of lines, and the scale of details, which are
// cut out of the bodies above half fill.
struct FillSteps {
  explicit FillSteps(double fill)
      : lineWidth(tk::lerpDouble(1.8, 2.2, std::clamp(fill, 0.0, 1.0))),
        cutOut(fill > 0.5),
        detailScale(cutOut ? (fill - 0.5) / 0.5 : 1 - fill / 0.5) {}
  double lineWidth;
  bool cutOut;
  double detailScale;
};

QRectF scaledAbout(const QRectF& r, double k) {
  const QPointF c = r.center();
  return {c.x() - r.width() * k / 2, c.y() - r.height() * k / 2, r.width() * k, r.height() * k};
}

QRectF grown(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

// Where `glyph` paints at `fill`, in grid units: strokes and grown dots included.
QRectF inkBounds(const Glyph& glyph, double fill) {
  const FillSteps f(fill);
  QRectF ink;
  bool any = false;
  for (const auto& shape : glyph.shapes) {
    QRectF b = shape->bounds();
    switch (shape->role) {
      case GlyphRole::detail:
        if (f.detailScale <= 0) continue;
        b = shape->filled ? scaledAbout(b, f.detailScale) : grown(b, kBodyWidth * f.detailScale / 2);
        break;
      case GlyphRole::line:
        b = shape->filled ? scaledAbout(b, f.lineWidth / kBodyWidth) : grown(b, f.lineWidth / 2);
        break;
      case GlyphRole::body:
        if (!shape->filled) b = grown(b, kBodyWidth / 2);
        break;
    }
    ink = any ? ink.united(b) : b;
    any = true;
  }
  return ink;
}

// The glyph is composed in a layer when its colour is translucent (so that overlaps do not
// darken) or when details are cut out of it.
bool needsLayer(const Glyph& glyph, double fill, tk::Color color) {
  const FillSteps f(fill);
  return color.a < 1 || (f.cutOut && f.detailScale > 0 && glyph.hasDetail());
}

// Draws `path` scaled by `factor` about the centre of its bounds.
void drawScaled(tk::Canvas& c, const QPainterPath& path, double factor, const tk::Paint& paint) {
  const QPointF centre = path.boundingRect().center();
  c.save();
  c.translate(centre.x(), centre.y());
  c.scale(factor, factor);
  c.translate(-centre.x(), -centre.y());
  c.drawPath(path, paint);
  c.restore();
}

// Draws the glyph's shapes on the grid in `color`: fills, then details, then outlines. In a
// layer over the grid square, blended at the colour's alpha, when `layer`.
void paintPaths(tk::Canvas& c, const Glyph& glyph, double fill, tk::Color color, bool layer) {
  const FillSteps f(fill);
  const tk::Color c0 = color.withOpacity(1);
  const tk::Paint fillPaint = tk::Paint::fill(c0);
  const double w = f.lineWidth, d = f.detailScale;

  const int depth = c.saveCount();
  if (layer) c.saveLayer(tk::Rect{0, 0, 24, 24}, tk::Paint::fill(tk::Color{color.a, 0, 0, 0}));

  // Bodies fill from the outline inward.
  for (const auto& shape : glyph.shapes) {
    if (shape->role != GlyphRole::body || fill <= 0) continue;
    const QPainterPath path = shape->path();
    if (fill >= 1) {
      c.drawPath(path, fillPaint);
      continue;
    }
    const QRectF b = shape->bounds();
    const double half = std::min(b.width(), b.height()) / 2;
    c.save();
    c.clipPath(path);
    c.drawPath(shape->outline(((half - 0.9) * fill + 0.9) * 2), fillPaint);
    c.restore();
  }

  // Details: drawn on the outline look, cut out of the solid one, gone at half fill.
  if (d > 0) {
    for (const auto& shape : glyph.shapes) {
      if (shape->role != GlyphRole::detail) continue;
      tk::Paint p = fillPaint;
      p.blendMode = f.cutOut ? tk::BlendMode::clear : tk::BlendMode::srcOver;
      if (shape->filled)
        drawScaled(c, shape->path(), d, p);
      else
        c.drawPath(shape->outline(d * kBodyWidth), p);
    }
  }

  for (const auto& shape : glyph.shapes) {
    if (shape->role == GlyphRole::detail) continue;
    if (shape->role == GlyphRole::line && shape->filled) {
      drawScaled(c, shape->path(), w / kBodyWidth, fillPaint);
    } else if (shape->filled) {
      c.drawPath(shape->path(), fillPaint);
    } else {
      c.drawPath(shape->outline(shape->role == GlyphRole::body ? kBodyWidth : w), fillPaint);
    }
  }
  c.restoreToCount(depth);
}

// One paint of a glyph, kept by the recorded picture until it is played: through the mask
// cache where it can, else through the paths.
struct GlyphDraw {
  GlyphPtr glyph;
  double fill;
  tk::Color color;
  bool layer;
  QRectF ink;  // grid units
  GlyphMaskCache* cache;

  std::optional<tk::DeviceImage> mask(const QTransform& toDevice) const {
    if (!cache || toDevice.type() > QTransform::TxScale || !std::isfinite(fill)) return std::nullopt;
    if (std::abs(toDevice.dx()) > 1e7 || std::abs(toDevice.dy()) > 1e7) return std::nullopt;
    const QRectF device = toDevice.mapRect(ink);
    if (device.width() * device.height() > kMaxMaskPixels) return std::nullopt;
    // The mask is made at the quarter pixel nearest to the glyph's offset and drawn at whole pixels.
    const double qx = std::round(toDevice.dx() * 4), qy = std::round(toDevice.dy() * 4);
    const double ix = std::floor(qx / 4), iy = std::floor(qy / 4);
    GlyphMaskKey key;
    key.glyph = glyph.get();
    key.fill = fill;
    key.scaleX = toDevice.m11();
    key.scaleY = toDevice.m22();
    key.subX = int(qx - 4 * ix);
    key.subY = int(qy - 4 * iy);
    // Inside its square a glyph looks the same with or without the layer's clip.
    key.clipped = layer && !kGrid.contains(ink);
    std::optional<tk::DeviceImage> m = cache->get(key, glyph, color, [&] { return rasterise(key); });
    if (m) m->topLeft += QPoint(int(ix), int(iy));
    return m;
  }

  // The glyph's coverage at the key's scale and sub-pixel offset, drawn by the same steps as
  // the paths, in opaque black.
  tk::DeviceImage rasterise(const GlyphMaskKey& key) const {
    const QTransform local(key.scaleX, 0, 0, key.scaleY, key.subX / 4.0, key.subY / 4.0);
    const QRect r = local.mapRect(ink).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (r.isEmpty()) return {};
    QImage img(r.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      tk::PainterCanvas c(p);
      c.transform(local * QTransform::fromTranslate(-r.x(), -r.y()));
      paintPaths(c, *glyph, fill, tk::colors::black, layer);
      c.finish();
    }
    return {img.convertToFormat(QImage::Format_Alpha8), r.topLeft()};
  }
};

}  // namespace

GlyphPainter::GlyphPainter(GlyphPtr glyph, double fill, tk::Color color)
    : glyph(std::move(glyph)), fill(fill), color(color), cache(&GlyphMaskCache::shared()) {}

void GlyphPainter::paint(tk::Canvas& c, tk::Size size) {
  if (!glyph) return;
  const double s = std::min(size.width, size.height);
  if (!(s > 0)) return;
  auto draw = std::make_shared<const GlyphDraw>(
      GlyphDraw{glyph, fill, color, needsLayer(*glyph, fill, color), inkBounds(*glyph, fill), cache});
  // Where it paints, with a device pixel for the edges' anti-aliasing.
  const QRectF painted = grown(draw->layer ? draw->ink.intersected(kGrid) : draw->ink, 24 / s + 0.5);
  c.save();
  c.scale(s / 24, s / 24);
  c.drawDeviceRaster(
      tk::Rect::fromQt(painted), [draw](const QTransform& toDevice) { return draw->mask(toDevice); },
      [draw](tk::Canvas& canvas) { paintPaths(canvas, *draw->glyph, draw->fill, draw->color, draw->layer); });
  c.restore();
}

bool GlyphPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const GlyphPainter*>(&old);
  return !o || o->glyph != glyph || o->fill != fill || !(o->color == color);
}

}  // namespace tessel
