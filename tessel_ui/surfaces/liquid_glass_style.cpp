/*
 * Builds the parameter sets of glass surfaces and rims, derives others from them, and paints or
 * encodes a rim. A preset fills a plain LiquidGlassStyleValues from the colour scheme and passes
 * it to the LiquidGlassStyle constructor, which rejects non-finite numbers; copyWith, lerp and
 * scale end in the same constructor, so their results are checked too. A rim turns its light into
 * shader numbers in uniforms or into painted rings in paintShine, both reading one band table. The
 * state kept between calls is the small tint memo in darkGlassTint.
 */
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include "platform/base/errors.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "tessel_ui/surfaces/liquid_glass_geometry.h"

#include <QHash>
#include <cmath>
#include <functional>
#include <map>

namespace tessel {

LiquidGlassStyleValues lensRimValues() {
  LiquidGlassStyleValues v;
  v.refraction = 60;
  v.bevel = 20;
  v.edgeWidth = 1.2;
  v.sheen = 0.17;
  v.sheenFocus = 1.0;
  v.sheenSpread = 0.38;
  return v;
}

namespace {

// Visits the seventeen plain doubles for the finite check and the hash; the tint and the optional
// shadeEnd are left to the callers. A number missing here would escape both uses, and a new one
// also needs its place in lerp and operator==.
template <class F>
void eachNumber(const LiquidGlassStyleValues& v, F f) {
  for (double x : {v.toneShift, v.blur, v.haze, v.hazeBlur, v.refraction, v.bevel, v.saturation, v.brightness, v.highlight,
                   v.edgeWidth, v.sheen, v.sheenFocus, v.sheenSpread, v.fringe, v.lensDepth, v.lensBlur, v.shade})
    f(x);
}

bool finiteColor(const Color& c) { return std::isfinite(c.a) && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

Color at(const Color& c, double alpha) { return c.withOpacity(alpha); }

// Returns raw values rather than a finished style, because banner borrows the highlight, edge,
// sheen and shade from here and sets the rest itself.
LiquidGlassStyleValues regularValues(bool dark, const ColorScheme& s) {
  LiquidGlassStyleValues v = lensRimValues();
  v.tint = dark ? at(darkGlassTint(s), 0.62) : Color::fromARGB32(0x8AFDFDFD);
  v.toneShift = dark ? -0.4 : 0.4;
  v.blur = 2.5;
  v.saturation = dark ? 2.84 : 2.08;
  v.brightness = 1.0;
  v.highlight = 0.28;
  v.shade = dark ? 0 : 0.25;
  // Set explicitly because an absent end falls back to shade, which would be 0 in dark schemes
  // instead of 0.75.
  v.shadeEnd = 0.75;
  return v;
}

}  // namespace

// A single NaN or infinity in a number or a tint channel refuses the whole style. An absent
// shadeEnd passes.
LiquidGlassStyle::LiquidGlassStyle(const LiquidGlassStyleValues& v) : v_(v) {
  bool ok = finiteColor(v.tint) && (!v.shadeEnd || std::isfinite(*v.shadeEnd));
  eachNumber(v, [&](double x) { ok = ok && std::isfinite(x); });
  if (!ok) throw ks::ArgumentError(QStringLiteral("Liquid glass style values must be finite."));
}

LiquidGlassStyle LiquidGlassStyle::regular(const ColorScheme& s) { return LiquidGlassStyle(regularValues(s.isDark(), s)); }

LiquidGlassStyle LiquidGlassStyle::menu(const ColorScheme& s) {
  const bool dark = s.isDark();
  LiquidGlassStyleValues v;
  // Both tints follow the scheme here, whereas regular and pill use a fixed light tint.
  v.tint = dark ? at(darkGlassTint(s), 0.63) : at(s.surfaceBright, 0.55);
  v.toneShift = dark ? -0.53 : 0;
  v.blur = 12;
  v.refraction = 60;
  v.bevel = 20;
  v.saturation = dark ? 1.75 : 2.0;
  v.brightness = dark ? 1.8 : 1.1;
  v.edgeWidth = 1.3;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::pill(const ColorScheme& s) {
  const bool dark = s.isDark();
  LiquidGlassStyleValues v;
  v.tint = dark ? at(darkGlassTint(s), 0.48) : Color::fromARGB32(0x93F4F4F4);
  v.toneShift = dark ? -0.4 : 0.4;
  // The softness comes from haze and hazeBlur; blur itself keeps its default of 0.
  v.haze = 0.72;
  v.hazeBlur = 15.6;
  v.refraction = 60;
  v.bevel = 20;
  v.saturation = dark ? 1.925 : 2.1;
  v.brightness = 1;
  v.highlight = dark ? 0.35 : 0.6;
  v.edgeWidth = 1.3;
  v.shade = dark ? 0 : 0.35;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::lens(const ColorScheme& s) {
  LiquidGlassStyleValues v;
  // Negative, the opposite sign to the refraction of the other presets.
  v.refraction = -4.3;
  v.bevel = 5.5;
  v.brightness = s.isDark() ? 1.33 : 1;
  v.highlight = s.isDark() ? 0.3 : 0.6;
  v.edgeWidth = 1.1;
  v.fringe = 0.045;
  v.lensDepth = 6.5;
  v.lensBlur = 1.5;
  v.shade = 0.42;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::lensContent(const ColorScheme& s) {
  LiquidGlassStyleValues v;
  v.refraction = 14;
  v.bevel = 11.2;
  v.brightness = s.isDark() ? 1.33 : 1;
  v.edgeWidth = 1.3;
  v.lensDepth = 3.6;
  v.lensBlur = 2.5;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::tinted(const ColorScheme& s, Color color) {
  const bool dark = s.isDark();
  LiquidGlassStyleValues v = lensRimValues();
  v.tint = at(color, 0.82);
  v.blur = 2.5;
  v.saturation = 1.2;
  v.brightness = 1;
  v.highlight = dark ? 0.14 : 0.2;
  v.shade = dark ? 0 : 0.34;
  v.shadeEnd = dark ? 0.73 : 0.5;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::banner(const ColorScheme& s, std::optional<Color> color) {
  const bool dark = s.isDark();
  const LiquidGlassStyleValues r = regularValues(dark, s);
  LiquidGlassStyleValues v;
  // A caller's colour wins in dark and light schemes alike. Without one, dark schemes shift
  // surfaceContainer by 18, more than the 7 of darkGlassTint.
  v.tint = color ? at(*color, 0.8) : dark ? at(ColorExtension::shiftTone(s.surfaceContainer, 18), 0.42) : Color::fromARGB32(0x86F9F9F9);
  v.haze = 0.72;
  v.hazeBlur = 15.6;
  v.refraction = 60;
  v.bevel = 20;
  v.saturation = dark ? 1.925 : 2.1;
  v.brightness = 1;
  // From here on the values are the regular ones, so a change in regularValues also changes
  // banners. Its blur and toneShift are not taken over and stay 0.
  v.highlight = r.highlight;
  v.edgeWidth = r.edgeWidth;
  v.sheen = r.sheen;
  v.sheenFocus = r.sheenFocus;
  v.sheenSpread = r.sheenSpread;
  v.shade = r.shade;
  v.shadeEnd = r.shadeEnd;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::copyWith(double blur, std::optional<double> hazeBlur) const {
  LiquidGlassStyleValues v = v_;
  v.blur = blur;
  if (hazeBlur) v.hazeBlur = *hazeBlur;
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t) {
  const auto &x = a.v_, &y = b.v_;
  // t is not limited, so it can extrapolate: blur from 2.5 to 12 is 7.25 at t = 0.5 and 16.75 at t
  // = 1.5.
  auto l = [t](double p, double q) { return p + (q - p) * t; };
  LiquidGlassStyleValues v;
  v.tint = Color::lerp(x.tint, y.tint, t);
  v.toneShift = l(x.toneShift, y.toneShift);
  v.blur = l(x.blur, y.blur);
  v.haze = l(x.haze, y.haze);
  v.hazeBlur = l(x.hazeBlur, y.hazeBlur);
  v.refraction = l(x.refraction, y.refraction);
  v.bevel = l(x.bevel, y.bevel);
  v.saturation = l(x.saturation, y.saturation);
  v.brightness = l(x.brightness, y.brightness);
  v.highlight = l(x.highlight, y.highlight);
  v.edgeWidth = l(x.edgeWidth, y.edgeWidth);
  v.sheen = l(x.sheen, y.sheen);
  v.sheenFocus = l(x.sheenFocus, y.sheenFocus);
  v.sheenSpread = l(x.sheenSpread, y.sheenSpread);
  v.fringe = l(x.fringe, y.fringe);
  v.lensDepth = l(x.lensDepth, y.lensDepth);
  v.lensBlur = l(x.lensBlur, y.lensBlur);
  v.shade = l(x.shade, y.shade);
  // Read through the getters so that a missing end counts as shade. The result holds an explicit
  // shadeEnd, which operator== tells apart from an unset one even where the numbers agree.
  v.shadeEnd = l(a.shadeEnd(), b.shadeEnd());
  return LiquidGlassStyle(v);
}

LiquidGlassStyle LiquidGlassStyle::scale(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  LiquidGlassStyleValues v = v_;
  v.tint = v_.tint.withAlphaScaled(t);
  // These are neutral at 0 and shrink straight towards it. An unset shadeEnd stays unset and so
  // follows the scaled shade.
  for (double* p : {&v.toneShift, &v.blur, &v.haze, &v.refraction, &v.highlight, &v.fringe, &v.lensDepth, &v.lensBlur, &v.shade}) *p *= t;
  if (v.shadeEnd) *v.shadeEnd *= t;
  // Saturation and brightness are neutral at 1, so only their distance from 1 shrinks: 2.08 at t =
  // 0.5 becomes 1.54.
  v.saturation = 1 + (v_.saturation - 1) * t;
  v.brightness = 1 + (v_.brightness - 1) * t;
  return LiquidGlassStyle(v);
}

bool operator==(const LiquidGlassStyle& a, const LiquidGlassStyle& b) {
  const auto &x = a.v_, &y = b.v_;
  return x.tint == y.tint && x.toneShift == y.toneShift && x.blur == y.blur && x.haze == y.haze && x.hazeBlur == y.hazeBlur &&
         x.refraction == y.refraction && x.bevel == y.bevel && x.saturation == y.saturation && x.brightness == y.brightness &&
         x.highlight == y.highlight && x.edgeWidth == y.edgeWidth && x.sheen == y.sheen && x.sheenFocus == y.sheenFocus &&
         x.sheenSpread == y.sheenSpread && x.fringe == y.fringe && x.lensDepth == y.lensDepth && x.lensBlur == y.lensBlur &&
         x.shade == y.shade && x.shadeEnd == y.shadeEnd;
}

// Draws on the same fields as operator==, so equal styles hash alike. The constant 7 stands for an
// unset shadeEnd.
std::size_t LiquidGlassStyle::hashCode() const {
  std::size_t h = qHash(argbOf(v_.tint));
  eachNumber(v_, [&](double x) { h = h * 31 + std::hash<double>()(x); });
  return h * 31 + (v_.shadeEnd ? std::hash<double>()(*v_.shadeEnd) : 7);
}

LiquidGlassRim::LiquidGlassRim(double c, double s, double sp, double sh) : corner_(c), shoulder_(s), span_(sp), shine_(sh) {
  if (!std::isfinite(c) || !std::isfinite(s) || !std::isfinite(sp) || !std::isfinite(sh))
    throw ks::ArgumentError(QStringLiteral("Liquid glass rim values must be finite."));
}

LiquidGlassRim LiquidGlassRim::scale(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  return {corner_ * t, shoulder_ * t, span_ * t, shine_ * t};
}

namespace {
// One step of the light band: it starts at depth inside the outline, is width wide, and gets the
// share lit of the rim's shine.
struct Band {
  double depth, lit, width;
};
// Each band starts where the one before ends, as in 5/3 + 2/3 = 7/3, and the last ends at 5. They
// must stay gapless and in order, because uniforms passes on the end depths and no starts.
constexpr Band kBands[9] = {{0, 1.0, 1.0 / 3},     {1.0 / 3, 0.7, 1.0 / 3}, {2.0 / 3, 0.47, 1.0 / 3},
                            {1, 0.18, 2.0 / 3},    {5.0 / 3, 0.12, 2.0 / 3}, {7.0 / 3, 0.085, 2.0 / 3},
                            {3, 0.065, 2.0 / 3},   {11.0 / 3, 0.045, 2.0 / 3}, {13.0 / 3, 0.035, 2.0 / 3}};
}  // namespace

// Four groups in fixed order: turn positions, turn light times shine, band ends, band light. The
// band groups take 12 numbers each, so the total of 40 needs eight turns.
std::vector<double> LiquidGlassRim::uniforms(tk::Size size, double r) const {
  const auto t = glass::turns(size, glass::roundOf(size, r));
  std::vector<double> out;
  for (const auto& p : t) out.push_back(p.first);
  for (const auto& p : t) out.push_back(shine_ * p.second);
  for (const Band& b : kBands) out.push_back(b.depth + b.width);
  // Fills nine bands up to twelve slots. The ends repeat 5 and the matching lights are 0, so the
  // extra slots have no width and add nothing.
  for (int i = 0; i < 3; ++i) out.push_back(kBands[8].depth + kBands[8].width);
  for (const Band& b : kBands) out.push_back(b.lit);
  for (int i = 0; i < 3; ++i) out.push_back(0);
  return out;
}

void LiquidGlassRim::paintShine(tk::Canvas& canvas, const tk::Rect& rect, double radius) const {
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  const double round = glass::roundOf(rect.size(), radius);
  const auto stops = glass::sweepStops(rect.size(), round);
  // Moves the outline inwards by d and cuts the corner radius by the same amount, which keeps the
  // rings parallel. A radius of 2 at depth 3 stops at 0.
  auto shrunk = [&](double d) {
    const tk::Rect r = rect.deflate(d);
    return tk::superellipsePath(tk::RSuperellipse{r, tk::BorderRadius::circular(std::max(0.0, round - d))});
  };
  for (const Band& b : kBands) {
    const double c = shine_ * b.lit;
    QPainterPath ring = shrunk(b.depth);
    ring.addPath(shrunk(b.depth + b.width));
    // With the outer and the inner outline in one path, odd-even filling leaves just the strip
    // between them.
    ring.setFillRule(Qt::OddEvenFill);
    std::vector<Color> colors;
    std::vector<double> at;
    for (const auto& [position, lit] : stops) {
      colors.push_back(tk::colors::white.withOpacity(std::min(1.0, c * lit)));
      at.push_back(position);
    }
    tk::Paint p = tk::Paint::fill(tk::colors::white);
    p.blendMode = tk::BlendMode::plus;
    p.shader = tk::Gradient::sweep(rect.center(), colors, at);
    canvas.drawPath(ring, p);
  }
}

void LiquidGlassRim::paintLine(tk::Canvas& canvas, const tk::Rect& rect, double radius) const {
  // An empty rectangle draws nothing, which also keeps the division by the width below from
  // meeting zero.
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  const double r = glass::roundOf(rect.size(), radius);
  // Growing by half the line width puts the stroke's inner edge on the pane's outline, so the line
  // lies outside the pane.
  const tk::Rect grown = rect.inflate(0.335);
  const QPainterPath shape = tk::superellipsePath(tk::RSuperellipse{grown, tk::BorderRadius::circular(r + 0.335)});
  // The corner's share of the width, where the span shade begins. Width 100 and radius 20 give the
  // stops 0, 0.05, 0.2, 0.8, 0.95 and 1. The limit of 0.4 leaves the span at least a fifth of the
  // width and keeps the stops ascending on very round panes.
  const double a = std::min(r / rect.width(), 0.4);
  const tk::Color black{1, 0, 0, 0};
  tk::Paint p = tk::Paint::stroke(tk::colors::black, 0.67);
  p.shader = tk::Gradient::linear({rect.left, rect.center().dy}, {rect.right, rect.center().dy},
                                  {black.withOpacity(corner_), black.withOpacity(shoulder_), black.withOpacity(span_),
                                   black.withOpacity(span_), black.withOpacity(shoulder_), black.withOpacity(corner_)},
                                  {0, a / 4, a, 1 - a, 1 - a / 4, 1});
  canvas.drawPath(shape, p);
}

std::vector<tk::BoxShadow> menuShadows(const ColorScheme& s, double strength) {
  tk::BoxShadow b;
  // Dark schemes get half as much again: 0.118 becomes 0.177 at strength 1.
  b.color = s.shadow.withOpacity(0.118 * strength * (s.isDark() ? 1.5 : 1.0));
  b.offset = {0, 8};
  b.blurRadius = 29;
  return {b};
}

Color darkGlassTint(const ColorScheme& s) {
  static std::map<uint32_t, Color> memo;
  const Color base = s.surfaceContainer;
  // Emptied once it holds nine colours, and before the lookup, so the iterator used below stays
  // valid. Callers receive a copy and do not depend on the entry surviving.
  if (memo.size() > 8) memo.clear();
  const uint32_t key = argbOf(base);
  auto it = memo.find(key);
  if (it == memo.end()) it = memo.emplace(key, ColorExtension::shiftTone(base, 7)).first;
  return it->second;
}

Color glassFillOf(const ColorScheme& s) { return s.isDark() ? Color(0.13, 1, 1, 1) : Color(0.13, 0, 0, 0); }

}  // namespace tessel
