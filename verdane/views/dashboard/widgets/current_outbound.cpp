/*
 * Builds the dashboard card that shows the exit address, its country, the run time and the start
 * toggle. CurrentOutboundState watches the providers inside one Consumer and hands plain values
 * down; the toggle, the badge and the background shape animate from their old value to the new one
 * by themselves. Presses travel back through provider notifiers, and their effect returns as
 * changed values in a later build. The run time and the address-hiding setting are watched by
 * small views of their own, so those changes stay out of the card's build.
 */
#include "verdane/views/dashboard/widgets/current_outbound.h"

#include "platform/base/time_text.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/shapes/morph.h"
#include "tessel_ui/surfaces/shapes/shapes.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/checks_services.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/ui/focus_order.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/widgets/glyphs.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using namespace tessel;

namespace {
const ColorScheme& schemeOf(tk::BuildContext& ctx) { return *Theme::of(ctx)->colorScheme(); }
// Source-over blending with straight alpha: channels are weighted by their alphas, then divided by
// the resulting alpha. With top at alpha 0.1 and value 1 over an opaque 0.5, a is 1 and the
// channel is 0.1 + 0.45 = 0.55.
Color over(Color top, Color base) {
  const double a = top.a + base.a * (1 - top.a);
  // Two fully transparent colours would otherwise divide by zero.
  if (a <= 0) return tk::colors::transparent;
  auto ch = [&](double t, double b) { return (t * top.a + b * base.a * (1 - top.a)) / a; };
  return {a, ch(top.r, base.r), ch(top.g, base.g), ch(top.b, base.b)};
}
std::shared_ptr<tk::Text> line(QString text, tk::TextStyle style, int lines = 1) {
  auto t = mk<tk::Text>(std::move(text), std::move(style));
  t->maxLines = lines;
  t->overflow = tk::TextOverflow::ellipsis;
  // Wrapping stays on for more lines, since the second line is reached through it.
  if (lines == 1) t->softWrap = false;
  return t;
}
// The last control value, 1.275, lies above 1, so the eased value runs past its target before
// settling. Users of this curve must accept values outside 0 to 1 or clamp them.
const tk::CurvePtr& easeOutBackCurve() {
  static const tk::CurvePtr c = std::make_shared<tk::Cubic>(0.175, 0.885, 0.32, 1.275);
  return c;
}
// Its control values rise within 0 to 1, so unlike the curve above it has no overshoot. The
// toggle's outline uses it for the way back.
const tk::CurvePtr& easeInCubicCurve() {
  static const tk::CurvePtr c = std::make_shared<tk::Cubic>(0.55, 0.055, 0.675, 0.19);
  return c;
}
}  // namespace

// ---- metrics, texts, glyphs

const OutboundMetrics& OutboundMetrics::of(DashboardDensity d) {
  // The values are positional and must keep the order in which OutboundMetrics declares its
  // members. The tables are static, so the returned reference stays valid between builds.
  static const OutboundMetrics mobile{tk::EdgeInsets::symmetric(22, 20), 16, 10, 48, AppTextStyle::title1, 104, 120, 290, -64, -87};
  static const OutboundMetrics compact{tk::EdgeInsets::symmetric(20, 16), 16, 8, 40, AppTextStyle::title2, 84, 100, 250, -64, -75};
  static const OutboundMetrics standard{tk::EdgeInsets::only(20, 18, 16, 18), 10, 12, 48, AppTextStyle::title2, 88, 88, 240, -60, -66};
  switch (d) {
    case DashboardDensity::mobile: return mobile;
    case DashboardDensity::compact: return compact;
    case DashboardDensity::standard: return standard;
  }
  // Reached when the value matches no enumerator above; the standard metrics then apply.
  return standard;
}

double badgeRestingTurn(double value) { return std::ceil(4 * value - 1e-9) / 4; }

const GlyphPtr& activityGlyph() {
  // Built on the first call and shared by later ones, as are the other static shapes here.
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphBox>(tk::Rect(3, 4.2, 21, 19.8), 4.5, GlyphRole::body),
      std::make_shared<GlyphPolyline>(
          std::vector<GlyphVertex>{{6.4, 12.3}, {8.8, 12.3, 0.5}, {10.4, 8.2, 0.5}, {13.4, 16.4, 0.5}, {15, 12.3, 0.5}, {17.6, 12.3}},
          false, GlyphRole::detail)});
  return g;
}

// Each of the two arcs is split in two pieces, and the gaps lie where the slash from (4.5, 3) to
// (20.5, 19) crosses them. Moving the slash means moving the gaps too.
const GlyphPtr& wifiOffGlyph() {
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPath>("M3.32 9.56 A13.5 13.5 0 0 1 6.15 7.73"),
      std::make_shared<GlyphPath>("M10.75 6.46 A13.5 13.5 0 0 1 20.68 9.56"),
      std::make_shared<GlyphPath>("M6.54 13.39 A8.5 8.5 0 0 1 10.56 11.52"),
      std::make_shared<GlyphPath>("M15.27 12.05 A8.5 8.5 0 0 1 17.46 13.39"),
      std::make_shared<GlyphCircle>(12, 18.6, 1.7, GlyphRole::line, true),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{4.5, 3}, {20.5, 19}}, false)});
  return g;
}

namespace {

// ---- start toggle

const Morph& startMorph() {
  // Progress 0 is the circle of a stopped toggle and 1 the nine-sided cookie of a running one. The
  // pairing of the two outlines is prepared once and then sampled for each frame.
  static const Morph m(*MaterialShapes::circle(), *MaterialShapes::cookie9Sided());
  return m;
}

// Maps the unit-square outline onto the toggle's box. QTransform applies the last call first:
// centre on the origin, scale, rotate, then move to the middle of the box. At progress 0 and size
// 104, the point (1, 0.5) becomes (0.5, 0), then (52, 0), then (104, 52). The full rotation is 360
// / 9 = 40 degrees, one side of the cookie, so its resting pose looks unrotated.
QTransform morphTransform(double p, tk::Size s) {
  QTransform t;
  t.translate(s.width / 2, s.height / 2);
  t.rotate(p * 360.0 / 9);
  t.scale(s.width, s.height);
  t.translate(-0.5, -0.5);
  return t;
}

// The outline of the toggle at a progress, for its size.
QPainterPath morphPath(double p, tk::Size s) { return morphTransform(p, s).map(startMorph().toPath(p)); }

// Without a fill colour the glass draws the fill, and the shadow keeps outside the outline.
class MorphPainter : public tk::CustomPainter {
 public:
  MorphPainter(double progress, std::optional<Color> fill, Color shadow, std::optional<tk::BorderSide> ring)
      : progress(progress), fill(fill), shadow(shadow), ring(ring) {}
  double progress;
  std::optional<Color> fill;
  Color shadow;
  std::optional<tk::BorderSide> ring;
  void paint(tk::Canvas& c, tk::Size size) override {
    const QPainterPath path = morphPath(progress, size);
    if (!shadow.isTransparent()) {
      c.save();
      // With no fill to cover it, the shadow's inner part would show through the glass, so the
      // outline's interior is clipped away.
      if (!fill) {
        QPainterPath outside;
        // The rectangle reaches one full size beyond the box on each side, leaving room for the
        // blur; for size 104 it spans -104 to 208. Under the odd-even rule the outline inside it
        // becomes a hole, whichever way the path winds.
        outside.addRect(QRectF(-size.width, -size.height, 3 * size.width, 3 * size.height));
        outside.addPath(path);
        outside.setFillRule(Qt::OddEvenFill);
        c.clipPath(outside);
      }
      // Comes after the clip on purpose: the shadow moves down by 6 while the hole stays at the
      // shape's real place.
      c.translate(0, 6);
      tk::Paint p = tk::Paint::fill(shadow);
      p.maskBlurSigma = 7;
      c.drawPath(path, p);
      c.restore();
    }
    if (fill) c.drawPath(path, tk::Paint::fill(*fill));
    if (ring && ring->style != tk::BorderStyle::none) {
      // A ring that stands off the shape is drawn around a copy grown by its offset.
      const double off = std::max(0.0, ring->strokeOutset());
      QTransform grow;
      grow.translate(size.width / 2, size.height / 2);
      // Scales about the centre, so the outline moves out by the offset at each side of the box:
      // with size 100 and offset 3 the factor is 1.06, which adds 3 on either side.
      grow.scale((size.width + 2 * off) / size.width, (size.height + 2 * off) / size.height);
      grow.translate(-size.width / 2, -size.height / 2);
      QPainterPathStroker stroker;
      // The stroker turns the line into an outline centred on the grown path, which is then filled
      // with the ring's colour.
      stroker.setWidth(ring->width);
      c.drawPath(stroker.createStroke(grow.map(path)), tk::Paint::fill(ring->color));
    }
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // The cast relies on being compared with another MorphPainter. A new field that affects
    // drawing has to join this comparison, or its changes may not be painted.
    auto& o = static_cast<const MorphPainter&>(old);
    return o.progress != progress || o.fill != fill || o.shadow != shadow || o.ring != ring;
  }
};

// Owns two independent animations: controller_ drives the outline between stopped and running,
// overlay_ the strength of the hover and focus tint. The sign in the middle runs on its own tween
// with the same length.
class StartToggleState : public tk::TickerProviderState<StartToggle> {
 public:
  void initState() override {
    // Starting at the end that matches the view means a toggle created while running appears as a
    // cookie without animating there.
    controller_ = std::make_unique<tk::AnimationController>(this, tk::ms(450), 0, 1, view().running ? 1.0 : 0.0);
    progress_ = std::make_unique<tk::CurvedAnimation>(controller_.get(), easeOutBackCurve(), easeInCubicCurve());
    // The hover and focus tint's strength, moved linearly to each new target.
    overlay_ = std::make_unique<tk::AnimationController>(this, tk::ms(150), 0, 1, 0.0);
  }
  void didUpdateView(const tk::View& old) override {
    const bool was = static_cast<const StartToggle&>(old).running;
    // The view is replaced whenever the card rebuilds; without this check, unrelated updates would
    // start the animation again.
    if (was == view().running) return;
    if (view().running) controller_->forward();
    else controller_->reverse();
  }
  void dispose() override {
    // progress_ holds a raw pointer to controller_, so it has to go before it.
    overlay_.reset();
    progress_.reset();
    controller_.reset();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const StartToggle& v = view();
    const auto& s = schemeOf(ctx);
    const AppLocalizations& l = dashboardL10n(ctx);
    const DashboardColors colors = DashboardColors::of(ctx);
    const Color base = v.enabled ? s.primary : colors.inset;
    const Color iconColor = v.enabled ? s.onPrimary : s.onSurfaceVariant;
    // Suspended is tested first, because a suspended toggle is also running. The label serves both
    // the screen reader and the tooltip.
    const QString label = v.suspended ? l.suspended() : v.running ? l.stop() : l.start();
    const QString caption = v.running ? l.disconnecting() : l.openConnect();
    // Focus wins over hover: with both set the strength is 0.1. A disabled toggle has no tint,
    // whatever the flags say.
    const double overlay = !v.enabled ? 0 : focused_ ? 0.1 : hovered_ ? 0.08 : 0;
    // build also runs for reasons that leave the tint alone. Remembering the last target keeps
    // such builds from restarting a 150 ms move already under way.
    if (overlay != overlayTarget_) {
      overlayTarget_ = overlay;
      const bool reduced = tk::MediaQuery::disableAnimationsOf(ctx);
      if (reduced) overlay_->setValue(overlay);
      else overlay_->animateTo(overlay, tk::ms(150));
    }
    const Color shadow = v.enabled ? s.primary.withOpacity(0.3) : tk::colors::transparent;
    std::optional<tk::BorderSide> ring;
    if (focused_) ring = focusRingSide(s, true);
    const double size = v.size;
    const bool glass = LiquidGlassScope::of(ctx);
    const bool pressed = pressed_;
    const auto scheme = Theme::of(ctx)->colorScheme();

    ViewPtr icon;
    if (v.suspended) {
      auto g = mk<GlyphIcon>(wifiOffGlyph());
      g->size = 0.34 * size;
      g->color = iconColor;
      icon = g;
    } else {
      // Eased toward the new state and handed over unclamped: the sign swings past its rest (the
      // bars past upright, the triangle past its point) and settles.
      auto sign = mk<tk::TweenAnimationBuilder<double>>(
          v.running ? 1.0 : 0.0, tk::ms(450), [size, iconColor](tk::BuildContext&, const double& p, const ViewPtr&) -> ViewPtr {
            auto g = mk<GlyphIcon>(widgets::AppGlyphs::playPause(p));
            g->size = 0.34 * size;
            g->color = iconColor;
            return g;
          });
      sign->curve = easeOutBackCurve();
      icon = sign;
    }
    auto* prog = progress_.get();
    auto* tint = overlay_.get();
    // Runs on every animation tick, outside build, so it captures values and the raw animation
    // pointers that this state owns. The icon view is made once per build and reused between
    // ticks.
    auto morphing = [prog, tint, base, iconColor, shadow, ring, icon, size, glass, pressed, scheme](tk::BuildContext&,
                                                                                                     const ViewPtr&) -> ViewPtr {
      const double p = prog->value();
      // The tint is the icon's colour laid thinly over the base, so it contrasts with either the
      // enabled or the disabled fill.
      const Color fill = over(iconColor.withOpacity(tint->value()), base);
      // Without glass one painter draws shadow, fill and ring, with the icon as its child.
      if (!glass)
        return mk<tk::CustomPaint>(std::make_shared<MorphPainter>(p, fill, shadow, ring), mk<tk::SizedBox>(size, size, mk<tk::Center>(icon)));
      // The glass takes the toggle's outline and shows its pressed look; the icon stays on top.
      auto pane = mk<LiquidGlass>(LiquidGlassStyle::tinted(*scheme, fill), mk<tk::SizedBox>(size, size));
      // Uses the same path function and progress as the painter, so the glass edge stays on the
      // outline that the shadow and ring follow.
      pane->clipper = std::make_shared<tessel::LiquidGlassPathClipper>(p, morphPath);
      pane->pressed = pressed;
      // Bottom to top: shadow and ring, the glass pane, the icon. Passing no fill makes the
      // painter keep its shadow outside the outline.
      auto stack = mk<tk::Stack>(tk::Views{mk<tk::CustomPaint>(std::make_shared<MorphPainter>(p, std::nullopt, shadow, ring),
                                                                mk<tk::SizedBox>(size, size)),
                                           pane, tk::PositionedFill(mk<tk::Center>(icon))});
      return stack;
    };
    auto* morph = controller_.get();
    // Nested so that a tick of either animation runs morphing: the outer builder listens to the
    // tint, the inner one to the outline.
    auto shape = mk<tk::ListenableBuilder>(overlay_.get(), [morphing, morph](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
      return mk<tk::ListenableBuilder>(morph, morphing);
    });
    auto press = mk<ElasticPress>(shape);
    press->enabled = v.enabled;
    press->growth = 16;

    tk::TextStyle capStyle = AppTextStyles::of(ctx, AppTextStyle::caption1, true);
    capStyle.color = v.enabled ? s.onSurfaceVariant : ColorExtension::opacity38(s.onSurfaceVariant);
    auto capText = line(caption, capStyle, 2);
    capText->textAlign = tk::TextAlign::center;
    // Keyed by the text, so a changed caption counts as a new child and is switched with an
    // animation rather than updated in place.
    auto capSwitch = mk<tk::AnimatedSwitcher>(mk<tk::KeyedSubtree>(tk::valueKey(caption), capText),
                                              motionDurationOf(ctx, tk::ms(150)));
    tk::SemanticsConfiguration hidden;
    hidden.excludeChildren = true;
    hidden.isHidden = true;
    auto col = mk<tk::Column>(tk::Views{press, mk<tk::Semantics>(hidden, capSwitch)});
    col->spacing = 8;
    col->mainAxisSize = tk::MainAxisSize::min;

    auto region = mk<PressRegion>(col);
    // Tap, focus, press growth and the reader's action all depend on enabled; a new way to trigger
    // the toggle needs the same condition.
    if (v.enabled) region->onTap = tk::Fn<void()>([this] { toggle(); });
    region->focusable = v.enabled;
    region->onHover = [this](bool h) { setIf(hovered_, h); };
    region->onFocusChange = [this](bool f) { setIf(focused_, f); };
    region->onHighlightChanged = [this](bool p) { setIf(pressed_, p); };
    // A toggle: readers tell whether the proxy runs beside the label.
    tk::SemanticsConfiguration sc;
    sc.isButton = true;
    sc.isToggled = v.running;
    sc.label = label;
    sc.tooltip = label;
    sc.isEnabled = v.enabled;
    sc.isSemanticBoundary = true;
    sc.excludeChildren = true;
    if (v.enabled) sc.actions[tk::SemanticsAction::tap] = [this] { toggle(); };
    // A long press names what a press would do.
    auto tip = mk<Tooltip>(label, region);
    tip->triggerMode = TooltipTrigger::longPress;
    return mk<tk::Semantics>(sc, tip);
  }

 private:
  // Drops repeated events, which would rebuild for nothing, and events arriving after the view has
  // left the tree.
  void setIf(bool& flag, bool v) {
    if (flag == v || !mounted()) return;
    setState([&] { flag = v; });
  }
  // Every press goes to the action, which decides (a restart under way is joined there).
  void toggle() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) return;
    // Started without waiting for the result. The toggle does not flip itself; it moves when the
    // card passes a changed running value.
    rt::spawn(c->notifier(commonActionProvider)->toggleRunning(), QStringLiteral("start toggle"));
  }
  std::unique_ptr<tk::AnimationController> controller_, overlay_;
  std::unique_ptr<tk::CurvedAnimation> progress_;
  // Starts at 0 like overlay_; the two must agree, or the first build would skip a needed move or
  // make a needless one.
  double overlayTarget_ = 0;
  bool hovered_ = false, pressed_ = false, focused_ = false;
};

// ---- background shape

class BackgroundShape : public tk::StatefulView {
 public:
  BackgroundShape(bool running, double size) : running(running), size(size) {}
  bool running;
  double size;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Keeps no animation state of its own; the tween builder remembers where it is and eases on from
// there when running changes.
class BackgroundShapeState : public tk::State<BackgroundShape> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    const DashboardColors c = DashboardColors::of(ctx);
    const Color primary = schemeOf(ctx).primary;
    // The tint is blended into the card colour beforehand, giving the running state a plain colour
    // to interpolate towards.
    const Color on = over(primary.withOpacity(0.1), c.card);
    const double size = view().size;
    // Eased toward the new state and used unclamped (but for the colour): on a start the shape
    // grows and turns a little past its rest, on a stop it shrinks and turns back a little past
    // it, and settles. The first build stands at the target.
    auto shape = mk<tk::TweenAnimationBuilder<double>>(
        view().running ? 1.0 : 0.0, motionDurationOf(ctx, tk::ms(450)),
        [c, on, size](tk::BuildContext&, const double& t, const ViewPtr&) -> ViewPtr {
          // The curve takes t past 1 on a start and below 0 on a stop, where the mix would leave
          // the range between the two colours.
          const Color fill = Color::lerp(c.block, on, std::clamp(t, 0.0, 1.0));
          auto badge = mk<ShapeBadge>(MaterialShapes::cookie12Sided(), fill, size);
          // At rest while running this is 30 degrees, one of the cookie's twelve sides, so the
          // shape settles in a pose that looks the same as at 0.
          badge->rotation = t * M_PI / 6;
          return tk::Transform::scale(1 + 0.12 * t, badge);
        });
    shape->curve = easeOutBackCurve();
    return shape;
  }
};
std::unique_ptr<tk::StateBase> BackgroundShape::createState() const { return std::make_unique<BackgroundShapeState>(); }

// ---- country badge

class CountryBadge : public tk::StatefulView {
 public:
  CountryBadge(std::optional<QString> code, double size, bool running, bool probing, std::function<void()> retry)
      : code(std::move(code)), size(size), running(running), probing(probing), retry(std::move(retry)) {}
  std::optional<QString> code;
  double size;
  bool running, probing;
  std::function<void()> retry;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Rotates the clover while probing is set, then lets it glide to the next quarter turn. Hover and
// focus are kept here; the country, the probing flag and the retry callback come from the view.
class CountryBadgeState : public tk::TickerProviderState<CountryBadge> {
 public:
  void initState() override { turns_ = std::make_unique<tk::AnimationController>(this, tk::ms(1500)); }
  void didChangeDependencies() override {
    TickerProviderState::didChangeDependencies();
    // Covers a badge created in mid-probe, and also a change of the reduced-motion setting that
    // spin reads from the context.
    spin();
  }
  void didUpdateView(const tk::View& old) override {
    // Compared so that other view changes, such as a new country code, do not restart the
    // rotation.
    if (static_cast<const CountryBadge&>(old).probing != view().probing) spin();
  }
  void dispose() override { turns_.reset(); }
  ViewPtr build(tk::BuildContext& ctx) override {
    const CountryBadge& v = view();
    const auto& s = schemeOf(ctx);
    const Color fg = v.running ? s.onSurface : s.onSurfaceVariant;
    // No retry can be started from the badge while a probe is under way.
    const bool enabled = !v.probing;
    const Color inset = DashboardColors::of(ctx).inset;
    const Color fill = enabled && hovered_ ? over(fg.withOpacity(0.08), inset) : inset;
    ViewPtr content;
    // An absent code and an empty one are treated alike: both show the globe.
    if (v.code && !v.code->isEmpty()) {
      tk::TextStyle st = AppTextStyles::of(ctx, AppTextStyle::footnote, true);
      st.color = fg;
      st.letterSpacing = 0.52;
      content = line(v.code->toUpper(), st);
    } else {
      auto g = mk<GlyphIcon>(DashboardGlyphs::globe());
      g->size = 0.42 * v.size;
      g->color = fg;
      content = g;
    }
    std::optional<tk::BorderSide> ring;
    if (focused_) ring = focusRingSide(s);
    auto* turns = turns_.get();
    const double size = v.size;
    // A tick rebuilds just this part. The rotation is applied to the clover alone, so the code or
    // globe stacked above it stays upright.
    auto badge = mk<tk::ListenableBuilder>(turns_.get(), [turns, fill, size, ring, content](tk::BuildContext&, const ViewPtr&) -> ViewPtr {
      auto b = mk<ShapeBadge>(MaterialShapes::clover4Leaf(), fill, size);
      b->rotation = turns->value() * 2 * M_PI;
      b->side = ring;
      return mk<tk::Stack>(tk::Views{b, tk::PositionedFill(mk<tk::Center>(content))});
    });
    auto press = mk<ElasticPress>(mk<tk::SizedBox>(size, size, badge));
    press->enabled = enabled;
    press->growth = 16;
    auto region = mk<PressRegion>(press);
    // Copied so the handlers hold the callback itself instead of reaching into a view that may
    // since have been replaced. It may be empty, hence the checks.
    std::function<void()> retry = v.retry;
    if (enabled) region->onTap = tk::Fn<void()>([retry] {
      if (retry) retry();
    });
    region->focusable = enabled;
    region->onHover = [this](bool h) {
      if (mounted() && h != hovered_) setState([&] { hovered_ = h; });
    };
    region->onFocusChange = [this](bool f) {
      if (mounted() && f != focused_) setState([&] { focused_ = f; });
    };
    const QString retryText = dashboardL10n(ctx).retry();
    tk::SemanticsConfiguration sc;
    sc.isButton = true;
    sc.label = retryText;
    sc.tooltip = retryText;
    sc.isEnabled = enabled;
    sc.excludeChildren = true;
    sc.isSemanticBoundary = true;
    if (enabled) sc.actions[tk::SemanticsAction::tap] = [retry] {
      if (retry) retry();
    };
    auto tip = mk<Tooltip>(retryText, region);
    tip->triggerMode = TooltipTrigger::longPress;
    return mk<tk::Semantics>(sc, tip);
  }

 private:
  // Brings the rotation in line with the current settings and probing flag. It can be called at
  // any point of a turn, so each path starts from whatever value the controller holds.
  void spin() {
    if (!turns_) return;
    if (tk::MediaQuery::disableAnimationsOf(context())) {
      // With reduced motion the clover stands still at 0, even during a probe.
      turns_->stop();
      turns_->setValue(0);
      return;
    }
    if (view().probing) {
      turns_->repeat(0.0, 1.0);
      return;
    }
    const double value = turns_->value();
    const double target = badgeRestingTurn(value);
    // Already at a quarter turn, or within the rounding allowance of one: there is nothing left to
    // travel.
    if (target <= value) {
      turns_->stop();
      return;
    }
    // The time is in proportion to the distance, which keeps the speed of 1500 ms per turn: from
    // 0.3 to 0.5 takes 300 ms, and the longest glide, a quarter turn, 375 ms.
    turns_->animateTo(target, tk::Duration(int64_t(1500 * (target - value))));
  }
  std::unique_ptr<tk::AnimationController> turns_;
  bool hovered_ = false, focused_ = false;
};
std::unique_ptr<tk::StateBase> CountryBadge::createState() const { return std::make_unique<CountryBadgeState>(); }

// ---- the card

class RunTimeValue : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const std::optional<int64_t> t = ref.watch(runTimeProvider);
    // Tabular figures have equal widths, so the text does not shift sideways as the time counts
    // on.
    tk::TextStyle st = TextStyleExtension::toTabular(AppTextStyles::of(ctx, AppTextStyle::subheadline, true));
    return line(getTimeText(t), st);
  }
};

class IpText : public tk::ConsumerView {
 public:
  IpText(QString ip, tk::TextStyle style) : ip(std::move(ip)), style(std::move(style)) {}
  QString ip;
  tk::TextStyle style;
  ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    // Selecting the single flag keeps changes to other settings from rebuilding the text.
    const bool hide = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.hideIp; }));
    // The mask has a fixed length, so it does not give away how long the address is.
    return mk<DashboardFitText>(hide ? QStringLiteral("*****") : ip, style);
  }
};

using IpEntry = ProbeEntry<IpInfo, RouteStamp>;

// Registers interest in the exit probe for as long as the card lives and lays the card out. The
// container is kept from initState, so dispose can withdraw that interest without looking it up
// again.
class CurrentOutboundState : public tk::State<CurrentOutboundCard> {
 public:
  void initState() override {
    container_ = tk::ProviderScope::containerOf(context());
    // The key given here must match the ones in unwatch, entryOf and refresh below; otherwise the
    // card would follow one entry while refreshing or releasing another.
    if (container_) container_->notifier(outboundIpProbeProvider)->watch(QString());
  }
  void didChangeDependencies() override { order_.seat(context()); }
  void dispose() override {
    if (container_) container_->notifier(outboundIpProbeProvider)->unwatch(QString());
  }
  ViewPtr build(tk::BuildContext& bctx) override {
    sc::Container* container = container_;
    order_.seat(bctx);
    // The Consumer's builder runs again on provider changes, after this build has returned. It
    // therefore captures a pointer to the member, which lives as long as this state.
    const ui::FocusOrder* order = &order_;
    return mk<tk::Consumer>([container, order](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const DashboardDensity density = DashboardDensityScope::of(ctx);
      const double scale = DashboardDensityScope::scaleOf(ctx);
      const OutboundMetrics& m = OutboundMetrics::of(density);
      const AppLocalizations& l = dashboardL10n(ctx);
      const auto& s = schemeOf(ctx);
      // Reduced to a yes or no, so adding a second profile does not rebuild the card.
      const bool hasProfiles = ref.watch(sc::select(profilesProvider, [](const QList<Profile>& p) { return !p.isEmpty(); }));
      const bool running = ref.watch(isStartProvider);
      // The suspend provider is consulted just while running, so a stopped card cannot show as
      // suspended.
      const bool suspended = running && ref.watch(suspendProvider);
      const auto entry = ref.watch(sc::select(outboundIpProbeProvider, [](const auto& st) { return st.entryOf(QString()); }));
      const std::optional<IpInfo> info = entry.value;
      const bool probing = entry.phase == ProbePhase::probing;
      // An address that is still present wins over a failure: if a refresh fails while a value is
      // held, the card goes on showing that value and no error. During probing the address also
      // stays, and the skeleton appears only when there is none.
      const bool failed = entry.phase == ProbePhase::failed && !info;

      auto chip = suspended ? mk<DashboardChip>(l.suspended(), DashboardChipTone::warn, true)
                  : running ? mk<DashboardChip>(l.running(), DashboardChipTone::ok, true)
                            : mk<DashboardChip>(l.notRunning(), DashboardChipTone::idle);
      auto header = mk<DashboardCardHeader>(activityGlyph(), l.status());
      header->extras = {chip};

      // The exit row.
      const Color textColor = running ? s.onSurface : s.onSurfaceVariant;
      tk::TextStyle ipStyle = DashboardText::figure(ctx, AppTextStyles::of(ctx, m.ipStyle), textColor);
      ipStyle.letterSpacing = 0;
      ViewPtr ipLine;
      if (info) ipLine = mk<IpText>(info->ip, ipStyle);
      else if (failed) {
        tk::TextStyle es = ipStyle;
        es.color = s.error;
        ipLine = line(l.serviceFailed(), es);
      } else {
        ipLine = mk<SkeletonText>(140, ipStyle);
      }
      const double lineHeight = AppTextStyles::metricsOf(m.ipStyle).lineHeight * scale;
      // Address, error text and skeleton share one scaled line height, so swapping them does not
      // move the rows below. The retry hint does add height, but just on failure.
      tk::Views ipCol{mk<tk::SizedBox>(-1, lineHeight, mk<tk::Align>(tk::Alignment::centerLeft(), ipLine))};
      if (failed) {
        ipCol.push_back(mk<tk::SizedBox>(-1, 4));
        ipCol.push_back(line(l.tapIconToRetry(), DashboardText::label(ctx)));
      }
      auto ipColumn = mk<tk::Column>(ipCol);
      ipColumn->crossAxisAlignment = tk::CrossAxisAlignment::start;
      ipColumn->mainAxisSize = tk::MainAxisSize::min;
      // Captures the container rather than this, so the callback held by the badge does not depend
      // on this state object.
      std::function<void()> retry = [container] {
        if (container) container->notifier(outboundIpProbeProvider)->refresh({QString()});
      };
      std::optional<QString> code;
      if (info) code = info->countryCode;
      // The badge spins while the exit is probed: its own layer keeps those frames off the card.
      auto badge = mk<tk::RepaintBoundary>(mk<CountryBadge>(code, m.badgeSize, running, probing, retry));
      auto exitRow = mk<tk::Row>(tk::Views{badge, tk::Expanded(ipColumn)});
      exitRow->spacing = 12;

      // The run-time cell.
      ViewPtr value = running && !suspended ? ViewPtr(mk<RunTimeValue>())
                                            : ViewPtr(line(QStringLiteral("—"), TextStyleExtension::toTabular(
                                                                                  AppTextStyles::of(ctx, AppTextStyle::subheadline, true))));
      // The ticking run-time view exists only while running and not suspended. Otherwise the dash
      // takes its place and nothing here watches the run time.
      auto cell = mk<tk::Column>(tk::Views{line(l.runTime(), DashboardText::label(ctx)), mk<tk::SizedBox>(-1, 2), value});
      cell->crossAxisAlignment = tk::CrossAxisAlignment::start;
      cell->mainAxisSize = tk::MainAxisSize::min;

      // Tab reaches the start toggle before the country badge.
      auto toggle = mk<StartToggle>(m.toggleSize, hasProfiles, running, suspended);
      // The toggle stands last in the row but takes focus group 0; the text column with the badge
      // is group 1. Having no profiles disables it.
      auto toggleCol = order->wrap(0, mk<tk::SizedBox>(m.toggleColumnWidth, -1, mk<tk::Center>(toggle)));
      const bool mobile = density == DashboardDensity::mobile;
      tk::Views textItems{header, mk<tk::SizedBox>(-1, m.headerGap), exitRow};
      // On mobile the column is as tall as its content, so the gap is fixed. In the other
      // densities it fills the card's height, and the spacer pushes the run-time cell to the
      // bottom.
      if (mobile) textItems.push_back(mk<tk::SizedBox>(-1, 16));
      else textItems.push_back(tk::Spacer());
      textItems.push_back(cell);
      auto textCol = mk<tk::Column>(textItems);
      textCol->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      textCol->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
      auto content = mk<tk::Row>(tk::Views{tk::Expanded(order->wrap(1, textCol)), toggleCol});
      content->spacing = m.spacing;
      // Stretching gives the text column the full height that its spacer needs outside mobile.
      content->crossAxisAlignment = mobile ? tk::CrossAxisAlignment::center : tk::CrossAxisAlignment::stretch;

      // The background shape behind, running past the top end corner and cut by the card.
      tk::PositionedArgs at;
      at.top = m.backgroundTop;
      at.right = m.backgroundEnd;
      at.width = m.backgroundSize;
      at.height = m.backgroundSize;
      auto bg = mk<tk::Stack>(tk::Views{tk::Positioned(at, mk<BackgroundShape>(running, m.backgroundSize))});
      // The stack leaves the overhanging shape whole; the clip view around it does the cutting
      // along the card's rounded outline.
      bg->clip = tk::Clip::none;
      const double radius = dashboardCardRadius(density);
      auto clip = mk<tk::ClipView>(tk::ClipShape::path, bg);
      // The radius is the card's own for this density, so the shape ends at the same corner curve.
      // The path is computed from the size at layout.
      clip->clipper = [radius](tk::Size sz) {
        return AppShape::all(radius)->outerPath(tk::Rect::fromLTWH(0, 0, sz.width, sz.height));
      };
      // The background is positioned, so it takes the stack's size, while the padded content
      // decides it.
      auto layered = mk<tk::Stack>(tk::Views{tk::PositionedFill(clip), mk<tk::Padding>(m.padding, content)});
      auto card = mk<DashboardCard>(layered);
      // The padding already surrounds the content inside the stack. Padding here as well would
      // inset the background from the card's edges.
      card->padding = tk::EdgeInsets{};
      card->semanticLabel = l.status();
      return card;
    });
  }

 private:
  sc::Container* container_ = nullptr;
  // Two groups, matching the wrap calls with 0 and 1 in build.
  ui::FocusOrder order_{2};
};

}  // namespace


std::unique_ptr<tk::StateBase> StartToggle::createState() const { return std::make_unique<StartToggleState>(); }
std::unique_ptr<tk::StateBase> CurrentOutboundCard::createState() const { return std::make_unique<CurrentOutboundState>(); }


}  // namespace ks::views
