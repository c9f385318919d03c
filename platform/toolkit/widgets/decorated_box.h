#pragma once
// Paints a decoration behind or in front of its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class PaintingContext;

// Paints its decoration behind (or, as foreground, in front of) its child; hit where the
// decoration's shape covers.
class RenderDecoratedBox : public RenderProxyBox {
 public:
  const BoxDecoration& decoration() const { return decoration_; }
  bool foreground() const { return foreground_; }
  // Each marks paint when the value changes.
  void setDecoration(const BoxDecoration& d) { if (d == decoration_) return; decoration_ = d; markNeedsPaint(); }
  void setForeground(bool f) { if (f == foreground_) return; foreground_ = f; markNeedsPaint(); }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestSelf(Offset p) override { return decoration_.hitTest(size, p); }

 private:
  BoxDecoration decoration_;
  bool foreground_ = false;
};

// Paints a decoration around its child (RenderDecoratedBox).
class DecoratedBox : public SingleChildRenderObjectView {
 public:
  DecoratedBox(BoxDecoration d, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), decoration(std::move(d)) {}
  BoxDecoration decoration;
  bool foreground = false;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Fills its box with a colour behind its child.
class ColoredBox : public SingleChildRenderObjectView {
 public:
  ColoredBox(Color c, ViewPtr child = {}) : SingleChildRenderObjectView(std::move(child)), color(c) {}
  Color color;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
