/*
 * Wraps a child in a pane clipped to its rounded shape. With the glass scope off, a painter draws
 * the standalone frost; with it on, a render box puts a glass layer under the child. Shadows are
 * painted by a second painter instance around the clip. A process-wide count, raised while
 * `withoutPanes` runs its callback, makes these painters draw nothing.
 */
#include "tessel_ui/liquid_glass.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "tessel_ui/kit_scopes.h"
#include "tessel_ui/liquid_glass_geometry.h"
#include "tessel_ui/liquid_glass_layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "tessel_ui/liquid_glass_program.h"

namespace tessel {

namespace {

// A count and not a flag, so that nested `withoutPanes` calls keep the panes out until the
// outermost one ends.
int& suppression() {
  static int n = 0;
  return n;
}


// Shadows under the pane, and the frost over it (or over nothing, standalone).
class FrostPainter : public tk::CustomPainter {
 public:
  FrostPainter(LiquidGlassStyle style, tk::BorderRadius radius, std::optional<LiquidGlassRim> rim, bool overCapture, bool shadowsOnly,
               std::vector<tk::BoxShadow> shadows)
      : style(std::move(style)), radius(radius), rim(rim), overCapture(overCapture), shadowsOnly(shadowsOnly), shadows(std::move(shadows)) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    // Asked while painting, not while building, so a picture can be recorded without panes from an
    // unchanged view tree.
    if (LiquidGlass::panesSuppressed()) return;
    const tk::Rect rect = tk::Rect::fromOffsetSize({}, size);
    // One instance paints either the shadows or the frost, never both: the shadow instance lies
    // outside the pane's clip, the frost instance inside it.
    if (shadowsOnly) {
      const QPainterPath base = glass::paneShape(rect, radius);
      for (const auto& s : shadows) c.drawBoxShadow(base, s.color, s.offset, s.blurRadius, s.spreadRadius);
      return;
    }
    glass::drawFrost(c, rect, radius, style, rim, overCapture);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const FrostPainter*>(&old);
    return !o || !(o->style == style) || !(o->radius == radius) || o->rim != rim || o->overCapture != overCapture ||
           o->shadowsOnly != shadowsOnly || o->shadows != shadows;
  }
  LiquidGlassStyle style;
  tk::BorderRadius radius;
  std::optional<LiquidGlassRim> rim;
  bool overCapture, shadowsOnly;
  std::vector<tk::BoxShadow> shadows;
};

// The pane's box: adds its glass layer under the child each paint; the glass host captures it.
class RenderLiquidGlassPane : public tk::RenderProxyBox {
 public:
  // The same layer object serves every paint of this box; `configure` and `paint` change its
  // fields in place.
  RenderLiquidGlassPane() : layer_(std::make_shared<LiquidGlassLayer>()) {}
  // Each paint adds a layer, even without a child, so the toolkit has to count on compositing
  // here.
  bool alwaysNeedsCompositing() const override { return true; }
  struct Look {
    LiquidGlassStyle style;
    tk::BorderRadius borderRadius;
    std::optional<LiquidGlassRim> rim;
    glass::Glow glow;
    std::optional<tk::Rect> hold;
    std::optional<double> holdFrost;
    bool steadyFrost = false;
  };
  void configure(const Look& v, tk::FragmentProgramPtr program) {
    // Compares `hold_` and not `layer_->hold`, because the layer's copy has been moved by the
    // paint offset. A field added to `Look` must join both this test and the assignments below, or
    // a change to it alone would never reach the screen.
    const bool same = layer_->program == program && layer_->style == v.style && layer_->borderRadius == v.borderRadius &&
                      layer_->rim == v.rim && layer_->glow == v.glow && hold_ == v.hold && layer_->holdFrost == v.holdFrost &&
                      layer_->steadyFrost == v.steadyFrost;
    if (same) return;
    layer_->program = std::move(program);
    layer_->style = v.style;
    layer_->borderRadius = v.borderRadius;
    layer_->rim = v.rim;
    layer_->glow = v.glow;
    hold_ = v.hold;
    layer_->holdFrost = v.holdFrost;
    layer_->steadyFrost = v.steadyFrost;
    markNeedsPaint();
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    layer_->rect = tk::Rect::fromOffsetSize(offset, size);
    // The layer's `hold` shares the space of its `rect`: a hold starting at (-5, 0) in a pane
    // painted at (10, 20) becomes one starting at (5, 20).
    layer_->hold = hold_ ? std::optional(hold_->shift(offset)) : std::nullopt;
    // Added before the child is painted, so that the child lands on top of the glass.
    ctx.addLayer(layer_);
    if (child_) ctx.paintChild(child_, offset);
  }

 private:
  std::shared_ptr<LiquidGlassLayer> layer_;
  std::optional<tk::Rect> hold_;  // in the pane's own coordinates
};

class LiquidGlassPaneBox : public tk::SingleChildRenderObjectView {
 public:
  // `pane` is filled by position, so this list has to follow the field order of `Look`.
  LiquidGlassPaneBox(const LiquidGlass& v, tk::FragmentProgramPtr program, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), pane{v.style, v.borderRadius, v.rim, v.glow, v.hold, v.holdFrost, v.steadyFrost}, program(std::move(program)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderLiquidGlassPane>();
    r->configure(pane, program);
    return r;
  }
  // Rebuilds take the same path as creation, and equal values end in `configure` without a
  // repaint.
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderLiquidGlassPane&>(r).configure(pane, program);
  }
  RenderLiquidGlassPane::Look pane;
  tk::FragmentProgramPtr program;
};

}  // namespace

void LiquidGlass::withoutPanes(const std::function<void()>& f) {
  ++suppression();
  // The destructor does the decrement, so the count comes back down on a normal return and on an
  // exception alike.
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
  // Entry 18 is row 3, column 3 of the five-column matrix: alpha passes through unchanged.
  m[18] = 1;
  return tk::ColorFilter::fromMatrix(m);
}

tk::ViewPtr LiquidGlass::build(tk::BuildContext& ctx) const {
  const bool glassOn = LiquidGlassScope::of(ctx);
  tk::ViewPtr content = child;
  auto frost = tk::mk<tk::CustomPaint>(std::make_shared<FrostPainter>(style, borderRadius, rim, glassOn, false, shadows), content);
  tk::ViewPtr pane = frost;
  // Under an enabled scope the glass host captures what lies behind the pane (without one it shows
  // the frost). The high quality draws it with the glass program; the standard quality, or a
  // program that did not load, frosts the captured backdrop.
  if (glassOn) {
    tk::FragmentProgramPtr program;
    if (LiquidGlassScope::qualityOf(ctx) == LiquidGlassQuality::ultra) program = glass::program();
    pane = tk::mk<LiquidGlassPaneBox>(*this, program, content);
  }
  // Copied so that the clip callback does not depend on this view still being alive.
  const tk::BorderRadius br = borderRadius;
  pane = tk::ClipPath([br](tk::Size s) { return glass::paneShape(tk::Rect::fromOffsetSize({}, s), br); }, pane);
  if (shadows.empty()) return pane;
  // Wrapped around the clipped pane because the clip would cut off the part of a shadow that falls
  // outside the shape.
  return tk::mk<tk::CustomPaint>(std::make_shared<FrostPainter>(style, borderRadius, rim, glassOn, true, shadows), pane);
}

}  // namespace tessel
