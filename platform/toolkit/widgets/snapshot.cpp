/*
 * Captures a child into an image and paints that image in place of the child while a controller
 * allows it. The first permitted paint records the child into a layer of its own, rasterises it
 * and keeps the result for later paints. Controller notifications and changed settings drop the
 * image and mark paint, so the next paint captures again. Listening follows attachment, and
 * detaching releases both the listener and the image.
 */
#include "platform/toolkit/widgets/snapshot.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/media_query.h"
#include <QPainter>
#include <Qt>
#include <cmath>
#include <memory>

namespace tk {

namespace {

bool hostsPlatformView(const Layer& l) {
  if (l.kind() == LayerKind::platformView) return true;
  if (auto* c = dynamic_cast<const ContainerLayer*>(&l))
    for (auto& ch : c->children())
      if (hostsPlatformView(*ch)) return true;
  return false;
}

// Rasterises every layer except platform views (they only report a rectangle).
QImage rasterise(ContainerLayer& root, Size size, double dpr) {
  SceneBuilder b(dpr, nullptr);
  root.addToScene(b);
  Scene s = b.build();
  // Rounded up so a fractional edge keeps its pixels, and at least 1 each way: 100.5 by 20 at a
  // ratio of 1.5 gives 151 by 30.
  QImage img(std::max(1, int(std::ceil(size.width * dpr))), std::max(1, int(std::ceil(size.height * dpr))),
             QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before drawing.
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PainterCanvas c(p, dpr);
    s.picture->playback(c);
    c.finish();
  }
  return img;
}

}  // namespace

void SnapshotPainter::paintSnapshot(PaintingContext& ctx, Offset offset, Size size, const QImage& image, double) {
  Paint p;
  // The source is in image pixels and the target in logical units, so the scaling follows from the
  // two rectangles and the ratio is not needed.
  p.filterQuality = FilterQuality::low;
  ctx.canvas().drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()), Rect::fromOffsetSize(offset, size), p);
}

std::shared_ptr<SnapshotPainter> defaultSnapshotPainter() {
  static const auto painter = std::make_shared<SnapshotPainter>();
  return painter;
}

RenderSnapshot::~RenderSnapshot() { unlisten(); }

void RenderSnapshot::setController(SnapshotController* c) {
  if (c == controller_) return;
  // Must come before the pointer changes, since the listener is removed from the controller held
  // at that moment.
  if (attached()) unlisten();
  controller_ = c;
  if (attached()) listen();
  dropImage();
  markNeedsPaint();
}

void RenderSnapshot::setMode(SnapshotMode m) {
  if (m == mode_) return;
  mode_ = m;
  dropImage();
  markNeedsPaint();
}

void RenderSnapshot::setDevicePixelRatio(double d) {
  if (d == dpr_) return;
  dpr_ = d;
  dropImage();
  markNeedsPaint();
}

void RenderSnapshot::setPainter(std::shared_ptr<SnapshotPainter> p) {
  // Null is replaced before the comparison, so a view without a painter does not repaint on each
  // rebuild.
  if (!p) p = defaultSnapshotPainter();
  if (p == painter_) return;
  painter_ = std::move(p);
  markNeedsPaint();
}

void RenderSnapshot::attach(PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listen();
}

void RenderSnapshot::detach() {
  unlisten();
  dropImage();
  RenderProxyBox::detach();
}

void RenderSnapshot::listen() {
  // A nonzero token means a listener is already registered, so a second call adds none.
  if (!controller_ || token_) return;
  token_ = controller_->addListener([this] {
    dropImage();
    markNeedsPaint();
  });
}

void RenderSnapshot::unlisten() {
  if (controller_ && token_) controller_->removeListener(token_);
  token_ = 0;
}

void RenderSnapshot::dropImage() { image_ = QImage(); }

bool RenderSnapshot::capture() {
  auto layer = std::make_shared<OffsetLayer>();
  {
    PaintingContext c(layer.get(), Rect::fromOffsetSize({}, size));
    // Recorded at the origin, so the image stays valid when the box is painted at another offset.
    c.paintChild(child_, Offset());
    c.stopRecordingIfNeeded();
  }
  if (mode_ != SnapshotMode::forced && hostsPlatformView(*layer)) {
    if (mode_ == SnapshotMode::normal)
      ErrorReporter::report({"widgets", "while capturing a snapshot",
                             "The subtree hosts a platform view, which cannot be captured; it is painted live"});
    return false;
  }
  image_ = rasterise(*layer, size, dpr_);
  // Kept because the box may change size later: without auto-resize, an image taken at 100 by 50
  // is still drawn at that size after the box grows.
  imageSize_ = size;
  ++captures_;
  return true;
}

void RenderSnapshot::paint(PaintingContext& ctx, Offset offset) {
  auto live = [this](PaintingContext& c, Offset o) { if (child_) c.paintChild(child_, o); };
  if (!child_ || size.isEmpty() || !controller_ || !controller_->allowSnapshotting()) {
    // Dropped here too, so that snapshotting starts from a fresh capture once it is possible
    // again.
    dropImage();
    return painter_->paint(ctx, offset, size, live);
  }
  if (!image_.isNull() && autoresize_ && imageSize_ != size) dropImage();
  if (image_.isNull() && !capture()) return painter_->paint(ctx, offset, size, live);
  painter_->paintSnapshot(ctx, offset, imageSize_, image_, dpr_);
}

std::unique_ptr<RenderObject> SnapshotView::createRenderObject(BuildContext& ctx) const {
  auto r = std::make_unique<RenderSnapshot>();
  // Creation goes through the update path, so both apply the same settings.
  updateRenderObject(ctx, *r);
  return r;
}

void SnapshotView::updateRenderObject(BuildContext& ctx, RenderObject& ro) const {
  auto& r = static_cast<RenderSnapshot&>(ro);
  r.setController(controller);
  r.setMode(mode);
  r.setAutoresize(autoresize);
  r.setDevicePixelRatio(MediaQuery::devicePixelRatioOf(ctx));
  r.setPainter(painter);
}

}  // namespace tk
