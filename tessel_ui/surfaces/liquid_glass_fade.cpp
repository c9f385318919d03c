/*
 * Composites a child through a layer kept between paints: one render object fades the child by an
 * animation's value, the other lays a colour wash under it. Both listen to their source only while
 * attached, with a token of 0 for no listener. A tick marks the object for paint, and paint reads
 * the current value and pushes the kept layer again. When there is nothing to show the handle is
 * emptied, so the next visible paint makes a new layer.
 */
#include "tessel_ui/surfaces/liquid_glass_fade.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"

#include <algorithm>
#include <cmath>

namespace tessel {

QString LiquidGlassFadeLayer::describe() const { return QString("LiquidGlassFadeLayer alpha %1").arg(alpha, 0, 'f', 3); }
QString LiquidGlassVeilLayer::describe() const {
  return QString("LiquidGlassVeilLayer %1 at %2,%3 %4x%5")
      .arg(color.a, 0, 'f', 3)
      .arg(rect.left)
      .arg(rect.top)
      .arg(rect.width())
      .arg(rect.height());
}

namespace {
// The handle's layer, taken out of its old place to be pushed again, or a new one it then keeps.
template <class L>
std::shared_ptr<L> keptLayer(tk::LayerHandle<L>* handle) {
  // A disposed layer is not used again; a new one takes its place in the handle.
  if (handle && *handle && !handle->get()->disposed()) {
    std::shared_ptr<L> l = handle->shared();
    l->remove();
    return l;
  }
  auto l = std::make_shared<L>();
  if (handle) handle->set(l);
  return l;
}
}  // namespace

// Rounds to 256 steps: 0.5 gives 128, and 0.001 gives 0, which the fade treats as invisible.
int LiquidGlassFade::alphaOf(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)); }

void LiquidGlassFade::push(tk::PaintingContext& ctx, tk::Offset offset, int alpha, const tk::PaintingContext::Painter& painter,
                           tk::LayerHandle<LiquidGlassFadeLayer>* handle) {
  auto layer = keptLayer(handle);
  layer->alpha = alpha / 255.0;
  // The layer carries the offset, so painting inside it starts from zero; passing the offset on as
  // well would shift the child twice.
  layer->offset = offset;
  ctx.pushLayer(layer, painter, tk::Offset());
}

namespace {

class RenderLiquidGlassFade : public tk::RenderProxyBox {
 public:
  // The animation is not owned. The listener moves from the old one to the new one here only while
  // attached; otherwise attach() adds it later.
  void setOpacity(tk::Animation* a) {
    if (a == opacity_) return;
    if (opacity_ && token_ && attached()) opacity_->removeListener(token_);
    token_ = 0;
    opacity_ = a;
    if (opacity_ && attached()) token_ = opacity_->addListener([this] { handleOpacity(); });
    handleOpacity();
  }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    if (opacity_) token_ = opacity_->addListener([this] { handleOpacity(); });
    // The value may have changed while nothing was listening, so paint and visibility are brought
    // up to date.
    handleOpacity();
  }
  void detach() override {
    if (opacity_ && token_) opacity_->removeListener(token_);
    token_ = 0;
    RenderProxyBox::detach();
  }
  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    const int a = alpha();
    // At alpha 0 the child is not painted at all. At 255 it still goes through the layer, so
    // reaching full opacity does not change the layer structure.
    if (!child_ || a == 0) {
      layer_.set(nullptr);
      return;
    }
    LiquidGlassFade::push(ctx, offset, a, [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); }, &layer_);
  }
  bool hasSemantics() const override { return !visible_; }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override {
    if (!visible_) c.excludeChildren = true;
  }

 private:
  int alpha() const { return opacity_ ? LiquidGlassFade::alphaOf(opacity_->value()) : 255; }
  void handleOpacity() {
    markNeedsPaint();
    const bool visible = alpha() != 0;
    // Semantics are updated only when the rounded alpha reaches or leaves 0, not on every tick of
    // the animation. While it is 0 the child is excluded from them.
    if (visible != visible_) {
      visible_ = visible;
      markNeedsSemanticsUpdate();
    }
  }
  tk::Animation* opacity_ = nullptr;
  int token_ = 0;
  bool visible_ = true;
  tk::LayerHandle<LiquidGlassFadeLayer> layer_;
};

class RenderLiquidGlassVeil : public tk::RenderProxyBox {
 public:
  std::function<std::optional<tk::Color>()> color;
  void setChanges(tk::Listenable* l) {
    if (l == changes_) return;
    if (changes_ && token_ && attached()) changes_->removeListener(token_);
    token_ = 0;
    changes_ = l;
    if (changes_ && attached()) token_ = changes_->addListener([this] { markNeedsPaint(); });
    markNeedsPaint();
  }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    if (changes_) token_ = changes_->addListener([this] { markNeedsPaint(); });
  }
  void detach() override {
    if (changes_ && token_) changes_->removeListener(token_);
    token_ = 0;
    RenderProxyBox::detach();
  }
  bool alwaysNeedsCompositing() const override { return true; }
  const std::optional<tk::Color>& painted() const { return painted_; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    const std::optional<tk::Color> c = color ? color() : std::nullopt;
    // Stored even when no wash is drawn, because updateRenderObject() compares it with what the
    // new colour function returns; the functions themselves cannot be compared.
    painted_ = c;
    if (c && c->a > 0) {
      auto layer = keptLayer(&layer_);
      layer->color = *c;
      layer->rect = tk::Rect::fromOffsetSize(offset, size);
      const tk::Rect r = layer->rect;
      const tk::Color fill = *c;
      // The rectangle already includes the offset, so unlike the fade's layer this one gets none
      // and the push starts from zero.
      ctx.pushLayer(layer, [r, fill](tk::PaintingContext& p, tk::Offset) { p.canvas().drawRect(r, tk::Paint::fill(fill)); },
                    tk::Offset());
    } else {
      layer_.set(nullptr);
    }
    // The child paints above the wash, outside its layer.
    if (child_) ctx.paintChild(child_, offset);
  }

 private:
  tk::Listenable* changes_ = nullptr;
  int token_ = 0;
  tk::LayerHandle<LiquidGlassVeilLayer> layer_;
  std::optional<tk::Color> painted_;
};

}  // namespace

std::unique_ptr<tk::RenderObject> LiquidGlassFade::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderLiquidGlassFade>();
  // The first setup takes the same path as later updates. The object is not attached yet, so this
  // only stores the animation.
  updateRenderObject(ctx, *r);
  return r;
}
void LiquidGlassFade::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<RenderLiquidGlassFade&>(r).setOpacity(opacity);
}

std::unique_ptr<tk::RenderObject> LiquidGlassVeil::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderLiquidGlassVeil>();
  updateRenderObject(ctx, *r);
  return r;
}
void LiquidGlassVeil::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderLiquidGlassVeil&>(ro);
  // Set before the comparison below, and on every update, since the new function may capture other
  // values even when `changes` is the same object.
  r.color = color;
  r.setChanges(changes);
  // The same animation giving the colour last painted needs no repaint.
  if (r.painted() != (color ? color() : std::nullopt)) r.markNeedsPaint();
}

}  // namespace tessel
