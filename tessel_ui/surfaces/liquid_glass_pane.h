#pragma once
// How a render object draws one liquid-glass surface itself: each paint configures the pane's
// glass layer (shape, style, glow, rim, hold) and adds it to the painting context, where the glass
// host captures its backdrop. The owning render object owns the pane; the pane owns its layer.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <QPainterPath>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tk {
class Canvas;
class PaintingContext;
}  // namespace tk

namespace tessel {

class LiquidGlassLayer;

// The outline of a pane, in its own coordinates: rounded corners, any closed path (refracted by
// its profile), or a goo of members joined by necks.
struct LiquidGlassCorners {
  tk::BorderRadius borderRadius;
  static LiquidGlassCorners circular(double r) { return {tk::BorderRadius::circular(r)}; }
};
struct LiquidGlassOutline {
  QPainterPath path;
};
struct LiquidGlassGoo {
  QPainterPath outline;
  std::vector<tk::Rect> rects;
  std::vector<double> necks;  // one per neighbouring pair
  std::optional<double> radius;
};
using LiquidGlassShape = std::variant<LiquidGlassCorners, LiquidGlassOutline, LiquidGlassGoo>;

class LiquidGlassPane {
 public:
  struct Options {
    glass::Glow glow;
    const void* group = nullptr;          // panes of one group share one backdrop
    std::optional<tk::Rect> hold;         // the context's coordinates: room the pane may grow into
    std::optional<double> holdFrost;
    std::optional<LiquidGlassRim> rim;
    std::vector<tk::BoxShadow> shadows;   // under the glass; over it while holding
    bool steadyFrost = false;
  };
  // `repaint` is the owner's request for a paint, called once the glass program has loaded when a
  // paint found it still loading (that paint drew the frosted fallback).
  explicit LiquidGlassPane(std::function<void()> repaint);
  ~LiquidGlassPane();
  LiquidGlassPane(const LiquidGlassPane&) = delete;
  LiquidGlassPane& operator=(const LiquidGlassPane&) = delete;
  // Adds the glass layer for `rect` (the context's coordinates) with `radius`, each corner clamped
  // to half the shortest side.
  void paint(tk::PaintingContext& ctx, const tk::Rect& rect, const tk::BorderRadius& radius, const LiquidGlassStyle& style,
             const Options& options);
  // The same for any shape. An outline or goo pane gets shadows only while holding, around its
  // bare rectangle; an outline's profile is worked out again only when its path changes.
  void paint(tk::PaintingContext& ctx, const tk::Rect& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
             const Options& options);
  // Releases the layer; the next paint makes a fresh one.
  void clear();
  // The layer of the last paint, or null.
  const LiquidGlassLayer* layer() const { return layer_.get(); }
  // Shadows of the rounded superellipse `rect`, outside it only.
  static void paintShadows(tk::Canvas& canvas, const tk::Rect& rect, const tk::BorderRadius& radius,
                           const std::vector<tk::BoxShadow>& shadows);

 private:
  std::function<void()> repaint_;
  std::shared_ptr<LiquidGlassLayer> layer_;
  std::optional<QPainterPath> lastOutline_;
  std::vector<double> profile_ = std::vector<double>(64, 0.0);
};

}  // namespace tessel
