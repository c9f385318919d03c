#pragma once
// Card routes: pages that slide in from the trailing edge over the page below, which shifts 30 %
// of its width the other way or, under a route that asks for it, recedes. Pushes and pops settle
// on the push spring; moving pages paint from a snapshot where that is safe; every card route
// publishes its bar items. CardPageRoute is the kit's ordinary page route.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/snapshot.h"
#include "tessel_ui/shell/bar_items.h"
#include "tessel_ui/shell/card_transition.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/shell/drag_back.h"
#include "tessel_ui/shell/route_springs.h"
#include "tessel_ui/theme/color_scheme.h"
#include <functional>
#include <optional>

namespace tk {
class Animation;
}  // namespace tk

namespace tessel {

// The duration of the card motion, both ways: the push spring's settling time at speed 9.
inline constexpr tk::Duration cardTransitionDuration = tk::ms(449);

// The card motion of a route; CardRouteMixin applies it and owns nothing beyond this state.
class CardRoute {
 public:
  CardRoute();
  virtual ~CardRoute();
  virtual tk::ModalRoute& cardSelf() = 0;

  // The route below recedes (instead of shifting) while this one covers it.
  virtual bool recedesBelow() const { return false; }
  // While dragged toward closing, how far (0..1) this route has uncovered the route below.
  virtual std::optional<double> barItemsUncovering() const { return std::nullopt; }
  virtual tk::BorderRadius cardRadiusOf(tk::BuildContext& ctx);
  // Painted under the page at rest.
  virtual Color restingFillOf(tk::BuildContext& ctx);

  // Settles the route's animation to `target` (1 or 0) on the push spring; the velocity defaults
  // to (target - value) x 9.
  virtual rt::Future<bool> settleTo(double target, std::optional<double> velocity = std::nullopt);
  // The card transition of a route whose arrival is drawn elsewhere: it only moves when covered.
  tk::ViewPtr coveredTransition(tk::BuildContext& ctx, tk::Animation* animation, tk::ViewPtr child);
  // Drops the snapshot so the next moving frame captures a fresh one.
  void retakeSnapshot();

  const tk::ValueNotifier<BarItems>& barItems() const { return barItems_; }
  virtual BarItems computeBarItems();
  virtual BarItems updateBarItems();
  // Whether an animation has visibly brought its page: appears the moment a push starts moving,
  // goes the moment a pop or a covering route starts.
  static bool hasCome(const tk::Animation* animation);

  // State the transition reads; exposed for the bar item presence and tests.
  const tk::ValueNotifier<bool>& recedes() const { return recedes_; }
  const tk::ValueNotifier<bool>& coveredByOpaque() const { return coveredByOpaque_; }
  const tk::ValueNotifier<double>& coveringOverdrag() const { return coveringOverdrag_; }
  const tk::SnapshotController& motionSnapshot() const { return motionSnapshot_; }
  CardRoute* nextCard() const { return nextLife_.expired() ? nullptr : nextCard_; }

 protected:
  // The hooks CardRouteMixin forwards; each runs the lower layer through `lower`.
  void cardInstall();
  void cardDidPush();
  bool cardDidPop(const std::function<bool()>& lower);
  void cardDidChangeNext(tk::Route* next, const std::function<void()>& lower);
  void cardDidPopNext();
  void cardDispose();
  tk::ViewPtr cardBuildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary, tk::ViewPtr child);
  // Which rules allow snapshots; the container transform keeps fewer.
  virtual bool snapshotWhileLeaving() const { return true; }
  // False paints the page live throughout (for measuring what the snapshots save).
  virtual bool motionSnapshotsEnabled() const { return true; }
  void updateMotionSnapshot();
  bool isDragBackActive() const;
  tk::ViewPtr snapshotWhileMoving(tk::BuildContext& ctx, tk::ViewPtr child);

 private:
  void handleStatus();
  void copyOverdrag();
  void syncCoveredByOpaque();
  void unlistenNext();
  tk::ValueNotifier<bool> recedes_{false};
  tk::ValueNotifier<bool> coveredByOpaque_{false};
  tk::ValueNotifier<BarItems> barItems_{BarItems{}};
  tk::ValueNotifier<double> coveringOverdrag_{0.0};
  tk::SnapshotController motionSnapshot_{false};
  // The route above may be popped and destroyed without telling this one (when this one's motion
  // does not follow it): what points into it counts only while its life token lasts.
  std::weak_ptr<const bool> nextLife_;
  CardRoute* nextCard_ = nullptr;
  const tk::ValueNotifier<double>* nextOverdrag_ = nullptr;
  int nextOverdragToken_ = 0;
  tk::Animation* nextSecondary_ = nullptr;
  int nextSecondaryToken_ = 0;
  tk::ValueNotifier<bool>* userGesture_ = nullptr;
  int userGestureToken_ = 0;
  tk::Animation* sheetCover_ = nullptr;
  int sheetCoverToken_ = 0;
  std::vector<std::pair<tk::Animation*, std::pair<int, int>>> ownTokens_;
  int recedesToken_ = 0;
  bool glass_ = false;
  bool installed_ = false;
};

// The motion a card route lends to a non-card page route below: no view, so that route keeps its
// own transitions with its secondary motion held still.
const tk::DelegatedTransitionBuilder& cardRouteMotion();

// Applies the card motion to a modal route `Base` (last in the chain of route mixins).
template <class Base>
class CardRouteMixin : public Base, public CardRoute {
 public:
  using Base::Base;
  tk::ModalRoute& cardSelf() override { return *this; }
  void install() override {
    Base::install();
    this->delegatedTransition = cardRouteMotion();
    cardInstall();
  }
  void didPush() override {
    Base::didPush();
    cardDidPush();
  }
  bool didPop(const std::any& result) override {
    return cardDidPop([this, &result] { return Base::didPop(result); });
  }
  void didChangeNext(tk::Route* next) override {
    cardDidChangeNext(next, [this, next] { Base::didChangeNext(next); });
  }
  void didPopNext(tk::Route* next) override {
    Base::didPopNext(next);
    cardDidPopNext();
  }
  void dispose() override {
    cardDispose();
    Base::dispose();
  }
  // Only a card route above moves this page.
  bool canTransitionTo(tk::TransitionRoute* next) const override { return dynamic_cast<CardRoute*>(next) != nullptr; }
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                               tk::ViewPtr child) override {
    return cardBuildTransitions(ctx, animation, secondary, std::move(child));
  }
};

// The kit's ordinary page route: a card page pushed without first-frame jank that can be dragged
// back; its page keeps its keyboard inset while it moves and names this route as its page route.
class CardPageRoute : public CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<tk::PageRoute>>> {
 public:
  CardPageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, tk::RouteSettings settings = {});
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
};

// Keeps a page's bottom padding and view inset steady while a keyboard opens or closes for
// something outside the page: an inactive or covered page never rises, and follows it down.
class KeyboardInsetHold : public tk::StatefulView {
 public:
  explicit KeyboardInsetHold(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
