/*
 * Swaps one child for another by fading the old one out in the first 30 % of the time and bringing
 * the new one in, growing from 92 %, over the rest. FadeThroughBox hands its builders to
 * PageTransitionSwitcher, whose state keeps an entry with two controllers per child. The primary
 * brings an entry in, the secondary takes it out, and the secondary's completion removes the
 * entry. Transitions hold plain pointers to these controllers, so a removed entry must outlive the
 * elements that read it.
 */
#include "tessel_ui/shell/fade_through.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"

#include <QHash>
#include <memory>
#include <vector>

namespace tessel {

namespace {
const tk::Curve& inCurve() {
  static const tk::CurvePtr c = tk::curves::cubic(0.0, 0.0, 0.2, 1.0);
  return *c;
}
const tk::Curve& outCurve() {
  static const tk::CurvePtr c = tk::curves::cubic(0.4, 0.0, 1.0, 1.0);
  return *c;
}
// 0 for the first 30 %, then 0 -> 1 through `curve` over the rest.
double lateSegment(double t, const tk::Curve& curve) { return t <= 0.3 ? 0 : curve.transform(std::min(1.0, (t - 0.3) / 0.7)); }

// Brings the child in while `animation` runs forward or stands completed, takes it out (by
// 1 - value) while it runs in reverse or stands dismissed.
class ZoomedFadeInFadeOut : public tk::StatelessView {
 public:
  // `reversed` reads the animation backwards (value 1 - v, forward and reverse swapped).
  ZoomedFadeInFadeOut(tk::Animation* a, bool reversed, tk::ViewPtr child) : animation(a), reversed(reversed), child(std::move(child)) {}
  tk::Animation* animation;
  bool reversed;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext&) const override {
    tk::Animation* a = animation;
    bool rev = reversed;
    return tk::mk<tk::ListenableBuilder>(a, [a, rev](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
      tk::AnimationStatus s = a->status();
      bool in = rev ? (s == tk::AnimationStatus::reverse || s == tk::AnimationStatus::dismissed)
                    : (s == tk::AnimationStatus::forward || s == tk::AnimationStatus::completed);
      // Read backwards, a secondary animation standing at 0 gives v = 1, full opacity and scale,
      // and so leaves a current child untouched; running forward at 0.15 it gives v = 0.85 and
      // fadeThroughOutOpacity(0.15).
      double v = rev ? 1 - a->value() : a->value();
      double opacity = in ? fadeThroughInOpacity(v) : fadeThroughOutOpacity(1 - v);
      double scale = in ? fadeThroughInScale(v) : 1.0;
      // One tree shape in both directions, so the child keeps its state.
      return tk::mk<tk::Opacity>(opacity, tk::Transform::scale(scale, c));
    }, child);
  }
};

}  // namespace

// At t = 0.3 this is still 0 and fadeThroughOutOpacity has just reached 0, so an exit and an
// entrance started together do not overlap. At 0.65 the curve is read at 0.5.
double fadeThroughInOpacity(double t) { return lateSegment(t, inCurve()); }
double fadeThroughInScale(double t) { return 0.92 + 0.08 * lateSegment(t, inCurve()); }
double fadeThroughOutOpacity(double t) { return t >= 0.3 ? 0 : 1 - outCurve().transform(t / 0.3); }

tk::ViewPtr FadeThroughTransition::build(tk::BuildContext&) const {
  // The outer layer brings the child in; the inner one takes it out with the leaving animation.
  return tk::mk<ZoomedFadeInFadeOut>(animation, false, tk::mk<ZoomedFadeInFadeOut>(secondaryAnimation, true, child));
}

namespace {
class PageTransitionSwitcherState : public tk::TickerProviderState<PageTransitionSwitcher> {
 public:
  struct Entry {
    std::unique_ptr<tk::AnimationController> primary, secondary;
    tk::ViewPtr child;
    tk::ViewPtr transition;
    int number = 0;
    // "PageTransitionSwitcherEntry#" and five hex digits of the entry's hash, then the child.
    QString describe() const {
      const quint32 hash = quint32(qHash(quintptr(this))) & 0xFFFFFu;
      return QStringLiteral("PageTransitionSwitcherEntry#") + QString::number(hash, 16).rightJustified(5, u'0') +
             QStringLiteral("(") + (child ? child->describe() : QStringLiteral("null")) + QStringLiteral(")");
    }
  };

  void initState() override {
    updating_ = true;
    addEntry(view().child, false);
    updating_ = false;
  }
  void didUpdateView(const tk::View& oldView) override {
    updating_ = true;
    struct Done {
      bool& f;
      ~Done() { f = false; }
    } done{updating_};
    auto& old = static_cast<const PageTransitionSwitcher&>(oldView);
    if (!(old.transitionBuilder == view().transitionBuilder))
      for (auto& e : entries_) rebuildTransition(*e);
    // A child that can update the current one takes its place without a transition. Otherwise
    // addEntry sends the current entry out, and a null child gets no entry of its own.
    if (current_ && view().child && current_->child && tk::canUpdate(*current_->child, *view().child)) {
      current_->child = view().child;
      rebuildTransition(*current_);
    } else {
      // A new number makes a new key, so the new child gets its own state while the old one is
      // still leaving.
      ++childNumber_;
      addEntry(view().child, true);
    }
  }
  // The controllers stay until this state goes: the children that read them unmount after it.
  void dispose() override {
    for (auto& e : entries_) {
      e->primary->stop();
      e->secondary->stop();
    }
  }
  QStringList describeEntries() const {
    QStringList out;
    for (const auto& e : entries_) out << e->describe();
    return out;
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    // Entries removed before the previous build are no longer read by any element.
    dead_ = std::move(dying_);
    dying_.clear();
    tk::Views views;
    // Oldest first, so a stack paints the newest child on top.
    for (auto& e : entries_) views.push_back(e->transition);
    return view().layoutBuilder(views);
  }

 private:
  void rebuildTransition(Entry& e) {
    e.transition = tk::mk<tk::KeyedSubtree>(tk::valueKey(e.number), view().transitionBuilder(e.child, e.primary.get(), e.secondary.get()));
  }
  void addEntry(tk::ViewPtr child, bool animate) {
    if (current_) {
      current_->secondary->forward();
      current_ = nullptr;
    }
    if (!child) return;
    auto e = std::make_unique<Entry>();
    e->primary = std::make_unique<tk::AnimationController>(this, view().duration);
    e->secondary = std::make_unique<tk::AnimationController>(this, view().duration);
    e->child = std::move(child);
    e->number = childNumber_;
    // The first child is shown complete at once; later ones run in from the start.
    if (animate) e->primary->forward();
    else e->primary->setValue(1.0);
    rebuildTransition(*e);
    Entry* raw = e.get();
    auto remove = [this, raw] {
      // The address is only compared, so a repeated notice for an entry already removed ends here.
      auto it = std::find_if(entries_.begin(), entries_.end(), [raw](auto& p) { return p.get() == raw; });
      if (it == entries_.end()) return;
      // This runs inside a status notice of one of the entry's own controllers, so the entry is
      // moved, not destroyed: freeing the controller here would pull it from under its caller.
      std::unique_ptr<Entry> gone = std::move(*it);
      entries_.erase(it);
      if (current_ == raw) current_ = nullptr;
      // Disposed once no element reads its animations any more.
      dying_.push_back(std::move(gone));
      if (mounted() && !updating_) setState();
    };
    raw->secondary->addStatusListener([remove](tk::AnimationStatus s) {
      if (s == tk::AnimationStatus::completed) remove();
    });
    raw->primary->addStatusListener([remove](tk::AnimationStatus s) {
      if (s == tk::AnimationStatus::dismissed) remove();
    });
    current_ = raw;
    entries_.push_back(std::move(e));
  }
  std::vector<std::unique_ptr<Entry>> entries_;
  // A removed entry waits in dying_; the next build leaves it out and moves it to dead_, and the
  // build after that destroys it by overwriting dead_. By then its elements have unmounted.
  std::vector<std::unique_ptr<Entry>> dying_, dead_;
  // Set while initState or didUpdateView runs: an entry that ends at once, as a zero duration may
  // cause, must not ask for a rebuild when a build already follows.
  bool updating_ = false;
  Entry* current_ = nullptr;
  int childNumber_ = 0;
};
}  // namespace

std::unique_ptr<tk::StateBase> PageTransitionSwitcher::createState() const {
  return std::make_unique<PageTransitionSwitcherState>();
}

// Gives an empty list when the context is not that of a PageTransitionSwitcher.
QStringList describePageTransitionSwitcherEntries(tk::BuildContext& switcher) {
  auto* element = dynamic_cast<tk::StatefulElement*>(&switcher.element());
  auto* state = element ? dynamic_cast<PageTransitionSwitcherState*>(element->state()) : nullptr;
  return state ? state->describeEntries() : QStringList{};
}

tk::ViewPtr FadeThroughBox::build(tk::BuildContext& ctx) const {
  // Shared by all builds, so the switcher's comparison in didUpdateView is not handed a freshly
  // made builder each time.
  static const PageTransitionSwitcher::TransitionBuilder transition =
      [](tk::ViewPtr child, tk::Animation* primary, tk::Animation* secondary) -> tk::ViewPtr {
    return tk::mk<FadeThroughTransition>(primary, secondary, std::move(child));
  };
  tk::Alignment a = alignment;
  auto layout = [a](tk::Views entries) -> tk::ViewPtr {
    auto stack = tk::mk<tk::Stack>(std::move(entries));
    stack->alignment = a;
    stack->fit = tk::StackFit::loose;
    stack->clip = tk::Clip::hardEdge;
    return tk::mk<tk::Align>(a, stack);
  };
  // Controllers take their duration when addEntry creates them, so a changed setting applies from
  // the next child on and does not alter a swap already running.
  tk::Duration d = tk::MediaQuery::disableAnimationsOf(ctx) ? tk::Duration(0) : kFadeThroughDuration;
  return tk::mk<PageTransitionSwitcher>(d, transition, layout, child);
}

}  // namespace tessel
