/*
 * Limits a child's painting and hits to a shape. clipPath turns the shape and the laid-out size
 * into a local path, which serves painting where no simpler clip fits and hit tests on shapes
 * other than a rectangle. The functions at the end fill in a ClipView, whose fields
 * updateRenderObject copies to the render object.
 */
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QPainterPath>
#include <functional>
#include <memory>
#include <utility>

namespace tk {

QPainterPath RenderClip::clipPath() const {
  Rect r = Rect::fromOffsetSize({}, size);
  switch (shape_) {
    case ClipShape::rect: return rectPath(r);
    case ClipShape::rrect: return rrectPath({r, radius_});
    case ClipShape::superellipse: return superellipsePath({r, radius_});
    case ClipShape::oval: { QPainterPath p; p.addEllipse(r.qt()); return p; }
    // Without a clipper the whole box is the clip.
    case ClipShape::path: return clipper_ ? clipper_(size) : rectPath(r);
  }
  return rectPath(r);
}

void RenderClip::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  auto body = [this](PaintingContext& c, Offset o) { c.paintChild(child_, o); };
  // Rectangles and rounded rectangles have clip calls of their own, so no path is built for them.
  if (shape_ == ClipShape::rect) ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size), body, clip_);
  else if (shape_ == ClipShape::rrect) ctx.pushClipRRect(needsCompositing(), offset, {Rect::fromOffsetSize({}, size), radius_}, body, clip_);
  else ctx.pushClipPath(needsCompositing(), offset, clipPath(), body, clip_);
}

bool RenderClip::hitTest(HitTestResult& r, Offset p) {
  // With Clip::none nothing is cut off, so the shape blocks no hits. In a 100 by 100 oval the
  // point (5, 5) is about 64 from the centre, beyond the radius of 50, and is refused.
  if (clip_ != Clip::none && shape_ != ClipShape::rect && !clipPath().contains(p.qt())) return false;
  return RenderProxyBox::hitTest(r, p);
}

std::unique_ptr<RenderObject> ClipView::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderClip>();
  updateRenderObject(c, *r);
  return r;
}

void ClipView::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderClip&>(ro);
  r.setShape(shape);
  r.setRadius(radius);
  // setClipper marks paint on each call, so other shapes skip it and avoid a repaint on every
  // update.
  if (shape == ClipShape::path) r.setClipper(clipper);
  r.setClip(clip);
}

std::shared_ptr<ClipView> ClipRect(ViewPtr child, Clip clip) {
  auto v = mk<ClipView>(ClipShape::rect, std::move(child));
  v->clip = clip;
  return v;
}

std::shared_ptr<ClipView> ClipRRect(BorderRadius r, ViewPtr child, Clip clip) {
  auto v = mk<ClipView>(ClipShape::rrect, std::move(child));
  v->radius = r;
  v->clip = clip;
  return v;
}

std::shared_ptr<ClipView> ClipRSuperellipse(BorderRadius r, ViewPtr child, Clip clip) {
  auto v = mk<ClipView>(ClipShape::superellipse, std::move(child));
  v->radius = r;
  v->clip = clip;
  return v;
}

// The clip mode is not a parameter here or in ClipPath; both keep the view's anti-aliased default.
std::shared_ptr<ClipView> ClipOval(ViewPtr child) { return mk<ClipView>(ClipShape::oval, std::move(child)); }
std::shared_ptr<ClipView> ClipPath(std::function<QPainterPath(Size)> clipper, ViewPtr child) {
  auto v = mk<ClipView>(ClipShape::path, std::move(child));
  v->clipper = std::move(clipper);
  return v;
}

}  // namespace tk
