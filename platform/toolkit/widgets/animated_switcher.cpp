/*
 * Keeps a list of children that are showing or fading out, each with its own animation. A replaced
 * child runs its controller in reverse while the new one runs forward. When a controller reports
 * dismissed, its item leaves the list after the frame and waits in a graveyard until a rebuild has
 * dropped its views. The alive_ flag keeps callbacks still queued at disposal from touching the
 * state.
 */
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transitions.h"
#include <memory>
#include <utility>
#include <vector>

namespace tk {
namespace {
class SwitcherState : public TickerProviderState<AnimatedSwitcher> {
 public:
  // One child with its animation. `curved` points at `controller`, which is declared before it and
  // so destroyed after it.
  struct Item {
    ViewPtr view;
    std::unique_ptr<AnimationController> controller;
    std::unique_ptr<CurvedAnimation> curved;
    KeyPtr key;
  };
  void initState() override {
    if (view().child) add(view().child, true);
  }
  void didUpdateView(const View& oldV) override {
    auto& o = static_cast<const AnimatedSwitcher&>(oldV);
    ViewPtr nv = view().child;
    // A child that can update the old one replaces it in place, with no fade. Otherwise the newest
    // item starts to leave, and a null child just leaves nothing new in its place.
    bool same = nv && o.child && canUpdate(*nv, *o.child);
    if (same) {
      if (!items_.empty()) items_.back()->view = nv;
      return;
    }
    if (!items_.empty()) items_.back()->controller->reverse();
    if (nv) add(nv, false);
  }
  void add(ViewPtr v, bool instant) {
    auto it = std::make_unique<Item>();
    it->view = v;
    // A key for each item keeps its subtree's state as the list shrinks: when A goes from A, B,
    // then B moves from index 1 to 0 but stays the same element.
    it->key = std::make_shared<UniqueKey>();
    const AnimationBehavior behavior = view().preserveDuration ? AnimationBehavior::preserve : AnimationBehavior::normal;
    it->controller = std::make_unique<AnimationController>(this, view().duration, 0, 1, std::nullopt, behavior);
    it->controller->reverseDuration = view().reverseDuration;
    it->curved = std::make_unique<CurvedAnimation>(it->controller.get(), view().switchInCurve, view().switchOutCurve);
    Item* raw = it.get();
    // `raw` serves only to find the item again by address; if it is no longer in the list, nothing
    // is removed.
    it->controller->addStatusListener([this, raw](AnimationStatus s) {
      if (s == AnimationStatus::dismissed && mounted()) {
        // Removed after the frame, not while its controller is notifying.
        Scheduler::instance().addPostFrameCallback([this, raw, alive = alive_](Duration) {
          if (!*alive) return;
          // Kept until the views that listen to its animation are gone from the tree.
          for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->get() == raw) {
              graveyard_.push_back(std::move(*it));
              items_.erase(it);
              break;
            }
          if (mounted()) setState();
        }, true);
      }
    });
    // The child present at the start appears at full value; later ones animate in from 0.
    if (instant) it->controller->setValue(1);
    else it->controller->forward();
    items_.push_back(std::move(it));
  }
  void dispose() override {
    *alive_ = false;
    // The curved animation goes first, as it depends on its controller.
    for (auto& i : items_) {
      i->curved->dispose();
      i->controller->dispose();
    }
    graveyard_.clear();
  }
  ViewPtr build(BuildContext&) override {
    // This build no longer includes the graveyard's items, so by the end of its frame their views
    // have let go of the animations and the items can be freed.
    if (!graveyard_.empty())
      Scheduler::instance().addPostFrameCallback([this, alive = alive_](Duration) {
        if (*alive) graveyard_.clear();
      });
    Views kids;
    for (auto& i : items_) {
      ViewPtr t = view().transitionBuilder ? view().transitionBuilder(i->view, i->curved.get())
                                           : FadeTransition(i->curved.get(), i->view);
      kids.push_back(mk<KeyedSubtree>(i->key, t));
    }
    if (view().layoutBuilder) {
      ViewPtr current;
      // The newest item is the current child unless it is already leaving.
      if (!items_.empty() && items_.back()->controller->status() != AnimationStatus::reverse &&
          items_.back()->controller->status() != AnimationStatus::dismissed) {
        current = kids.back();
        kids.pop_back();
      }
      return view().layoutBuilder(current, kids);
    }
    auto s = mk<Stack>(kids);
    s->alignment = Alignment::center();
    s->clip = Clip::none;
    return s;
  }

 private:
  std::vector<std::unique_ptr<Item>> items_, graveyard_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<StateBase> AnimatedSwitcher::createState() const { return std::make_unique<SwitcherState>(); }

}  // namespace tk
