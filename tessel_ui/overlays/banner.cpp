/*
 * Shows short messages as cards over the host's child, one at a time or up to three in a column. A
 * message passes from show() into queue_, and processQueue() moves it into entries_ when there is
 * room; publish() then rebuilds the banner layer, where a BannerView animates each entry. Leaving
 * takes two steps: hide() marks the entry invisible, which starts the card's exit animation, and
 * the end of that animation calls remove(). Both steps run processQueue() again, so the next
 * message follows. While a card is dragged, draggingId_ holds back timers and queue for the whole
 * host.
 */
#include "tessel_ui/overlays/banner.h"

#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>
#include <cmath>

namespace tessel {

// Info has no tint of its own: nullopt lets the card fall back to the surface colour, and a glass
// card go without a tint.
std::optional<Color> bannerFillOf(BannerLevel level, const ColorScheme& s) {
  switch (level) {
    case BannerLevel::info: return std::nullopt;
    case BannerLevel::success: return ColorSchemeExtension::successContainer(s);
    case BannerLevel::warning: return ColorSchemeExtension::warningContainer(s);
    case BannerLevel::error: return s.errorContainer;
  }
  return std::nullopt;
}

// Must stay paired with bannerFillOf(): each level's text colour belongs to the container colour
// chosen there, and info's to the plain surface.
Color bannerContentOf(BannerLevel level, const ColorScheme& s) {
  switch (level) {
    case BannerLevel::info: return s.onSurface;
    case BannerLevel::success: return ColorSchemeExtension::onSuccessContainer(s);
    case BannerLevel::warning: return ColorSchemeExtension::onWarningContainer(s);
    case BannerLevel::error: return s.onErrorContainer;
  }
  return s.onSurface;
}

// A banner that can be tapped stays at least 6 s so there is time to reach it: a tappable warning
// gets max(5000, 6000) = 6000 ms, a plain one 5000 ms.
tk::Duration BannerMessage::duration() const {
  tk::Duration d = level == BannerLevel::warning ? tk::ms(5000) : level == BannerLevel::error ? tk::ms(6000) : tk::ms(3000);
  return onTap ? std::max(d, tk::ms(6000)) : d;
}

// Leaves 16 in total beside the card and stops at 556: a host of 390 gives 374, one of 1000 gives
// 556, and one narrower than 16 gives 0 rather than a negative width.
double bannerWidthFor(double hostWidth) { return std::clamp(hostWidth - 16, 0.0, 556.0); }
// At least 8 from the top, even when the inset and offset add up to less or to a negative number.
double bannerTopFor(double topInset, double topOffset) { return std::max(8.0, topInset + topOffset); }
// Upward drags (negative) follow the finger one to one, since that is the way to fling a card off.
// Downward drags meet growing resistance and never reach 40: a raw 40 gives 40 × (1 − 1/1.55) ≈
// 14.2, a raw 400 about 33.8.
double resistedBannerDrag(double raw) {
  if (raw <= 0) return raw;
  return 40 * (1 - 1 / (raw * 0.55 / 40 + 1));
}

namespace {

const tk::SpringDescription kBannerSpring{1, 256, 27.2};
// Shared by the drop and the fade, so that a stacked card finishes fading just as its slot closes.
constexpr tk::Duration kExitTime = tk::ms(170);
constexpr double kMinCardHeight = 52;

// Places one banner card: in single mode over the whole area at (left, top × drop + drag), raised
// by the part of its height not yet dropped; in a column, as tall as the dropped share of it and
// moved by the drag. Paints and hits where the card is shown, without clipping.
class RenderBannerMotion : public tk::RenderProxyBox {
 public:
  // Called on every animation tick through BannerMotion. Every value here affects size or offset,
  // so a change needs a new layout, and the early return spares one when nothing moved.
  void set(bool stacked, bool visible, double drop, double drag, double left, double top, double width) {
    if (stacked == stacked_ && visible == visible_ && drop == drop_ && drag == drag_ && left == left_ && top == top_ &&
        width == width_)
      return;
    stacked_ = stacked, visible_ = visible, drop_ = drop, drag_ = drag, left_ = left, top_ = top, width_ = width;
    markNeedsLayout();
  }
  // The card's full height from the last layout, whatever share of it is dropped; dragEnd()
  // measures its dismissal distance by it. It is 0 before the first layout.
  double naturalHeight() const { return natural_; }
  void performLayout() override {
    const tk::BoxConstraints& c = constraints();
    if (!child_) {
      size = stacked_ ? c.constrain({c.maxWidth, 0}) : c.biggest();
      natural_ = 0;
      return;
    }
    if (stacked_) {
      // Height is left open so the card takes its natural height; the share shown is applied to
      // this box, not to the card.
      child_->layout(tk::BoxConstraints{c.minWidth, c.maxWidth, 0, tk::kInfinity}, true);
      natural_ = child_->size.height;
      // The drop value comes from an unbounded controller, so it is kept from going below 0 here,
      // where it would give a negative height.
      size = c.constrain({child_->size.width, std::max(drop_, 0.0) * natural_});
      // While visible, the card's bottom edge keeps to the slot's bottom, so it slides in from
      // above: height 60 at drop 0.5 gives a slot of 30 and an offset of −30. A leaving card stays
      // at the slot's top while the slot closes under it.
      setChildOffset(child_, {0, (visible_ ? size.height - natural_ : 0) + drag_});
    } else {
      size = c.biggest();
      child_->layout(tk::BoxConstraints{width_, width_, 0, tk::kInfinity}, true);
      natural_ = child_->size.height;
      // At drop 0 the card sits just above the area, at drop 1 at top. With top 50 and height 60
      // the offset runs from −60 through 25 − 30 = −5 to 50, and the drag is added to that.
      setChildOffset(child_, {left_, top_ * drop_ + drag_ - (1 - drop_) * natural_});
    }
  }
  // Repeats the sizing of performLayout() without touching the child's layout; a change to the
  // stacked height there must be made here too.
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override {
    if (!stacked_ || !child_) return c.biggest();
    double h = child_->getDryLayout(tk::BoxConstraints{c.minWidth, c.maxWidth, 0, tk::kInfinity}).height;
    return c.constrain({c.maxWidth, std::max(drop_, 0.0) * h});
  }
  // Only the card counts as a hit. In single mode this box fills the whole area, so claiming
  // points beside the card would take them from the content underneath.
  bool hitTest(tk::HitTestResult& r, tk::Offset p) override {
    // The card may stand outside the box while it drops or is dragged.
    if (hitTestChildren(r, p)) {
      r.add(this);
      return true;
    }
    return false;
  }

 private:
  bool stacked_ = false, visible_ = true;
  double drop_ = 0, drag_ = 0, left_ = 0, top_ = 0, width_ = 0, natural_ = 0;
};

// Carries the current animation values to the render object.
class BannerMotion : public tk::SingleChildRenderObjectView {
 public:
  BannerMotion(bool stacked, bool visible, double drop, double drag, double left, double top, double width, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), stacked(stacked), visible(visible), drop(drop), drag(drag),
        left(left), top(top), width(width) {}
  bool stacked, visible;
  double drop, drag, left, top, width;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderBannerMotion>();
    // The first values go in by the same path as later ones, so the render object never gets laid
    // out with its defaults.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderBannerMotion&>(r).set(stacked, visible, drop, drag, left, top, width);
  }
};

// The card of one banner: the level's tint (or the surface colour) on a raised rounded card.
class BannerSurface : public tk::StatelessView {
 public:
  BannerSurface(QString text, BannerLevel level) : text(std::move(text)), level(level) {}
  QString text;
  BannerLevel level;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
    const SurfaceLevel surfaceLevel = scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
    // Used by the opaque card only; the glass card below takes the optional tint itself, so that
    // info stays untinted glass.
    const Color fill = bannerFillOf(level, scheme).value_or(surfaceLevelColorOf(surfaceLevel, scheme));
    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
    style.color = bannerContentOf(level, scheme);
    auto label = tk::mk<tk::Text>(text, style);
    label->textAlign = tk::TextAlign::start;
    label->maxLines = 3;
    label->overflow = tk::TextOverflow::ellipsis;
    // The text starts at the reading direction's start edge.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    // The minimum height applies outside the alignment, so a one-line text is centred vertically
    // in a card of 52, while longer text makes the card grow.
    auto content = tk::mk<tk::ConstrainedBox>(
        tk::BoxConstraints{0, tk::kInfinity, kMinCardHeight, tk::kInfinity},
        tk::mk<tk::Align>(rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(),
                          tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(18, 12), label)));
    // Both branches put the content in a SurfaceScope of the same level and both absorb pointers,
    // the glass card through AbsorbPointer and the other through absorbsHits. Keep them alike when
    // changing either.
    if (LiquidGlassScope::of(ctx)) {
      // A glass card: the level's tint over what lies behind it.
      auto glass = tk::mk<LiquidGlass>(LiquidGlassStyle::banner(scheme, bannerFillOf(level, scheme)),
                                       tk::mk<tk::AbsorbPointer>(tk::mk<SurfaceScope>(surfaceLevel, content)));
      glass->borderRadius = tk::BorderRadius::circular(24);
      glass->shadows = {tk::BoxShadow{scheme.shadow.withOpacity(0.04), {0, 2}, 10, 0}};
      return glass;
    }
    auto card = tk::mk<Surface>(tk::mk<SurfaceScope>(surfaceLevel, content));
    card->color = fill;
    card->shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(24));
    card->elevation = 3;
    card->shadowColor = scheme.shadow.withOpacity(0.6);
    card->absorbsHits = true;
    return card;
  }
};

// One banner: drops in when created visible, leaves when hidden, follows vertical drags and can be
// flung away upwards. Owns its three controllers.
class BannerView : public tk::StatefulView {
 public:
  // message and visible come from the host's entry. The host creates these views anew on each
  // rebuild; the state behind them survives through the key.
  BannerMessage message;
  bool visible = true, stacked = false;
  double top = 0, width = 0, left = 0;
  // onRemoved reports that the exit has finished, onDismiss asks the host to hide the card, and
  // onDragging tells it when a drag begins and when the card returns to its place.
  std::function<void()> onRemoved, onDismiss, onTap;
  std::function<void(bool)> onDragging;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Moves the card by two values that add up: drop_ runs from 0 (out of sight) to 1 (in place), and
// drag_ is the offset by the finger. A delayed callback must copy alive_ and test it before
// anything else, since mounted() and view() already need a living state.
class BannerState : public tk::TickerProviderState<BannerView> {
 public:
  void initState() override {
    // Unbounded, because the spring may pass its target and an upward drag is negative.
    drop_ = tk::AnimationController::unbounded(this, 0);
    drag_ = tk::AnimationController::unbounded(this, 0);
    fade_ = std::make_unique<tk::AnimationController>(this, kExitTime, 0, 1, 1.0);
    motion_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{drop_.get(), drag_.get()});
    if (view().visible) {
      settle();
    } else {
      // An entry may be hidden before its view is first built, and then no change from visible to
      // hidden ever arrives to start exit(). It is reported as removed here, or it would stay in
      // entries_ and block the queue in single mode. This waits for the end of the frame because
      // removal notifies the builder that is building this card right now.
      auto alive = alive_;
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (*alive && mounted() && !view().visible && view().onRemoved) view().onRemoved();
      });
    }
  }
  void didUpdateView(const tk::View& old) override {
    // Only the change from visible to hidden matters; the host never makes a hidden entry visible
    // again.
    if (static_cast<const BannerView&>(old).visible && !view().visible) exit();
  }
  void dispose() override {
    *alive_ = false;
    // The alive flag is cleared first, so that a callback arriving from here on does nothing.
    drop_->dispose();
    drag_->dispose();
    fade_->dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const BannerView& v = view();
    auto gestures = tk::mk<tk::GestureDetector>(tk::mk<BannerSurface>(v.message.text, v.message.level));
    gestures->behavior = tk::HitTestBehavior::opaque;
    // The visibility is tested again at the moment of the tap, as the card may have been hidden
    // since this was built.
    if (v.onTap) gestures->onTap = [this] { if (view().visible && view().onTap) view().onTap(); };
    gestures->onVerticalDragStart = [this](const tk::DragStartDetails&) { dragStart(); };
    gestures->onVerticalDragUpdate = [this](const tk::DragUpdateDetails& d) { dragUpdate(d.delta.dy); };
    gestures->onVerticalDragEnd = [this](const tk::DragEndDetails& d) { dragEnd(d.velocity.dy); };
    // A cancelled drag ends like a release at rest. Without this the host would keep draggingId_
    // set, and neither timers nor queue would go on.
    gestures->onVerticalDragCancel = [this] { dragEnd(0); };
    tk::SemanticsConfiguration sem;
    // Lets assistive technology announce the banner without it taking focus.
    sem.isLiveRegion = true;
    sem.isButton = bool(v.onTap);
    tk::ViewPtr card = tk::mk<tk::Semantics>(sem, gestures);
    // A leaving card no longer takes taps or drags.
    card = tk::mk<tk::IgnorePointer>(card, !v.visible);
    // The gap of 8 between cards is part of the measured height, so it opens and closes along with
    // the slot instead of jumping.
    if (v.stacked)
      card = tk::mk<LiquidGlassFade>(fade_.get(), tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, 8), card));
    // The card is built once and handed through as the child; a tick of drop_ or drag_ rebuilds
    // only the BannerMotion around it.
    return tk::mk<tk::AnimatedBuilder>(motion_.get(), [this](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
      const BannerView& b = view();
      return tk::mk<BannerMotion>(b.stacked, b.visible, drop_->value(), drag_->value(), b.left, b.top, b.width, child);
    }, card);
  }

 private:
  // Springs the card into place, or puts it there at once when animations are turned off. The
  // final setValue(1) removes the small remainder a spring can stop with.
  void settle() {
    if (tk::MediaQuery::disableAnimationsOf(context())) {
      drop_->setValue(1);
      return;
    }
    auto run = drop_->animateWith(std::make_shared<tk::SpringSimulation>(kBannerSpring, drop_->value(), 1.0, 0.0));
    auto alive = alive_;
    run.onSettled([this, alive, run] {
      if (*alive && mounted() && run.get()) drop_->setValue(1);
    });
  }
  void exit() {
    // Stops a spring back to rest, so the card leaves from where the drag left it.
    drag_->stop();
    tk::Duration d = motionDurationOf(context(), kExitTime);
    // fade_ is only wired into the card when stacked; in single mode the card moves out over the
    // top edge instead.
    if (view().stacked) fade_->animateTo(0, d, tk::curves::easeIn);
    auto run = drop_->animateTo(0, d, tk::curves::easeIn);
    auto alive = alive_;
    // This is the one path by which a card that has been on screen gets its entry removed, so it
    // does not ask for the run's result as the two spring callbacks do.
    run.onSettled([this, alive] {
      if (*alive && mounted() && view().onRemoved) view().onRemoved();
    });
  }
  void dragStart() {
    if (!view().visible) return;
    dragging_ = true;
    dragOffset_ = drag_->value();
    drag_->stop();
    if (view().onDragging) view().onDragging(true);
  }
  // The raw distance is summed up and the resistance applied to the total. Feeding the resisted
  // value back in would damp each step again.
  void dragUpdate(double dy) {
    if (!dragging_) return;
    dragOffset_ += dy;
    drag_->setValue(resistedBannerDrag(dragOffset_));
  }
  // Decides between springing back and dismissal. The dragging_ test makes a second call for the
  // same drag harmless.
  void dragEnd(double v) {
    if (!dragging_) return;
    dragging_ = false;
    // The minimum height stands in until the card has been laid out.
    double h = kMinCardHeight;
    if (auto* r = dynamic_cast<RenderBannerMotion*>(context().findRenderObject()); r && r->naturalHeight() > 0)
      h = r->naturalHeight();
    // The card goes back unless it was flung up at 700 or faster, or dragged up by half of its way
    // out: with top 50 and height 60, that is an offset of −55 or beyond. The spring takes over
    // the release speed.
    if (v > -700 && drag_->value() > -(view().top + h) / 2) {
      if (view().onDragging) view().onDragging(false);
      auto run = drag_->animateWith(std::make_shared<tk::SpringSimulation>(kBannerSpring, drag_->value(), 0.0, v));
      auto alive = alive_;
      run.onSettled([this, alive, run] {
        if (*alive && mounted() && run.get()) drag_->setValue(0);
      });
    } else if (view().onDismiss) {
      // onDragging(false) is not sent on this path; the host's dismiss() ends the drag itself.
      view().onDismiss();
    }
  }

  std::unique_ptr<tk::AnimationController> drop_, drag_, fade_;
  std::unique_ptr<tk::MergedListenable> motion_;
  // Shared with the delayed callbacks, so it can still be read after this state is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  double dragOffset_ = 0;
  bool dragging_ = false;
};

std::unique_ptr<tk::StateBase> BannerView::createState() const { return std::make_unique<BannerState>(); }

}  // namespace

std::unique_ptr<tk::StateBase> BannerHost::createState() const { return std::make_unique<BannerHostState>(); }

// Tries the context's own element first, so that the host's own context finds its state too, and
// then the ancestors.
BannerHostState* BannerHost::maybeOf(tk::BuildContext& ctx) {
  if (auto* se = dynamic_cast<tk::StatefulElement*>(&ctx.element()))
    if (auto* s = dynamic_cast<BannerHostState*>(se->state())) return s;
  return ctx.findAncestorState<BannerHostState>();
}

// Empty text is ignored. A repeat is merged before anything is queued, and the buffer is trimmed
// with the new message already in it, so the new one may itself be dropped when the waiting ones
// are all errors.
void BannerHostState::show(const QString& text, BannerLevel level, std::function<void()> onTap) {
  if (text.isEmpty() || disposed_) return;
  BannerMessage m{nextId_++, text, level, std::move(onTap)};
  if (merge(m)) return;
  queue_.push_back(std::move(m));
  trimBuffer();
  processQueue();
}

// Returns true when the message needs no place of its own. A repeat of a visible banner replaces
// its content and tap action and restarts its time; a repeat of a waiting one is dropped. Leaving
// banners don't count, so their repeat is shown afresh.
bool BannerHostState::merge(const BannerMessage& m) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const BannerEntry& e = entries_[i];
    if (!e.visible || !e.message.repeats(m)) continue;
    std::vector<BannerEntry> next = entries_;
    BannerMessage merged = m;
    // Keeping the old id keeps the key, so the card stays in place instead of dropping in again.
    // It is read before publish(), which replaces the list that e refers to.
    merged.id = e.id();
    next[i] = BannerEntry{merged, true};
    publish(std::move(next));
    startTimers(merged);
    return true;
  }
  return std::any_of(queue_.begin(), queue_.end(), [&](const BannerMessage& q) { return q.repeats(m); });
}

// Drops the oldest message that is not an error, and the oldest error only when nothing else
// waits.
void BannerHostState::trimBuffer() {
  while (int(queue_.size()) > kMaxQueued) {
    auto it = std::find_if(queue_.begin(), queue_.end(), [](const BannerMessage& q) { return q.level != BannerLevel::error; });
    queue_.erase(it == queue_.end() ? queue_.begin() : it);
  }
}

int BannerHostState::visibleCount() const {
  return int(std::count_if(entries_.begin(), entries_.end(), [](const BannerEntry& e) { return e.visible; }));
}

// Fills free places from the queue. When there are none, it may retire the oldest banner early,
// but only after its hold time and only if it has no tap action; otherwise its timers or the user
// bring this call back.
void BannerHostState::processQueue() {
  if (draggingId_ || disposed_) return;
  const int limit = view().stacked ? 3 : 1;
  while (!queue_.empty()) {
    if (visibleCount() >= limit) {
      // New entries go in at the front, so the search runs from the back: of ids 7, 6, 5 it finds
      // 5.
      auto oldest = std::find_if(entries_.rbegin(), entries_.rend(), [](const BannerEntry& e) { return e.visible; });
      if (!holdElapsed_.count(oldest->id()) || oldest->message.onTap) return;
      hide(oldest->id());  // runs this again; its loop sees the freed room
      return;
    }
    // In single mode a card that is still leaving also blocks the next, which waits for remove().
    // In a column the new card may drop in while the old one fades.
    if (!view().stacked && !entries_.empty()) return;
    // Errors overtake other waiting messages; within each group the order of arrival holds.
    auto pick = std::find_if(queue_.begin(), queue_.end(), [](const BannerMessage& q) { return q.level == BannerLevel::error; });
    if (pick == queue_.end()) pick = queue_.begin();
    BannerMessage m = std::move(*pick);
    queue_.erase(pick);
    std::vector<BannerEntry> next;
    next.reserve(entries_.size() + 1);
    next.push_back(BannerEntry{m, true});
    next.insert(next.end(), entries_.begin(), entries_.end());
    publish(std::move(next));
    startTimers(m);
  }
}

// Starts the hold and the hide time from zero. During a drag it starts nothing, and resumeTimers()
// makes up for that afterwards.
void BannerHostState::startTimers(const BannerMessage& m) {
  cancelTimersOf(m.id);
  if (draggingId_) return;
  const int id = m.id;
  // The division by 1000 turns microseconds into milliseconds.
  holdTimers_[id] = rt::Timer::once(rt::Millis(kHoldTime.count() / 1000), [this, id] {
    holdTimers_.erase(id);  // the timer object goes with it; nothing of it is used after this
    holdElapsed_.insert(id);
    processQueue();
  });
  hideTimers_[id] = rt::Timer::once(rt::Millis(m.duration().count() / 1000), [this, id] { hide(id); });
}

// The maps own the timers, so erasing one stops it. The elapsed mark must go as well, or a
// restarted banner could be retired at once.
void BannerHostState::cancelTimersOf(int id) {
  hideTimers_.erase(id);
  holdTimers_.erase(id);
  holdElapsed_.erase(id);
}

void BannerHostState::cancelTimers() {
  hideTimers_.clear();
  holdTimers_.clear();
  holdElapsed_.clear();
}

// Each visible banner gets its full time again, not the rest of it: one dragged 2.5 s into its 3 s
// stays another 3 s.
void BannerHostState::resumeTimers() {
  for (const BannerEntry& e : std::vector<BannerEntry>(entries_))
    if (e.visible) startTimers(e.message);
}

// Marks the entry but leaves it in the list, as its view is still needed for the exit animation.
// Repeated calls for the same id do nothing.
void BannerHostState::hide(int id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const BannerEntry& e) { return e.id() == id; });
  if (it == entries_.end() || !it->visible) return;
  cancelTimersOf(id);
  std::vector<BannerEntry> next = entries_;
  next[it - entries_.begin()].visible = false;
  publish(std::move(next));
  processQueue();
}

// Called when the exit animation is over. The queue is run again because single mode waits for
// entries_ to be empty.
void BannerHostState::remove(int id) {
  if (!mounted() || disposed_) return;
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const BannerEntry& e) { return e.id() == id; });
  if (it == entries_.end()) return;
  std::vector<BannerEntry> next = entries_;
  next.erase(next.begin() + (it - entries_.begin()));
  publish(std::move(next));
  processQueue();
}

// The drag has to end before hide(), since processQueue() returns at once while draggingId_ is
// set. resumeTimers() also restarts this banner's timers, which hide() then cancels.
void BannerHostState::dismiss(int id) {
  if (draggingId_ == id) {
    draggingId_.reset();
    resumeTimers();
  }
  hide(id);
}

// A drag stops the timers of all banners, so that none leaves and shifts the column under the
// finger. Its end counts only for the banner that holds draggingId_.
void BannerHostState::setDragging(int id, bool dragging) {
  if (dragging) {
    if (draggingId_ == id) return;
    draggingId_ = id;
    cancelTimers();
  } else if (draggingId_ == id) {
    draggingId_.reset();
    resumeTimers();
    processQueue();
  }
}

// Every change of entries_ goes through here, with the list replaced before the listeners are
// told, so they rebuild from the new one.
void BannerHostState::publish(std::vector<BannerEntry> next) {
  entries_ = std::move(next);
  entriesChanged_.notifyListeners();
}

void BannerHostState::dispose() {
  // Set first, so that late calls to show(), remove() or processQueue() return early.
  disposed_ = true;
  cancelTimers();
  queue_.clear();
  entriesChanged_.dispose();
}

tk::ViewPtr BannerHostState::build(tk::BuildContext& ctx) {
  const double top = bannerTopFor(tk::MediaQuery::of(ctx).padding.top, view().topOffset);
  // Listening here keeps the host's child out of it: a change of entries rebuilds only the banner
  // layer.
  auto banners = tk::mk<tk::ListenableBuilder>(&entriesChanged_, [this, top](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([this, top](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
      const double hostWidth = c.maxWidth;
      const double w = bannerWidthFor(hostWidth);
      // Centres the card: a host of 390 gives a width of 374 and a left of 8.
      const double left = (hostWidth - w) / 2;
      const bool stacked = view().stacked;
      tk::Views children;
      for (const BannerEntry& e : entries_) {
        auto b = tk::mk<BannerView>();
        // Ties the animation state to the entry. New entries are inserted in front, so matching by
        // position would give a card the state of its neighbour.
        b->key = tk::valueKey(e.id());
        b->message = e.message;
        b->visible = e.visible;
        b->stacked = stacked;
        b->top = top;
        b->width = w;
        b->left = left;
        const int id = e.id();
        b->onRemoved = [this, id] { remove(id); };
        b->onDismiss = [this, id] { dismiss(id); };
        if (e.message.onTap) {
          auto tap = e.message.onTap;
          // The banner starts to leave before the action runs, and the action is a copy that does
          // not depend on the entry still being there.
          b->onTap = [this, id, tap] {
            dismiss(id);
            tap();
          };
        }
        b->onDragging = [this, id](bool d) { setDragging(id, d); };
        children.push_back(b);
      }
      // In single mode each BannerMotion fills the area and places its own card, so no positioning
      // is needed here.
      if (!stacked) {
        auto s = tk::mk<tk::Stack>(children);
        s->fit = tk::StackFit::expand;
        s->clip = tk::Clip::none;
        return s;
      }
      auto column = tk::mk<tk::Column>(children);
      column->mainAxisSize = tk::MainAxisSize::min;
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      // The column as a whole is placed at top and left; the cards inside ignore those two for
      // layout and take their width from it.
      auto s = tk::mk<tk::Stack>(tk::Views{tk::Positioned({.left = left, .top = top, .width = w}, column)});
      s->fit = tk::StackFit::expand;
      s->clip = tk::Clip::none;
      return s;
    }));
  });
  // The banners come after the child, so they lie over it. The hard clip at the host's edge hides
  // the part of a card that is still above the area.
  auto stack = tk::mk<tk::Stack>(tk::Views{view().child, tk::PositionedFill(banners)});
  stack->fit = tk::StackFit::passthrough;
  stack->clip = tk::Clip::hardEdge;
  return stack;
}

}  // namespace tessel
