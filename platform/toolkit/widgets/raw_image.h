#pragma once
// Paints an image fitted into the box.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class PaintingContext;

// Sizes itself to the given width and height, else to the image's logical size within the
// constraints keeping its aspect ratio, and paints the image fitted and aligned, tinted when a
// colour is set.
class RenderImage : public RenderBox {
 public:
  const QImage& image() const { return image_; }
  std::optional<double> width() const { return width_; }
  std::optional<double> height() const { return height_; }
  BoxFit fit() const { return fit_; }
  const Alignment& alignment() const { return alignment_; }
  const std::optional<Color>& color() const { return color_; }
  FilterQuality quality() const { return quality_; }
  // The image and the sizes mark layout, the rest paint, on a change (images compare by identity).
  void setImage(QImage img) { if (img.cacheKey() == image_.cacheKey()) return; image_ = std::move(img); markNeedsLayout(); }
  void setWidth(std::optional<double> v) { if (v == width_) return; width_ = v; markNeedsLayout(); }
  void setHeight(std::optional<double> v) { if (v == height_) return; height_ = v; markNeedsLayout(); }
  void setFit(BoxFit v) { if (v == fit_) return; fit_ = v; markNeedsPaint(); }
  void setAlignment(Alignment v) { if (v == alignment_) return; alignment_ = v; markNeedsPaint(); }
  void setColor(const std::optional<Color>& v) { if (v == color_) return; color_ = v; markNeedsPaint(); }
  void setQuality(FilterQuality v) { if (v == quality_) return; quality_ = v; markNeedsPaint(); }
  void performLayout() override { size = computeDryLayout(constraints()); }
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  QImage image_;
  std::optional<double> width_, height_;
  BoxFit fit_ = BoxFit::contain;
  Alignment alignment_;
  std::optional<Color> color_;  // tint with src-in
  FilterQuality quality_ = FilterQuality::medium;
};

// Paints an image (RenderImage).
class RawImage : public LeafRenderObjectView {
 public:
  explicit RawImage(QImage img) : image(std::move(img)) {}
  QImage image;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::optional<Color> color;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
