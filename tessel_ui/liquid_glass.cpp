#include "tessel_ui/liquid_glass.h"

#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/widgets/backdrop_filter.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "tessel_ui/kit_scopes.h"
#include "tessel_ui/liquid_glass_geometry.h"
#include "tessel_ui/liquid_glass_program.h"

namespace tessel {

namespace {

int& suppression() {
  static int n = 0;
  return n;
}

QPainterPath shapeOf(const tk::Rect& r, const tk::BorderRadius& br) { return tk::superellipsePath(tk::RSuperellipse{r, br}); }

// Shadows under the pane, and the frost over it (or over nothing, standalone).
class FrostPainter : public tk::CustomPainter {
 public:
  FrostPainter(LiquidGlassStyle style, tk::BorderRadius radius, std::optional<LiquidGlassRim> rim, bool overCapture, bool shadowsOnly,
               std::vector<tk::BoxShadow> shadows)
      : style(std::move(style)), radius(radius), rim(rim), overCapture(overCapture), shadowsOnly(shadowsOnly), shadows(std::move(shadows)) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    if (LiquidGlass::panesSuppressed()) return;
    const tk::Rect rect = tk::Rect::fromOffsetSize({}, size);
    const QPainterPath base = shapeOf(rect, radius);
    if (shadowsOnly) {
      for (const auto& s : shadows) c.drawBoxShadow(base, s.color, s.offset, s.blurRadius, s.spreadRadius);
      return;
    }
    const auto& v = style.values();
    Color tint = v.tint;
    if (!overCapture) tint = tint.withOpacity(std::min(1.0, tint.a + 0.2));
    c.drawPath(base, tk::Paint::fill(tint));
    tk::Paint edge = tk::Paint::stroke(tk::colors::white, v.edgeWidth);
    const Color w = tk::colors::white;
    edge.shader = tk::Gradient::linear(rect.topLeft(), {rect.right, rect.bottom},
                                       {w.withOpacity(v.highlight), w.withOpacity(0.15 * v.highlight), w.withOpacity(0.5 * v.highlight)});
    const double inset = v.edgeWidth / 2;
    c.drawPath(shapeOf(rect.deflate(inset), shrunk(inset)), edge);
    const double shade = (v.shade + style.shadeEnd()) / 2 * 0.3;
    c.drawPath(shapeOf(rect.deflate(0.335), shrunk(0.335)), tk::Paint::stroke(Color(shade, 0, 0, 0), 0.67));
    if (rim) rim->paintLine(c, rect, radius.topLeft.x);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const FrostPainter*>(&old);
    return !o || !(o->style == style) || !(o->radius == radius) || o->rim != rim || o->overCapture != overCapture ||
           o->shadowsOnly != shadowsOnly || o->shadows != shadows;
  }
  tk::BorderRadius shrunk(double d) const {
    auto s = [d](tk::Radius r) { return tk::Radius(std::max(0.0, r.x - d), std::max(0.0, r.y - d)); };
    return {s(radius.topLeft), s(radius.topRight), s(radius.bottomRight), s(radius.bottomLeft)};
  }
  LiquidGlassStyle style;
  tk::BorderRadius radius;
  std::optional<LiquidGlassRim> rim;
  bool overCapture, shadowsOnly;
  std::vector<tk::BoxShadow> shadows;
};

// The pane's glass: the glass program run over the blurred backdrop under the pane's clip.
class GlassPainter : public tk::CustomPainter {
 public:
  GlassPainter(tk::FragmentProgramPtr program, LiquidGlassStyle style, tk::BorderRadius radius, std::optional<LiquidGlassRim> rim,
               glass::Glow glow)
      : program(std::move(program)), style(std::move(style)), radius(radius), rim(rim), glow(glow) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    if (LiquidGlass::panesSuppressed()) return;
    glass::shadePane(c, program, style, glass::look(size, radius, style, glow, rim));
    if (rim) rim->paintLine(c, tk::Rect::fromOffsetSize({}, size), radius.topLeft.x);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const GlassPainter*>(&old);
    return !o || o->program != program || !(o->style == style) || !(o->radius == radius) || o->rim != rim || !(o->glow == glow);
  }
  tk::FragmentProgramPtr program;
  LiquidGlassStyle style;
  tk::BorderRadius radius;
  std::optional<LiquidGlassRim> rim;
  glass::Glow glow;
};

}  // namespace

void LiquidGlass::withoutPanes(const std::function<void()>& f) {
  ++suppression();
  struct Lower {
    ~Lower() { --suppression(); }
  } lower;
  f();
}

bool LiquidGlass::panesSuppressed() { return suppression() > 0; }

tk::ColorFilter LiquidGlass::optics(double s, double b) {
  const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
  auto row = [&](double own, int i) {
    std::array<double, 5> r{b * (1 - s) * lr, b * (1 - s) * lg, b * (1 - s) * lb, 0, 0};
    r[size_t(i)] += b * s * own;
    return r;
  };
  std::array<double, 20> m{};
  for (int i = 0; i < 3; ++i) {
    const auto r = row(1, i);
    std::copy(r.begin(), r.end(), m.begin() + i * 5);
  }
  m[18] = 1;
  return tk::ColorFilter::fromMatrix(m);
}

tk::ViewPtr LiquidGlass::build(tk::BuildContext& ctx) const {
  const bool glassOn = LiquidGlassScope::of(ctx);
  tk::ViewPtr content = child;
  auto frost = tk::mk<tk::CustomPaint>(std::make_shared<FrostPainter>(style, borderRadius, rim, glassOn, false, shadows), content);
  tk::ViewPtr pane = frost;
  // The high quality draws with the glass program; the standard quality, or a program that did
  // not load, frosts.
  tk::FragmentProgramPtr program;
  if (glassOn && LiquidGlassScope::qualityOf(ctx) == LiquidGlassQuality::ultra) program = glass::program();
  if (program) {
    // The empty backdrop filter marks the frame as reading its backdrop, so it is redrawn whole.
    pane = tk::mk<tk::BackdropFilter>(0, tk::mk<tk::CustomPaint>(std::make_shared<GlassPainter>(program, style, borderRadius, rim, glow), content));
  } else if (glassOn) {
    // Standard quality has no haze pass: a haze style frosts with its haze blur instead.
    const auto& v = style.values();
    double sigma = v.blur + v.lensBlur;
    if (v.haze > 0 && LiquidGlassScope::qualityOf(ctx) == LiquidGlassQuality::standard) sigma = v.hazeBlur;
    pane = tk::mk<tk::BackdropFilter>(sigma, frost, optics(v.saturation, v.brightness));
  }
  const tk::BorderRadius br = borderRadius;
  pane = tk::ClipPath([br](tk::Size s) { return shapeOf(tk::Rect::fromOffsetSize({}, s), br); }, pane);
  if (shadows.empty()) return pane;
  return tk::mk<tk::CustomPaint>(std::make_shared<FrostPainter>(style, borderRadius, rim, glassOn, true, shadows), pane);
}

}  // namespace tessel
