/*
 * Sizes a box from the image's logical size, the optional width and height and the constraints,
 * then paints the image through the chosen fit. The work is done in logical pixels; the device
 * pixel ratio comes back only to express the source rectangle in image pixels.
 */
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

Size RenderImage::computeDryLayout(const BoxConstraints& c) {
  if (image_.isNull()) return c.constrain({width_.value_or(0), height_.value_or(0)});
  double dpr = image_.devicePixelRatio();
  Size natural(image_.width() / dpr, image_.height() / dpr);
  BoxConstraints cc = BoxConstraints::tightFor(width_.value_or(-1), height_.value_or(-1)).enforce(c);
  if (width_ && height_) return cc.constrain({*width_, *height_});
  // Keep the aspect ratio within the constraints.
  double w = natural.width, h = natural.height;
  // With only a width of 100 set, a 400 by 200 image becomes 100 by 50.
  if (width_) { h = h * *width_ / w; w = *width_; }
  else if (height_) { w = w * *height_ / h; h = *height_; }
  // The width is capped first, so the height check sees the rescaled height: 400 by 200 under
  // maxima of 200 and 50 becomes 200 by 100, then 100 by 50.
  if (w > cc.maxWidth) { h *= cc.maxWidth / w; w = cc.maxWidth; }
  if (h > cc.maxHeight) { w *= cc.maxHeight / h; h = cc.maxHeight; }
  return cc.constrain({w, h});
}

void RenderImage::paint(PaintingContext& ctx, Offset offset) {
  if (image_.isNull() || size.isEmpty()) return;
  double dpr = image_.devicePixelRatio();
  Size natural(image_.width() / dpr, image_.height() / dpr);
  auto [src, dst] = applyBoxFit(fit_, natural, size);
  // The part taken from the image is centred in it; alignment_ moves only the destination.
  Rect srcRect = Alignment::center().inscribe(src, Rect::fromOffsetSize({}, natural));
  Rect dstRect = alignment_.inscribe(dst, Rect::fromOffsetSize(offset, size));
  // At a ratio of 2, a logical source edge at 50 lies at image pixel 100.
  Rect srcPx{srcRect.left * dpr, srcRect.top * dpr, srcRect.right * dpr, srcRect.bottom * dpr};
  Paint p;
  p.filterQuality = quality_;
  if (color_) p.colorFilter = ColorFilter::fromMode(*color_, BlendMode::srcIn);
  ctx.canvas().drawImageRect(image_, srcPx, dstRect, p);
}

std::unique_ptr<RenderObject> RawImage::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderImage>();
  updateRenderObject(c, *r);
  return r;
}

void RawImage::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderImage&>(ro);
  r.setImage(image);
  r.setWidth(width);
  r.setHeight(height);
  r.setFit(fit);
  r.setColor(color);
}

}  // namespace tk
