/*
 * Builds two bottom navigation bars: a floating pill with a lens that slides between destinations,
 * and a flat one with an indicator behind the selected icon. In the floating bar, pointer events
 * reach FloatingNavigationBarState, which mostly sets spring goals; the springs then notify small
 * builders that redraw only the part they move. content() runs during layout and stores the layout
 * and bar size that the pointer handlers use to turn a position into a destination. The selected
 * index belongs to the owner: a pick is only reported through onDestinationSelected, and the lens
 * follows whatever index comes back.
 */
#include "tessel_ui/shell/navigation_dock.h"

#include "platform/toolkit/gestures/velocity_tracker.h"
#include "platform/toolkit/painting/font_registry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/services/haptic_feedback.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focusable_action_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/dock_layout.h"
#include "tessel_ui/shell/dock_lens.h"
#include "tessel_ui/surfaces/dock_spring.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Lies between the bar's edge and its content on each side. build adds it as padding, content adds
// it back into barSize_, and positionAt takes it off again, so the three must agree.
constexpr double kInnerPadding = 4;
// Horizontal travel from the press point before a press turns into a slide; less than this leaves
// the lens on the pressed destination.
constexpr double kSlideStart = 18;
// Given to rubberBand for positions past the first or last destination, so it counts in
// destinations and not in pixels.
constexpr double kEndBand = 0.35;

// Merges spring notifications into one listenable for builders.
class Merged : public tk::ChangeNotifier {
 public:
  // The springs are borrowed. Their listeners capture this, so detach has to run before either
  // side goes away.
  explicit Merged(std::vector<DockSpring*> springs) {
    for (auto* s : springs) tokens_.push_back({s, s->addListener([this] { notifyListeners(); })});
  }
  void detach() {
    for (auto [s, t] : tokens_) s->removeListener(t);
    tokens_.clear();
  }

 private:
  std::vector<std::pair<DockSpring*, int>> tokens_;
};

// Holds its destination by value: a theme change rebuilds the item before the bar lays out its
// content anew, when the bar's view that held the destination may be gone.
struct ItemProps {
  NavigationDockDestination destination;
  bool selected;
  int index;
  // Says which copy this is: the only one, the one outside the lens or the one seen inside it.
  LensPart part;
  // Owned by the bar's state. The item only passes them on to LensTint, so it needs no rebuild
  // while they move.
  DockSpring *lens, *jelly, *lift, *parallax;
  DockLayout layout;
  tk::TextStyle labelStyle;
  // The height of the tallest label, given to every item so that their icons line up.
  double labelHeight;
  // True when the label is too wide for its cell even at the reduced font size; the item then
  // carries a tooltip with the full text.
  bool overflows;
  tk::Fn<void()> onTap;
  bool standardGlass;
  bool rtl = false;
};

// One destination of the bar: a focusable, selectable button in its copy outside the lens.
class BarItem : public tk::StatefulView {
 public:
  explicit BarItem(ItemProps props) : props(std::move(props)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  ItemProps props;
};

// Holds the focus state of one destination. It has no pointer tap of its own: presses are resolved
// by the bar's listener, while the keyboard and screen readers call onTap directly.
class BarItemState : public tk::State<BarItem> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const ItemProps& s = view().props;
    const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
    const Color fg = scheme.onSurfaceVariant;
    Color tint = scheme.primary;
    // Below ultra quality the copy inside the lens gets a brighter tint in a dark scheme: a
    // channel of 0.6 becomes 0.798, and one of 0.8 would pass 1 and is capped.
    if (s.part == LensPart::inside && s.standardGlass && scheme.brightness == Brightness::dark)
      tint = Color{tint.a, std::min(1.0, tint.r * 1.33), std::min(1.0, tint.g * 1.33), std::min(1.0, tint.b * 1.33)};
    auto glyph = tk::mk<GlyphIcon>(s.destination.glyph);
    glyph->size = 28;
    glyph->fill = 1;
    glyph->color = fg;
    tk::TextStyle style = s.labelStyle;
    style.color = fg;
    auto label = tk::mk<tk::Text>(s.destination.label, style);
    label->maxLines = 1;
    label->softWrap = false;
    label->overflow = tk::TextOverflow::ellipsis;
    auto col = tk::mk<tk::Column>(tk::Views{glyph, tk::mk<tk::SizedBox>(0, 1),
                                            tk::mk<tk::SizedBox>(tk::kInfinity, s.labelHeight, tk::mk<tk::Center>(label))});
    col->mainAxisAlignment = tk::MainAxisAlignment::center;
    col->mainAxisSize = tk::MainAxisSize::max;
    tk::ViewPtr content = tk::mk<LensTint>(s.part, s.lens, s.jelly, s.lift, s.parallax, s.layout, s.index, tint, s.rtl,
                                           tk::mk<tk::Padding>(tk::EdgeInsets::only(2, 0, 2, 1), col));
    // The inside copy ends here, without focus, tooltip or semantics; otherwise each destination
    // could be focused and read out twice while the lens is up.
    if (s.part == LensPart::inside) return content;

    tk::BoxDecoration bg;
    bg.borderRadius = tk::BorderRadius::circular(1000);
    if (focused_) {
      bg.color = scheme.onSurface.withOpacity(0.1);
      bg.border = focusRingSide(scheme);
    }
    content = tk::mk<tk::DecoratedBox>(bg, content);
    if (s.overflows) content = tk::mk<Tooltip>(s.destination.label, content);
    tk::SemanticsConfiguration sem;
    // One destination of the set, the shown one selected: a selectable button to a reader.
    sem.isButton = true;
    sem.isFocusable = true;
    sem.inMutuallyExclusiveGroup = true;
    sem.isFocused = hasFocus_;
    sem.isSelected = s.selected;
    sem.label = s.destination.label;
    // The node already carries the label, so the text below it is kept from being announced a
    // second time.
    sem.excludeChildren = true;
    sem.isSemanticBoundary = true;
    auto tap = s.onTap;
    // The callback is captured by value, so it doesn't depend on the view that supplied it.
    sem.actions[tk::SemanticsAction::tap] = [tap] { if (tap) tap(); };
    auto pointer = tk::mk<tk::MouseRegion>(tk::mk<tk::Semantics>(sem, content));
    pointer->cursor = tk::MouseCursor::click;
    pointer->opaque = false;
    auto focus = tk::mk<tk::FocusableActionDetector>(pointer);
    focus->actions = {tk::action<tk::ActivateIntent>([tap](const tk::ActivateIntent&) { if (tap) tap(); })};
    // The focus highlight and the focus itself are tracked apart: the first draws the ring, the
    // second is what a screen reader is told.
    focus->onShowFocusHighlight = [this](bool on) {
      if (on != focused_) setState([&] { focused_ = on; });
    };
    focus->onFocusChange = [this](bool on) {
      if (on != hasFocus_) setState([&] { hasFocus_ = on; });
    };
    return focus;
  }

 private:
  bool hasFocus_ = false;
  bool focused_ = false;
};

std::unique_ptr<tk::StateBase> BarItem::createState() const { return std::make_unique<BarItemState>(); }

// The lens position is a fractional destination index: 1.5 lies halfway between the second and
// third. pointer_ marks the one pointer that holds the bar, pressed_ the destination it is on, and
// the springs carry everything that moves.
class FloatingNavigationBarState : public tk::TickerProviderState<FloatingNavigationBar> {
 public:
  void initState() override {
    // Starts on the selected destination, so the first frame shows the lens at rest and not
    // travelling from the first one.
    lens_ = std::make_unique<DockSpring>(this, selectedIndex());
    lift_ = std::make_unique<DockSpring>(this, 0);
    hover_ = std::make_unique<DockSpring>(this, 0);
    hoverShow_ = std::make_unique<DockSpring>(this, 0);
    swell_ = std::make_unique<DockSpring>(this, 0);
    stretch_ = std::make_unique<DockSpring>(this, 0);
    jelly_ = std::make_unique<DockSpring>(this, 0, 0.003);
    glow_ = std::make_unique<DockSpring>(this, 0);
    glowSpread_ = std::make_unique<DockSpring>(this, 0);
    // The springs are grouped by what they redraw: the whole bar's transform, the lens, and the
    // hover pill. A tick in one group leaves the builders of the others alone.
    barMotion_ = std::make_unique<Merged>(std::vector<DockSpring*>{swell_.get(), stretch_.get()});
    motion_ = std::make_unique<Merged>(std::vector<DockSpring*>{lens_.get(), lift_.get(), jelly_.get()});
    hoverMotion_ = std::make_unique<Merged>(std::vector<DockSpring*>{hover_.get(), hoverShow_.get()});
    glow_->addListener([this] { shine(); });
    glowSpread_->addListener([this] { shine(); });
    // Each lens tick sets a new jelly goal from the current speed and checks whether the lens has
    // come close enough to be put down.
    lens_->addListener([this] { wobble(); dropLift(); });
    lift_->addListener([this] { dropLift(); noteLift(); });
    // Must come before the first build, because content indexes parallax_ by destination.
    syncParallax();
    fontsToken_ = tk::FontRegistry::addSystemFontsListener([this] { remeasureLabels(); });
  }
  // A new selection from the owner sends the lens there. During a press the lens stays with the
  // pointer, and release sets its goal afterwards.
  void didUpdateView(const tk::View&) override {
    syncParallax();
    leanContent();
    if (!pressed_ && lens_->goal() != lensRest()) lens_->springTo(DockSprings::travel(), lensRest());
  }
  void dispose() override {
    tk::FontRegistry::removeSystemFontsListener(fontsToken_);
    // The merged listenables let go of the springs before these are disposed.
    barMotion_->detach();
    motion_->detach();
    hoverMotion_->detach();
    for (auto& p : parallax_) p->dispose();
    for (auto* s : {lens_.get(), lift_.get(), hover_.get(), hoverShow_.get(), swell_.get(), stretch_.get(), jelly_.get(),
                    glow_.get(), glowSpread_.get()})
      s->dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override;

  // For tests and benchmarks: the current layout and springs.
  const DockLayout& layout() const { return layout_; }
  double lensValue() const { return lens_->value(); }

 private:
  int count() const { return int(view().destinations.size()); }
  // Zero for an empty bar as well, which keeps the clamps that use it as upper bound valid.
  int lastIndex() const { return std::max(count() - 1, 0); }
  // An index outside the list is pulled to the nearest destination here, while release compares a
  // pick with the owner's raw value.
  int selectedIndex() const { return std::clamp(view().selectedIndex, 0, lastIndex()); }

  // Right to left the destinations run from the bar's right edge.
  bool rightToLeft() { return mounted() && tk::WidgetsLocalizations::of(context()).textDirection == tk::TextDirection::rtl; }
  // Turns a point in the bar into a fractional index. Right to left, x is mirrored first: in a bar
  // 300 wide, 40 becomes 260, and 256 without the padding. Past either end the excess goes through
  // rubberBand, so the result may lie a little below 0 or above n - 1.
  double positionAt(tk::Offset local) {
    const double x = rightToLeft() ? barSize_.width - local.dx : local.dx;
    const double r = layout_.positionOf(x - kInnerPadding);
    const int n = count();
    if (r < 0) return rubberBand(r, kEndBand);
    if (r > n - 1) return (n - 1) + rubberBand(r - (n - 1), kEndBand);
    return r;
  }
  // Goes through the layout's centre for the position, since destinations can differ in width. The
  // clamp gives the first or last one for positions past the ends.
  int indexAt(double position) const { return std::clamp(layout_.indexAt(layout_.centerAt(position)), 0, lastIndex()); }
  // Pulls a fifth of the way from the destination towards the pointer: 2.3, if it falls on
  // destination 2, gives 2 + 0.3 * 0.2 = 2.06.
  double leanAt(double x) const {
    const int i = indexAt(x);
    return i + (x - i) * 0.2;
  }
  // Where the lens belongs without a press: on the selected destination, leaning towards the
  // pointer only while that hovers the same one.
  double lensRest() const {
    if (lean_ && indexAt(*lean_) == selectedIndex()) return leanAt(*lean_);
    return selectedIndex();
  }

  // Leaves a spring alone that is already heading for the target, so a run of identical pointer
  // events doesn't start it anew.
  void to(DockSpring& s, const tk::SpringDescription& d, double target) {
    if (s.goal() != target) s.springTo(d, target);
  }

  void onDown(const tk::PointerEvent& e) {
    // The first primary press claims the bar; further pointers are ignored until that one is
    // lifted or cancelled.
    if (pointer_ || !(e.buttons & tk::kPrimaryButton)) return;
    pointer_ = e.pointer;
    tracker_ = std::make_unique<tk::VelocityTracker>(e.kind);
    tracker_->addPosition(e.timeStamp, e.localPosition);
    // The hover pill and the lean towards the pointer end with a press, and onUp brings them back
    // if a hovering pointer is still there.
    to(*hoverShow_, DockSprings::fade(), 0);
    lean_.reset();
    leanContent();
    to(*swell_, DockSprings::press(), 1);
    glowPoint_ = e.localPosition;
    glowSpread_->jumpTo(0);
    to(*glow_, DockSprings::glowIn(), 1);
    shine();
    // An empty bar still swells and glows, but pressed_ stays unset, which makes onMove, fling and
    // release stop early.
    if (count() == 0) return;
    pressed_ = indexAt(positionAt(e.localPosition));
    pressX_ = e.localPosition.dx;
    sliding_ = false;
    // Cancels a lens drop still pending from the last press, so the lens stays up under the new
    // one.
    dropping_ = false;
    to(*lift_, DockSprings::lift(), 1);
    // The lens sets off at once, but the owner hears of the pick only on release.
    to(*lens_, DockSprings::travel(), *pressed_);
  }
  void onMove(const tk::PointerEvent& e) {
    if (!pointer_ || e.pointer != *pointer_) return;
    // Samples are taken before the slide threshold is reached too, so the release speed covers the
    // whole gesture.
    if (tracker_) tracker_->addPosition(e.timeStamp, e.localPosition);
    glowPoint_ = e.localPosition;
    shine();
    if (!pressed_) return;
    if (!sliding_) {
      // Once passed, the threshold isn't checked again for this press, so moving back near the
      // start still drags the lens.
      if (std::abs(e.localPosition.dx - pressX_) < kSlideStart) return;
      sliding_ = true;
    }
    const double width = barSize_.width, shortest = std::min(barSize_.width, barSize_.height);
    const double x = e.localPosition.dx;
    // Inside the bar the excess is 0. At x = 320 on a bar 300 wide it is 20, banded with a limit
    // argument of 0.21875 of the shorter side, which is 14 for a height of 64.
    to(*stretch_, DockSprings::track(), rubberBand(x - std::clamp(x, 0.0, width), 0.21875 * shortest));
    const double p = positionAt(e.localPosition);
    to(*lens_, DockSprings::follow(), p);
    // The haptic click comes once for each change of destination, not for each move event.
    if (indexAt(p) != *pressed_) {
      tk::HapticFeedback::selectionClick();
      pressed_ = indexAt(p);
    }
  }
  // Ends a press. pointer_ is cleared first because dropLift, showHover and settleSwell do nothing
  // while it is set, and fling runs before release because it needs sliding_ and pressed_ and may
  // change the pick.
  void onUp(const tk::PointerEvent& e, bool commit) {
    if (!pointer_ || e.pointer != *pointer_) return;
    pointer_.reset();
    auto tracker = std::move(tracker_);
    if (commit && tracker) fling(tracker->velocity().dx);
    release(commit);
    to(*glow_, DockSprings::glowOut(), 0);
    to(*glowSpread_, DockSprings::glowOut(), 1);
    to(*stretch_, DockSprings::press(), 0);
    // Set only by pointers other than touch, so after a finger lifts no hover pill appears.
    if (hoverAt_) {
      hoverAt_ = e.localPosition;
      showHover();
    }
    settleSwell(DockSprings::press());
  }
  // Adds a tenth of the release speed, measured in destinations, to the lens goal. A goal of 1.4,
  // speed 600 and pitch 80 give 1.4 + 0.75 = 2.15, so destination 2. The result is at most one
  // away from the pressed one, and right to left the speed counts the other way.
  void fling(double vx) {
    if (!sliding_ || !pressed_) return;
    const double pitch = layout_.pitchAt(lens_->goal());
    const double d = rightToLeft() ? -1 : 1;
    int target = int(std::lround(lens_->goal() + vx / pitch * d * 0.1));
    target = std::clamp(target, *pressed_ - 1, *pressed_ + 1);
    target = std::clamp(target, 0, lastIndex());
    if (target != *pressed_) {
      tk::HapticFeedback::selectionClick();
      pressed_ = target;
    }
  }
  // Settles the lens on the pick, or back on the selected destination after a cancel. pressed_ is
  // cleared before the callback, so that an update of the view caused by it can move the lens. A
  // pick equal to the current index isn't reported.
  void release(bool commit) {
    if (!pressed_) return;
    const int picked = *pressed_;
    pressed_.reset();
    sliding_ = false;
    dropping_ = true;
    to(*lens_, DockSprings::travel(), commit ? picked : selectedIndex());
    // Called directly because lens and lift may already be at their goals, and then no spring tick
    // would come to trigger the drop.
    dropLift();
    if (commit && picked != view().selectedIndex && view().onDestinationSelected) view().onDestinationSelected(picked);
  }
  // Puts the lens down only after it has risen to 0.975 and lies within 0.04 of its goal. A quick
  // tap therefore still shows the full rise and travel.
  void dropLift() {
    if (!dropping_ || pointer_) return;
    if (lift_->value() < 0.975) return;
    if (std::abs(lens_->goal() - lens_->value()) > 0.04) return;
    dropping_ = false;
    to(*lift_, DockSprings::lift(), 0);
  }
  // Rebuilds only when the lift leaves or returns to zero, since that is when content switches
  // between one copy of the destinations and two.
  void noteLift() {
    const bool lifted = lift_->value() > 0;
    if (lifted != lifted_) setState([&] { lifted_ = lifted; });
  }
  // Speed raises the target towards 0.2 and braking lowers it by up to 0.15. At speed 3 without
  // braking it is 0.2 * tanh(1), about 0.152; braking at 25 as well takes off about 0.114 and
  // leaves 0.038. Braking counts only acceleration against the direction of travel.
  void wobble() {
    const double v = lens_->velocity(), a = lens_->acceleration();
    const double sign = v > 0 ? 1 : v < 0 ? -1 : 0;
    const double braking = std::max(0.0, -a * sign);
    const double target = 0.2 * std::tanh(std::abs(v) / 3) - 0.15 * std::tanh(braking / 25);
    if (target != jelly_->goal()) jelly_->springTo(DockSprings::jelly(), target);
  }
  void onHover(const tk::PointerEvent& e) {
    // Touch never sets hoverAt_, so a finger leaves no hover state behind.
    if (e.kind == tk::PointerDeviceKind::touch) return;
    hoverAt_ = e.localPosition;
    showHover();
    settleSwell(DockSprings::settle());
  }
  void onExit(const tk::PointerEvent& e) {
    if (e.kind == tk::PointerDeviceKind::touch) return;
    hoverAt_.reset();
    to(*hoverShow_, DockSprings::fade(), 0);
    // Cleared before the two calls below, which work out their resting places from it.
    lean_.reset();
    leanContent();
    leanLens();
    settleSwell(DockSprings::settle());
  }
  void showHover() {
    if (!hoverAt_ || pointer_ || count() == 0) return;
    const double a = positionAt(*hoverAt_);
    lean_ = a;
    leanContent();
    const double b = leanAt(a);
    // A pill still visible slides to the new place; one fully hidden jumps there first, so it
    // doesn't fade in while crossing the bar.
    if (hoverShow_->goal() != 0 || hoverShow_->value() != 0) to(*hover_, DockSprings::hover(), b);
    else hover_->jumpTo(b);
    to(*hoverShow_, DockSprings::fade(), 1);
    leanLens();
  }
  void leanLens() {
    // Leans only a lens that is free and already bound for the selected destination, so a lens
    // held by a press isn't pulled away.
    if (pressed_ || indexAt(lens_->goal()) != selectedIndex()) return;
    to(*lens_, DockSprings::hover(), lensRest());
  }
  void settleSwell(const tk::SpringDescription& d) {
    // The swell has three levels: 1 while pressed, 0.4 while hovered and 0 otherwise. The pressed
    // level is left alone until the pointer is released.
    const double target = hoverAt_ ? 0.4 : 0;
    if (!pointer_ && swell_->goal() != target) swell_->springTo(d, target);
  }
  // Only grows: the destinations built for more of them keep their springs until the content is
  // laid out anew, and a theme change may rebuild them before that.
  void syncParallax() {
    while (int(parallax_.size()) < count()) parallax_.push_back(std::make_unique<DockSpring>(this, 0));
  }
  // Shifts the content of the hovered destination by a tenth of the pointer's distance from it.
  // With the pointer at 1.3, destination 1 gets 0.03, and destination 2, being 0.7 away, goes back
  // to 0.
  void leanContent() {
    for (int i = 0; i < int(parallax_.size()); ++i) {
      const double a = lean_ ? *lean_ - i : 0;
      const double target = std::abs(a) <= 0.5 ? 0.1 * a : 0;
      to(*parallax_[i], DockSprings::hover(), target);
    }
  }

  tk::ViewPtr content(tk::BuildContext& ctx, const tk::BoxConstraints& c);

  // What the label sizes were measured under; a change of fonts starts a new font generation.
  struct LabelKey {
    std::vector<QString> labels;
    QLocale locale;
    tk::TextScaler scaler;
    tk::TextStyle style;
    int fonts = 0;
    bool operator==(const LabelKey&) const = default;
  };
  // The labels' (height, width), measured again only when the key changes.
  const std::vector<std::pair<double, double>>& measureLabels(tk::BuildContext& ctx, const tk::TextStyle& style) {
    LabelKey key{{}, tk::Localizations::localeOf(ctx), tk::MediaQuery::textScalerOf(ctx), style, tk::FontRegistry::generation()};
    for (const auto& d : view().destinations) key.labels.push_back(d.label);
    if (labelKey_ && *labelKey_ == key) return labelSizes_;
    labelSizes_.clear();
    // The sizes are kept in destination order, because content looks the widths up by index.
    for (const QString& label : key.labels) labelSizes_.push_back(measureDockLabel(ctx, label, style));
    labelKey_ = std::move(key);
    return labelSizes_;
  }
  // New system fonts: the labels are measured again and the bar laid out anew.
  void remeasureLabels() {
    if (!mounted()) return;
    // Dropping the key makes the next build measure again, and setState brings that build about.
    setState([&] { labelKey_.reset(); });
  }
  std::optional<LabelKey> labelKey_;
  std::vector<std::pair<double, double>> labelSizes_;
  int fontsToken_ = 0;

  std::unique_ptr<DockSpring> lens_, lift_, hover_, hoverShow_, swell_, stretch_, jelly_, glow_, glowSpread_;
  std::vector<std::unique_ptr<DockSpring>> parallax_;
  std::unique_ptr<Merged> barMotion_, motion_, hoverMotion_;
  bool lifted_ = false;
  // pointer_ can be set while pressed_ is not, as on an empty bar, so each is checked for itself.
  std::optional<int> pointer_, pressed_;
  double pressX_ = 0;
  // The press glow on the glass follows the pointer and widens as it fades.
  tk::Offset glowPoint_;
  // Only the glass builder listens to this, so a moving glow doesn't rebuild the bar's content.
  tk::ValueNotifier<glass::Glow> glowNote_{glass::Glow{}};
  void shine() {
    if (!mounted()) return;
    const double spread = glowSpread_->value(), g = glow_->value();
    // The second value grows from 28 to 112 as the spread goes from 0 to 1. The third follows the
    // square of the glow: 0.06 at full and 0.015 at half.
    glowNote_.setValue(glass::Glow{glowPoint_, (3 * spread + 1) * 28, 0.06 * g * g, 0.7});
  }
  bool sliding_ = false, dropping_ = false;
  std::unique_ptr<tk::VelocityTracker> tracker_;
  std::optional<tk::Offset> hoverAt_;
  // The hovering pointer's position in destinations; empty during a press and when nothing hovers.
  std::optional<double> lean_;
  // An empty layout until content has run for the first time.
  DockLayout layout_ = DockLayout::even(0, 0, 0);
  tk::Size barSize_;
};

// Runs inside the layout builder, as the label scale and the pitches depend on the width. It
// writes layout_ and barSize_ for the pointer handlers, then stacks the layers from bottom to top:
// resting lens, hover pill, glass lens, destinations and, while lifted, the copy seen through the
// lens.
tk::ViewPtr FloatingNavigationBarState::content(tk::BuildContext& ctx, const tk::BoxConstraints& c) {
  const auto& dests = view().destinations;
  const int n = count();
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const bool glass = LiquidGlassScope::of(ctx);
  const bool ultra = LiquidGlassScope::qualityOf(ctx) == LiquidGlassQuality::ultra;
  tk::TextStyle labelStyle = AppTextStyles::customOf(ctx, 10, 12, 500);
  const std::vector<std::pair<double, double>>& sizes = measureLabels(ctx, labelStyle);
  std::vector<double> widths;
  double labelHeight = 0;
  for (const auto& [h, w] : sizes) {
    widths.push_back(w);
    labelHeight = std::max(labelHeight, h);
  }
  layout_ = dockLayout(widths, c.maxWidth);
  // The constraints leave out the padding, but pointer positions are measured from the outer edge,
  // so it is added back here.
  barSize_ = {c.maxWidth + 2 * kInnerPadding, c.maxHeight + 2 * kInnerPadding};
  // One scale serves all labels, set by the tightest, where 4 is the item's side padding of 2 + 2.
  // A label of 50 in a pitch of 50 needs 46 / 50 = 0.92. One of 60 would need 0.77, stops at the
  // floor of 0.9 and is still 54 wide, so it overflows.
  double labelScale = 1;
  for (int i = 0; i < n; ++i)
    if (widths[i] > layout_.pitches()[i] - 4) labelScale = std::min(labelScale, (layout_.pitches()[i] - 4) / widths[i]);
  labelScale = std::max(labelScale, 0.9);
  tk::TextStyle scaled = labelStyle;
  scaled.fontSize = 10 * labelScale;
  // The two copies exist only while the glass lens is raised; at rest one copy is enough.
  const bool lensed = glass && lifted_ && n > 0;
  const double height = c.maxHeight;
  // The builders below capture this copy, so they keep working with the layout their cells were
  // sized by.
  const DockLayout layout = layout_;
  // Right to left the destinations run from the end: the lenses, the hover pill and the copy
  // inside the lens are placed by the reading start edge.
  const bool rtl = rightToLeft();
  const double width = c.maxWidth;
  // Mirrors a rectangle within the content: at width 300, one from 0 to 80 becomes 220 to 300.
  // Left to right it is returned unchanged.
  auto placed = [rtl, width](tk::Rect r) { return rtl ? tk::Rect{width - r.right, r.top, width - r.left, r.bottom} : r; };

  // Builds the whole row for one part. Both copies use the same pitches and start, so they lie
  // exactly over each other and the lens edge shows no jump.
  auto destinations = [&](LensPart part) {
    tk::Views cells;
    for (int i = 0; i < n; ++i) {
      ItemProps props{dests[i], i == selectedIndex(), i, part, lens_.get(), jelly_.get(), lift_.get(), parallax_[i].get(),
                    layout, scaled, labelHeight, widths[i] * labelScale > layout.pitches()[i] - 4, {}, !ultra, rtl};
      auto select = view().onDestinationSelected;
      props.onTap = [select, i] { if (select) select(i); };
      cells.push_back(tk::mk<tk::SizedBox>(layout.pitches()[i], height, tk::mk<BarItem>(props)));
    }
    // Only the order on screen is turned round; each cell keeps its own index for selection,
    // springs and callbacks.
    if (rtl) std::reverse(cells.begin(), cells.end());
    auto row = tk::mk<tk::Row>(cells);
    row->mainAxisSize = tk::MainAxisSize::min;
    return tk::ViewPtr(tk::mk<tk::Padding>(tk::EdgeInsets::only(layout.start(), 0, layout.start(), 0), row));
  };
  // Places a layer on the moving lens. It rebuilds with each tick of the lens, lift or jelly
  // spring and hands the current lift to the maker.
  auto atLens = [this, layout, height, placed](std::function<tk::ViewPtr(double lift)> make) {
    return tk::mk<tk::ListenableBuilder>(motion_.get(), [this, layout, height, placed, make](tk::BuildContext&, const tk::ViewPtr&) {
      const tk::Rect r = placed(layout.lensRect(height, lift_->value(), lens_->value(), jelly_->value()));
      auto stack = tk::mk<tk::Stack>(tk::Views{tk::Positioned({.left = r.left, .top = r.top, .width = r.width(), .height = r.height()},
                                                               make(lift_->value()))});
      stack->clip = tk::Clip::none;
      stack->fit = tk::StackFit::expand;
      return tk::ViewPtr(stack);
    });
  };
  tk::Views layers;
  if (n > 0) {
    layers.push_back(atLens([&scheme, glass](double lift) { return restingLens(scheme, lift, glass); }));
    layers.push_back(tk::mk<tk::ListenableBuilder>(hoverMotion_.get(), [this, layout, placed](tk::BuildContext& c2, const tk::ViewPtr&) {
      const ColorScheme& s = BuildContextExtension::colorScheme(c2);
      const double h = hover_->value();
      // The height of 1 is a filler, since only the left edge and width are used and the pill is
      // pinned to top and bottom.
      const tk::Rect pill = placed(tk::Rect::fromLTWH(layout.centerAt(h) - layout.lensAt(h) / 2, 0, layout.lensAt(h), 1));
      auto stack = tk::mk<tk::Stack>(tk::Views{tk::Positioned(
          {.left = pill.left, .top = 0, .bottom = 0, .width = pill.width()},
          hoverHighlight(s, hoverShow_->value()))});
      stack->fit = tk::StackFit::expand;
      stack->clip = tk::Clip::none;
      return tk::ViewPtr(stack);
    }));
    if (glass) layers.push_back(atLens([&scheme](double lift) { return glassLens(scheme, lift); }));
  }
  layers.push_back(destinations(lensed ? LensPart::outside : LensPart::both));
  if (lensed) {
    // The copy seen through the lens: no pointers, nothing for a reader (the outside copy speaks).
    auto inside = destinations(LensPart::inside);
    const LiquidGlassStyle contentStyle = LiquidGlassStyle::lensContent(scheme);
    layers.push_back(tk::ExcludeSemantics(tk::mk<tk::IgnorePointer>(tk::mk<tk::ListenableBuilder>(
        motion_.get(), [this, layout, height, inside, ultra, contentStyle, placed](tk::BuildContext&, const tk::ViewPtr&) {
          const double lift = lift_->value();
          const tk::Rect r = placed(layout.lensRect(height, lift, lens_->value(), jelly_->value()));
          tk::ViewPtr child = inside;
          if (ultra) {
            auto pane = tk::mk<LiquidGlass>(contentStyle.scale(lift), tk::mk<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
            pane->borderRadius = tk::BorderRadius::circular(1000);
            auto stack = tk::mk<tk::Stack>(tk::Views{
                inside, tk::Positioned({.left = r.left, .top = r.top, .width = r.width(), .height = r.height()}, pane)});
            stack->clip = tk::Clip::none;
            child = stack;
          }
          auto clip = tk::ClipPath([r](tk::Size) { return pillPath(r); }, child);
          clip->clip = ultra ? tk::Clip::antiAliasWithSaveLayer : tk::Clip::antiAlias;
          return tk::ViewPtr(clip);
        }))));
  }
  auto stack = tk::mk<tk::Stack>(layers);
  stack->clip = tk::Clip::none;
  return stack;
}

// Wraps the content, from inside out, in hover handling, press handling, surface, glass or shadow,
// and the press transform. Each animated layer has its own builder around a child made here, so
// its ticks don't run this method again.
tk::ViewPtr FloatingNavigationBarState::build(tk::BuildContext& ctx) {
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const bool glass = LiquidGlassScope::of(ctx);
  tk::LayoutBuilder::BuilderFn pass = [this](tk::BuildContext& c, const tk::BoxConstraints& k) { return content(c, k); };
  tk::ViewPtr inner = tk::mk<tk::LayoutBuilder>(pass);
  // The bar's content shows only while the presence around it says so, and keeps its state.
  if (auto filled = BarItemPresence::filledOf(ctx)) {
    inner = tk::mk<tk::ListenableBuilder>(filled.get(), [filled, inner](tk::BuildContext&, const tk::ViewPtr&) {
      return tk::ViewPtr(tk::mk<tk::Opacity>(filled->value() ? 1.0 : 0.0, inner));
    });
  }
  inner = tk::mk<tk::RepaintBoundary>(inner);
  auto region = tk::mk<tk::MouseRegion>(tk::mk<tk::Padding>(tk::EdgeInsets::all(kInnerPadding), inner));
  region->opaque = true;
  region->onHover = [this](const tk::PointerEvent& e) { onHover(e); };
  region->onExit = [this](const tk::PointerEvent& e) { onExit(e); };
  auto listener = tk::mk<tk::Listener>(region);
  // Presses in the padding and in gaps between the items count for the bar as well.
  listener->behavior = tk::HitTestBehavior::opaque;
  listener->onPointerDown = [this](const tk::PointerEvent& e) { onDown(e); };
  listener->onPointerMove = [this](const tk::PointerEvent& e) { onMove(e); };
  listener->onPointerUp = [this](const tk::PointerEvent& e) { onUp(e, true); };
  // A cancelled pointer takes the same way out as a lifted one, but the lens returns to the
  // selected destination and nothing is reported.
  listener->onPointerCancel = [this](const tk::PointerEvent& e) { onUp(e, false); };

  auto surface = tk::mk<Surface>(listener);
  surface->shape = AppShape::all(1000);
  // Transparent on glass, since a filled surface inside the glass would cover it.
  surface->color = glass ? Color{0, 0, 0, 0}
                         : surfaceLevelColorOf(scheme.brightness == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  surface->absorbsHits = true;
  tk::ViewPtr dockSurface;
  if (glass) {
    auto style = LiquidGlassStyle::pill(scheme);
    dockSurface = tk::mk<tk::ListenableBuilder>(&glowNote_, [this, style, surface](tk::BuildContext&, const tk::ViewPtr&) {
      auto g = tk::mk<LiquidGlass>(style, surface);
      g->borderRadius = tk::BorderRadius::circular(1000);
      g->glow = glowNote_.value();
      return tk::ViewPtr(g);
    });
  } else {
    tk::BoxDecoration d;
    d.borderRadius = tk::BorderRadius::circular(1000);
    d.boxShadow = dockShadows(scheme);
    dockSurface = tk::mk<tk::DecoratedBox>(d, surface);
  }
  return tk::mk<tk::ListenableBuilder>(barMotion_.get(), [this, dockSurface](tk::BuildContext&, const tk::ViewPtr&) {
    const double swell = swell_->value();
    return tk::ViewPtr(tk::mk<PressTransform>(swell, swell, tk::Offset{stretch_->value(), 0}, 16, nullptr, dockSurface));
  });
}

// The emphasized easing: two cubic segments meeting at (0.166666, 0.4).
double emphasized(double t) {
  auto bezier = [](double p0, double p1, double p2, double p3, double u) {
    const double v = 1 - u;
    return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
  };
  // Finds the curve parameter for x by halving the range 40 times, then evaluates y there. This
  // needs x to rise along the segment, which the control points of both segments ensure.
  auto segment = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3, double x) {
    double lo = 0, hi = 1;
    for (int k = 0; k < 40; ++k) {
      const double mid = (lo + hi) / 2;
      (bezier(x0, x1, x2, x3, mid) < x ? lo : hi) = mid;
    }
    return bezier(y0, y1, y2, y3, (lo + hi) / 2);
  };
  // Values outside the range are pinned to the ends, so the search only sees an x that lies on one
  // of the segments.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  if (t < 0.166666) return segment(0, 0, 0.05, 0, 0.133333, 0.06, 0.166666, 0.4, t);
  return segment(0.166666, 0.4, 0.208333, 0.82, 0.25, 1, 1, 1, t);
}

// One cell of the flat bar: the icon over its label with the pill indicator behind the icon.
tk::ViewPtr barDestination(tk::BuildContext& ctx, const NavigationDestination& d, bool selected, tk::Fn<void()> onTap) {
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const Color pill = surfaceLevelColorOf(scheme.brightness == Brightness::dark ? SurfaceLevel::inset : SurfaceLevel::block, scheme);
  // The tween runs to 1 when the destination is selected and back to 0 when it isn't, so the old
  // and new indicators animate at the same time.
  auto indicator = tk::mk<tk::TweenAnimationBuilder<double>>(
      selected ? 1.0 : 0.0, BuildContextExtension::motionDuration(ctx, tk::ms(500)),
      [pill](tk::BuildContext&, const double& t, const tk::ViewPtr&) -> tk::ViewPtr {
        tk::BoxDecoration deco;
        deco.color = pill;
        deco.borderRadius = tk::BorderRadius::circular(16);
        // The transform view scales about the box's centre.
        QTransform scale;
        // Only the width is scaled: the pill opens sideways at its full height.
        scale.scale(t, 1);
        return tk::mk<tk::Opacity>(std::clamp(t, 0.0, 1.0), tk::mk<tk::Transform>(tk::Matrix4::fromQTransform(scale), tk::mk<tk::DecoratedBox>(deco)));
      });
  indicator->curve = std::make_shared<tk::FunctionCurve>(emphasized);
  auto icon = tk::mk<IconThemeScope>(IconThemeData{selected ? scheme.primary : scheme.onSurfaceVariant, 24, {}, {}}, d.icon);
  // The indicator comes first so that the icon is drawn over it.
  auto stack = tk::mk<tk::Stack>(tk::Views{tk::PositionedFill(indicator), tk::mk<tk::Center>(icon)});
  stack->fit = tk::StackFit::expand;
  tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::caption1, true);
  style.color = selected ? scheme.onSurface : scheme.onSurfaceVariant;
  auto label = tk::mk<tk::Text>(d.label, style);
  label->maxLines = 1;
  label->softWrap = false;
  label->overflow = tk::TextOverflow::ellipsis;
  auto col = tk::mk<tk::Column>(
      tk::Views{tk::mk<tk::SizedBox>(64, 32, tk::ClipRect(stack)), tk::mk<tk::SizedBox>(0, 4), label});
  col->mainAxisAlignment = tk::MainAxisAlignment::center;
  auto region = tk::mk<PressRegion>(col);
  region->onTap = onTap;
  // One node per destination, a selectable button of the bar's set: its label, selection and tap.
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isFocusable = true;
  sem.inMutuallyExclusiveGroup = true;
  sem.isSelected = selected;
  sem.label = d.label;
  sem.excludeChildren = true;
  sem.actions[tk::SemanticsAction::tap] = [onTap] { if (onTap) onTap(); };
  return tk::mk<tk::Semantics>(sem, region);
}

}  // namespace

// The 52 is fixed and only the label's 10 follows the text scale: 62 at normal size, 72 with text
// twice as large.
double NavigationDock::heightOf(tk::BuildContext& ctx) { return tk::MediaQuery::textScalerOf(ctx).scale(10) + 52; }

double NavigationDock::bottomMarginOf(tk::BuildContext& ctx) {
  // The larger of the two is taken, not the sum: no system inset gives 21, and an inset of 34
  // gives 34.
  return std::max(tk::MediaQuery::of(ctx).padding.bottom, 21.0);
}

// The full height is the bar plus 8 above and the margin below: 62 + 8 + 21 = 91 at normal text
// size without a system inset.
tk::ViewPtr NavigationDock::build(tk::BuildContext& ctx) const {
  const double height = heightOf(ctx), margin = bottomMarginOf(ctx);
  auto bar = tk::mk<FloatingNavigationBar>(destinations, selectedIndex, onDestinationSelected);
  auto limited = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, maxWidthFor(int(destinations.size())), 0, tk::kInfinity}, bar);
  // Two slops are nested: this one catches touches beside the bar within the row, and the outer
  // one those above and below, where the row itself ends.
  auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(tk::mk<HitSlop>(limited))});
  row->mainAxisAlignment = tk::MainAxisAlignment::center;
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto padded = tk::mk<tk::Padding>(tk::EdgeInsets::only(21, 8, 21, margin),
                                    tk::mk<HitSlop>(tk::mk<tk::SizedBox>(tk::kInfinity, height, row)));
  return tk::mk<tk::SizedBox>(tk::kInfinity, height + 8 + margin, tk::mk<tk::RepaintBoundary>(padded));
}

// Moves a near miss onto the box's horizontal centre line. In a box 300 x 62 a touch at (5, -4),
// if within kSlop, is tested at (31, 31), clear of the rounded ends. Points inside the box are
// tested as usual, and the box joins the result only if the child was hit.
bool RenderHitSlop::hitTest(tk::HitTestResult& r, tk::Offset p) {
  if (size.contains(p)) return RenderProxyBox::hitTest(r, p);
  if (size.width <= 0 || size.height <= 0) return false;
  if (!tk::Rect::fromOffsetSize({}, size).inflate(kSlop).contains(p)) return false;
  // A box narrower than it is tall has no centre line to land on.
  if (size.width < size.height) return false;
  const double half = size.height / 2;
  // The width check above also keeps the clamp's lower bound from exceeding its upper one.
  const tk::Offset spine{std::clamp(p.dx, half, size.width - half), size.height / 2};
  if (!child_ || !child_->hitTest(r, spine)) return false;
  r.add(this);
  return true;
}

// Lays out equal cells in a row 80 high. The safe area sits inside the surface, so the bottom
// inset is added to the 80 and takes the bar's colour.
tk::ViewPtr NavigationBar::build(tk::BuildContext& ctx) const {
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  tk::Views cells;
  for (int i = 0; i < int(destinations.size()); ++i) {
    // Copied so that the cell's callback doesn't refer back to this view.
    auto select = onDestinationSelected;
    cells.push_back(tk::Expanded(barDestination(ctx, destinations[i], i == selectedIndex, [select, i] { if (select) select(i); })));
  }
  auto surface = tk::mk<Surface>(tk::mk<tk::SafeArea>(tk::mk<tk::SizedBox>(tk::kInfinity, 80, tk::mk<tk::Row>(cells))));
  surface->color = surfaceLevelColorOf(scheme.brightness == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
  surface->absorbsHits = true;
  return surface;
}

std::unique_ptr<tk::StateBase> FloatingNavigationBar::createState() const {
  return std::make_unique<FloatingNavigationBarState>();
}

}  // namespace tessel
