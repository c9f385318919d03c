#pragma once
// Blurs and filters what lies behind its child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class PaintingContext;

// Blurs (and optionally colour-filters) what lies behind it inside the nearest clip, then paints
// the child over it. Wrap it in a ClipRect / ClipRRect to bound the filtered area.
// Pushes a backdrop-filter layer (blur, then the optional colour filter) under its child; while
// switched off it only paints the child.
class RenderBackdropFilter : public RenderProxyBox {
 public:
  double sigma() const { return sigma_; }
  const std::optional<ColorFilter>& colorFilter() const { return colorFilter_; }
  bool enabled() const { return enabled_; }
  // Each marks paint when the value changes.
  void setSigma(double v) { if (v == sigma_) return; sigma_ = v; markNeedsPaint(); }
  void setColorFilter(const std::optional<ColorFilter>& v) { if (v == colorFilter_) return; colorFilter_ = v; markNeedsPaint(); }
  void setEnabled(bool v) { if (v == enabled_) return; enabled_ = v; markNeedsPaint(); }

  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  double sigma_ = 0;
  std::optional<ColorFilter> colorFilter_;
  bool enabled_ = true;
};

// Blurs and filters what lies behind its child (RenderBackdropFilter).
class BackdropFilter : public SingleChildRenderObjectView {
 public:
  BackdropFilter(double sigma, ViewPtr child, std::optional<ColorFilter> f = {})
      : SingleChildRenderObjectView(std::move(child)), sigma(sigma), colorFilter(f) {}
  double sigma;
  std::optional<ColorFilter> colorFilter;
  bool enabled = true;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
