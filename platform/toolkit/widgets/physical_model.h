#pragma once
// Raised surfaces: a shape filled with a colour over an elevation shadow, its child clipped to it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QPainterPath>
#include <memory>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// Paints the shadow of its shape at `elevation` in `shadowColor`, fills the shape with `color`,
// then paints its child clipped to the shape by `clip` (none: unclipped). Hit only inside the shape.
class RenderPhysicalShape : public RenderProxyBox {
 public:
  const ShapeBorderPtr& shape() const { return shape_; }
  double elevation() const { return elevation_; }
  Color color() const { return color_; }
  Color shadowColor() const { return shadowColor_; }
  Clip clip() const { return clip_; }
  // Each marks paint on a change (the shape compared by value).
  void setShape(ShapeBorderPtr s);
  void setElevation(double e) { if (e == elevation_) return; elevation_ = e; markNeedsPaint(); }
  void setColor(Color c) { if (c == color_) return; color_ = c; markNeedsPaint(); }
  void setShadowColor(Color c) { if (c == shadowColor_) return; shadowColor_ = c; markNeedsPaint(); }
  void setClip(Clip c) { if (c == clip_) return; clip_ = c; markNeedsPaint(); }
  // The shape's outline in local coordinates.
  QPainterPath outline() const;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTest(HitTestResult& r, Offset p) override;
  // The shadow reaches past the box.
  Rect paintBounds() const override;

 private:
  ShapeBorderPtr shape_ = std::make_shared<RoundedRectangleBorder>();
  double elevation_ = 0;
  Color color_ = colors::black;
  Color shadowColor_ = colors::black;
  Clip clip_ = Clip::none;
};

// A raised shape (RenderPhysicalShape).
class PhysicalShape : public SingleChildRenderObjectView {
 public:
  PhysicalShape(ShapeBorderPtr shape, Color color, ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), shape(std::move(shape)), color(color) {}
  ShapeBorderPtr shape;
  Color color;
  double elevation = 0;
  Color shadowColor = colors::black;
  Clip clip = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// A raised rectangle, rounded rectangle or circle (RenderPhysicalShape).
class PhysicalModel : public SingleChildRenderObjectView {
 public:
  PhysicalModel(Color color, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), color(color) {}
  Color color;
  BoxShape shape = BoxShape::rectangle;
  BorderRadius borderRadius;
  double elevation = 0;
  Color shadowColor = colors::black;
  Clip clip = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
