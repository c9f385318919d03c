/*
 * Keeps the interaction state of a pressable surface and passes it to a CardSurface on each build.
 * Pointer presses go through a tap recognizer, while activation intents and the surface's own
 * activation take a shorter path; both end in invoke(). One controller carries the press
 * highlight: it fades in for the ink look and jumps to full for the others, after a delay inside a
 * scrollable. A second controller blends changes of fill, content colour and border, including the
 * focus ring. Both are created at first need, and an optional states controller is told of each
 * state change.
 */
#include "tessel_ui/surfaces/press_surface.h"
#include "platform/toolkit/widgets/semantics.h"


#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/surfaces/press_sparkle.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/focus_traversal.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/theme.h"

namespace tessel {

namespace {

// A tap recognizer that also cancels the press when the arena rejects its primary pointer.
class PressTapRecognizer : public tk::TapGestureRecognizer {
 public:
  std::function<void()> onRejected;
  void rejectGesture(int pointer) override {
    // Compared before the base call, in case that call changes the primary pointer.
    const bool primary = pointer == primary_;
    tk::TapGestureRecognizer::rejectGesture(pointer);
    if (primary && onRejected) onRejected();
  }
};

// The look a press surface shows at rest.
struct Look {
  Color fill;
  std::optional<Color> content;
  tk::BorderSide side;
  bool operator==(const Look&) const = default;
  static Look lerp(const Look& a, const Look& b, double t) {
    // A missing content colour counts as transparent when the other end has one, so the colour
    // fades in or out. With none at either end the result stays empty and the ambient colours
    // apply.
    std::optional<Color> c;
    if (a.content || b.content)
      c = Color::lerp(a.content.value_or(tk::colors::transparent), b.content.value_or(tk::colors::transparent), t);
    return {Color::lerp(a.fill, b.fill, t), c, tk::BorderSide::lerp(a.side, b.side, t)};
  }
};

class PressSurfaceState : public tk::TickerProviderState<PressSurface> {
 public:
  void initState() override {
    sparkles_ = std::make_shared<PressSparkles>();
    syncDisabled();
  }

  void didChangeDependencies() override {
    tk::TickerProviderState<PressSurface>::didChangeDependencies();
    // With tickers off the sparkles would stop advancing and stay on screen half finished, so they
    // are dropped.
    if (!tk::TickerMode::of(context())) sparkles_->clear();
  }

  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const PressSurface&>(oldView);
    const auto& v = view();
    // Covers a surface disabled in mid-press, whether the highlight is already visible or still
    // waiting on its delay timer.
    if (!v.enabled() && (pressTimer_.isActive() || (press_ && press_->value() > 0))) cancelPress();
    // A newly attached controller knows nothing of the current press or focus, so both are copied
    // into it; syncDisabled() below adds the enabled state.
    if (v.statesController && v.statesController != old.statesController) {
      v.statesController->update(tk::WidgetState::pressed, press_ && press_->value() > 0);
      v.statesController->update(tk::WidgetState::focused, focused_);
    }
    syncDisabled();
  }

  void dispose() override {
    // The key listener sits in a shared instance and captures this state, so it has to be removed
    // before the state goes.
    unlistenKeys();
    pressTimer_.cancel();
    if (tap_) {
      // The handlers are emptied first, so that disposing the recognizer cannot call cancelPress()
      // on a state being torn down.
      tap_->onTapCancel = {};
      tap_->onRejected = {};
      tap_->dispose();
    }
    sparkles_->dispose();
    if (press_) press_->dispose();
    // Views built from this state may keep the curve after the controller is gone: detach it now.
    if (lookAnimation_) lookAnimation_->dispose();
    if (lookController_) lookController_->dispose();
    tk::TickerProviderState<PressSurface>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const auto scheme = Theme::of(ctx)->colorScheme();
    brightness_ = scheme->brightness;
    // This may start a look change, so it has to run before look_ and fromLook_ are read below.
    // The side depends on focus, which is how a focus ring fades in like any other change of look.
    moveLook(ctx, {v.color, v.foregroundColor, sideOf(ctx, *scheme)});
    const Look from = fromLook_.value_or(look_);

    // The surface's node (or the one it merges into) tells the focus.
    tk::SemanticsConfiguration focusSem;
    focusSem.isFocusable = v.enabled();
    focusSem.isFocused = v.enabled() && focused_;
    auto surface = tk::mk<CardSurface>(tk::mk<tk::Semantics>(focusSem, themedContent(ctx)));
    surface->shape = v.customBorder;
    surface->fill = look_.fill;
    surface->side = look_.side;
    // Both ends of the change go along with the animation between them. Before the first change
    // the ends are equal and the animation is null.
    surface->previousFill = from.fill;
    surface->previousSide = from.side;
    surface->transition = lookAnimation_;
    // Null until the first press; ensurePress() rebuilds to hand the new controller over.
    surface->pressed = press_;
    surface->hover = v.hoverFill && v.look != PressLook::none ? ColorExtension::opacity0(scheme->onSurface).withOpacity(0.04)
                                                           : tk::colors::transparent;
    surface->sparkles = sparkles_;
    // The first colour present wins: ink colour, then foreground, then the scheme's onSurface, at
    // 10% opacity.
    surface->inkColor = (v.inkColor ? *v.inkColor : v.foregroundColor ? *v.foregroundColor : scheme->onSurface).withOpacity(0.1);
    surface->look = v.look;
    surface->brightness = scheme->brightness;
    surface->padding = v.padding;
    surface->minimum = v.constraints;
    surface->tapTarget = v.tapTarget;
    surface->interactive = v.enabled();
    surface->selected = v.selected;
    surface->childFills = v.childFills;
    surface->clipsChild = v.clipsChild;
    surface->onActivate = [this] { invokeActivation(); };
    if (v.enabled()) surface->onPointerDown = [this](const tk::PointerEvent& e) { handlePointerDown(e); };
    // Set even when disabled: if the surface is disabled while a finger is down, pointer_ must
    // still be reset, or handlePointerDown() would refuse every later press.
    surface->onPointerEnd = [this](const tk::PointerEvent& e) {
      if (pointer_ && *pointer_ == e.pointer) pointer_.reset();
    };
    if (v.reportsHover) surface->onHover = [this](bool h) { setState(tk::WidgetState::hovered, h && view().enabled()); };

    auto focus = tk::mk<tk::Focus>(surface);
    const bool directional = tk::MediaQuery::of(ctx).navigationMode == tk::MediaQueryData::NavigationMode::directional;
    // Under directional navigation a disabled surface can still take focus, so the user can move
    // onto and past it; invokeActivation() ignores the key there.
    focus->canRequestFocus = v.enabled() || directional;
    focus->autofocus = v.autofocus;
    focus->debugLabel = v.focusLabel;
    focus->onKeyEvent = v.onKeyEvent;
    focus->onFocusChange = [this](bool f) { handleFocusChange(f); };
    auto act = std::make_shared<tk::ActivateIntent>();
    // The nesting matters: a key pressed on the focused node travels up to Shortcuts, which turns
    // it into an intent, and the intent is looked up in the Actions above it.
    auto shortcuts = tk::mk<tk::Shortcuts>(
        std::vector<std::pair<tk::ShortcutActivator, tk::IntentPtr>>{{tk::SingleActivator{Qt::Key_Enter}, act},
                                                                     {tk::SingleActivator{Qt::Key_Return}, act},
                                                                     {tk::SingleActivator{Qt::Key_Space}, act}},
        focus);
    std::map<std::type_index, tk::ActionPtr> actions{
        tk::action<tk::ActivateIntent>([this](const tk::ActivateIntent&) { invokeActivation(); }),
        tk::action<tk::ButtonActivateIntent>([this](const tk::ButtonActivateIntent&) { invokeActivation(); })};
    return tk::mk<tk::Actions>(std::move(actions), shortcuts);
  }

 private:
  void syncDisabled() {
    if (auto* c = view().statesController) c->update(tk::WidgetState::disabled, !view().enabled());
  }
  // Tells the states controller and does not itself rebuild. It hides the base's function of the
  // same name, so rebuilds in this class have to spell out tk::State<PressSurface>::setState.
  void setState(tk::WidgetState s, bool on) {
    if (auto* c = view().statesController) c->update(s, on);
  }

  tk::BorderSide sideOf(tk::BuildContext& ctx, const ColorScheme& scheme) {
    const auto& v = view();
    if (focused_) {
      const bool remote = RemoteFocusAdapter::isEnabledOf(ctx);
      // Keyboard and remote navigation only: never after a click.
      if (remote || FocusMovedByKey::instance().moved()) {
        // The ring replaces the surface's own side rather than adding to it, and ringColor changes
        // just its colour.
        tk::BorderSide ring = focusRingSide(scheme, v.ringStandsOff);
        if (v.ringColor) ring.color = *v.ringColor;
        return ring;
      }
    }
    return v.side;
  }

  void moveLook(tk::BuildContext& ctx, const Look& next) {
    // The first look is adopted without animation, so a new surface does not fade in from a
    // default one.
    if (!hasLook_) {
      look_ = next;
      hasLook_ = true;
      return;
    }
    // A rebuild with the same look leaves a running change undisturbed.
    if (next == look_) return;
    const double t = lookAnimation_ ? lookAnimation_->value() : 1.0;
    // Starts from what is on screen. If a change from A to B has reached 0.3 when C arrives, the
    // new start is A blended 30% towards B, so nothing jumps.
    fromLook_ = Look::lerp(fromLook_.value_or(look_), look_, t);
    look_ = next;
    if (!lookController_) {
      lookController_ = std::make_shared<tk::AnimationController>(this, tk::ms(200));
      lookAnimation_ = std::make_shared<tk::CurvedAnimation>(lookController_.get(), std::make_shared<tk::Cubic>(0.4, 0, 0.2, 1));
    }
    // Set for each change, so the duration follows what the context gives now rather than at
    // creation.
    lookController_->duration = motionDurationOf(ctx, tk::ms(200));
    lookController_->forward(0.0);
  }

  tk::ViewPtr themedContent(tk::BuildContext&) {
    const auto& v = view();
    // With nothing to apply, the child goes through without a wrapper.
    if (!look_.content && !v.iconSize && !v.textStyle) return v.child;
    // Runs again on each tick of the look animation, so it reads the view and both looks afresh
    // instead of capturing them.
    auto build = [this](tk::BuildContext& c, const tk::ViewPtr& child) -> tk::ViewPtr {
      const auto& v = view();
      const double t = lookAnimation_ ? lookAnimation_->value() : 1.0;
      const Look now = Look::lerp(fromLook_.value_or(look_), look_, t);
      IconThemeData icons = IconThemeScope::of(c);
      if (v.iconSize) icons.size = v.iconSize;
      if (now.content) icons.color = now.content;
      tk::ViewPtr result = child;
      if (v.textStyle) {
        tk::TextStyle s = *v.textStyle;
        // The blended content colour overrides the colour in the text style, so text and icons
        // change together.
        if (now.content) s.color = *now.content;
        auto text = tk::mk<tk::DefaultTextStyle>(s, result);
        text->softWrap = true;
        text->overflow = tk::TextOverflow::clip;
        result = text;
      }
      return tk::mk<IconThemeScope>(icons, result);
    };
    // One builder before and after the first change of look, so the content keeps its state
    // when the look's animation is made.
    return tk::mk<tk::ListenableBuilder>(lookAnimation_.get(), build, v.child);
  }

  PressTapRecognizer& tap() {
    if (!tap_) {
      tap_ = std::make_unique<PressTapRecognizer>();
      tap_->onTapDown = [this](const tk::TapDownDetails& d) { handleTapDown(d); };
      tap_->onTap = [this] { handleTap(); };
      tap_->onTapCancel = [this] { cancelPress(); };
      // handlePointerDown() can show a press before the recognizer reports a tap-down, so losing
      // the arena has to cancel it as well as a tap cancel does.
      tap_->onRejected = [this] { cancelPress(); };
    }
    return *tap_;
  }

  // Any enclosing scrollable that can scroll may take the press over, not only the nearest.
  bool inScrollable() {
    tk::Element* from = &context().element();
    for (tk::ScrollPosition* p = tk::Scrollable::of(*from); p;) {
      // The physics is asked only once the content dimensions are known.
      if (p->hasContentDimensions() && p->physics && p->physics->shouldAcceptUserOffset(*p)) return true;
      tk::Element* owner = nullptr;
      // Climbs to the element of the scrollable just tested, so that the next lookup starts there
      // and finds the one outside it. Reaching the root without finding it ends the search.
      for (tk::Element* e = from->parent(); e && !owner; e = e->parent())
        if (dynamic_cast<const tk::Scrollable*>(&e->view())) owner = e;
      if (!owner) return false;
      from = owner;
      p = tk::Scrollable::of(*owner);
    }
    return false;
  }

  void handlePointerDown(const tk::PointerEvent& e) {
    // One pointer owns the press: further ones are ignored until onPointerEnd resets pointer_.
    if (pointer_ || !tap().isPointerAllowed(e)) return;
    pointer_ = e.pointer;
    tap().addPointer(e);
    // Remembered because the tap-down may arrive after a rebuild has changed the look.
    inkPress_ = view().look == PressLook::ink;
    if (!inkPress_) {
      if (inScrollable()) {
        pressTimer_.cancel();
        // A drag that takes the gesture before the delay ends never flashes the highlight, since
        // cancelPress() stops the timer. A tap released that early shows none either.
        pressTimer_ = rt::Timer::once(rt::Millis(kPressShowDelayMs), [this] { showPress(); });
      } else {
        showPress();
      }
    } else if (e.kind == tk::PointerDeviceKind::mouse) {
      // The mouse shows ink at once, while other pointers wait for handleTapDown(). The second
      // call that follows for the mouse stops at inkShown_.
      fadeInInk();
    }
  }

  void handleTapDown(const tk::TapDownDetails& d) {
    // The other looks were already handled when the pointer went down.
    if (!inkPress_) return;
    if (Theme::of(context())->platform() == TargetPlatform::android) startSparkle(d.localPosition);
    fadeInInk();
  }

  void handleTap() {
    // Released before the callback runs, because the callback may drop this surface.
    releasePress();
    invoke();
  }

  void startSparkle(std::optional<tk::Offset> at) {
    tk::BuildContext& ctx = context();
    // Capturing the context by reference works because start() calls the function before it
    // returns and does not keep it.
    sparkles_->start(at, [&ctx](tk::Duration d) { return motionDurationOf(ctx, d); }, this);
  }

  void ensurePress(double value) {
    if (press_) return;
    // The starting value differs by caller: 1 for a press shown at once, 0 for ink that is about
    // to fade in.
    press_ = std::make_shared<tk::AnimationController>(this, tk::ms(200), 0, 1, value);
    tk::State<PressSurface>::setState([] {});
  }

  void showPress() {
    // A delay still pending would otherwise show the press again after its release.
    pressTimer_.cancel();
    if (!press_) ensurePress(1);
    else press_->setValue(1);
    setState(tk::WidgetState::pressed, true);
  }

  void fadeInInk() {
    // Keeps the fade from restarting when pointer-down and tap-down both ask for it;
    // releasePress() arms it again.
    if (inkShown_) return;
    inkShown_ = true;
    ensurePress(0);
    press_->animateTo(1, motionDurationOf(context(), tk::ms(200)), tk::curves::linear);
    setState(tk::WidgetState::pressed, true);
  }

 public:
  void cancelPress() {
    // Ink fades out even when cancelled, while the other looks drop to zero at once.
    if (view().look == PressLook::ink) {
      releasePress();
      return;
    }
    pressTimer_.cancel();
    if (press_) press_->setValue(0);
    setState(tk::WidgetState::pressed, false);
  }

  void releasePress() {
    inkShown_ = false;
    pressTimer_.cancel();
    // Something is visible, so it fades from its current value: 200 ms linear for ink, 250 ms
    // eased for the others. The none look skips the fade.
    if (press_ && press_->value() != 0) {
      const PressLook look = view().look;
      if (look == PressLook::none) {
        press_->setValue(0);
        setState(tk::WidgetState::pressed, false);
        return;
      }
      const bool ink = look == PressLook::ink;
      const tk::Duration d = motionDurationOf(context(), ink ? tk::ms(200) : tk::ms(250));
      auto curve = ink ? tk::curves::linear : std::make_shared<tk::Cubic>(0.42, 0, 0.58, 1);
      auto run = press_->animateTo(0, d, curve);
      // The settled callback holds the controller weakly, so waiting for the fade does not keep it
      // alive.
      std::weak_ptr<tk::AnimationController> weak = press_;
      run.onSettled([this, weak] {
        auto p = weak.lock();
        // A new press may interrupt the fade and settle this run early. The value is then above 0
        // and the pressed state has to stay.
        if (p && mounted() && p->value() == 0) setState(tk::WidgetState::pressed, false);
      });
      // With a zero duration the value can be 0 already, and pressed is then cleared without
      // waiting for the run to settle.
      if (d.count() == 0 && press_->value() == 0) setState(tk::WidgetState::pressed, false);
      return;
    }
    // An ink fade released before its first tick still reads 0; without the stop it would go on
    // rising to 1 with nothing to bring it back.
    if (press_) press_->stop();
    setState(tk::WidgetState::pressed, false);
  }

 private:
  // Not the element lifecycle's activate: a subtree moved by a global key must not press.
  void invokeActivation() {
    if (!view().enabled()) return;
    if (view().look == PressLook::ink && Theme::of(context())->platform() == TargetPlatform::android) {
      // There is no pointer position here, so the sparkle is centred.
      startSparkle(std::nullopt);
    } else {
      // Jumps to full and releases at once, so activation without a pointer shows as a brief
      // fading flash.
      showPress();
      releasePress();
    }
    invoke();
  }

  void invoke() {
    // Checked again because a tap can finish after the surface was disabled.
    if (!view().enabled()) return;
    auto cb = view().onPressed;  // the callback may rebuild or drop this surface
    cb();
  }

  void handleFocusChange(bool f) {
    setState(tk::WidgetState::focused, f);
    // The ring also depends on whether a key moved the focus, so a focused surface listens for
    // that and rebuilds. A token of 0 means no listener, which prevents a second registration.
    if (f && !keyToken_) keyToken_ = FocusMovedByKey::instance().addListener([this] { tk::State<PressSurface>::setState(); });
    if (!f) unlistenKeys();
    // The rebuild reads focused_ through sideOf(), which starts the change to or from the ring.
    tk::State<PressSurface>::setState([&] { focused_ = f; });
  }
  void unlistenKeys() {
    if (keyToken_) FocusMovedByKey::instance().removeListener(keyToken_);
    // Zeroed so that losing focus and then being disposed removes the listener once.
    keyToken_ = 0;
  }
  int keyToken_ = 0;

  std::shared_ptr<PressSparkles> sparkles_;
  std::unique_ptr<PressTapRecognizer> tap_;
  // Shared with the built surface, which may hold it longer than this state does.
  std::shared_ptr<tk::AnimationController> press_;
  std::shared_ptr<tk::AnimationController> lookController_;
  std::shared_ptr<tk::Animation> lookAnimation_;
  Look look_;
  bool hasLook_ = false;
  // Empty until the look first changes; readers then use look_ for both ends.
  std::optional<Look> fromLook_;
  std::optional<int> pointer_;
  rt::Timer pressTimer_;
  // inkPress_ is the look's kind taken at pointer-down; inkShown_ is true from the start of the
  // ink fade-in until release.
  bool inkPress_ = false, inkShown_ = false, focused_ = false;
  Brightness brightness_ = Brightness::light;
};

}  // namespace

std::unique_ptr<tk::StateBase> PressSurface::createState() const { return std::make_unique<PressSurfaceState>(); }

}  // namespace tessel
