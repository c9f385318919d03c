#pragma once
// Draws an SVG document fitted into the box, its currentColor paints in a given colour.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/svg_image.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class PaintingContext;

// Sizes itself to the given width and height (else the document's own size, fitted within the
// constraints keeping its aspect ratio) and paints the document scaled to fit and centred. The
// rasterised picture is kept until the document, colour, size or pixel ratio changes.
class RenderSvgPicture : public RenderBox {
 public:
  const std::shared_ptr<const SvgImage>& svg() const { return svg_; }
  std::optional<double> width() const { return width_; }
  std::optional<double> height() const { return height_; }
  const std::optional<Color>& currentColor() const { return color_; }
  double devicePixelRatio() const { return dpr_; }
  // The document and the sizes mark layout, the colour and the ratio paint, on a change.
  void setSvg(std::shared_ptr<const SvgImage> s) { if (s == svg_) return; svg_ = std::move(s); raster_ = {}; markNeedsLayout(); }
  void setWidth(std::optional<double> v) { if (v == width_) return; width_ = v; markNeedsLayout(); }
  void setHeight(std::optional<double> v) { if (v == height_) return; height_ = v; markNeedsLayout(); }
  void setCurrentColor(const std::optional<Color>& c) { if (c == color_) return; color_ = c; raster_ = {}; markNeedsPaint(); }
  void setDevicePixelRatio(double d) { if (d == dpr_) return; dpr_ = d; raster_ = {}; markNeedsPaint(); }
  void performLayout() override { size = computeDryLayout(constraints()); }
  Size computeDryLayout(const BoxConstraints& c) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  // How many times the document was rasterised (a cache check for tests).
  int rasterCount() const { return rasterCount_; }

 private:
  std::shared_ptr<const SvgImage> svg_;
  std::optional<double> width_, height_;
  std::optional<Color> color_;
  double dpr_ = 1;
  QImage raster_;
  Size rasterSize_;
  int rasterCount_ = 0;
};

// Shows an SVG document (RenderSvgPicture); `currentColor` is what its currentColor paints take.
class SvgPicture : public LeafRenderObjectView {
 public:
  explicit SvgPicture(std::shared_ptr<const SvgImage> svg) : svg(std::move(svg)) {}
  std::shared_ptr<const SvgImage> svg;
  std::optional<double> width, height;
  std::optional<Color> currentColor;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};

}  // namespace tk
