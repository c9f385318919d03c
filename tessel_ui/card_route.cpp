/*
 * Slides a page in and out as a card by turning a spring-driven animation value into a horizontal
 * offset. Pushes and pops that are not skipped go through settleTo, which hands the controller a
 * spring wrapped in ArrivingSimulation. buildTransitions wraps the page in CardTransition, whose
 * render object listens to the route's own animation and to the secondary one. Painting, hit
 * testing and the paint transform all take the shift from dx(), so a touch lands on what is drawn.
 */
#include "tessel_ui/card_route.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/theme.h"

#include <cmath>

namespace tessel {

namespace {
// 300 ms, no bounce: critically damped.
const tk::SpringDescription& pushSpring() {
  static const tk::SpringDescription s = tk::SpringDescription::withDurationAndBounce(0.3, 0);
  return s;
}
constexpr double kDefaultSettleSpeed = 9;
constexpr double kParallax = 0.3;
}  // namespace

// The direction is fixed here, so `arrived` knows which side of the target counts as past it;
// equal start and target count as rising.
ArrivingSimulation::ArrivingSimulation(tk::SimulationPtr inner, double start, double target)
    : inner_(std::move(inner)), target_(target), rising_(target >= start) {
  // Copied so that a reader of this object's tolerance gets that of the wrapped simulation.
  tolerance = inner_->tolerance;
}
// Looks at time t alone and remembers no earlier arrival, so it relies on the run being stopped at
// the first isDone.
bool ArrivingSimulation::arrived(double t) const {
  double v = inner_->x(t);
  return rising_ ? v >= target_ : v <= target_;
}
// A frame rarely lands exactly on the target: rising to 1, an inner value of 1.004 is reported as
// 1.
double ArrivingSimulation::x(double t) const { return arrived(t) ? target_ : inner_->x(t); }
bool ArrivingSimulation::isDone(double t) const { return arrived(t) || inner_->isDone(t); }

double cardOffsetOf(double animation, double covered, double width, double dpr, bool rtl) {
  // For a width of 400: animation 0.25 with nothing above gives 300, and a settled page fully
  // covered gives -120.
  double raw = (1 - animation) * width - kParallax * width * covered;
  // Snapping example: 100.4 at a ratio of 2 becomes 201 / 2 = 100.5. A ratio of 0 or less skips
  // the rounding and avoids the division.
  if (dpr > 0) raw = std::round(raw * dpr) / dpr;
  return rtl ? -raw : raw;
}

CardPageRoute::CardPageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> b, tk::RouteSettings s)
    : PageRoute(std::move(s)), builder(std::move(b)) {
  transitionDuration = cardTransitionDuration;
  reverseTransitionDuration = cardTransitionDuration;
}

// Starts from the controller's present value, so it can also take over in the middle of a run.
rt::Future<bool> CardPageRoute::settleTo(double target, std::optional<double> velocity) {
  tk::AnimationController* c = controller();
  double v = c->value();
  double speed = velocity.value_or((target - v) * kDefaultSettleSpeed);
  tk::Tolerance tol{0.001, 0.001, 0.01};
  auto spring = std::make_shared<tk::SpringSimulation>(pushSpring(), v, target, speed, tol, true);
  auto sim = std::make_shared<ArrivingSimulation>(spring, v, target);
  // Both calls play the same simulation but report opposite directions, so a run to 0 ends as
  // dismissed, not completed.
  return target >= 1.0 ? c->animateWith(sim) : c->animateBackWith(sim);
}

void CardPageRoute::didPush() {
  PageRoute::didPush();
  // With skipTransition or a zero duration, the controller stays as the base push left it.
  if (!skipTransition && transitionDuration.count() > 0) settleTo(1.0);
}

bool CardPageRoute::didPop(const std::any& result) {
  tk::AnimationController* c = controller();
  // A pop during the push continues from where the page is, at the speed it has.
  std::optional<double> velocity;
  // Read before the base pop, which has access to the controller. At rest it stays unset, and
  // settleTo falls back to its default, -9 from a value of 1.
  if (c->isAnimatingNow()) velocity = c->velocity();
  // A refused pop must not start the page sliding out.
  if (!PageRoute::didPop(result)) return false;
  if (!skipTransition && c->status() != tk::AnimationStatus::dismissed) settleTo(0.0, velocity);
  return true;
}

tk::ViewPtr CardPageRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  tk::SemanticsConfiguration sc;
  sc.scopesRoute = true;
  sc.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(sc, builder(ctx));
}

tk::ViewPtr CardPageRoute::buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                                            tk::ViewPtr child) {
  auto v = tk::mk<CardTransition>(animation, secondary, std::move(child));
  // The render object has no build context, so these values are looked up here and handed over
  // through the view.
  v->fill = pageSurfaceColorOf(*Theme::of(ctx)->colorScheme());
  v->devicePixelRatio = tk::MediaQuery::devicePixelRatioOf(ctx);
  v->rightToLeft = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  return v;
}

namespace {
// Layout is the child's; painting and hit testing follow the card. Ticks only repaint.
// Paints the page offset by the card's slide (snapped to device pixels, mirrored for right-to-left)
// over the fill, dimmed while a card above covers it; repaints as either animation moves while
// attached. The animations belong to the route.
class RenderCardTransition : public tk::RenderProxyBox {
 public:
  // Each marks paint when the value changes.
  void setFill(Color c) { if (c == fill_) return; fill_ = c; markNeedsPaint(); }
  void setDevicePixelRatio(double d) { if (d == devicePixelRatio_) return; devicePixelRatio_ = d; markNeedsPaint(); }
  void setRightToLeft(bool r) { if (r == rightToLeft_) return; rightToLeft_ = r; markNeedsPaint(); }
  // The tokens belong to the old animations, so those are unsubscribed before the pointers change.
  // While detached, only the pointers are stored and attach subscribes later.
  void setAnimations(tk::Animation* a, tk::Animation* s) {
    if (a == animation_ && s == secondary_) return;
    bool wasAttached = attached_;
    if (wasAttached) unsubscribe();
    animation_ = a;
    secondary_ = s;
    if (wasAttached) subscribe();
    markNeedsPaint();
  }
  void attach(tk::PipelineOwner* owner) override {
    RenderProxyBox::attach(owner);
    subscribe();
  }
  void detach() override {
    unsubscribe();
    RenderProxyBox::detach();
  }
  double covered() const { return secondary_ ? secondary_->value() : 0; }
  // Without an animation the page counts as fully in, so only the cover shift remains.
  double dx() const {
    return cardOffsetOf(animation_ ? animation_->value() : 1, covered(), size.width, devicePixelRatio_, rightToLeft_);
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    tk::Offset o = offset + tk::Offset(dx(), 0);
    tk::Rect card = tk::Rect::fromOffsetSize(o, size);
    // The fill moves with the page and lies beneath it; a fully transparent one is not drawn.
    if (fill_.a > 0) {
      tk::Paint p;
      p.color = fill_;
      ctx.canvas().drawRect(card, p);
    }
    ctx.paintChild(child_, o);
    // A covered page dims under the card above it.
    if (double c = std::clamp(covered(), 0.0, 1.0); c > 0) {
      // Black at up to 10 %: a half-covered page gets an alpha of 0.05.
      tk::Paint veil;
      veil.color = Color(0.1 * c, 0, 0, 0);
      ctx.canvas().drawRect(card, veil);
    }
  }
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override {
    if (!child_) return false;
    return r.addWithPaintOffset({dx(), 0}, position,
                                [this](tk::HitTestResult& rr, tk::Offset p) { return child_->hitTest(rr, p); });
  }
  // QTransform multiplies in row-vector order, so the shift applies first and the transform so far
  // after it.
  void applyPaintTransform(const tk::RenderObject*, QTransform& t) const override { t = QTransform::fromTranslate(dx(), 0) * t; }

 private:
  void subscribe() {
    attached_ = true;
    if (animation_) aToken_ = animation_->addListener([this] { markNeedsPaint(); });
    if (secondary_) sToken_ = secondary_->addListener([this] { markNeedsPaint(); });
  }
  // Clears the tokens too, so a repeated call removes nothing twice.
  void unsubscribe() {
    if (animation_ && aToken_) animation_->removeListener(aToken_);
    if (secondary_ && sToken_) secondary_->removeListener(sToken_);
    aToken_ = sToken_ = 0;
    attached_ = false;
  }
  tk::Animation* animation_ = nullptr;
  tk::Animation* secondary_ = nullptr;
  Color fill_;
  double devicePixelRatio_ = 1;
  bool rightToLeft_ = false;
  bool attached_ = false;
  int aToken_ = 0, sToken_ = 0;
};
}  // namespace

std::unique_ptr<tk::RenderObject> CardTransition::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderCardTransition>();
  // The new object is not attached yet, so setAnimations stores the pointers without subscribing.
  updateRenderObject(ctx, *r);
  return r;
}
void CardTransition::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderCardTransition&>(ro);
  r.setAnimations(animation, secondary);
  r.setFill(fill);
  r.setDevicePixelRatio(devicePixelRatio);
  r.setRightToLeft(rightToLeft);
}

}  // namespace tessel
