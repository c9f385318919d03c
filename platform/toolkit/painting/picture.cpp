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

void Picture::playback(Canvas& c) const {
  if (disposed_) return;
  int n = c.saveCount();
  for (auto& op : ops_) op(c);
  c.restoreToCount(n);
}

QImage Picture::toImageSync(int width, int height, double dpr) const {
  QImage img(int(std::ceil(width * dpr)), int(std::ceil(height * dpr)), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PainterCanvas c(p, dpr);
    playback(c);
    c.finish();
  }
  img.setDevicePixelRatio(dpr);
  return img;
}

void Picture::dispose() {
  disposed_ = true;
  ops_.clear();
}

PicturePtr PictureRecorder::endRecording() {
  auto p = std::make_shared<Picture>(std::move(ops_), bounds_);
  ops_.clear();
  return p;
}

void PictureRecorder::save() { ++depth_; ops_.push_back([](Canvas& c) { c.save(); }); }
void PictureRecorder::saveLayer(std::optional<Rect> b, const Paint& paint) {
  ++depth_;
  ops_.push_back([b, paint](Canvas& c) { c.saveLayer(b, paint); });
}

void PictureRecorder::restore() {
  if (depth_ <= 1) return;
  --depth_;
  ops_.push_back([](Canvas& c) { c.restore(); });
}

void PictureRecorder::translate(double dx, double dy) { ops_.push_back([=](Canvas& c) { c.translate(dx, dy); }); }
void PictureRecorder::scale(double sx, double sy) { ops_.push_back([=](Canvas& c) { c.scale(sx, sy); }); }
void PictureRecorder::rotate(double r) { ops_.push_back([=](Canvas& c) { c.rotate(r); }); }
void PictureRecorder::transform(const QTransform& t) { ops_.push_back([=](Canvas& c) { c.transform(t); }); }
void PictureRecorder::clipRect(const Rect& r, bool aa) { ops_.push_back([=](Canvas& c) { c.clipRect(r, aa); }); }
void PictureRecorder::clipPath(const QPainterPath& p, bool aa) { ops_.push_back([=](Canvas& c) { c.clipPath(p, aa); }); }
void PictureRecorder::drawPath(const QPainterPath& p, const Paint& paint) {
  ops_.push_back([=](Canvas& c) { c.drawPath(p, paint); });
}

void PictureRecorder::drawRect(const Rect& r, const Paint& paint) { ops_.push_back([=](Canvas& c) { c.drawRect(r, paint); }); }
void PictureRecorder::drawLine(Offset a, Offset b, const Paint& paint) {
  ops_.push_back([=](Canvas& c) { c.drawLine(a, b, paint); });
}

void PictureRecorder::drawColor(Color col, BlendMode m) { ops_.push_back([=](Canvas& c) { c.drawColor(col, m); }); }
void PictureRecorder::drawBackdrop(const Paint& filter) { ops_.push_back([=](Canvas& c) { c.drawBackdrop(filter); }); }
void PictureRecorder::drawBackdropShaded(const BackdropShade& shade, double pad) {
  ops_.push_back([=](Canvas& c) { c.drawBackdropShaded(shade, pad); });
}
void PictureRecorder::drawImageRect(const QImage& img, const Rect& s, const Rect& d, const Paint& paint) {
  ops_.push_back([=](Canvas& c) { c.drawImageRect(img, s, d, paint); });
}

void PictureRecorder::drawParagraph(std::shared_ptr<const Paragraph> p, Offset at) {
  ops_.push_back([p, at](Canvas& c) { c.drawParagraph(p, at); });
}

void PictureRecorder::drawPicture(const PicturePtr& pic) { ops_.push_back([pic](Canvas& c) { c.drawPicture(pic); }); }
void PictureRecorder::drawShadow(const QPainterPath& path, Color color, double elevation) {
  ops_.push_back([=](Canvas& c) { c.drawShadow(path, color, elevation); });
}

}  // namespace tk
