#include "tessel_ui/shell/bar_item_presence.h"

#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/image_filtered.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/shell/bar_items.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/card_transition.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/theme/kit_scopes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessel {

namespace {

// An item's arrival and departure (416 ms, bounce 0.25) and the title's and foot's (330 ms).
const tk::SpringDescription kPresenceSpring{1, 228.13, 22.66};
const tk::SpringDescription kTitleSpring{1, 362.52, 38.08};
// The jelly pulse of a glyph swap: up, then across and down settling with the vertical axis first.
const tk::SpringDescription kPulseUp{1, 463.01, 21.52};
const tk::SpringDescription kPulseDownAcross{1, 228.13, 15.10};
const tk::SpringDescription kPulseDownDown{1, 228.13, 17.64};
constexpr tk::Duration kPulseDuration = tk::ms(900);

struct PulseScale {
  double x = 1, y = 1;
};

// The pulse's scale at progress t (0..1 of 900 ms).
PulseScale pulseAt(double t) {
  if (t <= 0 || t >= 1) return {};
  const double s = 0.9 * t;
  auto curve = [](const tk::SpringDescription& d, double at) {
    if (at <= 0) return 0.0;
    return tk::SpringSimulation(d, 0, 1, 0).x(at);
  };
  const double up = curve(kPulseUp, s);
  const double across = curve(kPulseDownAcross, s - 0.142);
  const double down = curve(kPulseDownDown, s - 0.113);
  return {1 + 0.2 * (up - across), 1 + 0.2 * (up - down)};
}

class BarItemPresenceState;

// What a presented item publishes to its subtree: its animations, the outgoing glyph of a swap
// and the filled flag. Shared with the state that owns them: the lifted copy's subtree may be
// rebuilt or unmounted after that state is gone.
class PresenceScope : public tk::InheritedView {
 public:
  PresenceScope(tk::AnimationPtr presence, tk::AnimationPtr swap, tk::ViewPtr swapFrom,
                std::shared_ptr<tk::ValueNotifier<bool>> filled, tk::ViewPtr child)
      : InheritedView(std::move(child)), presence(std::move(presence)), swap(std::move(swap)), swapFrom(std::move(swapFrom)),
        filled(std::move(filled)) {}
  bool updateShouldNotify(const tk::InheritedView& o) const override {
    const auto& old = static_cast<const PresenceScope&>(o);
    return old.presence != presence || old.swap != swap || old.filled != filled || old.swapFrom != swapFrom;
  }
  tk::AnimationPtr presence;
  tk::AnimationPtr swap;
  tk::ViewPtr swapFrom;
  std::shared_ptr<tk::ValueNotifier<bool>> filled;
};

// Paints its child faded by the presence and, for items, scaled from 1.2 as it arrives, times the
// jelly pulse. At rest it paints without layers and is hit without a transform. It shares the
// animations it listens to, so that it can leave them when it detaches after their state is gone.
class RenderPresence : public tk::RenderProxyBox {
 public:
  void setPresence(tk::AnimationPtr a) { move(presence_, presenceToken_, std::move(a)); }
  void setPulse(tk::AnimationPtr a) { move(pulse_, pulseToken_, std::move(a)); }
  void setScales(bool s) {
    if (s != scales_) { scales_ = s; markNeedsPaint(); }
  }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    if (presence_) presenceToken_ = presence_->addListener([this] { changed(); });
    if (pulse_) pulseToken_ = pulse_->addListener([this] { changed(); });
    derive();
  }
  void detach() override {
    if (presence_) presence_->removeListener(presenceToken_);
    if (pulse_) pulse_->removeListener(pulseToken_);
    presenceToken_ = pulseToken_ = 0;
    RenderProxyBox::detach();
  }
  bool alwaysNeedsCompositing() const override { return child_ && !present_; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    paintedChild_ = false;
    if (!child_) return;
    if (present_) {
      paintedChild_ = true;
      ctx.paintChild(child_, offset);
      return;
    }
    const int alpha = int(std::lround(255 * std::clamp(presenceValue(), 0.0, 1.0)));
    if (alpha == 0) return;
    paintedChild_ = true;
    const QTransform t = transform();
    // The glass fade layer keeps panes in the item refracting while it fades.
    LiquidGlassFade::push(ctx, offset, alpha, [this, t](tk::PaintingContext& c, tk::Offset o) {
      c.pushTransform(true, o, t, [this](tk::PaintingContext& c2, tk::Offset o2) { c2.paintChild(child_, o2); });
    });
  }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override {
    if (!child_ || absent_) return false;
    if (present_) return RenderProxyBox::hitTestChildren(r, p);
    return r.addWithPaintTransform(transform(), p, [this](tk::HitTestResult& rr, tk::Offset pp) { return child_->hitTest(rr, pp); });
  }
  void applyPaintTransform(const tk::RenderObject*, QTransform& t) const override {
    if (!present_) t = transform() * t;
  }
  // While absent the item is left out of semantics.
  bool hasSemantics() const override { return absent_; }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override {
    if (absent_) c.excludeChildren = true;
  }
  // Whether the child was painted in the last frame (a lifted item only asks for a fresh page
  // snapshot when it was).
  bool paintedChild() const { return paintedChild_; }

 private:
  double presenceValue() const { return presence_ ? presence_->value() : 1; }
  void move(tk::AnimationPtr& slot, int& token, tk::AnimationPtr a) {
    if (a == slot) return;
    if (slot && token && attached()) slot->removeListener(token);
    token = 0;
    slot = std::move(a);
    if (slot && attached()) token = slot->addListener([this] { changed(); });
    changed();
  }
  QTransform transform() const {
    const double s = scales_ ? 1.2 - 0.2 * presenceValue() : 1;
    const PulseScale p = pulseAt(pulse_ ? pulse_->value() : 0);
    const double sx = p.x * s, sy = p.y * s;
    QTransform t;
    t.translate(size.width / 2 * (1 - sx), size.height / 2 * (1 - sy));
    t.scale(sx, sy);
    return t;
  }
  void derive() {
    const double pulse = pulse_ ? pulse_->value() : 0;
    const bool present = presenceValue() == 1 && (pulse == 0 || pulse == 1);
    const bool absent = presenceValue() <= 0;
    if (present != present_) {
      present_ = present;
      markNeedsCompositingBitsUpdate();
    }
    if (absent != absent_) {
      absent_ = absent;
      markNeedsSemanticsUpdate();
    }
  }
  void changed() {
    derive();
    markNeedsPaint();
  }
  tk::AnimationPtr presence_;
  tk::AnimationPtr pulse_;
  int presenceToken_ = 0, pulseToken_ = 0;
  bool scales_ = false;
  bool present_ = true, absent_ = false, paintedChild_ = false;
};

class Presence : public tk::SingleChildRenderObjectView {
 public:
  Presence(tk::AnimationPtr presence, tk::AnimationPtr pulse, bool scales, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), presence(std::move(presence)), pulse(std::move(pulse)), scales(scales) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderPresence>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderPresence&>(ro);
    r.setPresence(presence);
    r.setPulse(pulse);
    r.setScales(scales);
  }
  tk::AnimationPtr presence;
  tk::AnimationPtr pulse;
  bool scales;
};

// Hands the constraints of every layout of the slot to its owner.
class RenderSlotProbe : public tk::RenderProxyBox {
 public:
  std::function<void(const tk::BoxConstraints&)> onLayout;
  void performLayout() override {
    if (onLayout) onLayout(constraints());
    RenderProxyBox::performLayout();
  }
};

class SlotProbe : public tk::SingleChildRenderObjectView {
 public:
  SlotProbe(std::function<void(const tk::BoxConstraints&)> onLayout, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), onLayout(std::move(onLayout)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderSlotProbe>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    static_cast<RenderSlotProbe&>(ro).onLayout = onLayout;
  }
  std::function<void(const tk::BoxConstraints&)> onLayout;
};

// Where a lifted item sits in its overlay and how much it is scaled there.
struct Placement {
  tk::Rect rect;
  double scale = 1;
};

// The lifted copy of an item: fills the overlay and paints the item at its rest place, repainting
// (not re-laying out) on every tick of the routes that carry it.
class RenderLiftedItem : public tk::RenderProxyBox {
 public:
  std::function<std::optional<Placement>()> place;
  std::function<void(tk::Size)> onChildSize;
  void setRest(tk::Size s) {
    if (s == rest_) return;
    rest_ = s;
    markNeedsLayout();
  }
  void setSlot(std::optional<tk::BoxConstraints> s) {
    if (s == slot_) return;
    slot_ = s;
    markNeedsLayout();
  }
  // Shared with the state that feeds it: the copy may be detached from the overlay after that
  // state is gone, and must still be able to leave it.
  void setFollow(std::shared_ptr<tk::Listenable> f) {
    if (f == follow_) return;
    if (follow_ && token_ && attached()) follow_->removeListener(token_);
    token_ = 0;
    follow_ = f;
    if (follow_ && attached()) token_ = follow_->addListener([this] { markNeedsPaint(); });
    markNeedsPaint();
  }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    if (follow_) token_ = follow_->addListener([this] { markNeedsPaint(); });
  }
  void detach() override {
    if (follow_ && token_) follow_->removeListener(token_);
    token_ = 0;
    RenderProxyBox::detach();
  }
  void performLayout() override {
    size = constraints().biggest();
    if (!child_) return;
    if (slot_) {
      child_->layout(*slot_, true);
      if (onChildSize) onChildSize(child_->size);
    } else {
      child_->layout(tk::BoxConstraints::tight(rest_), false);
    }
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    if (place)
      if (auto p = place()) last_ = p;
    if (!last_) return ctx.paintChild(child_, offset);
    if (last_->scale != 1) {
      ctx.pushTransform(needsCompositing(), offset, transform(), [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); });
      return;
    }
    ctx.paintChild(child_, offset + last_->rect.topLeft());
  }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override {
    if (!child_) return false;
    return r.addWithPaintTransform(transform(), p, [this](tk::HitTestResult& rr, tk::Offset pp) { return child_->hitTest(rr, pp); });
  }
  void applyPaintTransform(const tk::RenderObject*, QTransform& t) const override { t = transform() * t; }

 private:
  QTransform transform() const {
    QTransform t;
    if (!last_) return t;
    t.translate(last_->rect.left, last_->rect.top);
    t.scale(last_->scale, last_->scale);
    return t;
  }
  tk::Size rest_;
  std::optional<tk::BoxConstraints> slot_;
  std::shared_ptr<tk::Listenable> follow_;
  int token_ = 0;
  std::optional<Placement> last_;
};

class LiftedItem : public tk::SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderLiftedItem>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderLiftedItem&>(ro);
    r.place = place;
    r.onChildSize = onChildSize;
    r.setRest(rest);
    r.setSlot(slot);
    r.setFollow(follow);
  }
  tk::Size rest;
  std::function<std::optional<Placement>()> place;
  std::shared_ptr<tk::Listenable> follow;
  std::optional<tk::BoxConstraints> slot;
  std::function<void(tk::Size)> onChildSize;
};

tk::ViewPtr presenceBlur(double value, tk::ViewPtr child) {
  const double sigma = 10 * (1 - std::clamp(value, 0.0, 1.0));
  return sigma > 0 ? tk::mk<tk::ImageFiltered>(sigma, std::move(child)) : child;
}

// One glyph of a swap: faded and scaled by its value, blurred under ultra glass.
tk::ViewPtr glyphSwap(double value, bool blur, tk::ViewPtr child) {
  tk::ViewPtr v = blur ? presenceBlur(value, std::move(child)) : std::move(child);
  auto scaled = tk::Transform::scale(0.8 * value + 0.2, v);
  return tk::mk<tk::Opacity>(std::clamp(value, 0.0, 1.0), scaled);
}

bool sameGlyph(const tk::ViewPtr& a, const tk::ViewPtr& b) {
  if (a == b) return true;
  const auto* ga = dynamic_cast<const GlyphIcon*>(a.get());
  const auto* gb = dynamic_cast<const GlyphIcon*>(b.get());
  return ga && gb && ga->glyph == gb->glyph && ga->size == gb->size && ga->fill == gb->fill && ga->color == gb->color;
}

// Every mounted presence, for the pairing pass that runs once per frame.
std::set<BarItemPresenceState*>& live() {
  static std::set<BarItemPresenceState*> states;
  return states;
}
bool pairingScheduled = false;

class BarItemPresenceState : public tk::TickerProviderState<BarItemPresence> {
 public:
  void initState() override {
    presence_ = tk::AnimationController::unbounded(this, 1);
    swap_ = tk::AnimationController::unbounded(this, 1);
    pulse_ = std::make_shared<tk::AnimationController>(this, kPulseDuration);
    presenceStatus_ = presence_->addStatusListener([this](tk::AnimationStatus) { updateLift(); });
    swapStatus_ = swap_->addStatusListener([this](tk::AnimationStatus s) { handleSwapStatus(s); });
    pulseStatus_ = pulse_->addStatusListener([this](tk::AnimationStatus) { updateLift(); });
    live().insert(this);
  }

  void didChangeDependencies() override {
    tk::TickerProviderState<BarItemPresence>::didChangeDependencies();
    tickerOn_ = tk::TickerMode::of(context());
    if (!tickerOn_) finishMotion();
    CardRoute* route = dynamic_cast<CardRoute*>(tk::ModalRoute::of(context()));
    if (route == this->route() && target_) return;
    unlisten();
    route_ = route;
    routeLife_ = route ? route->cardSelf().lifeToken() : std::weak_ptr<const bool>();
    std::weak_ptr<tk::ChangeNotifier> relay = follow_;
    for (tk::ModalRoute* r : routesCarrying(context()))
      for (tk::Animation* a : {r->animation(), r->secondaryAnimation()})
        if (a) followed_.push_back({a, a->addListener([relay] { if (auto f = relay.lock()) f->notifyListeners(); }), r->lifeToken()});
    if (route) {
      auto* items = const_cast<tk::ValueNotifier<BarItems>*>(&route->barItems());
      motion_.push_back({items, items->addListener([this] { handleMotion(); }), routeLife_});
      if (view().kind == BarItemKind::held)
        if (tk::Animation* held = route->cardSelf().secondaryAnimation())
          motion_.push_back({held, held->addListener([this] { handleMotion(); }), routeLife_});
    }
    if (!target_) {
      const BarItems now = effective();
      target_ = now.shown && !now.lifted ? 1 : 0;
      presence_->setValue(*target_);
    }
    handleMotion();
  }

  void didUpdateView(const tk::View&) override {
    if (restRect_) scheduleRemeasure();
  }

  void dispose() override {
    live().erase(this);
    unlisten();
    presence_->removeStatusListener(presenceStatus_);
    swap_->removeStatusListener(swapStatus_);
    pulse_->removeStatusListener(pulseStatus_);
    presence_->dispose();
    swap_->dispose();
    pulse_->dispose();
    filled_->dispose();
    *alive_ = false;
    tk::TickerProviderState<BarItemPresence>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    const bool lifted = restRect_.has_value();
    tk::ViewPtr slot = lifted ? tk::mk<tk::SizedBox>(liftedSize_.width, liftedSize_.height) : presented();
    auto alive = alive_;
    auto probe = tk::mk<SlotProbe>([this, alive](const tk::BoxConstraints& c) {
      if (*alive) slot_ = c;
    }, slot);
    auto portal = tk::mk<tk::OverlayPortal>(&portal_, [this, alive](tk::BuildContext&) {
      return *alive ? liftedCopy() : nullptr;
    }, probe);
    portal->rootOverlay = inRootOverlay_;
    return portal;
  }

  // Pairing reads these.
  BarItemKind kind() const { return view().kind; }
  bool arriving() const {
    return mounted() && kind() == BarItemKind::item && target_ == 1.0 && presence_->value() <= 0.1 && !swapFrom_;
  }
  bool leaving() const { return mounted() && kind() == BarItemKind::item && target_ == 0.0 && presence_->value() >= 0.9; }
  // The enclosing card route while it lives: a page's items may be unmounted after their route is
  // destroyed.
  CardRoute* route() const { return routeLife_.expired() ? nullptr : route_; }
  // The slot's rectangle on screen with every page at rest; none before layout.
  std::optional<tk::Rect> screenRest() const { return restIn(nullptr); }

  // The single BarItemGlyph's glyph under this item; none when there is none or more than one.
  tk::ViewPtr glyph() const {
    tk::Element* root = key_->currentElement();
    if (!root) return nullptr;
    std::vector<const BarItemGlyph*> found;
    std::function<void(tk::Element*)> walk = [&](tk::Element* e) {
      if (const auto* g = dynamic_cast<const BarItemGlyph*>(&e->view())) {
        found.push_back(g);
        return;  // not inside a glyph
      }
      e->visitChildren([&](tk::Element* c) { walk(c); });
    };
    walk(root);
    return found.size() == 1 ? found.front()->glyph : nullptr;
  }

  // Takes the slot over from a leaving item at the same place: the arriving one shows at once,
  // the leaving one vanishes, and a different glyph cross-scales with a jelly pulse.
  void takeOverFrom(BarItemPresenceState& leaving) {
    tk::ViewPtr mine = glyph(), theirs = leaving.glyph();
    if (!mine || !theirs) return;
    const double leavingSwap = leaving.swap_->isAnimatingNow() ? leaving.swap_->value() : 1;
    const double leavingPulse = leaving.pulse_->isAnimatingNow() ? leaving.pulse_->value() : 0;
    leaving.endSwap();
    leaving.presence_->stop();
    leaving.presence_->setValue(0);
    leaving.updateLift();
    if (!sameGlyph(mine, theirs) && tickerOn_) {
      swapFrom_ = theirs;
      auto sim = std::make_shared<tk::SpringSimulation>(kPresenceSpring, 1 - leavingSwap, 1, 0, tk::Tolerance{}, true);
      auto run = swap_->animateWith(sim);
      (void)run;
      auto pulse = pulse_->forward(leavingPulse);
      (void)pulse;
      setState();
    }
    presence_->stop();
    presence_->setValue(1);
    updateLift();
  }

 private:
  tk::ViewPtr presented() {
    tk::ViewPtr child = view().child;
    // Every bar item's glass is one group: items never refract each other while they cross. The
    // held dock keeps its glass to itself.
    static const char barItemsGroup = 0;
    if (view().kind != BarItemKind::held) child = tk::mk<LiquidGlassGroup>(&barItemsGroup, child);
    auto keyed = tk::mk<tk::KeyedSubtree>(key_, child);
    auto p = tk::mk<Presence>(presence_, pulse_, view().kind == BarItemKind::item, keyed);
    return tk::mk<PresenceScope>(presence_, swap_, swapFrom_, filled_, p);
  }

  // In the root overlay the copy stands in an overlay of its own, so that what it opens (a menu,
  // a tooltip) finds one next to it.
  tk::ViewPtr liftedCopy() {
    if (!restRect_) return nullptr;
    if (!inRootOverlay_ || !copyEntry_) return liftedItem();
    copyEntry_->markNeedsBuild();
    return tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{copyEntry_});
  }

  tk::ViewPtr liftedItem() {
    if (!restRect_) return nullptr;
    CardRoute* route = this->route();
    const bool current = !route || route->cardSelf().isCurrent();
    const bool ignoring = !(effective().shown && current);
    auto copy = tk::mk<LiftedItem>(tk::mk<tk::RepaintBoundary>(tk::mk<tk::IgnorePointer>(presented(), ignoring)));
    copy->rest = liftedSize_;
    auto alive = alive_;
    copy->place = [this, alive]() -> std::optional<Placement> {
      if (!*alive) return std::nullopt;
      return placeIn(overlayBox());
    };
    if (!followed_.empty()) copy->follow = follow_;
    copy->slot = slot_;
    copy->onChildSize = [this, alive](tk::Size s) {
      if (*alive) handleLiftedSize(s);
    };
    return copy;
  }

  // Leaves what the old routes own; a route already destroyed has taken its listeners along.
  void unlisten() {
    for (auto* list : {&motion_, &followed_}) {
      for (const Subscription& s : *list)
        if (!s.life.expired()) s.at->removeListener(s.token);
      list->clear();
    }
    route_ = nullptr;
    routeLife_.reset();
  }

  // The route's bar items as this kind of item follows them.
  BarItems effective() const {
    CardRoute* route = this->route();
    if (!route) return {};
    const BarItems r = route->barItems().value();
    switch (view().kind) {
      case BarItemKind::item: return r;
      case BarItemKind::title:
      case BarItemKind::foot:
        if (!r.lifted) return {};
        return {true, false, r.shown, r.tracking};
      case BarItemKind::held: {
        if (!r.lifted) return {};
        std::optional<double> tracking = r.tracking;
        const tk::Animation* held = route->cardSelf().secondaryAnimation();
        if (!tracking && !r.shown) tracking = 1 - (held ? held->value() : 0);
        return {true, false, r.shown, tracking};
      }
    }
    return {};
  }

  void handleMotion() {
    if (!mounted()) return;
    const BarItems now = effective();
    CardRoute* route = this->route();
    filled_->setValue(!now.lifted || now.shown ? true : (route && route->barItems().value().tracking.has_value()));
    if (!now.tracking) {
      const double target = now.shown ? 1 : 0;
      if (!tracking_ && target_ && *target_ == target) {
        updateLift();
        if (restRect_) setState();  // the copy's pointer rule follows the bar items
        return;
      }
      tracking_ = false;
      target_ = target;
      settle(target);
    } else {
      tracking_ = true;
      presence_->stop();
      presence_->setValue(*now.tracking);
    }
    updateLift();
    if (restRect_) setState();
  }

  void settle(double target) {
    if (view().kind == BarItemKind::held) {
      presence_->setValue(target);
      return;
    }
    // A muted ticker never runs the spring: the item would stay lifted at its old presence (a
    // covered page's action left over the page above). Without ticking it jumps to its end.
    if (!tickerOn_) {
      presence_->stop();
      presence_->setValue(target);
      return;
    }
    const bool animating = presence_->isAnimatingNow();
    if (!animating && presence_->value() == target) return;
    const tk::SpringDescription& spring = view().kind == BarItemKind::item ? kPresenceSpring : kTitleSpring;
    auto sim = std::make_shared<tk::SpringSimulation>(spring, presence_->value(), target, animating ? presence_->velocity() : 0,
                                                      tk::Tolerance{}, true);
    auto run = presence_->animateWith(sim);
    (void)run;
    schedulePairing();
  }

  bool lifts() const {
    const BarItems now = effective();
    return now.lifted || now.moving || presence_->isAnimatingNow() || swap_->isAnimatingNow() ||
           pulse_->isAnimatingNow() || tracking_;
  }

  static bool inBuildOrLayout() {
    return tk::Scheduler::instance().phase() == tk::SchedulerPhase::persistentCallbacks;
  }

  void updateLift() {
    if (!mounted()) return;
    const bool want = lifts();
    if (want == restRect_.has_value()) return;
    if (inBuildOrLayout()) {
      if (liftScheduled_) return;
      liftScheduled_ = true;
      auto alive = alive_;
      tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
        if (!*alive) return;
        liftScheduled_ = false;
        updateLift();
      }, true);
      return;
    }
    if (want) lift();
    else putBack();
  }

  void lift() {
    CardRoute* route = this->route();
    const bool covered = route && route->cardSelf().secondaryAnimation() &&
                         !route->cardSelf().secondaryAnimation()->isDismissed();
    tk::OverlayState* overlay = tk::Overlay::of(context(), covered);
    if (!overlay || !overlay->mounted()) return;
    auto* box = dynamic_cast<tk::RenderBox*>(overlay->context().findRenderObject());
    std::optional<Placement> at = placeIn(box);
    auto* slotBox = slotRender();
    if (!at || !slotBox) return;
    auto* presence = presenceRender();
    // Without its presence box (the child is held by something else) it counts as painted.
    const bool wasVisible = !presence || presence->paintedChild();
    inRootOverlay_ = covered;
    copyEntry_.reset();
    if (covered) {
      auto alive = alive_;
      copyEntry_ = std::make_shared<tk::OverlayEntry>([this, alive](tk::BuildContext&) -> tk::ViewPtr {
        return *alive && mounted() ? liftedItem() : nullptr;
      });
    }
    setState([&] {
      restRect_ = at->rect;
      liftedSize_ = slotBox->size;
    });
    portal_.show();
    if (wasVisible && route) route->retakeSnapshot();
  }

  void putBack() {
    setState([&] {
      restRect_.reset();
      liftedSize_ = {};
    });
    portal_.hide();
  }

  tk::RenderBox* slotRender() const {
    if (!mounted()) return nullptr;
    // The portal's child is the probe: its box stands where the item rests, lifted or not.
    tk::RenderObject* ro = const_cast<BarItemPresenceState*>(this)->context().findRenderObject();
    return dynamic_cast<tk::RenderBox*>(ro);
  }
  RenderPresence* presenceRender() const {
    tk::Element* e = key_->currentElement();
    if (!e) return nullptr;
    for (tk::RenderObject* r = e->findRenderObject(); r; r = r->parent())
      if (auto* p = dynamic_cast<RenderPresence*>(r)) return p;
    return nullptr;
  }
  tk::RenderBox* overlayBox() const {
    if (!mounted()) return nullptr;
    tk::OverlayState* overlay = tk::Overlay::of(const_cast<BarItemPresenceState*>(this)->context(), inRootOverlay_);
    return overlay && overlay->mounted() ? dynamic_cast<tk::RenderBox*>(overlay->context().findRenderObject()) : nullptr;
  }

  // Where the slot sits in `ancestor` (the screen when null) with card and container motion left out.
  std::optional<Placement> placeIn(tk::RenderBox* ancestor) const {
    tk::RenderBox* box = slotRender();
    if (!box || !box->hasSize() || !box->attached() || box->size.width <= 0) return std::nullopt;
    const QTransform t = measureAtRest([&] { return box->getTransformTo(ancestor); });
    const QRectF r = t.mapRect(QRectF(0, 0, box->size.width, box->size.height));
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()) ||
        r.isEmpty())
      return std::nullopt;
    return Placement{tk::Rect::fromLTWH(r.x(), r.y(), r.width(), r.height()), r.width() / box->size.width};
  }
  std::optional<tk::Rect> restIn(tk::RenderBox* ancestor) const {
    auto p = placeIn(ancestor);
    return p ? std::optional<tk::Rect>(p->rect) : std::nullopt;
  }

  void handleLiftedSize(tk::Size s) {
    if (s == liftedSize_) return;
    liftedSize_ = s;
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!*alive || !mounted() || !restRect_) return;
      setState();
      scheduleRemeasure();
    }, true);
  }

  void scheduleRemeasure() {
    if (remeasureScheduled_) return;
    remeasureScheduled_ = true;
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!*alive) return;
      remeasureScheduled_ = false;
      if (!mounted() || !restRect_) return;
      if (auto r = restIn(overlayBox()); r && *r != *restRect_) setState([&] { restRect_ = *r; });
    }, true);
  }

  void handleSwapStatus(tk::AnimationStatus) {
    if (swap_->isAnimatingNow()) return;
    if (swapFrom_ && mounted()) setState([&] { swapFrom_ = nullptr; });
    updateLift();
  }

  void endSwap() {
    swap_->stop();
    swap_->setValue(1);
    pulse_->stop();
    pulse_->reset();
    if (swapFrom_ && mounted()) setState([&] { swapFrom_ = nullptr; });
  }

  void finishMotion() {
    if (presence_->isAnimatingNow() && target_) {
      presence_->stop();
      presence_->setValue(*target_);
    }
    if (swap_->isAnimatingNow() || pulse_->isAnimatingNow()) endSwap();
    updateLift();
  }

  static void schedulePairing();

  // Shared with the presented item (scope and presence box), which may outlive this state in the
  // lifted copy; disposed with it.
  std::shared_ptr<tk::AnimationController> presence_, swap_, pulse_;
  int presenceStatus_ = 0, swapStatus_ = 0, pulseStatus_ = 0;
  tk::ViewPtr swapFrom_;
  std::shared_ptr<tk::ValueNotifier<bool>> filled_ = std::make_shared<tk::ValueNotifier<bool>>(true);
  // Reached through route() only, which checks the route's life.
  CardRoute* route_ = nullptr;
  std::weak_ptr<const bool> routeLife_;
  // A listener on what a route owns, with that route's life.
  struct Subscription {
    tk::Listenable* at;
    int token;
    std::weak_ptr<const bool> life;
  };
  // The route's bar items and, for the held dock, its secondary animation.
  std::vector<Subscription> motion_;
  // The animations of every carrying route, relayed through `follow_`, which the lifted copy
  // shares: the copy may leave the overlay after this state and those routes are gone.
  std::vector<Subscription> followed_;
  std::shared_ptr<tk::ChangeNotifier> follow_ = std::make_shared<tk::ChangeNotifier>();
  std::optional<double> target_;
  std::optional<tk::Rect> restRect_;
  tk::Size liftedSize_;
  std::optional<tk::BoxConstraints> slot_;
  tk::OverlayPortalController portal_;
  tk::OverlayEntryPtr copyEntry_;  // the lifted copy's entry in its own overlay, in the root overlay
  bool inRootOverlay_ = false, liftScheduled_ = false, remeasureScheduled_ = false, tracking_ = false;
  bool tickerOn_ = true;  // ticker mode here, as of the last dependency change
  std::shared_ptr<tk::GlobalKey<>> key_ = tk::globalKey<>("bar item");
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

bool shareSlot(BarItemPresenceState& arriving, BarItemPresenceState& other) {
  if (&arriving == &other || !other.leaving()) return false;
  CardRoute* a = arriving.route();
  CardRoute* b = other.route();
  if (!a || !b || a == b || a->cardSelf().navigator() != b->cardSelf().navigator()) return false;
  const auto ra = arriving.screenRest(), rb = other.screenRest();
  if (!ra || !rb) return false;
  auto close = [](tk::Offset p, tk::Offset q) { return std::abs(p.dx - q.dx) < 0.5 && std::abs(p.dy - q.dy) < 0.5; };
  return close(ra->topLeft(), rb->topLeft()) && close({ra->right, ra->bottom}, {rb->right, rb->bottom});
}

void BarItemPresenceState::schedulePairing() {
  if (pairingScheduled) return;
  pairingScheduled = true;
  tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) {
    pairingScheduled = false;
    const std::vector<BarItemPresenceState*> states(live().begin(), live().end());
    for (BarItemPresenceState* s : states) {
      if (!live().count(s) || !s->arriving()) continue;
      for (BarItemPresenceState* other : states) {
        if (!live().count(other) || !shareSlot(*s, *other)) continue;
        s->takeOverFrom(*other);
        break;
      }
    }
  }, true);
}

class BarItemGlyphState : public tk::State<BarItemGlyph> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto glyph = tk::mk<tk::KeyedSubtree>(key_, view().glyph);
    const auto* scope = ctx.dependOn<PresenceScope>();
    if (!scope) return glyph;
    const bool ultra = LiquidGlassScope::of(ctx) && LiquidGlassScope::qualityOf(ctx) == LiquidGlassQuality::ultra;
    if (!scope->swapFrom) {
      if (!ultra) return glyph;
      // The builder keeps the animation it listens to.
      tk::AnimationPtr presence = scope->presence;
      return tk::mk<tk::ListenableBuilder>(presence.get(), [presence, glyph](tk::BuildContext&, const tk::ViewPtr&) {
        return presenceBlur(presence->value(), glyph);
      });
    }
    tk::ViewPtr from = scope->swapFrom;
    tk::AnimationPtr swap = scope->swap;
    return tk::mk<tk::ListenableBuilder>(swap.get(), [swap, glyph, from, ultra](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      const double v = swap->value();
      auto stack = tk::mk<tk::Stack>(tk::Views{glyphSwap(1 - v, ultra, from), glyphSwap(v, ultra, glyph)});
      stack->alignment = tk::Alignment::center();
      return tk::ClipRect(stack);
    });
  }

 private:
  std::shared_ptr<tk::GlobalKey<>> key_ = tk::globalKey<>("bar glyph");
};

}  // namespace

std::unique_ptr<tk::StateBase> BarItemPresence::createState() const { return std::make_unique<BarItemPresenceState>(); }

std::shared_ptr<tk::ValueNotifier<bool>> BarItemPresence::filledOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<PresenceScope>();
  return s ? s->filled : nullptr;
}

std::unique_ptr<tk::StateBase> BarItemGlyph::createState() const { return std::make_unique<BarItemGlyphState>(); }

}  // namespace tessel
