/*
 * Turns paint calls into a layer tree. Drawing goes into a picture layer that is opened on first
 * use, and whatever adds another layer first closes that recording, so the container's children
 * stay in paint order. Effects either become a container layer painted through a nested context,
 * or plain canvas state around the callback when no compositing is needed. Layers kept in a handle
 * are emptied and refilled across paints instead of being created again.
 */
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include <QPainterPath>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

PaintingContext::PaintingContext(ContainerLayer* container, Rect bounds) : container_(container), bounds_(bounds) {}
Canvas& PaintingContext::canvas() {
  // The picture layer joins the container at the first draw, which fixes its place in the order,
  // but its picture stays null until the recording is stopped. Fetch the canvas again after adding
  // a layer or painting a child: the recorder behind an earlier reference may be gone.
  if (!recorder_) {
    current_ = std::make_shared<PictureLayer>(bounds_);
    recorder_ = std::make_unique<PictureRecorder>(bounds_);
    container_->append(current_);
  }
  return *recorder_;
}

void PaintingContext::stopRecordingIfNeeded() {
  if (!recorder_) return;
  current_->picture = recorder_->endRecording();
  recorder_.reset();
  current_.reset();
}

void PaintingContext::addLayer(LayerPtr layer) {
  stopRecordingIfNeeded();
  container_->append(std::move(layer));
}

void PaintingContext::paintChild(RenderObject* child, Offset offset) {
  if (child->isRepaintBoundary()) {
    stopRecordingIfNeeded();
    // A child that is not dirty keeps the pictures of its last paint. Since it was painted from a
    // zero offset, moving it only changes the offset of its layer.
    if (child->needsPaint_ || !child->layer) repaintCompositedChild(child);
    child->layer->offset = offset;
    container_->append(child->layer);
  } else {
    child->paintWithContext(*this, offset);
  }
}

void PaintingContext::repaintCompositedChild(RenderObject* child) {
  if (!child->layer) child->layer = std::make_shared<OffsetLayer>();
  else child->layer->removeAllChildren();
  child->layer->repaintBoundary = true;
  child->layer->fresh = true;
  if (child->owner_) child->owner_->stats.repaints++;
  PaintingContext ctx(child->layer.get(), child->paintBounds());
  child->paintWithContext(ctx, Offset());
  // Without this the last picture layer would be left with no picture, as nothing else ends the
  // recording of this local context.
  ctx.stopRecordingIfNeeded();
}

void PaintingContext::pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& fn, Offset offset,
                                std::optional<Rect> bounds) {
  // Ends the current picture so that it lies below the new layer; drawing after fn opens another
  // picture above it.
  stopRecordingIfNeeded();
  layer->removeAllChildren();
  layer->fresh = true;
  container_->append(layer);
  PaintingContext child(layer.get(), bounds.value_or(bounds_));
  fn(child, offset);
  child.stopRecordingIfNeeded();
}

namespace {
// The handle's layer, taken out of the tree it was in, or a new one the handle keeps.
template <class L>
std::shared_ptr<L> keptLayer(LayerHandle<L>* oldLayer, const std::function<std::shared_ptr<L>()>& make) {
  // A disposed layer is not reused; its place in the handle goes to the new one.
  if (oldLayer && *oldLayer && !oldLayer->get()->disposed()) {
    std::shared_ptr<L> l = oldLayer->shared();
    // A layer has a single parent pointer, so it leaves its old container before pushLayer appends
    // it to the current one.
    l->remove();
    return l;
  }
  std::shared_ptr<L> l = make();
  if (oldLayer) oldLayer->set(l);
  return l;
}

// The clip layer for this paint: the handle's, updated to the new shape, or a new one it keeps.
std::shared_ptr<ClipPathLayer> clipLayerFor(LayerHandle<ClipPathLayer>* oldLayer, LayerKind kind, QPainterPath path,
                                            Rect bounds, Clip clip) {
  auto l = keptLayer<ClipPathLayer>(oldLayer, [&] { return std::make_shared<ClipPathLayer>(kind, path, bounds, clip); });
  // A reused layer still has the shape of its last paint, so all four fields are written again.
  l->kind_ = kind;
  l->path = std::move(path);
  l->clipBounds = bounds;
  l->clip = clip;
  return l;
}
}  // namespace

void PaintingContext::pushClipRect(bool needsCompositing, Offset offset, const Rect& r, const Painter& fn, Clip clip,
                                   LayerHandle<ClipPathLayer>* oldLayer) {
  if (clip == Clip::none) {
    // Lets go of the kept layer, so a later composited paint starts with a new one.
    if (oldLayer) oldLayer->set(nullptr);
    return fn(*this, offset);
  }
  Rect rr = r.shift(offset);
  if (needsCompositing) {
    QPainterPath p;
    p.addRect(rr.qt());
    pushLayer(clipLayerFor(oldLayer, LayerKind::clipRect, p, rr, clip), fn, offset, rr);
  } else {
    if (oldLayer) oldLayer->set(nullptr);
    // save and restore must reach the same recorder, so fn must not add a layer on this branch;
    // callers pass needsCompositing when it may.
    canvas().save();
    canvas().clipRect(rr, clip != Clip::hardEdge);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushClipRRect(bool needsCompositing, Offset offset, const RRect& r, const Painter& fn, Clip clip,
                                    LayerHandle<ClipPathLayer>* oldLayer) {
  if (clip == Clip::none) {
    if (oldLayer) oldLayer->set(nullptr);
    return fn(*this, offset);
  }
  RRect rr{r.rect.shift(offset), r.radius};
  if (needsCompositing) {
    pushLayer(clipLayerFor(oldLayer, LayerKind::clipRRect, rrectPath(rr), rr.rect, clip), fn, offset, rr.rect);
  } else {
    if (oldLayer) oldLayer->set(nullptr);
    canvas().save();
    canvas().clipRRect(rr, clip != Clip::hardEdge);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushClipPath(bool needsCompositing, Offset offset, const QPainterPath& p, const Painter& fn,
                                   Clip clip, LayerHandle<ClipPathLayer>* oldLayer) {
  if (clip == Clip::none) {
    if (oldLayer) oldLayer->set(nullptr);
    return fn(*this, offset);
  }
  QPainterPath pp = p.translated(offset.qt());
  // The bounds come from the shifted path, in the same coordinates fn paints in.
  Rect b = Rect::fromQt(pp.boundingRect());
  if (needsCompositing) {
    pushLayer(clipLayerFor(oldLayer, LayerKind::clipPath, pp, b, clip), fn, offset, b);
  } else {
    if (oldLayer) oldLayer->set(nullptr);
    canvas().save();
    canvas().clipPath(pp, clip != Clip::hardEdge);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushOpacity(Offset offset, double alpha, const Painter& fn, LayerHandle<OpacityLayer>* oldLayer) {
  auto l = keptLayer<OpacityLayer>(oldLayer, [&] { return std::make_shared<OpacityLayer>(alpha, offset); });
  l->alpha = alpha;
  l->offset = offset;
  // The layer carries the offset, so fn paints from zero; passing it on as well would shift the
  // content twice.
  pushLayer(l, fn, Offset());
}

void PaintingContext::pushTransform(bool needsCompositing, Offset offset, const QTransform& t, const Painter& fn) {
  // Applies t about the offset instead of the container's origin. With offset (10, 20) and a scale
  // of 2, (10, 20) stays put and (15, 20) goes to (5, 0), (10, 0), then (20, 20). That is why fn
  // still receives the offset.
  QTransform eff = QTransform::fromTranslate(-offset.dx, -offset.dy) * t * QTransform::fromTranslate(offset.dx, offset.dy);
  if (needsCompositing) {
    pushLayer(std::make_shared<TransformLayer>(eff), fn, offset);
  } else {
    canvas().save();
    canvas().transform(eff);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushColorFilter(Offset offset, const ColorFilter& f, const Painter& fn, LayerHandle<ColorFilterLayer>* oldLayer) {
  auto l = keptLayer<ColorFilterLayer>(oldLayer, [&] { return std::make_shared<ColorFilterLayer>(f); });
  // Needed for a reused layer, whose filter may differ from the one asked for now.
  l->filter = f;
  pushLayer(l, fn, offset);
}

}  // namespace tk
