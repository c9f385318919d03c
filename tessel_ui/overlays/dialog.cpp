/*
 * Shows alert dialogs: a route on the navigator, a dimming barrier, and a card with a title,
 * scrolling content and actions styled by role. One spring animation, made on first use by the
 * route's AlertMotion, drives both the card's transition and the barrier's veil; it hangs on the
 * route's animation and is released ahead of it. The card is a nest of views, press around glass
 * around frame, and surfaceRectIn lets the outer two find the card's shape in the render tree. The
 * action bar and the centred title use their own render objects, in which dry and real layout
 * share one routine.
 */
#include "tessel_ui/overlays/dialog.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/intrinsic_size.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/transitions.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_pane.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace tessel {

namespace {

tk::CurvePtr alertSpringPtr() {
  static const tk::CurvePtr curve = [] {
    // The stiffness is the square of 2 pi / 0.275, about 522. With a mass of 1, a damping of twice
    // its root, about 45.7, is the critical value: the spring settles without swinging past its
    // end.
    const double stiffness = 4 * std::numbers::pi * std::numbers::pi / (0.275 * 0.275);
    return std::make_shared<SpringCurve>(tk::SpringDescription{1, stiffness, 2 * std::sqrt(stiffness)}, 0.404);
  }();
  return curve;
}

// Used both for the scope around the dialog's content and for the card's own colour, so fills
// derived from the scope match the card they lie on.
SurfaceLevel dialogLevelOf(const ColorScheme& s) { return s.isDark() ? SurfaceLevel::block : SurfaceLevel::card; }

// Scales its child on the alert spring: 1.2 down to 1 while opening; a closing card keeps the scale
// it had when the closing began and only fades.
class AlertTransition : public tk::StatefulView {
 public:
  AlertTransition(tk::Animation* animation, std::function<tk::Alignment(tk::BuildContext&, tk::Size)> origin, tk::ViewPtr child)
      : animation(animation), scaleOrigin(std::move(origin)), child(std::move(child)) {}
  // Not owned. The state keeps a listener on it, so it has to outlive the element or be swapped
  // through an update.
  tk::Animation* animation;
  // Gives the point to scale about from the space available; when empty, the transform keeps its
  // default.
  std::function<tk::Alignment(tk::BuildContext&, tk::Size)> scaleOrigin;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class AlertTransitionState : public tk::State<AlertTransition> {
 public:
  void initState() override { listen(view().animation); }
  void didUpdateView(const tk::View& old) override {
    // The listener moves along when the view brings another animation; the token belongs to the
    // old one, so it is removed there before listen() overwrites it.
    auto* before = static_cast<const AlertTransition&>(old).animation;
    if (before == view().animation) return;
    before->removeStatusListener(token_);
    listen(view().animation);
  }
  void dispose() override { view().animation->removeStatusListener(token_); }
  tk::ViewPtr build(tk::BuildContext&) override {
    tk::Animation* a = view().animation;
    auto origin = view().scaleOrigin;
    // The card is handed over as the builder's ready child, so a tick rebuilds the transform
    // around it and not the card itself.
    auto scaled = tk::mk<tk::AnimatedBuilder>(a, [this, a, origin](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
      const double scale = frozen_ ? *frozen_ : scaleAt(a->value());
      // Recorded on each build so that the status listener can freeze exactly what was last drawn.
      shown_ = scale;
      // Without an origin the size is not needed, which spares the layout builder.
      if (!origin) return tk::Transform::scale(scale, child);
      return tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([scale, origin, child](tk::BuildContext& c, const tk::BoxConstraints& bc) -> tk::ViewPtr {
        auto t = tk::Transform::scale(scale, child);
        t->alignment = origin(c, bc.biggest());
        return t;
      }));
    }, view().child);
    // Fades the card with its glass: panes inside keep refracting what lies behind.
    return tk::mk<LiquidGlassFade>(a, scaled);
  }
  // An animation value of 0 gives 1.2, 0.5 gives 1.1 and 1 gives 1.
  static double scaleAt(double v) { return 1.2 - 0.2 * v; }

 private:
  void listen(tk::Animation* a) {
    // The scale last shown, not one read now: the spring's value switches to the flipped curve
    // as the direction turns, which would make the card jump.
    token_ = a->addStatusListener([this](tk::AnimationStatus s) {
      // Any other status lifts the freeze, so a card that is opened again halfway through closing
      // follows the spring once more.
      if (s == tk::AnimationStatus::reverse) frozen_ = shown_;
      else frozen_.reset();
    });
  }
  int token_ = 0;
  std::optional<double> frozen_;
  // The scale at value 0, in case the animation turns back before the first build.
  double shown_ = 1.2;
};

std::unique_ptr<tk::StateBase> AlertTransition::createState() const { return std::make_unique<AlertTransitionState>(); }

}  // namespace

// The cast holds because the shared curve is created as a SpringCurve; being a static, it stays
// valid for later callers.
const SpringCurve& alertSpringCurve() { return static_cast<const SpringCurve&>(*alertSpringPtr()); }

AlertMotion::~AlertMotion() { dispose(); }

tk::Animation* AlertMotion::spring() {
  // Created on first use, when the route must already have its animation, and then shared by the
  // card and the barrier so that they move together. The flipped curve serves the way back, making
  // closing start as briskly as opening.
  if (!spring_) spring_ = std::make_unique<tk::CurvedAnimation>(route_.animation(), alertSpringPtr(), tk::curves::flipped(alertSpringPtr()));
  return spring_.get();
}

tk::ViewPtr AlertMotion::buildTransitions(tk::ViewPtr child, std::function<tk::Alignment(tk::BuildContext&, tk::Size)> origin) {
  return tk::mk<AlertTransition>(spring(), std::move(origin), std::move(child));
}

tk::ViewPtr AlertMotion::buildBarrier(bool dismissible, const QString& label, std::optional<Color> color, bool offstage,
                                      std::function<void()> onDismiss) {
  auto barrier = tk::mk<tk::ModalBarrier>();
  barrier->dismissible = dismissible;
  barrier->semanticsLabel = label;
  barrier->onDismiss = std::move(onDismiss);
  // A barrier without a colour, or one offstage, needs no veil, but it keeps its label and its
  // dismiss handler. Returning here also avoids creating the spring for it.
  if (offstage || !color) return barrier;
  // A veil the glass of the dialog above folds into its tint instead of capturing it.
  tk::Animation* a = spring();
  const Color to = *color;
  return tk::mk<LiquidGlassVeil>(a, [a, to]() -> std::optional<Color> {
    // The start is the same colour at zero opacity, so the fade changes strength and not hue. The
    // clamp keeps the mix between these two ends whatever value the spring yields.
    return Color::lerp(to.withOpacity(0), to, std::clamp(a->value(), 0.0, 1.0));
  }, barrier);
}

void AlertMotion::dispose() {
  // Does nothing the second time, which matters because the route's dispose, the route's
  // destructor and this object's destructor can all arrive here.
  if (spring_) {
    spring_->dispose();
    spring_.reset();
  }
}

AlertRoute::AlertRoute(std::function<tk::ViewPtr(tk::BuildContext&)> b, bool dismissible, Color color, QString label)
    : builder(std::move(b)) {
  barrierDismissible = dismissible;
  barrierColor = color;
  barrierLabel = std::move(label);
  transitionDuration = AlertMotion::kDuration;
}

// Covers a route that is destroyed without having been disposed.
AlertRoute::~AlertRoute() { motion_.dispose(); }

tk::ViewPtr AlertRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  tk::SemanticsConfiguration c;
  // The page forms a route of its own for assistive technology, and its children stay separate
  // nodes instead of being merged into one.
  c.scopesRoute = true;
  c.explicitChildNodes = true;
  auto safe = tk::mk<tk::SafeArea>(builder(ctx));
  return tk::mk<tk::Semantics>(c, safe);
}

tk::ViewPtr AlertRoute::buildTransitions(tk::BuildContext&, tk::Animation*, tk::Animation*, tk::ViewPtr child) {
  return motion_.buildTransitions(std::move(child));
}

tk::ViewPtr AlertRoute::buildModalBarrier() {
  auto* self = this;
  // Colour, label and offstage state are read when the barrier is built, so a change to them shows
  // after the next build.
  return motion_.buildBarrier(barrierDismissible, barrierLabel, barrierColor, offstage(), [self] { self->dismissFromBarrier(); });
}

void AlertRoute::dispose() {
  // The spring listens to the animation of the route, so it lets go before the base class disposes
  // of what it owns.
  motion_.dispose();
  PopupRoute::dispose();
}

rt::Future<std::any> showFloatingDialog(tk::ViewPtr child, tk::BuildContext& ctx, bool dismissible) {
  tk::NavigatorState* nav = tk::Navigator::of(ctx);
  // Colours, label and level are worked out from the caller's context now and captured by value.
  // The page builder runs later and does not reach back to that context.
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  const Color color = ColorSchemeExtension::alertScrim(scheme);
  // The label names the barrier's close action, so a dialog that cannot be dismissed that way gets
  // an empty one.
  const QString label = dismissible ? uiLocalizationsOf(ctx).close() : QString();
  const SurfaceLevel level = dialogLevelOf(scheme);
  auto route = std::make_shared<AlertRoute>([child, level](tk::BuildContext&) { return tk::mk<SurfaceScope>(level, child); },
                                            dismissible, color, label);
  // Has to come before the push, so that the first build of the page already sees the caller's
  // scopes.
  tk::carryScopesFrom(*route, ctx, *nav);
  return nav->push(route);
}

// ---------------------------------------------------------------------------------------------
// Actions

AlertActionStyle alertActionStyleFor(bool primary, bool destructive, Color fill, const ColorScheme& s) {
  const bool dark = s.isDark();
  AlertActionStyle st;
  // Primary is tested first and wins if both flags are set. A destructive action differs from a
  // plain one in its text colour alone; it keeps the plain fill.
  st.foreground = primary ? s.onPrimary : destructive ? ColorSchemeExtension::destructive(s) : s.onSurface;
  st.background = primary ? s.primary : fill;
  // Scales the alpha the fill already has: an opaque primary fill drops to 0.5 in the dark scheme
  // and 0.4 in the light one. A plain action in the dark scheme has the factor 1, so its fill does
  // not change under a press.
  const double pressFactor = primary ? (dark ? 0.5 : 0.4) : (dark ? 1.0 : 0.4);
  st.pressedBackground = st.background.withAlphaScaled(pressFactor);
  st.disabledForeground = s.onSurface.withOpacity(0.38);
  st.disabledBackground = fill;
  st.focusedOverlay = st.foreground.withOpacity(0.1);
  st.hoveredOverlay = st.foreground.withOpacity(0.08);
  st.emphasized = primary;
  st.ringStandsOff = primary;
  return st;
}

tk::ViewPtr alertActionButton(QString label, tk::Fn<void()> onPressed, bool autofocus) {
  // The button carries no look of its own; it takes the role's look from the button theme that
  // AlertAction merges around it.
  auto button = tk::mk<TextButton>(tk::mk<tk::Text>(std::move(label)), std::move(onPressed));
  button->autofocus = autofocus;
  return button;
}

const AlertActionStyle* AlertActionScope::maybeOf(tk::BuildContext& ctx) {
  // Registers a dependency, so the caller rebuilds when the style changes. The pointer leads into
  // the scope's view: use it during the build and do not keep it. It is null outside an action.
  const auto* s = ctx.dependOn<AlertActionScope>();
  return s ? &s->style : nullptr;
}

namespace {

// One action of a dialog: its role's style and the compact text-button geometry.
class AlertAction : public tk::StatelessView {
 public:
  bool primary = false, destructive = false;
  std::optional<Color> fill;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    // Without a fill from the dialog, the action is painted one step above the surface it lies on.
    const Color f = fill.value_or(surfaceLevelColorOf(SurfaceScope::raisedOf(ctx), scheme));
    const AlertActionStyle style = alertActionStyleFor(primary, destructive, f, scheme);
    tk::TextStyle text = AppTextStyles::of(ctx, AppTextStyle::body, primary);
    if (!primary) text.fontWeight = 500;
    text.color = style.foreground;
    // A text button inside takes the role's look, the keyboard's focus and its ring.
    using P = tk::WidgetStateProperty<Color>;
    using S = tk::WidgetState;
    ButtonStyle look;
    // The resolvers run long after this build has returned, so they hold the style by value.
    look.foregroundColor = P::resolveWith([style](const tk::WidgetStates& s) -> std::optional<Color> {
      return s.contains(S::disabled) ? style.disabledForeground : style.foreground;
    });
    look.backgroundColor = P::resolveWith([style](const tk::WidgetStates& s) -> std::optional<Color> {
      // Disabled is tested before pressed, so an action disabled under the finger drops its
      // pressed fill at once.
      if (s.contains(S::disabled)) return style.disabledBackground;
      return s.contains(S::pressed) ? style.pressedBackground : style.background;
    });
    look.overlayColor = P::resolveWith([style](const tk::WidgetStates& s) -> std::optional<Color> {
      // Focus comes first, so its overlay stays during a press. Otherwise a press shows no
      // overlay, because the background already changes for it.
      if (s.contains(S::focused)) return style.focusedOverlay;
      if (s.contains(S::pressed)) return tk::colors::transparent;
      return s.contains(S::hovered) ? style.hoveredOverlay : tk::colors::transparent;
    });
    look.textStyle = text;
    look.padding = tk::EdgeInsets::symmetric(16, 0);
    look.minimumSize = tk::Size{0, 48};
    look.visualDensity = VisualDensity::standard();
    look.tapTargetSize = TapTargetSize::shrinkWrap;
    look.pressLook = PressLook::none;
    look.ringStandsOff = style.ringStandsOff;
    ButtonThemeData data;
    data.text = look;
    // The scope and the default text style serve children that are not text buttons; a text button
    // gets the same values through the theme.
    return tk::mk<AlertActionScope>(style, tk::mk<tk::DefaultTextStyle>(text, ButtonTheme::merge(child, data)));
  }
};

constexpr double kActionGap = 8;

// Places the actions side by side or stacked, in the reading direction it holds.
class RenderAlertActions : public tk::RenderContainerBox {
 public:
  void setTextDirection(tk::TextDirection d) {
    if (d == dir_) return;
    dir_ = d;
    markNeedsLayout();
  }
  // Real and dry layout go through run(), so a dry measurement cannot drift away from the size
  // later taken.
  void performLayout() override { size = run(constraints(), false); }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return run(c, true); }
  double computeMinIntrinsicWidth(double) override { return widest(); }
  double computeMaxIntrinsicWidth(double) override { return widest(); }
  double computeMinIntrinsicHeight(double w) override { return intrinsicHeight(w); }
  double computeMaxIntrinsicHeight(double w) override { return intrinsicHeight(w); }
  void paint(tk::PaintingContext& ctx, tk::Offset o) override { defaultPaint(ctx, o); }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  // The widest single action, not the sum of a pair: the bar asks for no more than stacking needs
  // and goes side by side when the card turns out wide enough.
  double widest() {
    double w = 0;
    for (auto* c : children_) w = std::max(w, c->getMaxIntrinsicWidth(tk::kInfinity));
    return w;
  }
  double availableWidth(const tk::BoxConstraints& c) { return std::isfinite(c.maxWidth) ? c.maxWidth : widest(); }
  // Needs exactly two actions that each fit into half of what the gap leaves. At a width of 300 a
  // half is 146: widths of 146 and 90 share a line, while 147 and 90 are stacked.
  bool sideBySide(double w) {
    if (children_.size() != 2) return false;
    const double half = (w - kActionGap) / 2;
    return children_[0]->getMaxIntrinsicWidth(tk::kInfinity) <= half && children_[1]->getMaxIntrinsicWidth(tk::kInfinity) <= half;
  }
  double intrinsicHeight(double w) {
    if (children_.empty()) return 0;
    if (!std::isfinite(w)) w = widest();
    if (sideBySide(w)) {
      const double half = (w - kActionGap) / 2;
      return std::max(children_[0]->getMaxIntrinsicHeight(half), children_[1]->getMaxIntrinsicHeight(half));
    }
    // The early return for no children also protects this line: the count is unsigned, and 0 - 1
    // would wrap round.
    double h = kActionGap * double(children_.size() - 1);
    for (auto* c : children_) h += c->getMaxIntrinsicHeight(w);
    return h;
  }
  tk::Size run(const tk::BoxConstraints& c, bool dry) {
    const double w = availableWidth(c);
    if (children_.empty()) return c.constrain({w, 0});
    const bool side = sideBySide(w);
    const double childWidth = side ? (w - kActionGap) / 2 : w;
    // Tight in width, so that the actions fill their half or the whole line, and free in height,
    // which is then read back from them.
    const tk::BoxConstraints cc{childWidth, childWidth, 0, tk::kInfinity};
    std::vector<tk::Size> sizes;
    for (auto* ch : children_) sizes.push_back(dry ? ch->getDryLayout(cc) : (ch->layout(cc, true), ch->size));
    double height = 0;
    if (side) {
      height = std::max(sizes[0].height, sizes[1].height);
    } else {
      height = kActionGap * double(children_.size() - 1);
      for (const auto& s : sizes) height += s.height;
    }
    if (!dry) {
      if (side) {
        const bool ltr = dir_ == tk::TextDirection::ltr;
        tk::RenderBox* first = children_[0];
        tk::RenderBox* second = children_[1];
        // Left to right, the first action takes the left half; right to left the two swap ends.
        // The lower of the two is centred in the height of the taller.
        setChildOffset(ltr ? first : second, {0, (height - (ltr ? sizes[0] : sizes[1]).height) / 2});
        setChildOffset(ltr ? second : first, {w - (ltr ? sizes[1] : sizes[0]).width, (height - (ltr ? sizes[1] : sizes[0]).height) / 2});
      } else {
        double y = 0;
        // Stacked, the first action goes to the bottom and the others keep their order above it.
        // Three actions 48 high land at 112, 0 and 56, in a height of 160; of two, the last one
        // comes out on top.
        for (size_t i = 1; i < children_.size(); ++i) {
          setChildOffset(children_[i], {0, y});
          y += sizes[i].height + kActionGap;
        }
        setChildOffset(children_[0], {0, y});
      }
    }
    return c.constrain({w, height});
  }
  tk::TextDirection dir_ = tk::TextDirection::ltr;
};

class AlertActionsLayout : public tk::MultiChildRenderObjectView {
 public:
  using MultiChildRenderObjectView::MultiChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderAlertActions>();
    r->setTextDirection(tk::WidgetsLocalizations::of(ctx).textDirection);
    return r;
  }
  // The setter asks for a new layout just when the direction differs, so frequent updates cost
  // little.
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override {
    static_cast<RenderAlertActions&>(r).setTextDirection(tk::WidgetsLocalizations::of(ctx).textDirection);
  }
};

// The title centred on the whole line, the trailing element at its end (at its start right to left).
class RenderCenteredTitle : public tk::RenderContainerBox {
 public:
  void setTextDirection(tk::TextDirection d) {
    if (d == dir_) return;
    dir_ = d;
    markNeedsLayout();
  }
  void performLayout() override { size = run(constraints(), false); }
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return run(c, true); }
  // The trailing width counts twice because the same room is kept free on the other side of the
  // title. A title of 120 with a trailing element of 48 asks for 216.
  double computeMinIntrinsicWidth(double h) override { return pair() ? title()->getMinIntrinsicWidth(h) + 2 * trailing()->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) override { return pair() ? title()->getMaxIntrinsicWidth(h) + 2 * trailing()->getMaxIntrinsicWidth(h) : 0; }
  double computeMinIntrinsicHeight(double w) override { return pair() ? std::max(title()->getMinIntrinsicHeight(w), trailing()->getMinIntrinsicHeight(w)) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return pair() ? std::max(title()->getMaxIntrinsicHeight(w), trailing()->getMaxIntrinsicHeight(w)) : 0; }
  void paint(tk::PaintingContext& ctx, tk::Offset o) override { defaultPaint(ctx, o); }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  bool pair() const { return children_.size() == 2; }
  tk::RenderBox* title() const { return children_[0]; }
  tk::RenderBox* trailing() const { return children_[1]; }
  tk::Size run(const tk::BoxConstraints& c, bool dry) {
    // Without both children there is nothing to balance, so the box takes the smallest size
    // allowed and places no child.
    if (!pair()) return c.smallest();
    const tk::BoxConstraints loose{0, c.maxWidth, 0, c.maxHeight};
    // The trailing element is measured first, since its width decides what is left for the title.
    const tk::Size ts = dry ? trailing()->getDryLayout(loose) : (trailing()->layout(loose, true), trailing()->size);
    const double t = ts.width;
    const double w = std::isfinite(c.maxWidth) ? c.maxWidth : title()->getMaxIntrinsicWidth(tk::kInfinity) + 2 * t;
    // At a width of 300 with a trailing width of 48, the title gets 204 and starts at 48; the
    // trailing element sits at 252, or at 0 right to left. The max keeps the title's width from
    // going negative on a very narrow line.
    const double titleWidth = std::max(w - 2 * t, 0.0);
    const tk::BoxConstraints tc{titleWidth, titleWidth, 0, tk::kInfinity};
    const tk::Size tt = dry ? title()->getDryLayout(tc) : (title()->layout(tc, true), title()->size);
    const tk::Size own = c.constrain({w, std::max(tt.height, ts.height)});
    if (!dry) {
      setChildOffset(title(), {t, (own.height - tt.height) / 2});
      setChildOffset(trailing(), {dir_ == tk::TextDirection::rtl ? 0 : w - t, (own.height - ts.height) / 2});
    }
    return own;
  }
  tk::TextDirection dir_ = tk::TextDirection::ltr;
};

}  // namespace

tk::ViewPtr AlertActions::build(tk::BuildContext&) const {
  tk::Views wrapped;
  for (size_t i = 0; i < actions.size(); ++i) {
    auto a = tk::mk<AlertAction>();
    // Roles go by position: the last action is primary, or destructive if the dialog is, and the
    // ones before it are plain. The order of the list therefore matters to callers.
    const bool last = i + 1 == actions.size();
    a->primary = last && !destructive;
    a->destructive = last && destructive;
    a->fill = fill;
    a->child = actions[i];
    wrapped.push_back(a);
  }
  return tk::mk<AlertActionsLayout>(wrapped);
}

std::unique_ptr<tk::RenderObject> CenteredTitle::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderCenteredTitle>();
  r->setTextDirection(tk::WidgetsLocalizations::of(ctx).textDirection);
  return r;
}

void CenteredTitle::updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const {
  static_cast<RenderCenteredTitle&>(r).setTextDirection(tk::WidgetsLocalizations::of(ctx).textDirection);
}

// ---------------------------------------------------------------------------------------------
// The card

namespace {

// Shared by the card's outline and the glass pane with its rim; if they differed, the glass would
// show beyond the corners or fall short of them.
constexpr double kCardRadius = 34;

// Depth-first, children in order; each object once (a render object that also lists what it
// follows elsewhere in the tree would otherwise be walked again and again).
tk::RenderBox* surfaceIn(tk::RenderObject& r, std::unordered_set<const tk::RenderObject*>& seen) {
  if (!seen.insert(&r).second) return nullptr;
  // An object is tested before its children, so the outermost shape is found: the card itself and
  // not a button inside it.
  if (auto* shape = dynamic_cast<tk::RenderPhysicalShape*>(&r)) return shape;
  tk::RenderBox* found = nullptr;
  r.visitChildren([&](tk::RenderObject* c) {
    // The visit cannot be broken off, so the remaining children are passed over once something is
    // found.
    if (!found && c) found = surfaceIn(*c, seen);
  });
  return found;
}
tk::RenderBox* surfaceIn(tk::RenderObject& r) {
  std::unordered_set<const tk::RenderObject*> seen;
  return surfaceIn(r, seen);
}

// Centres the card in the space the keyboard leaves, at least 280 wide; the views below see the
// left, top and right insets as taken.
class AlertFrame : public tk::StatelessView {
 public:
  AlertFrame(Color color, tk::ViewPtr child) : color(color), child(std::move(child)) {}
  Color color;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    tk::MediaQueryData data = tk::MediaQuery::of(ctx);
    const tk::EdgeInsets insets = data.viewInsets;
    auto surface = tk::mk<Surface>(tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{280, tk::kInfinity, 0, tk::kInfinity}, child));
    surface->color = color;
    surface->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(kCardRadius));
    surface->absorbsHits = true;
    // The bottom inset stays visible to the views below, although the padding already makes room
    // for it.
    data.viewInsets = tk::EdgeInsets{0, 0, 0, insets.bottom};
    // A keyboard 300 high and no other insets give a bottom padding of 324; in a view 800 high
    // that leaves the card 452.
    const tk::EdgeInsets pad{insets.left + 40, insets.top + 24, insets.right + 40, insets.bottom + 24};
    return tk::mk<tk::Padding>(pad, tk::mk<tk::MediaQuery>(data, tk::mk<tk::Center>(surface)));
  }
};

// Draws the glass pane and its rim line at the card's surface, under the card.
class RenderAlertGlass : public tk::RenderProxyBox {
 public:
  RenderAlertGlass(LiquidGlassStyle style, LiquidGlassRim rim, std::vector<tk::BoxShadow> shadows)
      : style_(std::move(style)), rim_(rim), shadows_(std::move(shadows)) {}
  void set(const LiquidGlassStyle& style, const LiquidGlassRim& rim, const std::vector<tk::BoxShadow>& shadows) {
    // Runs on each update of the view; equal values must not cause a repaint of the glass.
    if (style == style_ && rim == rim_ && shadows == shadows_) return;
    style_ = style;
    rim_ = rim;
    shadows_ = shadows;
    markNeedsPaint();
  }
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  const LiquidGlassPane& pane() const { return pane_; }

 private:
  LiquidGlassStyle style_;
  LiquidGlassRim rim_;
  std::vector<tk::BoxShadow> shadows_;
  // The pane can ask for a repaint through this callback, which points at this render object; as a
  // member the pane does not outlive it.
  LiquidGlassPane pane_{[this] { markNeedsPaint(); }};
};

class AlertGlass : public tk::SingleChildRenderObjectView {
 public:
  AlertGlass(LiquidGlassStyle style, LiquidGlassRim rim, std::vector<tk::BoxShadow> shadows, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), style(std::move(style)), rim(rim), shadows(std::move(shadows)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderAlertGlass>(style, rim, shadows);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderAlertGlass&>(r).set(style, rim, shadows); }
  LiquidGlassStyle style;
  LiquidGlassRim rim;
  std::vector<tk::BoxShadow> shadows;
};

}  // namespace

void RenderAlertGlass::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  // With no card to stand behind, the pane lets go of what it holds; the child is painted in
  // either case.
  if (!surfaceIn(*this)) {
    pane_.clear();
  } else {
    // The rectangle comes in this box's coordinates, and the offset carries it into those of the
    // canvas.
    const tk::Rect rect = surfaceRectIn(*this).shift(offset);
    LiquidGlassPane::Options o;
    o.rim = rim_;
    o.shadows = shadows_;
    o.hold = rect.inflate(7);  // room for the press swell: no new capture while it swells
    o.steadyFrost = true;
    pane_.paint(ctx, rect, tk::BorderRadius::circular(kCardRadius), style_, o);
    // Painted after the pane and before the child, so the line lies on the glass and under the
    // card's content.
    rim_.paintLine(ctx.canvas(), rect, kCardRadius);
  }
  if (child_) ctx.paintChild(child_, offset);
}

tk::Rect surfaceRectIn(tk::RenderBox& box) {
  tk::RenderBox* s = surfaceIn(box);
  // If there is no shape below, the box counts as the card, so callers get a usable rectangle in
  // any case.
  if (!s) return tk::Rect::fromOffsetSize({}, box.size);
  if (s == &box) return tk::Rect::fromOffsetSize({}, box.size);
  // Up to the box's child on the way, then the box's own step; a press transform asks for this very
  // rectangle to make its press, so its own press stays out.
  tk::RenderObject* c = s;
  while (c->parent() && c->parent() != &box) c = c->parent();
  QTransform t = s->getTransformTo(c);
  if (!dynamic_cast<RenderPressTransform*>(&box)) {
    QTransform step;
    box.applyPaintTransform(c, step);
    // QTransform applies the left factor first: from the shape up to the child, then from the
    // child into the box.
    t = t * step;
  }
  // Mapping yields the upright bounds, so a scale on the way is included: a card of 300 x 200
  // drawn at 1.2 comes out as 360 x 240.
  return tk::Rect::fromQt(t.mapRect(QRectF(0, 0, s->size.width, s->size.height)));
}

tk::ViewPtr AlertDialog::build(tk::BuildContext& ctx) const {
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  const double x = compact ? 16 : 30;
  const bool glass = LiquidGlassScope::of(ctx);
  // Empty without glass; the actions then fall back on the raised surface colour.
  const std::optional<Color> glassFill = glass ? std::optional<Color>(glassFillOf(scheme)) : std::nullopt;
  // On glass the frame is transparent, because the pane is drawn beneath it and an opaque card
  // would hide it.
  const Color frameColor = glass ? Color(0, 0, 0, 0) : surfaceLevelColorOf(dialogLevelOf(scheme), scheme);

  // Title.
  auto titleText = tk::mk<tk::Text>(title, AppTextStyles::of(ctx, compact ? AppTextStyle::body : AppTextStyle::headline));
  titleText->textAlign = compact ? tk::TextAlign::center : tk::TextAlign::start;
  tk::ViewPtr line;
  // An icon beside a compact title would push it off centre, so that case goes through
  // CenteredTitle. The larger title starts at the edge and simply gives the icon the end of a row.
  if (compact && !icon) line = titleText;
  else if (compact) line = tk::mk<CenteredTitle>(titleText, icon);
  else if (!icon) line = titleText;
  else {
    auto row = tk::mk<tk::Row>(tk::Views{tk::Expanded(titleText), icon});
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    line = row;
  }
  tk::SemanticsConfiguration container;
  container.isSemanticBoundary = true;
  tk::Views blocks{tk::mk<tk::Padding>(tk::EdgeInsets::only(30, 21, 30, 0), tk::mk<tk::Semantics>(container, line))};

  // Content, scrolling inside the card when it is long.
  tk::TextStyle contentStyle = AppTextStyles::of(ctx, AppTextStyle::subheadline);
  contentStyle.color = scheme.onSurfaceVariant.withOpacity(scheme.isDark() ? 1.0 : 0.85);
  auto scroll = tk::mk<tk::CustomScrollView>(tk::Views{tk::mk<tk::SliverToBoxAdapter>(content)});
  // Makes the scroll view as high as its content, so a short message gives a low card.
  scroll->shrinkWrap = true;
  const double width = contentWidthFor(compact, contentPadding.has_value());
  // Padding from the caller replaces the default on all sides and is not added to it.
  const tk::EdgeInsets inset = contentPadding.value_or(tk::EdgeInsets::only(x, compact ? 16 : 6, x, 20));
  tk::ViewPtr body = tk::mk<tk::Semantics>(container, tk::mk<tk::SizedBox>(width, -1, scroll));
  body = tk::mk<tk::DefaultTextStyle>(contentStyle, body);
  if (compact) {
    // Fields of forms and input dialogs take the filled look, in the glass fill on glass.
    auto filled = tk::mk<FilledInputTheme>(AppRadius::all(24), EdgeInsetsDirectional::symmetric(10, 12), body);
    filled->fillColor = glassFill;
    body = filled;
  }
  // The flexible content yields when height runs short, so the title and the actions keep their
  // full height and stay in view.
  blocks.push_back(tk::Flexible(tk::mk<tk::Padding>(inset, body)));

  // Without actions the bar is left out together with its padding.
  if (!actions.empty()) {
    auto bar = tk::mk<AlertActions>(actions);
    bar->destructive = destructive;
    bar->fill = glassFill;
    blocks.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 0, 16, 16), tk::mk<tk::Align>(tk::Alignment::centerRight(), bar)));
  }
  auto column = tk::mk<tk::Column>(blocks);
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  // The column stretches its blocks and would take all the width offered; the intrinsic width
  // holds it to what its widest block asks for.
  tk::ViewPtr card = tk::mk<AlertFrame>(frameColor, tk::mk<tk::IntrinsicWidth>(column));
  if (glass) {
    const LiquidGlassRim rim = scheme.isDark() ? LiquidGlassRim(0.75, 0.1, 0.03, 0.22) : LiquidGlassRim(0.35, 0.22, 0.12, 0.16);
    // The glass has to enclose the frame, since it looks for the card's shape among its
    // descendants to know where to draw.
    card = tk::mk<AlertGlass>(LiquidGlassStyle::alert(scheme), rim, menuShadows(scheme), card);
  }
  // The whole card swells a little under a press and follows a dragging pointer a little.
  auto press = tk::mk<ElasticPress>(card);
  press->pullFromEdges = true;
  press->growth = 4;
  press->pullLimit = 3;
  // The frame's padding and centring make the box larger than the visible card, so the press is
  // told to work from the card's own rectangle.
  press->surfaceRectOf = [](tk::RenderBox& b) { return surfaceRectIn(b); };
  return press;
}

}  // namespace tessel
