/*
 * Draws a decoration under or over a child and sets up that render object for two views.
 * DecoratedBox passes on its whole decoration, while ColoredBox wraps its colour in an otherwise
 * default one. Creating and updating go through the same setters, which ignore equal values, so an
 * update that changes nothing asks for no repaint.
 */
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

void RenderDecoratedBox::paint(PaintingContext& ctx, Offset offset) {
  Rect r = Rect::fromOffsetSize(offset, size);
  // Just one of the two calls draws, before or after the child, because later drawing covers
  // earlier drawing.
  if (!foreground_) paintDecoration(ctx.canvas(), decoration_, r);
  RenderProxyBox::paint(ctx, offset);
  if (foreground_) paintDecoration(ctx.canvas(), decoration_, r);
}

std::unique_ptr<RenderObject> DecoratedBox::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderDecoratedBox>();
  r->setDecoration(decoration);
  r->setForeground(foreground);
  return r;
}

void DecoratedBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& d = static_cast<RenderDecoratedBox&>(r);
  d.setDecoration(decoration);
  d.setForeground(foreground);
}

std::unique_ptr<RenderObject> ColoredBox::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderDecoratedBox>();
  BoxDecoration d;
  d.color = color;
  r->setDecoration(d);
  return r;
}

void ColoredBox::updateRenderObject(BuildContext&, RenderObject& r) const {
  BoxDecoration d;
  d.color = color;
  static_cast<RenderDecoratedBox&>(r).setDecoration(d);
}

}  // namespace tk
