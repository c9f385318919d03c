#pragma once
// Clips its child to a rectangle, rounded rectangle, superellipse, oval or path.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QPainterPath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// The shapes a clip can take.
enum class ClipShape { rect, rrect, superellipse, path, oval };

// Paints its child inside the shape (anti-aliased unless the clip says otherwise) and ignores
// hits outside it.
class RenderClip : public RenderProxyBox {
 public:
  ClipShape shape() const { return shape_; }
  const BorderRadius& radius() const { return radius_; }
  Clip clip() const { return clip_; }
  // Each marks paint: the shape, radius and clip on a change, a clipper always (it cannot be compared).
  void setShape(ClipShape v) { if (v == shape_) return; shape_ = v; markNeedsPaint(); }
  void setRadius(const BorderRadius& v) { if (v == radius_) return; radius_ = v; markNeedsPaint(); }
  void setClip(Clip v) { if (v == clip_) return; clip_ = v; markNeedsPaint(); }
  void setClipper(std::function<QPainterPath(Size)> c) { clipper_ = std::move(c); markNeedsPaint(); }
  // The clip in local coordinates.
  QPainterPath clipPath() const;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTest(HitTestResult& r, Offset p) override;
  std::optional<Rect> describeApproximatePaintClip(const RenderObject*) const override { return paintBounds(); }

 private:
  ClipShape shape_ = ClipShape::rect;
  BorderRadius radius_;
  std::function<QPainterPath(Size)> clipper_;
  Clip clip_ = Clip::antiAlias;
};

// Clips its child (RenderClip); made by the functions below.
class ClipView : public SingleChildRenderObjectView {
 public:
  ClipView(ClipShape s, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), shape(s) {}
  ClipShape shape;
  BorderRadius radius;
  std::function<QPainterPath(Size)> clipper;
  Clip clip = Clip::antiAlias;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Clips to the box, its rounded rectangle or superellipse, its oval or a path made for its size.
std::shared_ptr<ClipView> ClipRect(ViewPtr child, Clip clip = Clip::hardEdge);
std::shared_ptr<ClipView> ClipRRect(BorderRadius r, ViewPtr child, Clip clip = Clip::antiAlias);
std::shared_ptr<ClipView> ClipRSuperellipse(BorderRadius r, ViewPtr child, Clip clip = Clip::antiAlias);
std::shared_ptr<ClipView> ClipOval(ViewPtr child);
std::shared_ptr<ClipView> ClipPath(std::function<QPainterPath(Size)> clipper, ViewPtr child);

}  // namespace tk
