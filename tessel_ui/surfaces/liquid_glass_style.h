#pragma once
// The immutable parameters of a liquid-glass surface and of its rim, with the kit's presets.
#include "platform/toolkit/painting/decoration.h"
#include "tessel_ui/theme/color_scheme.h"

#include <optional>
#include <vector>

namespace tk {
class Canvas;
}

namespace tessel {

// What one glass surface draws from. Every number must be finite (ks::ArgumentError otherwise).
struct LiquidGlassStyleValues {
  Color tint = tk::colors::transparent;
  double toneShift = 0, blur = 0, haze = 0, hazeBlur = 0, refraction = 0, bevel = 0, saturation = 1, brightness = 1,
         highlight = 0, edgeWidth = 0, sheen = 0, sheenFocus = 0, sheenSpread = 0, fringe = 0, lensDepth = 0, lensBlur = 0,
         shade = 0;
  std::optional<double> shadeEnd;  // none: `shade` stands in for it
};

// The lens rim the kit's panes share (refraction, bevel, edge and sheen); the rest stays unset.
LiquidGlassStyleValues lensRimValues();

class LiquidGlassStyle {
 public:
  explicit LiquidGlassStyle(const LiquidGlassStyleValues& v);
  const LiquidGlassStyleValues& values() const { return v_; }
  const Color& tint() const { return v_.tint; }
  double blur() const { return v_.blur; }
  double shadeEnd() const { return v_.shadeEnd.value_or(v_.shade); }

  static LiquidGlassStyle regular(const ColorScheme& scheme);
  static LiquidGlassStyle menu(const ColorScheme& scheme);
  static LiquidGlassStyle pill(const ColorScheme& scheme);
  static LiquidGlassStyle lens(const ColorScheme& scheme);
  static LiquidGlassStyle lensContent(const ColorScheme& scheme);
  static LiquidGlassStyle tinted(const ColorScheme& scheme, Color color);
  static LiquidGlassStyle banner(const ColorScheme& scheme, std::optional<Color> color);
  static LiquidGlassStyle alert(const ColorScheme& scheme) { return menu(scheme).copyWith(16); }

  // `blur` replaced, and `hazeBlur` when given.
  LiquidGlassStyle copyWith(double blur, std::optional<double> hazeBlur = {}) const;
  // Every number and the tint at t (unclamped); an absent shade end counts as `shade`.
  static LiquidGlassStyle lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t);
  // Weakened by t in 0..1: 0 shows the backdrop untouched, 1 the style itself.
  LiquidGlassStyle scale(double t) const;
  friend bool operator==(const LiquidGlassStyle& a, const LiquidGlassStyle& b);
  std::size_t hashCode() const;

 private:
  LiquidGlassStyleValues v_;
};

// The dark rim line of a glass pane and the strength of its light band. Finite values only.
class LiquidGlassRim {
 public:
  LiquidGlassRim(double cornerShade, double shoulderShade, double spanShade, double shine);
  double cornerShade() const { return corner_; }
  double shoulderShade() const { return shoulder_; }
  double spanShade() const { return span_; }
  double shine() const { return shine_; }
  // Every value times t limited to 0..1.
  LiquidGlassRim scale(double t) const;
  // The 40 shader inputs for a pane of `size` with corner radius `r`.
  std::vector<double> uniforms(tk::Size size, double r) const;
  // The black line, 0.67 wide, around the outline grown by 0.335.
  void paintLine(tk::Canvas& canvas, const tk::Rect& rect, double radius) const;
  // The light band inside the outline, as the frost (no glass program) draws it: nine rings added
  // in white by the rim's light profile round the pane.
  void paintShine(tk::Canvas& canvas, const tk::Rect& rect, double radius) const;
  bool operator==(const LiquidGlassRim&) const = default;

 private:
  double corner_, shoulder_, span_, shine_;
};

// The drop shadow of menus and alerts.
std::vector<tk::BoxShadow> menuShadows(const ColorScheme& scheme, double strength = 1);
// The tint base of the dark presets: surfaceContainer raised by 7 in tone, remembered per colour.
Color darkGlassTint(const ColorScheme& scheme);
// The fill glass controls lay under their content.
Color glassFillOf(const ColorScheme& scheme);

}  // namespace tessel
