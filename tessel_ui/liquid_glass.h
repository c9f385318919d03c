#pragma once
// A child shown on a liquid-glass pane. Below a glass scope that is on, the pane frosts what lies
// behind it (blur and colour treatment by its style) and lays the tint, edge light and shade over
// it; elsewhere it draws the standalone frost (tint, edge light, shade) without a backdrop.
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/liquid_glass_program.h"
#include "tessel_ui/liquid_glass_style.h"

#include <functional>
#include <optional>

namespace tessel {

class LiquidGlass : public tk::StatelessView {
 public:
  LiquidGlass(LiquidGlassStyle style, tk::ViewPtr child) : style(std::move(style)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // Runs `f` with panes left out of every picture painted meanwhile (also when it throws).
  static void withoutPanes(const std::function<void()>& f);
  static bool panesSuppressed();
  // The colour matrix of the backdrop: saturation about the BT.709 luma, then a brightness gain.
  static tk::ColorFilter optics(double saturation, double brightness);

  LiquidGlassStyle style;
  tk::BorderRadius borderRadius;
  std::vector<tk::BoxShadow> shadows;
  std::optional<LiquidGlassRim> rim;
  // A soft light spot on the pane (the dock's press glow); none at strength 0. Drawn by the glass
  // program only.
  glass::Glow glow;
  // The rectangle (the pane's own coordinates) the pane is about to grow into: its capture covers
  // it already, so the growth captures nothing new; `holdFrost` caps the blur meanwhile.
  std::optional<tk::Rect> hold;
  std::optional<double> holdFrost;
  // Keeps the blur's size on screen while the pane is scaled.
  bool steadyFrost = false;
  tk::ViewPtr child;
};

}  // namespace tessel
