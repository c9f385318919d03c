/*
 * Sizes an SVG from the given dimensions or its own proportions and draws it through a cached
 * raster. updateRenderObject feeds the setters, layout settles the size, and paint rasterises at
 * that size only when the cache does not match. Setters that change the picture empty raster_; a
 * new size is caught by comparing rasterSize_.
 */
#include "platform/toolkit/widgets/svg_picture.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include <memory>

namespace tk {

Size RenderSvgPicture::computeDryLayout(const BoxConstraints& c) {
  Size natural = svg_ ? svg_->intrinsicSize() : Size{};
  BoxConstraints cc = BoxConstraints::tightFor(width_.value_or(-1), height_.value_or(-1)).enforce(c);
  if (width_ && height_) return cc.constrain({*width_, *height_});
  double w = natural.width, h = natural.height;
  // Without a usable natural size there is no ratio to keep, and the scaling below would divide by
  // zero.
  if (w <= 0 || h <= 0) return cc.constrain({width_.value_or(0), height_.value_or(0)});
  // The other side is scaled first, while w still holds the natural width: 200 x 100 at width 50
  // gives height 25.
  if (width_) { h = h * *width_ / w; w = *width_; }
  else if (height_) { w = w * *height_ / h; h = *height_; }
  if (w > cc.maxWidth) { h *= cc.maxWidth / w; w = cc.maxWidth; }
  if (h > cc.maxHeight) { w *= cc.maxHeight / h; h = cc.maxHeight; }
  return cc.constrain({w, h});
}

void RenderSvgPicture::paint(PaintingContext& ctx, Offset offset) {
  if (!svg_ || size.isEmpty()) return;
  if (raster_.isNull() || !(rasterSize_ == size)) {
    raster_ = svg_->render(size, dpr_, color_);
    rasterSize_ = size;
    ++rasterCount_;
  }
  Paint p;
  p.filterQuality = FilterQuality::medium;
  ctx.canvas().drawImageRect(raster_, Rect(0, 0, raster_.width(), raster_.height()), Rect::fromOffsetSize(offset, size),
                             p);
}

std::unique_ptr<RenderObject> SvgPicture::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderSvgPicture>();
  updateRenderObject(c, *r);
  return r;
}

void SvgPicture::updateRenderObject(BuildContext& c, RenderObject& ro) const {
  auto& r = static_cast<RenderSvgPicture&>(ro);
  r.setSvg(svg);
  r.setWidth(width);
  r.setHeight(height);
  r.setCurrentColor(currentColor);
  r.setDevicePixelRatio(MediaQuery::devicePixelRatioOf(c));
}

}  // namespace tk
