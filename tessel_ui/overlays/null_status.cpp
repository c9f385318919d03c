/*
 * Draws the centred view for a page with nothing to show, and switches a page between loading,
 * empty, no results and content. The empty view staggers its items in, unless animations are off
 * or the route is still arriving. The switcher starts on loading and reveals once; on a pushed or
 * arriving page the reveal also waits for a minimum hold, a settled route and a calm moment. Each
 * of these steps continues in a later callback, so each checks again that the state still exists.
 * The slot chosen in build() then decides the key, the transition and the stacking order.
 */
#include "tessel_ui/overlays/null_status.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/motion.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

namespace tessel {

IllustrationPtr searchIllustration() {
  // The handle starts on the lens's rim: along the diagonal, 10.3 + 6.9 × 0.7071 is about 15.18.
  // Change the circle and this point has to move with it.
  static const IllustrationPtr magnifier = std::make_shared<GlyphIllustration>(std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphCircle>(10.3, 10.3, 6.9),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{15.18, 15.18, 0}, {20.6, 20.6, 0}}, false),
  }));
  return magnifier;
}

// Asked separately by each entering item and by the illustration.
bool skipsEntrance(tk::BuildContext& ctx) { return tk::MediaQuery::disableAnimationsOf(ctx) || isRouteArriving(ctx); }

namespace {

// One item of the empty view, entering after its delay unless entrances are skipped.
class EnterItem : public tk::StatefulView {
 public:
  EnterItem(int delayMs, tk::ViewPtr child) : delayMs(delayMs), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int delayMs;
  tk::ViewPtr child;
};

class EnterItemState : public tk::TickerProviderState<EnterItem> {
 public:
  void didChangeDependencies() override {
    tk::TickerProviderState<EnterItem>::didChangeDependencies();
    // This method runs again whenever a dependency changes, but the choice is made once. Otherwise
    // a route that finishes arriving would start an entrance for an item already on view.
    if (decided_) return;
    decided_ = true;
    skipped_ = skipsEntrance(context());
    if (skipped_) return;
    const int d = view().delayMs;
    // One controller spans the delay and the 300 ms entrance. For a delay of 60 it runs 360 ms and
    // the interval starts at 60 / 360, about 0.17, so the item stands still for 60 ms and then
    // takes its 300.
    controller_ = std::make_shared<tk::AnimationController>(this, tk::ms(d + 300));
    // The entrance view may outlive this state: the curve keeps its controller.
    animation_ = d == 0 ? std::shared_ptr<tk::Animation>(controller_)
                        : curveOwning(controller_, std::make_shared<tk::Interval>(double(d) / (d + 300), 1.0));
    controller_->forward();
  }
  // Drops this state's hold on the curve, then disposes the controller; the base goes last because
  // the controller was created with this state as its ticker provider.
  void dispose() override {
    animation_.reset();
    if (controller_) controller_->dispose();
    tk::TickerProviderState<EnterItem>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    // A skipped item is the bare child, with no transition around it.
    if (skipped_ || !animation_) return view().child;
    return tk::mk<FadeSlideEnterTransition>(animation_, 12, tk::Axis::vertical, view().child);
  }

 private:
  bool decided_ = false, skipped_ = true;
  std::shared_ptr<tk::AnimationController> controller_;
  std::shared_ptr<tk::Animation> animation_;
};

std::unique_ptr<tk::StateBase> EnterItem::createState() const { return std::make_unique<EnterItemState>(); }

class NullStatusState : public tk::State<NullStatus> {
 public:
  void didChangeDependencies() override {
    // Needs the context, so it is made here instead of in the constructor; the test keeps the
    // first controller when dependencies change again.
    if (!controller_) controller_ = sheetScrollController(context());
  }
  void dispose() override { controller_.reset(); }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const auto& scheme = *Theme::of(ctx)->colorScheme();
    // Views at least 560 high put 16 between the illustration and the label, lower ones 12.
    const bool tall = tk::MediaQuery::sizeOf(ctx).height >= 560;
    tk::Views items{tk::mk<EnterItem>(0, tk::mk<EmptyIllustration>(v.illustration, EmptyIllustration::dimensionOf(ctx), !skipsEntrance(ctx)))};
    auto text = [&](const QString& s, AppTextStyle role, Color color) {
      tk::TextStyle style = AppTextStyles::of(ctx, role);
      style.color = color;
      auto t = tk::mk<tk::Text>(s, style);
      t->textAlign = tk::TextAlign::center;
      return t;
    };
    if (v.label) {
      items.push_back(tk::mk<tk::SizedBox>(-1, tall ? 16 : 12));
      items.push_back(tk::mk<EnterItem>(60, text(*v.label, AppTextStyle::headline, scheme.onSurface)));
    }
    if (v.description) {
      items.push_back(tk::mk<tk::SizedBox>(-1, 8));
      items.push_back(tk::mk<EnterItem>(120, text(*v.description, AppTextStyle::subheadline, scheme.onSurfaceVariant)));
    }
    if (v.action) {
      ThemeDataChanges standard;
      // The action gets a theme with standard density, whatever density the surrounding page uses.
      standard.visualDensity = VisualDensity::standard();
      items.push_back(tk::mk<tk::SizedBox>(-1, 24));
      // Delays rise in steps of 60: 0, 60 and 120 for illustration, label and description, then
      // 180 for the action. Without a description the action takes over its 120, so no beat is
      // left empty.
      items.push_back(tk::mk<EnterItem>(v.description ? 180 : 120, tk::mk<Theme>(Theme::of(ctx)->copyWith(standard), v.action)));
    }
    auto column = tk::mk<tk::Column>(items);
    column->mainAxisSize = tk::MainAxisSize::min;
    column->crossAxisAlignment = tk::CrossAxisAlignment::center;
    auto limited = tk::mk<tk::Center>(tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 320, 0, tk::kInfinity}, column));
    auto list = tk::ListView::children({tk::mk<tk::Padding>(tk::EdgeInsets{32, 24, 32, 24}, limited)}, controller_.get());
    // The list takes only the height of its content, which leaves the alignment below free space
    // to place it in; a list filling the view would sit at the top.
    list->shrinkWrap = true;
    // The negative value puts the block a little above the middle.
    return tk::mk<tk::Align>(tk::Alignment{0, -0.2}, list);
  }

 private:
  std::unique_ptr<tk::ScrollController> controller_;
};

using Slot = NullStatusSwitcher::Slot;

// Carries its slot so that the transition and the layout can tell the slots apart.
class SlotView : public tk::StatelessView {
 public:
  SlotView(Slot slot, bool defaultLoading, tk::ViewPtr child) : slot(slot), defaultLoading(defaultLoading), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext&) const override { return child; }
  Slot slot;
  bool defaultLoading;
  tk::ViewPtr child;
};

// The deleter does nothing, so the pointer owns nothing: the animation must outlive the views that
// receive it.
tk::AnimationPtr borrowed(tk::Animation* a) { return tk::AnimationPtr(a, [](tk::Animation*) {}); }

// Any carrying route that is not active, or that is not current and runs back, is leaving.
bool anyLeaving(const std::vector<tk::ModalRoute*>& routes) {
  for (tk::ModalRoute* route : routes) {
    if (!route->isActive()) return true;
    // A current route is passed over even if its animation runs back; only an inactive route, or a
    // covered one that is reversing or dismissed, counts.
    if (route->isCurrent()) continue;
    auto* a = route->animation();
    if (a && (a->status() == tk::AnimationStatus::reverse || a->status() == tk::AnimationStatus::dismissed)) return true;
  }
  return false;
}

// Holds the switcher's progress from loading to revealed. `revealed_` is never set back, so a
// later `loading` does not bring the loading view back.
class NullStatusSwitcherState : public tk::State<NullStatusSwitcher> {
 public:
  void initState() override {
    // A page that starts with its data is revealed from the first build and has no hold.
    revealed_ = !view().loading;
    loadingStatus_ = view().loadingStatus;
  }
  void didChangeDependencies() override {
    // Can run many times, but only one hold is ever started. A page on its navigator's first route
    // that is not arriving gets none.
    if (revealed_ || holding_ || !arrivesOnRoute()) return;
    holding_ = true;
    // Keeps the loading view up for at least 400 ms. Data after 150 ms waits for this timer; data
    // after 900 ms finds `holdDone_` set and goes on at once from didUpdateView().
    hold_ = rt::Timer::once(400, [this] {
      holdDone_ = true;
      if (revealing_) afterHold();
    });
  }
  void didUpdateView(const tk::View&) override {
    // The page's own loading view stays until it gives another.
    if (view().loadingStatus) loadingStatus_ = view().loadingStatus;
    if (view().loading || revealed_) return;
    // Without a hold the flag is set directly, with no setState(), because a view update is itself
    // followed by a build.
    if (!holding_) {
      revealed_ = true;
      return;
    }
    // Further updates during the wait must not start a second chain of callbacks.
    if (!revealing_) {
      revealing_ = true;
      if (holdDone_) afterHold();
    }
  }
  // Clearing the flag stops the callbacks already handed out; the timer is cancelled separately.
  void dispose() override {
    *alive_ = false;
    hold_.cancel();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    // Loading wins until the reveal, whatever `empty` says. After it, an empty page shows no
    // results while searching and its own empty view otherwise; `searching` alone changes nothing.
    const Slot slot = !revealed_ ? Slot::loading : v.empty ? (v.searching ? Slot::noResults : Slot::empty) : Slot::content;
    tk::ViewPtr shown;
    bool defaultLoading = false;
    switch (slot) {
      case Slot::loading:
        if (loadingStatus_) {
          shown = loadingStatus_;
        } else {
          auto relay = tk::mk<ActivityIndicator>();
          relay->relay = true;
          shown = tk::mk<tk::Center>(relay);
          defaultLoading = true;
        }
        break;
      case Slot::empty: shown = v.emptyStatus ? tk::ViewPtr(v.emptyStatus) : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0)); break;
      case Slot::noResults: {
        auto none = tk::mk<NullStatus>(searchIllustration());
        none->label = uiLocalizationsOf(ctx).noSearchResults();
        shown = none;
        break;
      }
      case Slot::content: shown = v.child ? v.child : tk::mk<tk::SizedBox>(0, 0); break;
    }
    // The key is the slot, so new content in the same slot updates in place and only a change of
    // slot runs the transition.
    auto keyedView = tk::keyed(tk::valueKey(qint64(slot)), tk::mk<SlotView>(slot, defaultLoading, shown));
    auto s = tk::mk<tk::AnimatedSwitcher>(keyedView, motionDurationOf(ctx, tk::ms(300)));
    s->reverseDuration = motionDurationOf(ctx, tk::ms(150));
    s->switchInCurve = std::make_shared<tk::Cubic>(0.05, 0.7, 0.1, 1.0);
    s->switchOutCurve = std::make_shared<tk::Cubic>(0.42, 0, 1, 1);
    // Chooses by the child's own slot, not by the current one, so an outgoing view keeps its own
    // style. Content goes under the veil, the default indicator is left without a fade, and the
    // rest fade while scaling.
    s->transitionBuilder = [](tk::ViewPtr c, tk::Animation* a) -> tk::ViewPtr {
      const auto* sv = dynamic_cast<const SlotView*>(c.get());
      tk::ViewPtr result;
      if (sv && sv->slot == Slot::content) {
        result = tk::mk<SurfaceVeil>(borrowed(a), c);
      } else if (sv && sv->slot == Slot::loading && sv->defaultLoading) {
        result = c;
      } else {
        result = tk::FadeTransition(a, tk::mk<tk::ListenableBuilder>(
                                           a,
                                           [a](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
                                             // Grows from 0.92 to full size: at an animation value
                                             // of 0.5 the scale is 0.96.
                                             const double k = 0.92 + 0.08 * a->value();
                                             return tk::mk<tk::Transform>(tk::Matrix4::scale(k, k), child);
                                           },
                                           c));
      }
      return tk::mk<ActivityPresence>(borrowed(a), result);
    };
    const bool content = slot == Slot::content;
    s->layoutBuilder = [content](tk::ViewPtr current, tk::Views outgoing) -> tk::ViewPtr {
      // A state fading out takes no taps: the content below it is live at once. Each wrapper
      // carries its child's key, so that a child keeps its subtree when it starts to leave.
      auto hittable = [](const tk::ViewPtr& v, bool on) -> tk::ViewPtr {
        return tk::keyed(v->key, tk::mk<tk::IgnorePointer>(v, !on));
      };
      tk::Views kids;
      // Later children of a stack paint on top. Arriving content therefore lies beneath the views
      // that fade away over it, while any other arriving state goes above them.
      if (content && current) {
        kids.push_back(hittable(current, true));
        for (const tk::ViewPtr& o : outgoing) kids.push_back(hittable(o, false));
      } else {
        for (const tk::ViewPtr& o : outgoing) kids.push_back(hittable(o, false));
        if (current) kids.push_back(hittable(current, true));
      }
      auto stack = tk::mk<tk::Stack>(kids);
      stack->alignment = tk::Alignment::center();
      stack->fit = tk::StackFit::expand;
      stack->clip = tk::Clip::hardEdge;
      return tk::mk<tk::Center>(stack);
    };
    return s;
  }

 private:
  // On a page still sliding in, or on any pushed page (its own or a sheet's that carries it).
  bool arrivesOnRoute() {
    if (isRouteArriving(context())) return true;
    for (tk::ModalRoute* route : routesCarrying(context()))
      if (!route->isFirst()) return true;
    return false;
  }
  // The hold is over: once the routes have settled and other animations calmed down, reveal.
  void afterHold() {
    if (!mounted()) return;
    // The callbacks hold the flag weakly. An expired flag and a false one both mean that the state
    // is gone and `this` must not be used.
    std::weak_ptr<bool> alive = alive_;
    if (isRouteArriving(context())) {
      whenRouteSettled(context()).onSettled([this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        // Once the route has settled, one more frame is allowed to end before the calm check. The
        // flag is tested again, as the state can be disposed between the two callbacks.
        tk::Scheduler::instance().endOfFrame().onSettled([this, alive] {
          if (!alive.expired() && *alive.lock() && mounted()) whenCalm();
        });
      });
      return;
    }
    whenCalm();
  }
  void whenCalm() {
    std::weak_ptr<bool> alive = alive_;
    // The default relay turns until the switch: its one frame callback is not an animation the
    // reveal waits for. A page's own loading view counts like any other animation.
    whenNothingAnimates(loadingStatus_ ? 0 : 1).onSettled([this, alive] {
      if (!alive.expired() && *alive.lock()) finishReveal();
    });
  }
  void finishReveal() {
    // Time has passed since the wait began, so the state may have left the tree or been revealed
    // already.
    if (!mounted() || revealed_) return;
    if (anyLeaving(routesCarrying(context()))) return;  // no switch while the page leaves
    setState([&] { revealed_ = true; });
  }

  // In order: the content may show, a hold was started, its 400 ms are over, and the data has come
  // but the reveal is still waiting.
  bool revealed_ = false, holding_ = false, holdDone_ = false, revealing_ = false;
  // The last loading view the page gave, kept if a later update gives none; null selects the
  // default indicator.
  tk::ViewPtr loadingStatus_;
  rt::Timer hold_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> NullStatus::createState() const { return std::make_unique<NullStatusState>(); }
std::unique_ptr<tk::StateBase> NullStatusSwitcher::createState() const { return std::make_unique<NullStatusSwitcherState>(); }

}  // namespace tessel
