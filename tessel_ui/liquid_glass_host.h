#pragma once
// The glass host's render box and compositing layer: panes below it refract what the host has
// painted before them. The host holds one host layer while enabled; releasing it (glass turned
// off, the host gone) advances the process-wide capture epoch, so captures made for it are never
// shown again.
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "tessel_ui/kit_scopes.h"

#include <cstdint>

namespace tessel {

namespace glass {
// The capture epoch shared by hosts and panes.
int64_t captureEpoch();
void advanceCaptureEpoch();
}  // namespace glass

// The host's layer: its pixel ratio, quality and bounds.
class LiquidGlassHostLayer : public tk::ContainerLayer {
 public:
  QString describe() const override;
  double devicePixelRatio = 1;
  LiquidGlassQuality quality = LiquidGlassQuality::ultra;
  tk::Rect bounds{0, 0, 0, 0};
};

// Paints its child into a host layer while enabled; otherwise releases it and paints directly.
class RenderLiquidGlassHost : public tk::RenderProxyBox {
 public:
  ~RenderLiquidGlassHost() override;
  void setEnabled(bool e);
  void setDevicePixelRatio(double r);
  void setQuality(LiquidGlassQuality q);
  bool enabled() const { return enabled_; }
  bool alwaysNeedsCompositing() const override { return enabled_; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  const LiquidGlassHostLayer* hostLayer() const { return layer_.get(); }

 private:
  void release();
  bool enabled_ = false;
  double dpr_ = 1;
  LiquidGlassQuality quality_ = LiquidGlassQuality::ultra;
  tk::LayerHandle<LiquidGlassHostLayer> layer_;
};

}  // namespace tessel
