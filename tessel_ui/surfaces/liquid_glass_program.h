#pragma once
// The glass program: refraction over the rim, colour treatment, tint, light and shade of a pane,
// evaluated per pixel from its 285 inputs and the captured backdrop on sampler 0.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/fragment_program.h"

#include <QPainterPath>
#include <QString>
#include <optional>
#include <vector>

namespace tessel {

class LiquidGlassRim;
class LiquidGlassStyle;

namespace glass {

// The asset key the program is registered under.
inline const QString kProgramAsset = QStringLiteral("packages/tessel_ui/shaders/liquid_glass.frag");
constexpr int kInputCount = 285;
constexpr int kLookStart = 29;

// A soft light spot on the glass, in pane coordinates.
struct Glow {
  tk::Offset center;
  double radius = 1, strength = 0, falloff = 0;
  bool operator==(const Glow&) const = default;
  // Combines the four fields.
  size_t hash() const;
};

// Where one captured slot sits: local = texel * step + origin, read only inside the clamp rectangle.
struct Sampling {
  tk::Offset origin, step{1, 1};
  tk::Rect clamp;
};

// What the capture hands the program (indices 0..28).
struct Capture {
  tk::Size image;           // pixels of the captured image
  tk::Offset paneOrigin;    // the pane's top-left in fragment coordinates
  Sampling main;
  double pixel = 1;         // one physical pixel in pane units
  double sigma = 0;         // blur already in the capture, in texels
  std::optional<Sampling> haze;
  double hazeStrength = 0;
  tk::Color veil = tk::colors::transparent;
};

// The pane's outline and look (indices 29..284) for a rounded superellipse pane.
std::vector<float> look(tk::Size size, const tk::BorderRadius& radius, const LiquidGlassStyle& style, const Glow& glow,
                        const std::optional<LiquidGlassRim>& rim);
// The look (indices 29..284) of a goo pane of `size` whose members are `rects` (in pane
// coordinates) joined by `necks`; `radius` caps the members' corners. The pane's own corner radii
// are zero; a rim gives its numbers.
std::vector<float> lookGoo(tk::Size size, const std::vector<tk::Rect>& rects, const std::vector<double>& necks,
                           std::optional<double> radius, const LiquidGlassStyle& style, const Glow& glow,
                           const std::optional<LiquidGlassRim>& rim);
// The 68 goo numbers of a goo shape, and its inscribed record (the first member and its radius).
std::vector<double> gooUniforms(const std::vector<tk::Rect>& rects, const std::vector<double>& necks, std::optional<double> radius);
std::optional<std::pair<tk::Rect, double>> gooInscribed(const std::vector<tk::Rect>& rects, std::optional<double> radius);
// The look (indices 29..284) of a pane of `size` shaped by an outline whose distance from the
// pane's centre by direction is `profile` (64 rays, see liquidGlassProfile).
std::vector<float> lookOutline(tk::Size size, const std::vector<double>& profile, const LiquidGlassStyle& style, const Glow& glow,
                               const std::optional<LiquidGlassRim>& rim);
// All 285 inputs: the capture's, then `look`.
std::vector<float> inputs(const Capture& capture, const std::vector<float>& look);

// Registers (again) the program under kProgramAsset; the first load does it when nobody has.
void defineProgram();
// The program once it has loaded, else null. While it loads, `repaint` is kept under `owner` (once
// per owner) and called when the load has succeeded; the first request starts the load, which runs
// in a later turn of the event loop. After a failed load (reported once through the toolkit's error
// reporter, never retried) or where programs are not run: null at once, nothing kept.
tk::FragmentProgramPtr requestProgram(const void* owner, std::function<void()> repaint);
// Drops the repaint kept under `owner`, if any (an owner going away).
void forgetProgram(const void* owner);
// Forgets the program, a failed load and every waiting repaint, so the next request loads again (tests).
void resetProgramForTesting();

}  // namespace glass

// The outline's distance from `center` in 64 directions (k * 2π / 64, screen coordinates, y down):
// each contour walked in at least 256 steps, a later crossing overwriting an earlier one; zeros
// for an empty path.
std::vector<double> liquidGlassProfile(const QPainterPath& path, tk::Offset center);

}  // namespace tessel
