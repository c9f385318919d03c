#pragma once
// Effects that let animated UI pass over liquid glass: LiquidGlassFade fades a subtree that may
// hold glass panes through an opacity layer of its own kind (one the glass host can tell from an
// offscreen effect, so panes inside keep refracting what lies behind), and LiquidGlassVeil lays
// an animated colour wash under its child in a layer of its own.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>
#include <optional>

namespace tk {
class Animation;
}  // namespace tk

namespace tessel {

// The fade's opacity layer; only its kind matters to the glass host.
class LiquidGlassFadeLayer : public tk::OpacityLayer {
 public:
  using OpacityLayer::OpacityLayer;
  LiquidGlassFadeLayer() : OpacityLayer(1, {}) {}
  QString describe() const override;
};

// The veil's layer: the area it washes, in its parent's coordinates, and the colour.
class LiquidGlassVeilLayer : public tk::ContainerLayer {
 public:
  QString describe() const override;
  tk::Color color = tk::colors::transparent;
  tk::Rect rect;
};

// Fades `child` by `opacity` (clamped to 0..1; rounded to 8-bit alpha). At alpha 0 nothing is
// painted and the subtree is hidden from accessibility. The animation belongs to the caller.
class LiquidGlassFade : public tk::SingleChildRenderObjectView {
 public:
  LiquidGlassFade(tk::Animation* opacity, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), opacity(opacity) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
  // Paints `painter` into a fade layer at `offset`, at `alpha` (0..255), at offset zero inside:
  // the handle's layer when it holds one, else a new one the handle then keeps.
  static void push(tk::PaintingContext& ctx, tk::Offset offset, int alpha, const tk::PaintingContext::Painter& painter,
                   tk::LayerHandle<LiquidGlassFadeLayer>* handle = nullptr);
  // The 8-bit alpha of an opacity.
  static int alphaOf(double opacity);
  tk::Animation* opacity;
};

// Washes the box under `child` with `color()` (none or alpha 0: no wash, no layer), repainting on
// every change of `changes`. Both belong to the caller.
class LiquidGlassVeil : public tk::SingleChildRenderObjectView {
 public:
  LiquidGlassVeil(tk::Listenable* changes, std::function<std::optional<tk::Color>()> color, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), changes(changes), color(std::move(color)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
  tk::Listenable* changes;
  std::function<std::optional<tk::Color>()> color;
};

}  // namespace tessel
