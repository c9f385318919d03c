/*
 * Records canvas calls as replayable closures and, beside them, the area each draw can touch in
 * the picture's own coordinates. The recorder keeps a stack of levels that follows save and
 * restore; the transform and clip on top turn a draw's geometry into that area. Ending the
 * recording moves both lists into a Picture, which can replay them on a canvas, render them to an
 * image or filter them into a smaller picture. The lists are matched by index, so an op and its
 * area must be appended together.
 */
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <Qt>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

// Returns the canvas to the save count it started with, so a recording that ends with open saves
// leaves no clip or transform behind.
void Picture::playback(Canvas& c) const {
  if (disposed_) return;
  int n = c.saveCount();
  for (auto& op : ops_) op(c);
  c.restoreToCount(n);
}

QImage Picture::toImageSync(int width, int height, double dpr) const {
  // Rounds up so that a fractional last pixel is kept: a width of 101 at 1.25 is 126.25 and
  // becomes 127.
  QImage img(int(std::ceil(width * dpr)), int(std::ceil(height * dpr)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PainterCanvas c(p, dpr);
    playback(c);
    // Composites the layers still open and restores the painter while both the painter and the
    // image are alive.
    c.finish();
  }
  // Set after painting: while the image's ratio is still 1, the canvas applies the whole of `dpr`
  // itself.
  img.setDevicePixelRatio(dpr);
  return img;
}

void Picture::dispose() {
  disposed_ = true;
  // Frees what the closures captured, such as images, paths and nested pictures, even while others
  // still hold this picture.
  ops_.clear();
  reaches_.clear();
}

PicturePtr Picture::cut(const Rect& area) const {
  // A unit around the area: where a clip's edge is rounded to a device pixel, the pixel it gains
  // gets every op that touches it.
  const Rect near = area.inflate(1);
  std::vector<Op> ops;
  std::vector<Rect> reaches;
  ops.reserve(ops_.size() / 4 + 8);
  reaches.reserve(ops.capacity());
  // A clip without anti-aliasing goes straight to the painter, so a cut picture costs no offscreen
  // layer.
  ops.push_back([area](Canvas& c) {
    c.save();
    c.clipRect(area, false);
  });
  reaches.push_back(Rect::largest());
  const bool known = cuttable();
  for (size_t i = 0; i < ops_.size(); ++i) {
    // Without known reaches every op counts as touching the area, so all are kept and the clip
    // alone does the cutting.
    const Rect reach = known ? reaches_[i] : Rect::largest();
    if (!reach.overlaps(near)) continue;
    ops.push_back(ops_[i]);
    reaches.push_back(reach);
  }
  ops.push_back([](Canvas& c) { c.restore(); });
  // The added clip and its restore reach everywhere, so cutting the result again keeps the pair
  // together.
  reaches.push_back(Rect::largest());
  const Rect drawn = drawn_.intersect(area);
  return std::make_shared<Picture>(std::move(ops), bounds_.intersect(area), drawn.isEmpty() ? Rect(0, 0, 0, 0) : drawn,
                                   readsBelow_, std::move(reaches));
}

PicturePtr PictureRecorder::endRecording() {
  // Content of a blurred layer spreads past the area recorded for each op, so choosing ops by
  // reach would drop some whose blur still shows.
  if (blurs_) reaches_.clear();
  auto p = std::make_shared<Picture>(std::move(ops_), bounds_, drawn_, readsBelow_, std::move(reaches_));
  ops_.clear();
  reaches_.clear();
  blurs_ = false;
  levels_.assign(1, Level{});
  drawn_ = Rect(0, 0, 0, 0);
  readsBelow_ = false;
  return p;
}

// Same mapping as painted(), but leaves drawn_ alone, so asking has no effect on the recording.
Rect PictureRecorder::visiblePart(const Rect& r) const {
  const Level& l = levels_.back();
  QRectF d = l.tf.mapRect(r.qt());
  if (l.clip) d = d.intersected(*l.clip);
  return d.isEmpty() ? Rect(0, 0, 0, 0) : Rect::fromQt(d);
}

// Gives the clipped area in picture coordinates and adds it to drawn_. After a translate by 5 and
// a clip of 0 to 12, a span of 0 to 10 becomes 5 to 12.
Rect PictureRecorder::painted(const QRectF& r) {
  const Level& l = levels_.back();
  QRectF d = l.tf.mapRect(r);
  if (l.clip) d = d.intersected(*l.clip);
  if (d.isEmpty()) return Rect(0, 0, 0, 0);
  drawn_ = drawn_.expandToInclude(Rect::fromQt(d));
  return Rect::fromQt(d);
}

void PictureRecorder::add(Picture::Op op, Rect reach) {
  ops_.push_back(std::move(op));
  reaches_.push_back(reach);
}

// Inside a layer such a mode mixes with the layer's own pixels, so the picture does not depend on
// what lies under it.
void PictureRecorder::blends(BlendMode mode) {
  if (mode != BlendMode::srcOver && !levels_.back().inLayer) readsBelow_ = true;
}

Rect PictureRecorder::paintedEverywhere() {
  const Level& l = levels_.back();
  const Rect everywhere = l.clip ? Rect::fromQt(*l.clip) : Rect::largest();
  drawn_ = drawn_.expandToInclude(everywhere);
  return everywhere;
}

namespace {
// How far a paint reaches beyond its geometry: half the stroke and the blur.
double reach(const Paint& p) {
  // A stroke counts as at least 1 wide because a width of 0 still draws a hairline. A stroke of 4
  // with a blur sigma of 2 reaches 2 + 6 = 8.
  double r = p.style == PaintingStyle::stroke ? std::max(p.strokeWidth, 1.0) / 2 : 0;
  return r + 3 * p.maskBlurSigma;
}
QRectF grown(QRectF r, double by) { return by > 0 ? r.adjusted(-by, -by, by, by) : r; }
}  // namespace

void PictureRecorder::save() {
  ++depth_;
  levels_.push_back(levels_.back());
  add([](Canvas& c) { c.save(); });
}
void PictureRecorder::saveLayer(std::optional<Rect> b, const Paint& paint) {
  ++depth_;
  // Called before the new level is pushed: the paint's mode applies when the layer is composited
  // onto its parent, so the parent's inLayer decides.
  blends(paint.blendMode);
  levels_.push_back(levels_.back());
  levels_.back().inLayer = true;
  if (paint.imageBlurSigma > 0) {
    blurs_ = true;
    // What the layer holds spreads by its blur at restore: its drawn area is kept apart till then.
    Level& l = levels_.back();
    // The square root of the determinant is the mean scale: a sigma of 2 under a scale of 2
    // spreads by 3 * 2 * 2 = 12.
    l.blur = 3 * paint.imageBlurSigma * std::sqrt(std::abs(l.tf.determinant()));
    l.drawnBefore = drawn_;
    drawn_ = Rect(0, 0, 0, 0);
  }
  add([b, paint](Canvas& c) { c.saveLayer(b, paint); });
}

void PictureRecorder::restore() {
  // A restore at this depth is dropped rather than recorded, so playback does not see it either.
  if (depth_ <= 1) return;
  --depth_;
  if (const Level l = levels_.back(); l.blur > 0) {
    QRectF spread = drawn_.isEmpty() ? QRectF() : grown(drawn_.qt(), l.blur);
    if (l.clip) spread = spread.intersected(*l.clip);
    drawn_ = l.drawnBefore;
    if (!spread.isEmpty()) drawn_ = drawn_.expandToInclude(Rect::fromQt(spread));
  }
  levels_.pop_back();
  add([](Canvas& c) { c.restore(); });
}

void PictureRecorder::translate(double dx, double dy) {
  // The new step goes on the left because Qt applies the left factor first, as the canvas will at
  // playback: after scale(2), translate(10) takes x = 1 to 22.
  levels_.back().tf = QTransform::fromTranslate(dx, dy) * levels_.back().tf;
  add([=](Canvas& c) { c.translate(dx, dy); });
}
void PictureRecorder::scale(double sx, double sy) {
  levels_.back().tf = QTransform::fromScale(sx, sy) * levels_.back().tf;
  add([=](Canvas& c) { c.scale(sx, sy); });
}
void PictureRecorder::rotate(double r) {
  levels_.back().tf = QTransform().rotateRadians(r) * levels_.back().tf;
  add([=](Canvas& c) { c.rotate(r); });
}
void PictureRecorder::transform(const QTransform& t) {
  levels_.back().tf = t * levels_.back().tf;
  add([=](Canvas& c) { c.transform(t); });
}
void PictureRecorder::clipRect(const Rect& r, bool aa) {
  Level& l = levels_.back();
  // Under a rotation this is the bounding box, larger than the real clip: a 10 by 10 square turned
  // by 45 degrees counts as about 14.1 each way. Areas may come out too big, which merely keeps an
  // op that shows nothing.
  QRectF d = l.tf.mapRect(r.qt());
  l.clip = l.clip ? l.clip->intersected(d) : d;
  add([=](Canvas& c) { c.clipRect(r, aa); });
}
void PictureRecorder::clipPath(const QPainterPath& p, bool aa) {
  Level& l = levels_.back();
  QRectF d = l.tf.mapRect(p.boundingRect());
  l.clip = l.clip ? l.clip->intersected(d) : d;
  add([=](Canvas& c) { c.clipPath(p, aa); });
}
void PictureRecorder::drawPath(const QPainterPath& p, const Paint& paint) {
  const Rect where = painted(grown(p.boundingRect(), reach(paint)));
  blends(paint.blendMode);
  // Captures by value, since the op runs long after the caller's path and paint may be gone.
  add([=](Canvas& c) { c.drawPath(p, paint); }, where);
}

void PictureRecorder::drawRect(const Rect& r, const Paint& paint) {
  const Rect where = painted(grown(r.qt(), reach(paint)));
  blends(paint.blendMode);
  add([=](Canvas& c) { c.drawRect(r, paint); }, where);
}
void PictureRecorder::drawLine(Offset a, Offset b, const Paint& paint) {
  // Endpoints may run in either direction, hence normalized(). A horizontal line has no height and
  // painted() would take it for empty; growing it by at least 0.5 gives it a height of 1.
  const Rect where = painted(grown(QRectF(QPointF(a.dx, a.dy), QPointF(b.dx, b.dy)).normalized(), std::max(reach(paint), 0.5)));
  blends(paint.blendMode);
  add([=](Canvas& c) { c.drawLine(a, b, paint); }, where);
}

void PictureRecorder::drawColor(Color col, BlendMode m) {
  const Rect where = paintedEverywhere();
  blends(m);
  add([=](Canvas& c) { c.drawColor(col, m); }, where);
}
void PictureRecorder::drawBackdrop(const Paint& filter) {
  const Rect where = paintedEverywhere();
  // Set even inside a layer, unlike in blends().
  readsBelow_ = true;
  add([=](Canvas& c) { c.drawBackdrop(filter); }, where);
}
void PictureRecorder::drawBackdropShaded(const BackdropShade& shade, double pad) {
  const Rect where = paintedEverywhere();
  readsBelow_ = true;
  add([=](Canvas& c) { c.drawBackdropShaded(shade, pad); }, where);
}
void PictureRecorder::drawImageRect(const QImage& img, const Rect& s, const Rect& d, const Paint& paint) {
  const Rect where = painted(grown(d.qt(), reach(paint)));
  blends(paint.blendMode);
  add([=](Canvas& c) { c.drawImageRect(img, s, d, paint); }, where);
}

void PictureRecorder::drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) {
  Size s = p->paintedSize();
  // Glyphs may reach past the layout box (italics, tall marks).
  const Rect where = painted(grown(QRectF(at.dx, at.dy, s.width, s.height), 4));
  add([p, at](Canvas& c) { c.drawParagraph(p, at); }, where);
}

void PictureRecorder::drawPicture(const PicturePtr& pic) {
  // A null or empty picture keeps this zero area but is still recorded.
  Rect where(0, 0, 0, 0);
  if (pic && !pic->drawnBounds().isEmpty()) where = painted(pic->drawnBounds().qt());
  if (pic && pic->readsBelow() && !levels_.back().inLayer) readsBelow_ = true;
  // One nested picture without usable reaches makes this whole recording uncuttable too, as
  // endRecording() then drops every reach.
  if (pic && !pic->cuttable()) blurs_ = true;
  add([pic](Canvas& c) { c.drawPicture(pic); }, where);
}
void PictureRecorder::drawShadow(const QPainterPath& path, Color color, double elevation) {
  const Rect where = painted(grown(path.boundingRect(), 2 * elevation + 2));
  add([=](Canvas& c) { c.drawShadow(path, color, elevation); }, where);
}

void PictureRecorder::drawDeviceRaster(const Rect& bounds, const DeviceRaster& raster, const std::function<void(Canvas&)>& fallback) {
  // The area comes from `bounds` alone, so the raster and the fallback must both stay inside it; a
  // cut elsewhere leaves the op out.
  const Rect where = painted(bounds.qt());
  add([=](Canvas& c) { c.drawDeviceRaster(bounds, raster, fallback); }, where);
}

}  // namespace tk
