/*
 * Turns pointer and hover input into spring targets, and spring values into a transform painted
 * around the child. The listener built by the state calls press, drag and release, which only set
 * targets; as the springs tick, apply writes their values straight into the render box without a
 * rebuild. The box then repaints and calls its followers, so that others can ask again where
 * something is drawn. Listeners and unfollow functions can outlive what they point at, so they
 * check a shared flag or a life token first.
 */
#include "tessel_ui/surfaces/dock_spring.h"
#include "tessel_ui/surfaces/elastic_press.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/mouse_region.h"

#include <algorithm>
#include <cmath>

namespace tessel {

void RenderPressTransform::setLift(double v) {
  if (v == lift_) return;
  lift_ = v;
  changed();
}

void RenderPressTransform::setPress(double v) {
  if (v == press_) return;
  press_ = v;
  changed();
}

void RenderPressTransform::setPull(tk::Offset v) {
  if (v == pull_) return;
  pull_ = v;
  changed();
}

void RenderPressTransform::changed() {
  markNeedsPaint();
  // Runs over a copy, because a follower may follow or unfollow while it is being called, which
  // would invalidate iterators into the live list.
  for (const auto& f : std::vector<tk::Fn<void()>>(followers))
    if (f) f();
}

tk::Rect RenderPressTransform::surfaceRect() {
  if (surfaceRectOf_) return surfaceRectOf_(*this);
  return tk::Rect::fromOffsetSize({}, size);
}

// A 200 by 100 surface with growth 16 and full lift scales by 1 + 16 / 200 = 1.08; a 40 by 40 one
// would get 1.4 but is capped at 1.25. Each axis also stretches by half its pull: at width 200 and
// no lift, a pull of 20 to the right gives width 210, with the edges at 15 and 225.
QTransform RenderPressTransform::pressTransform() {
  if (!hasSize() || (lift_ == 0 && pull_ == tk::Offset{})) return {};
  const tk::Rect r = surfaceRect();
  const double w = r.width(), h = r.height();
  if (w <= 0 || h <= 0) return QTransform::fromTranslate(pull_.dx, pull_.dy);
  const double grow = 1 + lift_ * std::min(0.25, growth_ / std::max(w, h));
  const double sx = grow * (1 + std::abs(pull_.dx) / (2 * w)), sy = grow * (1 + std::abs(pull_.dy) / (2 * h));
  const tk::Offset c = r.center();
  QTransform t;
  // QTransform applies the last call first: the centre goes to the origin, the scale happens
  // there, and the centre returns displaced by the pull.
  t.translate(c.dx + pull_.dx, c.dy + pull_.dy);
  t.scale(sx, sy);
  t.translate(-c.dx, -c.dy);
  return t;
}

void RenderPressTransform::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (!child_) return;
  const QTransform t = pressTransform();
  if (t.isIdentity()) return ctx.paintChild(child_, offset);
  ctx.pushTransform(needsCompositing(), offset, t, [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); });
}

bool RenderPressTransform::hitTest(tk::HitTestResult& r, tk::Offset p) {
  if (tk::Rect::fromOffsetSize({}, size).contains(p)) return RenderProxyBox::hitTest(r, p);
  if (!hasSize() || (lift_ == 0 && pull_ == tk::Offset{})) return false;
  if (!pressTransform().mapRect(QRectF(0, 0, size.width, size.height)).contains(p.qt())) return false;
  // The point lies on the swollen area but outside the layout bounds, so the nearest point inside
  // stands in for it. With width 200, an x of 205 becomes just under 200.
  const tk::Offset inside{std::clamp(p.dx, 0.0, size.width - 1e-10), std::clamp(p.dy, 0.0, size.height - 1e-10)};
  return RenderProxyBox::hitTest(r, inside);
}

bool RenderPressTransform::hitTestChildren(tk::HitTestResult& r, tk::Offset p) {
  if (!child_) return false;
  return r.addWithPaintTransform(pressTransform(), p, [this](tk::HitTestResult& rr, tk::Offset pp) { return child_->hitTest(rr, pp); });
}

void RenderPressTransform::applyPaintTransform(const tk::RenderObject*, QTransform& t) const {
  // Qt multiplies row vectors, so the left factor acts first: a child point passes through the
  // press transform and then through what t already held.
  t = const_cast<RenderPressTransform*>(this)->pressTransform() * t;
}

std::unique_ptr<tk::RenderObject> PressTransform::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderPressTransform>();
  updateRenderObject(ctx, *r);
  return r;
}

void PressTransform::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderPressTransform&>(ro);
  // The finder and growth go in before the lift, press and pull, whose setters call followers that
  // may read the transform at once. One update can call a follower up to three times.
  r.setSurfaceRectOf(rectOf);
  r.setGrowth(growth);
  r.setLift(lift);
  r.setPress(press);
  r.setPull(pull);
}

DockSpring& ElasticPressState::spring(std::unique_ptr<DockSpring>& s) {
  if (!s) {
    s = std::make_unique<DockSpring>(this, 0);
    // The listener holds its own share of the flag, so it can still be read once this state is
    // gone.
    auto alive = alive_;
    s->addListener([this, alive] {
      if (*alive && mounted()) apply();
    });
  }
  return *s;
}

ElasticPressState::~ElasticPressState() = default;

void ElasticPressState::initState() {
  auto alive = alive_;
  lift().addListener([this, alive] {
    if (*alive) settle();
  });
}

void ElasticPressState::dispose() {
  *alive_ = false;
  // Reads the fields and not the accessors, which would create missing springs here. The springs
  // go before the base class, since it is the ticker provider they were made with.
  for (auto* s : {lift_.get(), pullX_.get(), pullY_.get(), hover_.get()})
    if (s) s->dispose();
  tk::TickerProviderState<ElasticPress>::dispose();
}

RenderPressTransform* ElasticPressState::box() const {
  return dynamic_cast<RenderPressTransform*>(transformKey_->currentRenderObject());
}

void ElasticPressState::apply() {
  if (auto* b = box()) {
    const double l = lift().value(), h = hoverAmount().value();
    // Hover fills only the part the press leaves free, so the two do not add up past full: press
    // 0.5 with hover 0.4 gives 0.7, and press 1 stays 1.
    b->setLift(l + (1 - l) * h);
    b->setPress(l);
    b->setPull({pullX().value(), pullY().value()});
  }
}

namespace {
// A new target only when it differs from where the spring is already headed.
void towards(DockSpring& s, double target, const tk::SpringDescription& d) {
  if (s.goal() != target) s.springTo(d, target);
}
}  // namespace

void ElasticPressState::press(tk::Offset global) {
  if (!view().enabled) return;
  if (auto* b = box()) pressPoint_ = b->globalToLocal(global);
  // Cancels a release still waiting in settle, which would otherwise drop the lift in the middle
  // of this new press.
  settling_ = false;
  towards(lift(), 1, DockSprings::press());
}

void ElasticPressState::drag(tk::Offset global) {
  auto* b = box();
  if (!b || !b->hasSize()) return;
  const tk::Offset local = b->globalToLocal(global);
  const tk::Rect r = b->surfaceRect();
  tk::Offset anchor = pressPoint_;
  // The anchor is the surface point nearest the pointer, so inside the surface the offset is zero;
  // with the right edge at 200, a pointer at 230 pulls by 30.
  if (view().pullFromEdges) anchor = {std::clamp(local.dx, r.left, r.right), std::clamp(local.dy, r.top, r.bottom)};
  const tk::Offset d = local - anchor;
  // A 200 by 64 surface gets a limit of 14, so an offset of 30 becomes a pull of about 7.6. The
  // axes are banded separately.
  const double limit = view().pullLimit.value_or(0.21875 * std::min(r.width(), r.height()));
  towards(pullX(), rubberBand(d.dx, limit), DockSprings::track());
  towards(pullY(), rubberBand(d.dy, limit), DockSprings::track());
}

void ElasticPressState::release() {
  pointer_.reset();
  towards(pullX(), 0, DockSprings::press());
  towards(pullY(), 0, DockSprings::press());
  settling_ = true;
  settle();
}

// Called by release and again by the lift's listener on each change, until the lift reaches 0.975.
// The flag is cleared first, so one release lowers the lift once.
void ElasticPressState::settle() {
  if (!settling_ || lift().value() < 0.975) return;
  settling_ = false;
  towards(lift(), 0, DockSprings::press());
}

void ElasticPressState::hover(bool inside) {
  if (!mounted()) return;
  // Counts the hovered regions: leaving an inner one while still in an outer one goes from 2 to 1
  // and keeps the swelling. The count is kept while disabled too, though the target is then 0.
  hovers_ = std::max(0, hovers_ + (inside ? 1 : -1));
  towards(hoverAmount(), view().enabled && hovers_ > 0 ? 0.4 : 0, DockSprings::settle());
}

tk::ViewPtr ElasticPressState::build(tk::BuildContext&) {
  const ElasticPress& v = view();
  auto l = tk::mk<tk::Listener>(v.child);
  l->onPointerDown = [this](const tk::PointerEvent& e) {
    // One pointer owns the press from down to up or cancel; others are ignored meanwhile. The
    // handlers call view() at event time, so they see the current settings.
    if (pointer_ || !(e.buttons & tk::kPrimaryButton) || !view().enabled) return;
    pointer_ = e.pointer;
    press(e.position);
  };
  l->onPointerMove = [this](const tk::PointerEvent& e) {
    if (pointer_ == e.pointer) drag(e.position);
  };
  l->onPointerUp = [this](const tk::PointerEvent& e) {
    if (pointer_ == e.pointer) release();
  };
  l->onPointerCancel = l->onPointerUp;
  // Outermost, so that its hit test reaches the swollen area around the listener.
  const double lf = lift().value();
  // Passes the springs' present values, so a rebuild in mid-motion does not undo what apply wrote.
  // The lift formula must stay the same as in apply.
  return tk::keyed(transformKey_, tk::mk<PressTransform>(lf + (1 - lf) * hoverAmount().value(), lf,
                                                         tk::Offset{pullX().value(), pullY().value()}, v.growth,
                                                         v.surfaceRectOf, l));
}

std::unique_ptr<tk::StateBase> ElasticPress::createState() const { return std::make_unique<ElasticPressState>(); }

namespace {

class ElasticHoverState : public tk::State<ElasticHover> {
 public:
  // A region removed while the mouse is over it still gives back its count.
  void dispose() override { leave(); }
  tk::ViewPtr build(tk::BuildContext&) override {
    auto m = tk::mk<tk::MouseRegion>(view().child);
    m->opaque = false;
    m->onEnter = [this](const tk::PointerEvent&) {
      if (held_ || !mounted()) return;
      held_ = ElasticPress::maybeOf(context());
      if (!held_) return;
      heldLife_ = held_->context().element().lifeToken();
      held_->hover(true);
    };
    m->onExit = [this](const tk::PointerEvent&) { leave(); };
    return m;
  }

 private:
  void leave() {
    // Leaves the same state that was entered, and only if its element still lives. Clearing held_
    // makes a second call, such as exit followed by dispose, do nothing.
    if (held_ && !heldLife_.expired()) held_->hover(false);
    held_ = nullptr;
  }
  ElasticPressState* held_ = nullptr;
  std::weak_ptr<const bool> heldLife_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ElasticHover::createState() const { return std::make_unique<ElasticHoverState>(); }

ElasticPressState* ElasticPress::maybeOf(tk::BuildContext& ctx) { return ctx.findAncestorState<ElasticPressState>(); }

// Multiplies two transforms on the way up, one with the presses and one without, then maps the box
// up through the first and back through the second. A 200 by 100 box directly under a press
// transform scaled by 1.08 yields -8, -4 to 208, 104.
tk::Rect ElasticPress::paintBoundsOf(tk::RenderBox& box) {
  const tk::Rect rect = tk::Rect::fromOffsetSize({}, box.size);
  // Up to the outermost laid-out press transform: the transform with the presses, and without.
  QTransform with, without, upToReference, plainUpToReference;
  bool any = false;
  for (const tk::RenderObject* c = &box; c->parent(); c = c->parent()) {
    tk::RenderObject* p = c->parent();
    QTransform step;
    auto* press = dynamic_cast<RenderPressTransform*>(p);
    const bool counts = press && press->hasSize();
    // For a press box the step stays identity, which is how it places its child when nothing is
    // pressed.
    if (!press) p->applyPaintTransform(c, step);
    with = with * (counts ? press->pressTransform() : step);
    without = without * step;
    if (counts) {
      any = true;
      // Overwritten at each laid-out press box, so the outermost one remains. Ancestors above it
      // affect both transforms alike and are left out.
      upToReference = with;
      plainUpToReference = without;
    }
  }
  if (!any) return rect;
  bool invertible = false;
  const QTransform back = plainUpToReference.inverted(&invertible);
  if (!invertible) return rect;
  return tk::Rect::fromQt((upToReference * back).mapRect(QRectF(rect.left, rect.top, rect.width(), rect.height())));
}

// The ancestors are collected once, at the call, so moving ro elsewhere in the tree later needs a
// new follow. Run the result once: a second run could remove an equal entry added by another
// follower.
std::function<void()> ElasticPress::followPresses(tk::RenderObject& ro, tk::Fn<void()> cb) {
  // A press box may be destroyed before the follower lets go: each is kept with its life token.
  std::vector<std::pair<RenderPressTransform*, std::weak_ptr<const bool>>> found;
  for (tk::RenderObject* p = ro.parent(); p; p = p->parent())
    if (auto* press = dynamic_cast<RenderPressTransform*>(p)) {
      press->followers.push_back(cb);
      found.emplace_back(press, press->lifeToken());
    }
  return [found, cb] {
    for (const auto& [press, life] : found) {
      if (life.expired()) continue;
      auto it = std::find(press->followers.begin(), press->followers.end(), cb);
      if (it != press->followers.end()) press->followers.erase(it);
    }
  };
}

}  // namespace tessel
