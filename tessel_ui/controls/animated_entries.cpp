/*
 * Keeps views on screen while they enter, leave, appear or hide. EntryTransitions holds a
 * controller for keys that have entered or left; AnimatedEntriesState gives it the old and new
 * lists, shows the merged result, and drops a leaver once its controller has run down and the
 * table reports it. The controller outlives that report by a frame, because views still hold raw
 * pointers to it. AnimatedVisibilityState does the like for a single child, with one controller
 * and a flag. Both states dispose their controllers before their ticker base.
 */
#include "tessel_ui/controls/animated_entries.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/opacity.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/theme/motion_duration.h"

#include <algorithm>

namespace tessel {

// ---------------------------------------------------------------------------------------
// Transition table

EntryTransitions::~EntryTransitions() { dispose(); }

// Returns the key's controller, made on first need. `initial` counts only then, so an entry caught
// in mid-run goes on from its present value. The status listener also finishes a leave: it takes
// the controller out of the table at once, reports the key in a microtask, and has the controller
// disposed after a frame.
tk::AnimationController& EntryTransitions::controllerFor(const tk::KeyPtr& key, double initial) {
  auto it = controllers_.find(key);
  if (it != controllers_.end()) return *it->second;
  auto c = std::make_unique<tk::AnimationController>(clocks_, tk::ms(300), 0, 1, initial);
  // `alive` is a flag shared with the callbacks, which may run after the table is gone; they may
  // touch `this` only while it is true.
  c->addStatusListener([this, key, alive = alive_](tk::AnimationStatus s) {
    // Only a leave removes an entry: a dismissed report for a key outside leaving_ changes
    // nothing.
    if (!*alive || s != tk::AnimationStatus::dismissed || !leaving_.count(key)) return;
    leaving_.erase(key);
    auto node = controllers_.extract(key);
    // The controller is still reporting: it goes, with the key, in a moment.
    auto held = std::shared_ptr<tk::AnimationController>(std::move(node.mapped()));
    rt::microtask([this, key, held, alive] {
      if (*alive) {
        positions_.erase(key);
        if (onLeft_) onLeft_(key);
      }
      // Views that still show it let go in the rebuild; it goes after that frame.
      tk::Scheduler::instance().addPostFrameCallback([held](tk::Duration) { held->dispose(); }, true);
    });
  });
  return *controllers_.emplace(key, std::move(c)).first->second;
}

// Starts the runs that lead from `previous` to `next` and returns the list to show, leavers
// included. With A B C shown and A C D next, B starts to leave, D enters from 0, and A and C are
// left alone. `previous` must be the list shown last, leavers and all, or a view would vanish in
// the middle of its exit.
tk::Views EntryTransitions::sync(const tk::Views& previous, const tk::Views& next, tk::Duration d) {
  auto has = [](const tk::Views& list, const tk::KeyPtr& k) {
    return std::any_of(list.begin(), list.end(), [&](const tk::ViewPtr& v) { return tk::keysEqual(v->key, k); });
  };
  for (const auto& p : previous)
    if (!isLeaving(p->key) && !has(next, p->key)) leave(p->key, d);
  // Leavers are left out, so an entry that comes back during its exit counts as new in the loop
  // below.
  std::vector<tk::KeyPtr> present;
  for (const auto& p : previous)
    if (!isLeaving(p->key)) present.push_back(p->key);
  for (const auto& n : next) {
    const bool was = std::any_of(present.begin(), present.end(), [&](const tk::KeyPtr& k) { return tk::keysEqual(k, n->key); });
    if (was) continue;
    // Cleared before the run, so the listener no longer treats the key as leaving. A returning
    // entry keeps its controller: caught at 0.4 on the way out, it grows again from 0.4, not from
    // 0.
    leaving_.erase(n->key);
    tk::AnimationController& c = controllerFor(n->key, 0);
    c.duration = d;
    auto run = c.forward();
  }
  // Keys compare by value: a rebuilt entry carries an equal key, not the same object.
  struct ByValue {
    tk::KeyPtr key;
    bool operator==(const ByValue& o) const { return tk::keysEqual(key, o.key); }
  };
  return keepLeaving<tk::ViewPtr, ByValue>([](const tk::ViewPtr& v) { return ByValue{v->key}; }, next, previous);
}

// Starts an exit once; a second call while the key is leaving changes nothing, not even the
// duration.
void EntryTransitions::leave(const tk::KeyPtr& key, tk::Duration d) {
  if (!leaving_.insert(key).second) return;
  // An entry without a controller has been standing at full size, hence the initial 1. The key is
  // already in leaving_, so the dismissed report will count as the end of the exit.
  tk::AnimationController& c = controllerFor(key, 1);
  c.duration = d;
  if (c.value() <= 0) {
    c.setValue(1e-9);  // a leave from nothing still ends through the dismissed report
  }
  auto run = c.reverse();
}

// Positions are counted among the staying entries only. With A B C and B leaving, A is 0 of 2 and
// C is 1 of 2, while B keeps the position it had. `trailing` counts further rows after these: with
// 1, C becomes 1 of 3 and is no longer last.
void EntryTransitions::place(const std::vector<tk::KeyPtr>& keys, int trailing) {
  std::vector<tk::KeyPtr> staying;
  for (const auto& k : keys)
    if (!isLeaving(k)) staying.push_back(k);
  const int n = int(staying.size()) + trailing;
  for (int i = 0; i < int(staying.size()); ++i) positions_[staying[size_t(i)]] = itemPositionOf(i, n);
}

tk::AnimationController* EntryTransitions::animationOf(const tk::KeyPtr& key) const {
  auto it = controllers_.find(key);
  return it == controllers_.end() ? nullptr : it->second.get();
}

ItemPosition EntryTransitions::positionOf(const tk::KeyPtr& key) const {
  auto it = positions_.find(key);
  // A key that was never placed is treated as a middle row.
  return it == positions_.end() ? ItemPosition::middle : it->second;
}

void EntryTransitions::dispose() {
  // Both the owner's dispose and the destructor come here; the second call stops at the flag.
  // Lowering the flag before the controllers are disposed silences the callbacks still pending.
  if (!*alive_) return;
  *alive_ = false;
  // Disposed now, freed with the table: views being taken down may still let go of them.
  for (auto& [k, c] : controllers_) c->dispose();
  leaving_.clear();
  positions_.clear();
}

// ---------------------------------------------------------------------------------------
// One entry

tk::ViewPtr EntryTransition::build(tk::BuildContext&) const {
  tk::ViewPtr shown = child;
  // Without an animation the child is shown whole.
  if (animation) {
    tk::Animation* a = animation;
    static const auto reveal = std::make_shared<tk::Cubic>(0.645, 0.045, 0.355, 1);
    shown = tk::mk<tk::ListenableBuilder>(
        a,
        [a](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
          const double t = std::clamp(a->value(), 0.0, 1.0);
          // The height opens over the whole run but the content fades in only over the second
          // half: opacity is 0 at t = 0.4 and 0.5 at t = 0.75. A leave plays this backwards,
          // fading out before the row has closed.
          auto align = tk::mk<tk::Align>(tk::Alignment::topCenter(), tk::mk<tk::Opacity>(std::clamp((t - 0.5) / 0.5, 0.0, 1.0), c));
          align->heightFactor = reveal->transform(t);
          return t >= 1 ? tk::ViewPtr(align) : tk::ViewPtr(tk::ClipRect(align));
        },
        child);
  }
  // A leaving entry is still visible but must no longer react to touches.
  return tk::mk<tk::IgnorePointer>(shown, leaving);
}

// ---------------------------------------------------------------------------------------
// Entries

namespace {

// Shows entries_, which is the view's children plus those still on their way out.
class AnimatedEntriesState : public tk::TickerProviderState<AnimatedEntries> {
 public:
  // The first children get no controller, so they stand at full size without an entrance.
  void initState() override { entries_ = view().children; }
  void didUpdateView(const tk::View&) override {
    entries_ = transitions().sync(entries_, view().children, motionDurationOf(context(), tk::ms(300)));
  }
  void dispose() override {
    // The controllers tick through this state, so they go before the base class is taken down.
    if (transitions_) transitions_->dispose();
    tk::TickerProviderState<AnimatedEntries>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    EntryTransitions& table = transitions();
    if (view().positions) {
      std::vector<tk::KeyPtr> keys;
      for (const auto& e : entries_) keys.push_back(e->key);
      // Leavers are passed in as well, and place skips them; the neighbours take their new
      // positions as soon as the exit starts.
      table.place(keys);
    }
    tk::Views rows;
    for (const auto& e : entries_) {
      tk::ViewPtr entry = e;
      if (view().positions) entry = tk::mk<ItemPositionProvider>(table.positionOf(e->key), entry);
      // animationOf gives null for an entry that has neither entered nor left so far.
      auto t = tk::mk<EntryTransition>(table.animationOf(e->key), table.isLeaving(e->key), entry);
      t->key = e->key;  // siblings by the entry's own key
      rows.push_back(t);
    }
    auto col = tk::mk<tk::Column>(std::move(rows));
    col->mainAxisSize = tk::MainAxisSize::max;
    col->crossAxisAlignment = tk::CrossAxisAlignment::center;
    return col;
  }

 private:
  EntryTransitions& transitions() {
    if (!transitions_)
      transitions_ = std::make_unique<EntryTransitions>(this, [this](const tk::KeyPtr& k) { handleLeft(k); });
    return *transitions_;
  }
  void handleLeft(const tk::KeyPtr& key) {
    // The report comes from a microtask, by which time the state may have left the tree.
    if (!mounted()) return;
    for (const auto& c : view().children)
      if (tk::keysEqual(c->key, key)) return;  // added again meanwhile
    // Only now does the leaver drop out of the column; until then it had to stay for its exit to
    // be seen.
    setState([&] { std::erase_if(entries_, [&](const tk::ViewPtr& v) { return tk::keysEqual(v->key, key); }); });
  }
  std::unique_ptr<EntryTransitions> transitions_;
  tk::Views entries_;
};

}  // namespace

std::unique_ptr<tk::StateBase> AnimatedEntries::createState() const { return std::make_unique<AnimatedEntriesState>(); }

tk::ViewPtr generateAnimatedSection(tk::Views entries, std::optional<QString> title, std::optional<QString> footer) {
  // Read before `entries` is moved into the rows below, after which it could no longer be relied
  // on.
  const bool any = !entries.empty();
  tk::Views parts;
  if (any && title) parts.push_back(tk::mk<ListHeader>(*title));
  else if (any) parts.push_back(tk::mk<ListSectionGap>());
  auto rows = tk::mk<AnimatedEntries>(std::move(entries));
  rows->positions = true;
  rows->key = tk::valueKey("animated section rows");  // keeps its exits while the header comes and goes
  // Added even when there are no entries, so that the last ones can still play their exit. Header,
  // gap and footer go at once.
  parts.push_back(rows);
  if (any && footer) parts.push_back(tk::mk<ListFooter>(*footer));
  auto column = tk::mk<tk::Column>(std::move(parts));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

// ---------------------------------------------------------------------------------------
// Visibility

namespace {

// Keeps the child in the tree until its hide has finished, then puts an empty box in its place.
class AnimatedVisibilityState : public tk::TickerProviderState<AnimatedVisibility> {
 public:
  void initState() override {
    // A child that starts out visible begins at 1 and so appears without a run.
    controller_ = std::make_unique<tk::AnimationController>(this, tk::ms(300), 0, 1, view().visible ? 1.0 : 0.0);
    controller_->reverseDuration = tk::ms(300);
    // The flipped curve is read as 1 - c(1 - t), so a hide follows c from its own start: slow at
    // first, then faster.
    curved_ = std::make_unique<tk::CurvedAnimation>(controller_.get(), std::make_shared<tk::Cubic>(0, 0, 0, 1),
                                                    std::make_shared<tk::FlippedCurve>(std::make_shared<tk::Cubic>(0.3, 0, 1, 1)));
    presented_ = view().child;
    include_ = view().visible;
    statusToken_ = controller_->addStatusListener([this](tk::AnimationStatus s) {
      // Checks the view again, since the child must stay if it is wanted by the time the report
      // arrives.
      if (s == tk::AnimationStatus::dismissed && !view().visible && include_) setState([&] { include_ = false; });
    });
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const AnimatedVisibility&>(oldView);
    const auto& v = view();
    // Set before either run starts, so a change of the motion setting applies to the show or hide
    // begun below.
    controller_->duration = motionDurationOf(context(), tk::ms(300));
    controller_->reverseDuration = controller_->duration;
    if (v.visible && !old.visible) {
      presented_ = v.child;
      include_ = true;
      // Goes on from the present value, so a show that interrupts a hide does not jump back to 0.
      auto run = controller_->forward();
    } else if (!v.visible && old.visible) {
      // At rest at 0 there is no run to report dismissed, so the child is dropped here directly.
      if (controller_->status() == tk::AnimationStatus::dismissed) include_ = false;
      else auto run = controller_->reverse();
    } else if (v.visible) {
      // While hidden, a new child is not taken over: the hide goes on showing the last visible
      // one.
      presented_ = v.child;
    }
  }
  void dispose() override {
    // The curve is built on the controller, so it is disposed first.
    controller_->removeStatusListener(statusToken_);
    curved_->dispose();
    controller_->dispose();
    tk::TickerProviderState<AnimatedVisibility>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    const auto& v = view();
    tk::ViewPtr body;
    if (include_) {
      const bool horizontal = v.motion == VisibilityMotion::sidebar;
      const tk::Offset from = horizontal ? tk::Offset{-1, 0} : tk::Offset{0, 1};
      tk::Animation* a = curved_.get();
      body = tk::mk<tk::ListenableBuilder>(
          a,
          [a, from, horizontal](tk::BuildContext& ctx, const tk::ViewPtr& child) -> tk::ViewPtr {
            const double t = a->value();
            const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
            // The shift is a fraction of the child's size and pairs with the factor and alignment
            // below. At t = 0.25 a sidebar read left to right moves by -0.75 of its width in a box
            // a quarter as wide, so its right edge stays on the box's edge while it slides.
            const tk::Offset off{(rtl ? -from.dx : from.dx) * (1 - t), from.dy * (1 - t)};
            auto moved = tk::mk<tk::FractionalTranslation>(off, tk::mk<tk::Opacity>(std::clamp(t, 0.0, 1.0), child));
            tk::Alignment align = horizontal ? (rtl ? tk::Alignment::topRight() : tk::Alignment::topLeft())
                                             : (rtl ? tk::Alignment::bottomRight() : tk::Alignment::bottomLeft());
            auto box = tk::mk<tk::Align>(align, moved);
            // Held at 0 or above, since a box cannot have a negative size.
            if (horizontal) box->widthFactor = std::max(0.0, t);
            else box->heightFactor = std::max(0.0, t);
            // One clip that stops clipping at rest: switching views here would remount the child.
            const bool rest = t >= 1 && a->status() == tk::AnimationStatus::completed;
            // At the start of a hide the value is still 1, but the status is no longer completed,
            // so clipping is back before anything moves.
            return tk::ClipRect(box, rest ? tk::Clip::none : tk::Clip::hardEdge);
          },
          presented_);
    } else {
      body = tk::mk<tk::SizedBox>(0, 0);
    }
    // The same wrappers whether shown or not, so a hide that starts keeps the child's subtree.
    tk::SemanticsConfiguration inert;
    // Follows the view's flag, not the animation, so a hiding child loses semantics, focus and
    // touches as soon as the hide begins.
    inert.excludeChildren = !v.visible;
    return tk::mk<tk::Semantics>(inert, tk::mk<tk::ExcludeFocus>(tk::mk<tk::IgnorePointer>(body, !v.visible), !v.visible));
  }

 private:
  std::unique_ptr<tk::AnimationController> controller_;
  std::unique_ptr<tk::CurvedAnimation> curved_;
  // The child last given while visible.
  tk::ViewPtr presented_;
  // Whether the child is in the tree; stays true through a hide until the controller is dismissed.
  bool include_ = false;
  int statusToken_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> AnimatedVisibility::createState() const { return std::make_unique<AnimatedVisibilityState>(); }

}  // namespace tessel
