/*
 * Paints the child into one retained host layer while enabled, and straight into the given context
 * otherwise. The setters only store a value and mark the box dirty; the next paint creates,
 * updates or releases the layer.
 */
#include "tessel_ui/liquid_glass_host.h"

#include "platform/toolkit/rendering/painting_context.h"

namespace tessel {

namespace glass {
namespace {
int64_t& epoch() {
  static int64_t e = 0;
  return e;
}
}  // namespace
int64_t captureEpoch() { return epoch(); }
void advanceCaptureEpoch() { ++epoch(); }
}  // namespace glass

QString LiquidGlassHostLayer::describe() const {
  return QString("LiquidGlassHostLayer dpr %1 %2").arg(devicePixelRatio).arg(quality == LiquidGlassQuality::ultra ? "ultra" : "standard");
}

RenderLiquidGlassHost::~RenderLiquidGlassHost() { release(); }

void RenderLiquidGlassHost::setEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  // `alwaysNeedsCompositing` returns `enabled_`, so a repaint alone would leave the compositing
  // state stale.
  markNeedsCompositingBitsUpdate();
  markNeedsPaint();
}

void RenderLiquidGlassHost::setDevicePixelRatio(double r) {
  if (r == dpr_) return;
  dpr_ = r;
  markNeedsPaint();
}

void RenderLiquidGlassHost::setQuality(LiquidGlassQuality q) {
  if (q == quality_) return;
  quality_ = q;
  markNeedsPaint();
}

void RenderLiquidGlassHost::release() {
  // Without a layer the epoch stays put. Otherwise each paint of a disabled host would outdate
  // captures that belong to other hosts.
  if (!layer_) return;
  layer_.set(nullptr);
  glass::advanceCaptureEpoch();
}

void RenderLiquidGlassHost::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (!enabled_) {
    release();
    if (child_) ctx.paintChild(child_, offset);
    return;
  }
  // Created on the first enabled paint and reused afterwards, with its fields refreshed every
  // time.
  if (!layer_) layer_.set(std::make_shared<LiquidGlassHostLayer>());
  layer_->devicePixelRatio = dpr_;
  layer_->quality = quality_;
  layer_->bounds = tk::Rect::fromOffsetSize(offset, size);
  ctx.pushLayer(layer_.shared(), [this](tk::PaintingContext& c, tk::Offset o) {
    if (child_) c.paintChild(child_, o);
  }, offset);
}

}  // namespace tessel
