#include "tessel_ui/surfaces/liquid_glass.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "tessel_ui/surfaces/liquid_glass_geometry.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"
#include "tessel_ui/surfaces/liquid_glass_pane.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"
#include "tessel_ui/theme/motion_duration.h"

#include <typeinfo>

namespace tessel {

namespace {

int& suppression() {
  static int n = 0;
  return n;
}


// The pane's corners for `size`: each clamped to half the shortest side; none is a pill.
tk::BorderRadius cornersFor(const std::optional<tk::BorderRadius>& r, tk::Size size) {
  const double half = std::max(0.0, std::min(size.width, size.height) / 2);
  if (!r) return tk::BorderRadius::circular(half);
  auto c = [half](tk::Radius v) { return tk::Radius{std::min(v.x, half), std::min(v.y, half)}; };
  return tk::BorderRadius{c(r->topLeft), c(r->topRight), c(r->bottomRight), c(r->bottomLeft)};
}

// Shadows under the pane, and the frost over it (or over nothing, standalone).
class FrostPainter : public tk::CustomPainter {
 public:
  FrostPainter(LiquidGlassStyle style, std::optional<tk::BorderRadius> radius, std::optional<LiquidGlassRim> rim, bool overCapture, bool shadowsOnly,
               std::vector<tk::BoxShadow> shadows)
      : style(std::move(style)), radius(radius), rim(rim), overCapture(overCapture), shadowsOnly(shadowsOnly), shadows(std::move(shadows)) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    if (LiquidGlass::panesSuppressed()) return;
    const tk::Rect rect = tk::Rect::fromOffsetSize({}, size);
    const tk::BorderRadius radius = cornersFor(this->radius, size);
    if (shadowsOnly) return LiquidGlassPane::paintShadows(c, rect, radius, shadows);
    glass::drawFrost(c, rect, radius, style, rim, overCapture);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const FrostPainter*>(&old);
    return !o || !(o->style == style) || !(o->radius == radius) || o->rim != rim || o->overCapture != overCapture ||
           o->shadowsOnly != shadowsOnly || o->shadows != shadows;
  }
  LiquidGlassStyle style;
  std::optional<tk::BorderRadius> radius;
  std::optional<LiquidGlassRim> rim;
  bool overCapture, shadowsOnly;
  std::vector<tk::BoxShadow> shadows;
};

// The pane's box: adds its glass layer under the child each paint; the glass host captures it.
class RenderLiquidGlassPane : public tk::RenderProxyBox {
 public:
  bool alwaysNeedsCompositing() const override { return true; }
  struct Look {
    LiquidGlassStyle style;
    std::optional<tk::BorderRadius> borderRadius{};  // none: a pill
    std::optional<LiquidGlassRim> rim{};
    std::optional<glass::Glow> glow{};  // none: the press glow
    std::optional<tk::Rect> hold{};
    std::optional<double> holdFrost{};
    bool steadyFrost = false;
    const void* group = nullptr;
    double press = 0;
    bool fading = false;
    std::shared_ptr<const LiquidGlassClipper> clipper{};  // an outline instead of corners
  };
  void configure(const Look& v) {
    // The same outline: the same clipper, or one of the same type that does not ask to reclip.
    const bool sameOutline = v.clipper == look_.clipper ||
                             (v.clipper && look_.clipper && typeid(*v.clipper) == typeid(*look_.clipper) &&
                              !v.clipper->shouldReclip(*look_.clipper));
    const bool same = sameOutline && look_.style == v.style && look_.borderRadius == v.borderRadius &&
                      look_.rim == v.rim && look_.glow == v.glow && look_.hold == v.hold && look_.holdFrost == v.holdFrost &&
                      look_.steadyFrost == v.steadyFrost && look_.group == v.group && look_.press == v.press && look_.fading == v.fading;
    if (same) return;
    if (v.press == 0 && look_.press != 0) pointer_.reset();
    if (!sameOutline) clip_.reset();
    look_ = v;
    markNeedsPaint();
  }
  // The press glow: at the pointer (the centre without one), in by the press, and widening to
  // four times its size while it fades.
  glass::Glow glow() const {
    if (look_.glow) return *look_.glow;
    const double r = size.height / std::sqrt(2.0) * (1 + (look_.fading ? 3 * (1 - look_.press) : 0));
    return glass::Glow{pointer_.value_or(tk::Offset(size.width / 2, size.height / 2)), r, look_.press * 0.16, 0};
  }
  void handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry&) override {
    if (e.type == tk::PointerEventType::down || e.type == tk::PointerEventType::move) {
      pointer_ = e.localPosition;
      if (look_.press > 0) markNeedsPaint();
    } else if (look_.press == 0) {
      pointer_.reset();
    }
  }
  // The clipper's outline for the present size, made once per size.
  std::optional<QPainterPath> outline() {
    if (!look_.clipper) return std::nullopt;
    if (!clip_ || !(clip_->first == size)) clip_ = std::make_pair(size, look_.clipper->clip(size));
    return clip_->second;
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (size.width <= 0 || size.height <= 0) {
      pane_.clear();
      if (child_) ctx.paintChild(child_, offset);
      return;
    }
    const tk::Rect rect = tk::Rect::fromOffsetSize(offset, size);
    LiquidGlassPane::Options o;
    o.glow = glow();
    o.group = look_.group;
    o.hold = look_.hold ? std::optional(look_.hold->shift(offset)) : std::nullopt;
    o.holdFrost = look_.holdFrost;
    o.rim = look_.rim;
    o.steadyFrost = look_.steadyFrost;
    if (auto path = outline()) pane_.paint(ctx, rect, LiquidGlassOutline{*path}, look_.style, o);
    else pane_.paint(ctx, rect, LiquidGlassCorners{cornersFor(look_.borderRadius, size)}, look_.style, o);
    if (child_) ctx.paintChild(child_, offset);
  }
  const LiquidGlassPane& pane() const { return pane_; }

 private:
  Look look_{LiquidGlassStyle(LiquidGlassStyleValues{})};
  LiquidGlassPane pane_{[this] { markNeedsPaint(); }};
  std::optional<std::pair<tk::Size, QPainterPath>> clip_;
  std::optional<tk::Offset> pointer_;
};

class LiquidGlassPaneBox : public tk::SingleChildRenderObjectView {
 public:
  LiquidGlassPaneBox(RenderLiquidGlassPane::Look pane, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), pane(std::move(pane)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderLiquidGlassPane>();
    r->configure(pane);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderLiquidGlassPane&>(r).configure(pane);
  }
  RenderLiquidGlassPane::Look pane;
};

}  // namespace

const void* LiquidGlassGroup::of(tk::BuildContext& ctx) {
  // The element outlives the group's rebuilds, so panes built in different frames stay one group.
  tk::InheritedElement* e = ctx.inheritedElementOf(typeid(LiquidGlassGroup));
  if (!e) return nullptr;
  const void* tag = static_cast<const LiquidGlassGroup&>(e->view()).tag;
  return tag ? tag : static_cast<const void*>(e);
}

LiquidGlass::Background LiquidGlass::buttonBackground(std::function<LiquidGlassStyle(tk::BuildContext&, const tk::WidgetStates&)> style) {
  return [style = std::move(style)](tk::BuildContext& ctx, const tk::WidgetStates& s, tk::ViewPtr child) -> tk::ViewPtr {
    auto g = tk::mk<LiquidGlass>(style(ctx, s), std::move(child));
    g->pressed = s.contains(tk::WidgetState::pressed);
    return g;
  };
}

LiquidGlass::Suppression::Suppression() { ++suppression(); }
LiquidGlass::Suppression::~Suppression() { --suppression(); }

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
  // Shadows go round the pane; an outlined pane gets them only while holding, round its rectangle.
  const bool shadowed = !shadows.empty() && (!clipper || hold);
  std::shared_ptr<FrostPainter> shadowPainter;
  if (shadowed)
    shadowPainter = std::make_shared<FrostPainter>(style, clipper ? std::optional(tk::BorderRadius{}) : borderRadius, rim, glassOn, true, shadows);
  tk::ViewPtr content = child;
  // A holding pane grows into its hold: its shadows lie over the glass, under the child.
  if (shadowed && hold) content = tk::mk<tk::CustomPaint>(shadowPainter, child);
  auto frost = tk::mk<tk::CustomPaint>(std::make_shared<FrostPainter>(style, borderRadius, rim, glassOn, false, shadows), content);
  tk::ViewPtr pane = frost;
  // Under an enabled scope the glass host captures what lies behind the pane (without one it shows
  // the frost) and the glass program draws it; the standard quality keeps the program with the
  // host's simpler style. A program that did not load frosts the captured backdrop.
  if (glassOn) {
    RenderLiquidGlassPane::Look look{style, borderRadius, rim, std::nullopt, hold, holdFrost, steadyFrost, LiquidGlassGroup::of(ctx),
                                     0, false, clipper};
    // A glow of the owner's (the dock's) replaces the press glow. The press glow runs on its own
    // tween, 120 ms in and 360 ms out; one structure for both, so a glow coming and going never
    // rebuilds what the pane holds.
    if (!(glow == glass::Glow{})) look.glow = glow;
    auto tween = tk::mk<tk::TweenAnimationBuilder<double>>(
        pressed ? 1.0 : 0.0, motionDurationOf(ctx, tk::ms(pressed ? 120 : 360)),
        [look, fading = !pressed](tk::BuildContext&, const double& v, const tk::ViewPtr& c) -> tk::ViewPtr {
          RenderLiquidGlassPane::Look at = look;
          at.press = v;
          at.fading = fading;
          return tk::mk<LiquidGlassPaneBox>(at, c);
        });
    tween->curve = tk::curves::easeOut;
    tween->child = content;
    pane = tween;
  }
  if (!shadowed || hold) return pane;
  return tk::mk<tk::CustomPaint>(shadowPainter, pane);
}

}  // namespace tessel
