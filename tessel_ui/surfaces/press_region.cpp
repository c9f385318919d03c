/*
 * Builds a pressable area as nested views: the child with its overlay innermost, then gesture,
 * mouse and focus handling, and a semantics node outermost. Taps, activation intents and the
 * semantics tap action all end in one function that calls the tap callback. Input callbacks change
 * a set of interaction states; the next build resolves that set to a target colour, which a short
 * tween approaches and a painter fills into the shape. Without an overlay no tween or painter is
 * built, and hover and press changes are stored without a rebuild.
 */
#include "tessel_ui/surfaces/press_region.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/focusable_action_detector.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/theme.h"

namespace tessel {

// A state whose flag is off falls through to the next test: with hoverOnly(), a region both
// pressed and hovered but not focused gets the hover colour. The top byte is alpha, so a light
// press is 0x66, or 102/255, about 40% opaque.
std::optional<Color> StateOverlay::resolveFor(const tk::WidgetStates& s, Brightness b) const {
  const bool dark = b == Brightness::dark;
  if (press && s.contains(tk::WidgetState::pressed)) return Color::fromARGB32(dark ? 0x40CCCCCCu : 0x66BCBCBCu);
  if (s.contains(tk::WidgetState::focused)) return Color::fromARGB32(dark ? 0x1FFFFFFFu : 0x1F000000u);
  if (hover && s.contains(tk::WidgetState::hovered)) return Color::fromARGB32(dark ? 0x0AFFFFFFu : 0x0A000000u);
  return std::nullopt;
}

namespace {

// Fills the shape with the overlay colour, or paints nothing for a missing or clear one.
class OverlayPainter : public tk::CustomPainter {
 public:
  OverlayPainter(Color color, tk::ShapeBorderPtr shape) : color(color), shape(std::move(shape)) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    // A region at rest lands here, because build() turns a missing overlay colour into
    // transparent.
    if (color.a == 0) return;
    shape->paintInterior(c, tk::Rect::fromOffsetSize({}, size), tk::Paint::fill(color));
  }
  // Each build and each tween step makes a new painter, so colour and shape are compared by value
  // to skip repaints that would change nothing.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const OverlayPainter*>(&old);
    return !o || !(o->color == color) || !tk::sameShape(o->shape, shape);
  }
  Color color;
  tk::ShapeBorderPtr shape;
};

class PressRegionState : public tk::State<PressRegion> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const bool enabled = bool(v.onTap);
    tk::ShapeBorderPtr shape = v.shape ? tk::ShapeBorderPtr(v.shape) : tk::ShapeBorderPtr(AppShape::all(0));

    tk::ViewPtr painted = v.child;
    if (std::holds_alternative<std::monostate>(v.overlay)) {
      if (v.color) painted = tk::mk<tk::ShapeDecoratedBox>(tk::ShapeDecoration{v.color, {}, {}, shape}, v.child);
    } else {
      // Falling back to transparent keeps the tween in place with a target, so a released overlay
      // fades out instead of vanishing.
      const Color target = overlayColor(ctx).value_or(tk::colors::transparent);
      // The shape is captured by value because the builder also runs on later ticks, after this
      // build has returned.
      auto fade = tk::mk<tk::TweenAnimationBuilder<Color>>(
          target, tk::ms(50), [shape](tk::BuildContext&, const Color& c, const tk::ViewPtr& child) -> tk::ViewPtr {
            return tk::mk<tk::CustomPaint>(std::make_shared<OverlayPainter>(c, shape), child);
          });
      fade->child = v.child;
      painted = fade;
      // The background wraps the overlay's view, so it stays constant while the overlay fades.
      if (v.color) painted = tk::mk<tk::ShapeDecoratedBox>(tk::ShapeDecoration{v.color, {}, {}, shape}, painted);
    }

    auto gestures = tk::mk<tk::GestureDetector>(painted);
    // Opaque hit testing lets a tap land where the child itself paints nothing.
    gestures->behavior = tk::HitTestBehavior::opaque;
    if (enabled) {
      gestures->onTapDown = [this](const tk::TapDownDetails&) { setPressed(true); };
      gestures->onTapUp = [this](const tk::TapUpDetails&) { setPressed(false); };
      gestures->onTapCancel = [this] { setPressed(false); };
      gestures->onTap = [this] { invokeActivation(); };
    }
    // The semantics of the child and the gesture detector are hidden, because the node made at the
    // end of build() speaks for the whole region.
    auto mouse = tk::mk<tk::MouseRegion>(tk::ExcludeSemantics(gestures));
    // A mouse region that is not opaque lets regions behind it see the hover too.
    mouse->opaque = false;
    mouse->cursor = v.mouseCursor ? *v.mouseCursor : enabled ? tk::MouseCursor::click : tk::MouseCursor::defer;

    auto detector = tk::mk<tk::FocusableActionDetector>(mouse);
    detector->enabled = enabled;
    detector->actions = {tk::action<tk::ActivateIntent>([this](const tk::ActivateIntent&) { invokeActivation(); }),
                         tk::action<tk::ButtonActivateIntent>([this](const tk::ButtonActivateIntent&) { invokeActivation(); })};
    // The callbacks read view() when they run, so they use the handlers of the current view, not
    // those of the build that made them.
    detector->onShowHoverHighlight = [this](bool h) {
      setStateFlag(tk::WidgetState::hovered, h);
      if (view().onHover) view().onHover(h);
    };
    detector->onFocusChange = [this](bool f) {
      // The node below tells the focus, so a change rebuilds even without overlay colours.
      if (states_.contains(tk::WidgetState::focused) != f) setState([&] { states_ = states_.with(tk::WidgetState::focused, f); });
      if (view().onFocusChange) view().onFocusChange(f);
    };
    tk::ViewPtr result = detector;
    if (!v.focusable) result = tk::mk<tk::ExcludeFocus>(result);

    tk::SemanticsConfiguration sc;
    sc.label = v.semanticsLabel;
    sc.isButton = enabled;
    sc.isFocusable = enabled && v.focusable;
    sc.isFocused = sc.isFocusable && states_.contains(tk::WidgetState::focused);
    // Leaving out the tap action does not change the role: an enabled region still reports itself
    // as a button.
    if (enabled && !v.excludeTapSemantics) sc.actions[tk::SemanticsAction::tap] = [this] { invokeActivation(); };
    return tk::mk<tk::Semantics>(sc, result);
  }

  const tk::WidgetStates& states() const { return states_; }

 private:
  std::optional<Color> overlayColor(tk::BuildContext& ctx) const {
    const auto& v = view();
    // The test is for exactly the set {hovered}: once focus or a press joins the hover, the
    // overlay rule decides instead. build() asks for this colour only when an overlay is set.
    if (v.hoverColor && states_ == tk::WidgetStates{tk::WidgetState::hovered}) return v.hoverColor;
    if (const auto* o = std::get_if<StateOverlay>(&v.overlay)) return o->resolveFor(states_, Theme::brightnessOf(ctx));
    if (const auto* p = std::get_if<tk::WidgetStateProperty<Color>>(&v.overlay)) return p->resolve(states_);
    return std::nullopt;
  }

  void setStateFlag(tk::WidgetState s, bool on) {
    const tk::WidgetStates next = states_.with(s, on);
    if (next == states_) return;
    // Without an overlay, build() does not use the hovered or pressed flag, so the set is stored
    // silently. Focus bypasses this function because the semantics node needs a rebuild.
    if (std::holds_alternative<std::monostate>(view().overlay)) {
      states_ = next;
    } else {
      setState([&] { states_ = next; });
    }
  }

  void setPressed(bool on) {
    setStateFlag(tk::WidgetState::pressed, on);
    if (view().onHighlightChanged) view().onHighlightChanged(on);
  }

  // Not the element lifecycle's activate: a subtree moved by a global key must not press.
  void invokeActivation() {
    // The callback is copied first, since running it may replace the view that holds it. An empty
    // one means the region is disabled.
    auto cb = view().onTap;
    if (cb) cb();
  }

  tk::WidgetStates states_;
};

}  // namespace

std::unique_ptr<tk::StateBase> PressRegion::createState() const { return std::make_unique<PressRegionState>(); }

}  // namespace tessel
