#pragma once
// The glass host's render box and compositing layer: panes below it refract what the host has
// painted before them. The host holds one host layer while enabled; releasing it (glass turned
// off, the host gone) advances the process-wide capture epoch, so captures made for it are never
// shown again.
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/theme/kit_scopes.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tessel {

namespace glass {
// The capture epoch shared by hosts and panes.
int64_t captureEpoch();
void advanceCaptureEpoch();

// What else decides a placement: the haze pass takes `hazeBlur`; a holding pane captures its hold
// too (`hold`, host coordinates), blurs at most `holdFrost` and keeps `kept` while it serves.
struct PlaceOptions {
  bool haze = false;
  std::optional<tk::Rect> hold;
  std::optional<double> holdFrost;
  const Placement* kept = nullptr;
};
// Where and how finely one pane's backdrop is captured: `device` is the pane's rectangle in host
// coordinates, `scale` the larger scale of its transform into the host. Nothing when the pane
// cannot be captured (no size or scale, or outside `bounds`).
std::optional<Placement> place(const tk::Rect& device, double scale, const LiquidGlassStyle& style, const tk::Rect& bounds,
                               double devicePixelRatio, const PlaceOptions& options = {});
}  // namespace glass

// The host's layer: its pixel ratio, quality and bounds. Added to a scene with no host layer above
// it, it first captures the backdrop of every glass pane below it: panes stacked over others go a
// level up and see the glass below them; each level is rendered into one atlas image, one band per
// blur, reused while what it draws is unchanged. It owns its atlases; the panes hold their slices.
class LiquidGlassHostLayer : public tk::ContainerLayer {
 public:
  ~LiquidGlassHostLayer() override;
  void addToScene(tk::SceneBuilder& b) override;
  QString describe() const override;
  double devicePixelRatio = 1;
  LiquidGlassQuality quality = LiquidGlassQuality::ultra;
  tk::Rect bounds{0, 0, 0, 0};

  // One band of an atlas: where it sits, its blur, and what its replay drew.
  struct Band {
    tk::ReplayKey drawn;
    QRect rect;
    double sigma = 0;
  };
  struct Level {
    std::vector<Band> bands;
    std::shared_ptr<const QImage> image;
  };
  // The cached atlas of each level of the last pass.
  const std::vector<Level>& levels() const { return levels_; }
  // What the last pass did, for inspection.
  struct PassStats {
    int panes = 0, levels = 0, bands = 0, renderedLevels = 0;
  };
  const PassStats& lastPass() const { return stats_; }
  // Runs the capture pass now (addToScene does it).
  void capture();

 private:
  std::vector<Level> levels_;
  std::vector<LiquidGlassLayer*> captured_;
  std::vector<std::weak_ptr<tk::Layer>> capturedRefs_;
  PassStats stats_;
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

// The subtree whose glass panes share one backdrop capture.
class LiquidGlassHost : public tk::ProxyView {
 public:
  LiquidGlassHost(bool enabled, tk::ViewPtr child) : ProxyView(std::move(child)), enabled(enabled) {}
  std::unique_ptr<tk::Element> createElement() const override;
  bool enabled;
};

}  // namespace tessel
