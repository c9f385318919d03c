/*
 * Restyles icon and filled buttons into flat circles and pills or glass panes, and lights the
 * hovered one of a group. A theme view works out the styles from its surroundings, where a shared
 * background wins over goo and goo over glass, and passes them down through inherited views. The
 * background builder in those styles looks for a group's hover mark: if there is one, it wraps the
 * button in a slot that reports pointer enter and exit, otherwise hover goes to the enclosing
 * elastic press. The group's state owns the mark, whose two springs notify a painter that asks for
 * the rectangle at paint time.
 */
#include "tessel_ui/controls/tonal_button.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/goo.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

namespace {

// Without bounce the opacity settles without swinging around its target.
const tk::SpringDescription kMarkFade = tk::SpringDescription::withDurationAndBounce(0.38, 0);
const tk::SpringDescription kMarkSlide{1, 2350, 92.10591729091024};

// Whether the tonal buttons below are glass buttons.
class GlassButtons : public tk::InheritedView {
 public:
  GlassButtons(bool glass, tk::ViewPtr child) : InheritedView(std::move(child)), glass(glass) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    // Dependants rebuild only when the flag flips, not whenever the theme above is rebuilt.
    return static_cast<const GlassButtons&>(old).glass != glass;
  }
  bool glass;
};

// The mark of the enclosing group; the slots hold it weakly.
class HoverMarkScope : public tk::InheritedView {
 public:
  HoverMarkScope(std::shared_ptr<HoverMark> mark, tk::ViewPtr child) : InheritedView(std::move(child)), mark(std::move(mark)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    // The mark is compared by identity; its motion reaches the painter through listeners and never
    // through this view.
    return static_cast<const HoverMarkScope&>(old).mark != mark;
  }
  // Null when no scope encloses the context. A group of fewer than two buttons builds none, so its
  // button falls back to the elastic hover.
  static std::shared_ptr<HoverMark> maybeOf(tk::BuildContext& ctx) {
    const auto* s = ctx.dependOn<HoverMarkScope>();
    return s ? s->mark : nullptr;
  }
  std::shared_ptr<HoverMark> mark;
};

// Reports its pointer to the group's mark.
class HoverSlot : public tk::StatefulView {
 public:
  HoverSlot(std::shared_ptr<HoverMark> mark, bool enabled, tk::ViewPtr child)
      : mark(std::move(mark)), enabled(enabled), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // Shared ownership keeps the mark alive for a slot torn down after the group's state; the mark's
  // disposed flag then turns the late leave() into a no-op.
  std::shared_ptr<HoverMark> mark;
  bool enabled;
  tk::ViewPtr child;
};

tk::ViewPtr pill(Color color, tk::ViewPtr child) {
  tk::ShapeDecoration d;
  d.color = color;
  d.shape = AppShape::all(1000);
  return tk::mk<tk::ShapeDecoratedBox>(d, std::move(child));
}

Color raisedColorOf(tk::BuildContext& ctx) {
  return surfaceLevelColorOf(SurfaceScope::raisedOf(ctx), *Theme::of(ctx)->colorScheme());
}

using Inner = std::function<tk::ViewPtr(tk::BuildContext&, const tk::WidgetStates&, tk::ViewPtr)>;

// The background of every tonal style: the inner background, then the hover mark's slot or the
// enclosing elastic press's own hover.
ButtonBackgroundBuilder feedbackBuilder(Inner inner) {
  // The builder can run long after the style was made, so it owns `inner` and looks the mark up
  // from the context of each run.
  return std::make_shared<const Inner>([inner = std::move(inner)](tk::BuildContext& ctx, const tk::WidgetStates& s,
                                                                  tk::ViewPtr content) -> tk::ViewPtr {
    // An empty `inner` leaves the content bare. Running it first puts the pane inside the slot, so
    // hovering covers the pane as well as the label.
    if (inner) content = inner(ctx, s, std::move(content));
    if (auto mark = HoverMarkScope::maybeOf(ctx))
      return tk::mk<HoverSlot>(mark, !s.contains(tk::WidgetState::disabled), std::move(content));
    return tk::mk<ElasticHover>(std::move(content));  // the enclosing pill swells while hovered
  });
}

// `tinted` is asked again for each set of widget states, so an icon button gains the primary tint
// when selected and a filled one loses it when disabled.
Inner glassBackground(std::function<bool(const tk::WidgetStates&)> tinted) {
  return LiquidGlass::buttonBackground([tinted = std::move(tinted)](tk::BuildContext& ctx, const tk::WidgetStates& s) {
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    return tinted(s) ? LiquidGlassStyle::tinted(scheme, scheme.primary) : LiquidGlassStyle::regular(scheme);
  });
}

class MarkPainter : public tk::CustomPainter {
 public:
  // Registering the mark as the repaint source lets spring ticks repaint without a rebuild.
  // `this->` matters: the parameter of the same name has been moved from and is null by then.
  MarkPainter(std::shared_ptr<HoverMark> mark, Color color) : mark(std::move(mark)), color(color) { repaint = this->mark.get(); }
  void paint(tk::Canvas& c, tk::Size) override {
    const std::optional<tk::Rect> r = mark->rect();
    // A slot that is clipped away or no larger than the insets leaves nothing to draw: one 8 high
    // gives 8 - 4 - 4 = 0.
    if (!r || r->width() <= 0 || r->height() <= 0) return;
    tk::Paint p;
    // A half-shown mark is drawn at 0.08 * 0.5 = 0.04 opacity; the cap holds the peak at 0.08.
    p.color = color.withOpacity(0.08 * std::min(mark->fade(), 1.0));
    c.drawPath(AppShape::all(1000)->outerPath(*r), p);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const MarkPainter*>(&old);
    return !o || o->mark != mark || !(o->color == color);
  }
  std::shared_ptr<HoverMark> mark;
  Color color;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Theme

bool TonalButtonTheme::glassOf(tk::BuildContext& ctx) {
  // Reads the nearest flag. A theme with a shared background sets it to false, so buttons inside a
  // group don't count as glass even in a glass bar.
  const auto* s = ctx.dependOn<GlassButtons>();
  return s && s->glass;
}

ButtonStyle TonalButtonTheme::iconStyleOf(tk::BuildContext& ctx, TonalButtonSize size, bool shared, bool glass) {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  // Glass asked for inside a goo surface gives goo = true and onGlass = false: a transparent
  // button in a GooPane. With `shared` both are false and no pane is added.
  const bool goo = !shared && GooSurface::of(ctx);
  const bool onGlass = glass && !shared && !goo;
  const Color plain = shared || onGlass || goo ? tk::colors::transparent : raisedColorOf(ctx);
  Inner inner;
  if (goo) inner = [](tk::BuildContext&, const tk::WidgetStates&, tk::ViewPtr c) -> tk::ViewPtr { return tk::mk<GooPane>(c); };
  else if (onGlass) inner = glassBackground([](const tk::WidgetStates& st) { return st.contains(tk::WidgetState::selected); });
  const double e = extentOf(size);
  ButtonStyleValues v;
  v.backgroundColor = plain;
  // A disabled button keeps its background; only the icon dims.
  v.disabledBackgroundColor = plain;
  v.foregroundColor = s.onSurface;
  v.disabledForegroundColor = s.onSurface.withOpacity(0.38);
  v.fixedSize = tk::Size{e, e};
  v.minimumSize = tk::Size{e, e};
  v.padding = tk::EdgeInsets{};
  v.iconSize = iconSizeOf(size);
  v.visualDensity = VisualDensity::standard();
  v.tapTargetSize = TapTargetSize::shrinkWrap;
  v.pressLook = PressLook::none;
  v.ringStandsOff = onGlass;
  v.backgroundBuilder = feedbackBuilder(inner);
  return ButtonStyle::from(v);
}

ButtonStyle TonalButtonTheme::filledStyleOf(tk::BuildContext& ctx, TonalButtonSize size, bool shared, bool glass) {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  const bool goo = !shared && GooSurface::of(ctx);
  const bool onGlass = glass && !shared && !goo;
  Inner inner;
  if (onGlass) inner = glassBackground([](const tk::WidgetStates& st) { return !st.contains(tk::WidgetState::disabled); });
  const double e = extentOf(size);
  ButtonStyleValues v;
  // Cleared so that the parent's pill or the glass pane shows through. In the other cases the
  // colours stay unset here.
  if (shared || onGlass) v.backgroundColor = v.disabledBackgroundColor = tk::colors::transparent;
  if (shared) {
    v.foregroundColor = s.onSurface;
    v.disabledForegroundColor = s.onSurface.withOpacity(0.38);
  } else if (onGlass) {
    // Pairs with the primary tint the glass has while the button is enabled.
    v.foregroundColor = s.onPrimary;
  }
  // Only a minimum, unlike the icon style's fixed size, so a long label widens the pill: text 60
  // wide asks for 14 + 60 + 14 = 88.
  v.minimumSize = tk::Size{e, e};
  v.padding = tk::EdgeInsets::symmetric(14, 0);
  v.visualDensity = VisualDensity::standard();
  v.tapTargetSize = TapTargetSize::shrinkWrap;
  v.pressLook = PressLook::none;
  v.ringStandsOff = !shared;
  v.backgroundBuilder = feedbackBuilder(inner);
  return ButtonStyle::from(v);
}

tk::ViewPtr TonalButtonTheme::build(tk::BuildContext& ctx) const {
  const bool goo = !sharedBackground && GooSurface::of(ctx);
  // Repeats the test made by the style functions, so the flag handed down agrees with the look
  // they picked.
  const bool onGlass = glass && !sharedBackground && !goo;
  ButtonThemeData data = ButtonTheme::of(ctx).copyWith(iconStyleOf(ctx, size, sharedBackground, glass), std::nullopt,
                                                       filledStyleOf(ctx, size, sharedBackground, glass));
  IconThemeData icons = IconThemeScope::of(ctx);
  // Only the fill changes; the rest of the enclosing icon theme carries through.
  icons.fill = 1;
  return tk::mk<GlassButtons>(onGlass, tk::mk<ButtonTheme>(std::make_shared<const ButtonThemeData>(std::move(data)),
                                                           tk::mk<IconThemeScope>(icons, child)));
}

// ---------------------------------------------------------------------------------------
// TonalButton

tk::ViewPtr TonalButton::build(tk::BuildContext& ctx) const {
  auto b = tk::mk<FilledButton>(tk::mk<tk::Text>(label), onPressed);
  if (glyph) {
    auto icon = tk::mk<GlyphIcon>(glyph);
    icon->fill = 1;
    b->icon = icon;
  }
  auto themed = tk::mk<TonalButtonTheme>(size, b);
  // Makes the button transparent, since the pill around it paints the colour and the press then
  // moves pill and label as one.
  themed->sharedBackground = true;
  auto press = tk::mk<ElasticPress>(pill(raisedColorOf(ctx), themed));
  press->enabled = bool(onPressed);
  press->growth = 16;
  return press;
}

// ---------------------------------------------------------------------------------------
// Hover mark

HoverMark::HoverMark(tk::TickerProvider* clocks)
    : slide_(tk::AnimationController::unbounded(clocks, 1)), fade_(tk::AnimationController::unbounded(clocks, 0)) {
  // The mark starts hidden (fade 0) with its slide finished (1). Place and opacity move
  // independently, so a tick of either spring must notify the painter.
  slide_->addListener([this] { notifyListeners(); });
  fade_->addListener([this] { notifyListeners(); });
}

HoverMark::~HoverMark() = default;

void HoverMark::dispose() {
  // Stays set for good: a late enter() would otherwise start a disposed controller.
  disposed_ = true;
  slot_ = nullptr;
  slotBox_ = nullptr;
  slide_->dispose();
  fade_->dispose();
}

void HoverMark::enter(HoverSlotState* slot, tk::RenderBox* box) {
  if (disposed_) return;
  slot_ = slot;
  slotBox_ = box;
  // Glides only from a mark that is still visible. `lastRect_` is the place last painted, so
  // changing buttons in mid-glide starts from the in-between place instead of jumping.
  fromRect_ = fade_->value() >= 0.01 ? lastRect_ : std::nullopt;
  if (fromRect_) {
    // 0 stands for `fromRect_` and 1 for the new slot's rectangle.
    slide_->setValue(0);
    auto run = slide_->animateWith(std::make_shared<tk::SpringSimulation>(kMarkSlide, 0, 1, 0));
  } else {
    slide_->setValue(1);
  }
  // Starting from the current value and velocity keeps the opacity smooth when a fade-out is
  // turned round.
  auto run = fade_->animateWith(std::make_shared<tk::SpringSimulation>(kMarkFade, fade_->value(), 1, fade_->velocity()));
}

void HoverMark::leave(HoverSlotState* slot) {
  // If the pointer moves from one button to the next and the new enter arrives before the old
  // exit, the old slot's leave() must not hide the mark that is now elsewhere.
  if (disposed_ || !slot || slot != slot_) return;
  slot_ = nullptr;
  slotBox_ = nullptr;
  // With no slot to follow, rect() falls back to `fromRect_`, so storing the last painted place
  // lets the mark fade there even when its button is gone.
  fromRect_ = lastRect_;
  auto run = fade_->animateWith(std::make_shared<tk::SpringSimulation>(kMarkFade, fade_->value(), 0, fade_->velocity()));
}

// Measured afresh on every call, so the mark follows a slot that moves or resizes. Gives none
// while the slot's box is detached or either box has no size yet.
std::optional<tk::Rect> HoverMark::slotRect() const {
  if (!slotBox_ || !slotBox_->attached() || !slotBox_->hasSize()) return std::nullopt;
  tk::BuildContext* stackCtx = stackKey->currentContext();
  auto* stack = stackCtx ? dynamic_cast<tk::RenderBox*>(stackCtx->findRenderObject()) : nullptr;
  if (!stack || !stack->hasSize()) return std::nullopt;
  // Maps two opposite corners and sorts them, because a mirroring transform between the boxes
  // would swap left and right.
  auto toStack = [&](tk::RenderBox& from, const tk::Rect& r) {
    const tk::Offset a = stack->globalToLocal(from.localToGlobal({r.left, r.top}));
    const tk::Offset b = stack->globalToLocal(from.localToGlobal({r.right, r.bottom}));
    return tk::Rect{std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
  };
  tk::Rect rect = toStack(*slotBox_, tk::Rect::fromOffsetSize({}, slotBox_->size));
  const tk::RenderObject* child = slotBox_;
  // Cuts the slot by each clip up to and including the stack's own, so a partly hidden button gets
  // a mark only under its visible part. A clip is in the coordinates of the ancestor `p`, hence
  // the conversion.
  for (tk::RenderObject* p = slotBox_->parent(); p && child != stack; child = p, p = p->parent()) {
    if (auto clip = p->describeApproximatePaintClip(child)) {
      if (auto* box = dynamic_cast<tk::RenderBox*>(p)) {
        const tk::Rect c = toStack(*box, *clip);
        rect = {std::max(rect.left, c.left), std::max(rect.top, c.top), std::min(rect.right, c.right),
                std::min(rect.bottom, c.bottom)};
      }
    }
    if (p == stack) break;
  }
  // A slot 40 by 40 at the origin gives 2, 4, 38, 36. Insetting after the clipping keeps the
  // margin along a clipped edge too.
  return tk::Rect{rect.left + 2, rect.top + 4, rect.right - 2, rect.bottom - 4};
}

std::optional<tk::Rect> HoverMark::rect() {
  // Counts as hidden; forgetting the place keeps a later glide from starting at an outdated spot.
  if (fade_->value() < 0.01) {
    lastRect_.reset();
    return std::nullopt;
  }
  const std::optional<tk::Rect> target = slotRect();
  std::optional<tk::Rect> r;
  // With the slide at 0.5, a left edge going from 0 to 40 is drawn at 20. The target is live, so
  // the glide ends where the button is now.
  if (target) r = fromRect_ ? tk::Rect::lerp(*fromRect_, *target, slide_->value()) : *target;
  else r = fromRect_;
  // enter() and leave() take their starting place from here, so it has to be stored whenever a
  // rectangle is handed out.
  lastRect_ = r;
  return r;
}

// A hover slot's state: tells the mark about its pointer and lets go of it when it goes.
class HoverSlotState : public tk::State<HoverSlot> {
 public:
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const HoverSlot&>(oldView);
    // A slot disabled under a resting pointer can't count on an exit event, so it lets go here.
    // The old mark is the one told, as it may still point at this slot.
    if (old.mark != view().mark || !view().enabled)
      if (auto m = old.mark) m->leave(this);
  }
  void dispose() override {
    // The mark holds raw pointers to this state and its render box, so it must drop them before
    // they die.
    if (auto m = view().mark) m->leave(this);
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    auto region = tk::mk<tk::MouseRegion>(view().child);
    region->opaque = false;
    region->onEnter = [this](const tk::PointerEvent& e) {
      // Touch is left out, so a tap doesn't light the mark.
      if (!view().enabled || e.kind == tk::PointerDeviceKind::touch) return;
      if (auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject())) view().mark->enter(this, box);
    };
    region->onExit = [this](const tk::PointerEvent&) { view().mark->leave(this); };
    return region;
  }
};

std::unique_ptr<tk::StateBase> HoverSlot::createState() const { return std::make_unique<HoverSlotState>(); }

// ---------------------------------------------------------------------------------------
// Group

std::unique_ptr<tk::StateBase> TonalButtonGroup::createState() const { return std::make_unique<TonalButtonGroupState>(); }

void TonalButtonGroupState::dispose() {
  // The mark's controllers run on clocks this state provides, so they go before the base class
  // does.
  if (mark_) mark_->dispose();
  tk::TickerProviderState<TonalButtonGroup>::dispose();
}

tk::ViewPtr TonalButtonGroupState::build(tk::BuildContext& ctx) {
  const auto& v = view();
  auto row = tk::mk<tk::Row>(v.buttons);
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::ViewPtr body = row;
  if (v.buttons.size() >= 2) {
    // Made on first need and then kept across rebuilds, so a glide under way survives them.
    if (!mark_) mark_ = std::make_shared<HoverMark>(this);
    auto painter = std::make_shared<MarkPainter>(mark_, Theme::of(ctx)->colorScheme()->onSurface);
    // The painter comes first to lie beneath the buttons. It fills the stack, so the stack
    // coordinates from slotRect() are also its own.
    auto stack = tk::mk<tk::Stack>(tk::Views{tk::PositionedFill(tk::mk<tk::CustomPaint>(painter)), row});
    stack->clip = tk::Clip::hardEdge;
    // The key lets slotRect() find the stack's box, and the scope has to enclose the row for the
    // buttons' background builders to find the mark.
    body = tk::mk<HoverMarkScope>(mark_, tk::keyed(mark_->stackKey, stack));
  }
  auto themed = tk::mk<TonalButtonTheme>(v.size, body);
  themed->sharedBackground = true;
  tk::ViewPtr background;
  // Goo and glass are looked up from the context above this group's own theme, so the surroundings
  // decide the look of the shared background.
  if (GooSurface::of(ctx)) {
    background = tk::mk<GooPane>(themed);
  } else if (TonalButtonTheme::glassOf(ctx)) {
    auto glass = tk::mk<LiquidGlass>(LiquidGlassStyle::regular(*Theme::of(ctx)->colorScheme()), themed);
    glass->pressed = pressedPointer_.has_value();
    auto l = tk::mk<tk::Listener>(glass);
    l->onPointerDown = [this](const tk::PointerEvent& e) {
      // Only the first primary press counts: while pointer 1 is held, a second finger's down and
      // up change nothing, and the glass stays pressed until pointer 1 lifts or is cancelled.
      if (pressedPointer_ || !(e.buttons & tk::kPrimaryButton)) return;
      setState([&] { pressedPointer_ = e.pointer; });
    };
    l->onPointerUp = [this](const tk::PointerEvent& e) {
      if (pressedPointer_ == e.pointer) setState([&] { pressedPointer_.reset(); });
    };
    l->onPointerCancel = l->onPointerUp;
    background = l;
  } else {
    background = pill(raisedColorOf(ctx), themed);
  }
  auto press = tk::mk<ElasticPress>(background);
  press->growth = 16;
  return press;
}

}  // namespace tessel
