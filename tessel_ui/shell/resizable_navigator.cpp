/*
 * Turns the measured sizes of a navigator's pages into the one size its box takes in a frame.
 * RenderContentBoundary reports a page's natural size during layout to a shared RouteSizes, which
 * also receives the route events. RouteSizes either stands at one route's size or blends two sizes
 * along a route animation, and notifies its listeners. RenderResizableBox answers by marking
 * itself for layout and reads value() only then. NavigatorResizableState owns the RouteSizes and
 * hands it down through an inherited scope.
 */
#include "tessel_ui/shell/resizable_navigator.h"

#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"

#include <cmath>

namespace tessel {

namespace {

bool finite(tk::Size s) { return std::isfinite(s.width) && std::isfinite(s.height); }
// Stands for a size not measured yet; finite() keeps it out of the blend in value().
const tk::Size kInfinite{tk::kInfinity, tk::kInfinity};

class RouteSizesScope : public tk::InheritedView {
 public:
  RouteSizesScope(RouteSizes* sizes, tk::ViewPtr child) : InheritedView(std::move(child)), sizes(sizes) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const RouteSizesScope&>(old).sizes != sizes;
  }
  RouteSizes* sizes;
};

}  // namespace

// Repeats the clean-up of dispose(); both steps empty what they work on, so a second run finds
// nothing to remove.
RouteSizes::~RouteSizes() {
  stopInterpolation();
  dropWatches();
}

RouteSizes* RouteSizes::of(tk::BuildContext& ctx) {
  const auto* s = ctx.find<RouteSizesScope>();
  return s ? s->sizes : nullptr;
}

// Uses the pointer only as a key, so a route already erased by didDispose() yields the infinite
// size without being dereferenced here.
tk::Size RouteSizes::sizeOf(tk::Route* r) const {
  auto it = sizes_.find(r);
  return it == sizes_.end() ? kInfinite : it->second;
}

// Reading also records: a finite result goes into last_. A blend with an unmeasured end does not
// fall back to current_ but returns last_, so the box holds still until that content has been laid
// out.
tk::Size RouteSizes::value() {
  std::optional<tk::Size> v;
  if (interpolation_) {
    const tk::Size a = interpolation_->begin();
    if (finite(a)) {
      const tk::Size b = interpolation_->end();
      if (finite(b)) {
        const double t = interpolation_->driver->value();
        // From 400 to 600 high at t = 0.25 this gives 400 + 200 * 0.25 = 450.
        v = tk::Size{a.width + (b.width - a.width) * t, a.height + (b.height - a.height) * t};
      }
    }
  } else if (current_) {
    v = sizeOf(current_);
  }
  if (v && finite(*v)) {
    last_ = *v;
    return *v;
  }
  return last_.value_or(kInfinite);
}

void RouteSizes::stopInterpolation() {
  if (interpolation_ && interpolation_->driver) interpolation_->driver->removeListener(interpolation_->token);
  interpolation_.reset();
}

// Both ends stay functions that value() calls on each read, so a size that changes mid-transition
// counts at once. The driver's ticks only notify.
void RouteSizes::interpolate(tk::Animation* driver, std::function<tk::Size()> begin, std::function<tk::Size()> end) {
  stopInterpolation();
  Interpolation i{driver, std::move(begin), std::move(end)};
  i.token = driver->addListener([this] { notifyListeners(); });
  interpolation_ = std::move(i);
}

void RouteSizes::settle(tk::Route* route) {
  // Read before the blend is dropped: this stores the present size in last_, which the box keeps
  // while the new route is unmeasured. Before and after are then equal and nobody is notified.
  const tk::Size before = value();
  stopInterpolation();
  current_ = route;
  const tk::Size after = value();
  if (!(before == after)) notifyListeners();
}

void RouteSizes::watchStatus(tk::Animation* a, std::function<bool(tk::AnimationStatus)> onStatus) {
  // The listener needs its own token to unregister, but the token exists only once
  // addStatusListener has returned; the shared int carries it in.
  auto token = std::make_shared<int>(0);
  *token = a->addStatusListener([this, a, token, onStatus](tk::AnimationStatus s) {
    if (!onStatus(s)) return;
    // Done with this animation: stop listening after the dispatch.
    for (auto it = statusWatches_.begin(); it != statusWatches_.end(); ++it)
      if (it->first == a && it->second == *token) {
        statusWatches_.erase(it);
        break;
      }
    a->removeStatusListener(*token);
  });
  statusWatches_.push_back({a, *token});
}

void RouteSizes::dropWatches() {
  for (auto [a, t] : statusWatches_) a->removeStatusListener(t);
  statusWatches_.clear();
}

void RouteSizes::didInstall(tk::Route* route) { sizes_[route] = kInfinite; }

void RouteSizes::didAdd(tk::Route* route) {
  // Of several routes added together, only the current one sets the box; the others just keep
  // their size entries.
  if (route->isCurrent()) settle(route);
}

void RouteSizes::didPush(tk::TransitionRoute* route) {
  if (!route->animation() || route->animation()->isCompleted()) {
    settle(route);
    return;
  }
  // Captured as a plain value: calling value() from within the blend's begin function would
  // recurse without end.
  const tk::Size from = value();
  // The driver is the pushed route's own animation; while the route is offstage the push counts
  // as not started, so the box stays where it was.
  interpolate(route->animation(), [from] { return from; }, [this, route, from] {
    if (route->offstage()) return from;
    return sizeOf(route);
  });
  // A completion reached while offstage does not count, so the watch goes on. A dismissed push
  // ends the watch without settling; the box is then left to the events of the uncovered route.
  watchStatus(route->animation(), [this, route](tk::AnimationStatus s) {
    if (s == tk::AnimationStatus::completed && !route->offstage()) {
      if (route->isCurrent()) settle(route);
      return true;
    }
    return s == tk::AnimationStatus::dismissed;
  });
}

void RouteSizes::didReplace(tk::Route* route, tk::Route* old) {
  // Until the new route's content is laid out its size is infinite, so the box keeps the size it
  // had.
  if (old == current_) settle(route);
}

void RouteSizes::didChangePrevious(tk::Route* route, tk::Route* previous) { previous_[route] = previous; }

void RouteSizes::didChangeNext(tk::Route* route, tk::Route* next) {
  auto had = next_.find(route);
  const bool gone = !next && had != next_.end() && had->second && route->isCurrent();
  tk::Route* popping = nullptr;
  // Several routes may leave at once. The walk follows the old chain upwards and keeps the topmost
  // route that is animating out: with A, B, C stacked, B removed and C reversing, C drives the box
  // back to A. With none reversing, uncover() settles at once.
  if (gone) {
    for (tk::Route* r = had->second; r;) {
      if (auto* tr = dynamic_cast<tk::TransitionRoute*>(r); tr && tr->animation() &&
                                                            tr->animation()->status() == tk::AnimationStatus::reverse)
        popping = r;
      auto n = next_.find(r);
      r = n == next_.end() ? nullptr : n->second;
    }
  }
  // Overwritten only after the walk, which starts from the old entry.
  next_[route] = next;
  if (gone) uncover(route, popping);
}

// Reached from didChangeNext() and from the route's didPopNext(), so one pop may come through
// twice. The second call starts from the size shown at that moment and thus causes no jump.
void RouteSizes::uncover(tk::Route* route, tk::Route* next) {
  // A drag-back of this same route already blends towards the page below; a new blend would
  // replace it.
  if (dragBack_ && next && dragBack_->second == next) return;
  if (route != current_ && current_ != nullptr && !route->isCurrent()) return;
  auto* modal = dynamic_cast<tk::ModalRoute*>(next);
  if (modal && modal->animation() && !modal->animation()->isDismissed()) {
    const double t0 = modal->animation()->value();
    const tk::Size s = value();
    // The pop runs from t0 down to 0, so the end at t = 1 is extrapolated to make the blend equal
    // s at t0. With s = 700, lower = 400 and t0 = 0.75 it is (700 - 0.25 * 400) / 0.75 = 800; the
    // blend gives 400 + 400 * 0.75 = 700 now and 400 at 0.
    auto end = [this, route, s, t0] {
      if (t0 >= 1) return s;
      const tk::Size lower = sizeOf(route);
      return tk::Size{(s.width - (1 - t0) * lower.width) / t0, (s.height - (1 - t0) * lower.height) / t0};
    };
    interpolate(modal->animation(), [this, route] { return sizeOf(route); }, end);
    watchStatus(modal->animation(), [this, route](tk::AnimationStatus st) {
      if (st != tk::AnimationStatus::dismissed) return false;
      if (route->isCurrent()) settle(route);
      return true;
    });
    return;
  }
  settle(route);
}

// With current_ cleared and no blend running, value() answers with last_, so the box keeps its
// size until another route settles.
void RouteSizes::didDispose(tk::Route* route) {
  sizes_.erase(route);
  previous_.erase(route);
  next_.erase(route);
  if (dragBack_ && dragBack_->second == route) dragBack_.reset();
  if (current_ == route) current_ = nullptr;
}

void RouteSizes::didStartDragBack(tk::TransitionRoute* route) {
  auto p = previous_.find(route);
  if (p == previous_.end() || !p->second || !route->animation()) return;
  tk::Route* previous = p->second;
  const tk::Size now = value();
  // The dragged route's animation falls from 1 to 0 as it leaves, so the page below is the begin
  // and the present size the end: 400 below and 600 now give 500 halfway.
  interpolate(route->animation(), [this, previous] { return sizeOf(previous); }, [now] { return now; });
  dragBack_ = std::make_pair(route->animation(), static_cast<tk::Route*>(route));
}

void RouteSizes::didEndDragBack(tk::Route* route) {
  if (!dragBack_ || dragBack_->second != route) return;
  tk::Animation* driver = dragBack_->first;
  dragBack_.reset();
  // If another transition has taken over the blend meanwhile, it is left running. Otherwise the
  // box settles on whichever route is current after the gesture, whether the drag popped the page
  // or not.
  if (interpolation_ && interpolation_->driver == driver) {
    tk::Route* settleOn = nullptr;
    for (auto& [r, s] : sizes_)
      if (r->isCurrent()) settleOn = r;
    settle(settleOn);
  }
}

// Compares the box's size, not the route's: a new size for a covered page is stored without a
// notification.
void RouteSizes::didChangeContentSize(tk::Route* route, tk::Size size) {
  const tk::Size before = value();
  sizes_[route] = size;
  const tk::Size after = value();
  if (!(before == after)) notifyListeners();
}

void RouteSizes::dispose() {
  stopInterpolation();
  dropWatches();
  ChangeNotifier::dispose();
}

namespace {

// Takes the constrained size of the navigator's current page; lays the navigator out at its own
// constraints so that page content is never re-laid because the sheet resizes.
class RenderResizableBox : public tk::RenderProxyBox {
 public:
  // The sizes may go with their state before this box: it listens only while attached.
  ~RenderResizableBox() override { *alive_ = false; }
  // Before attachment only the pointer is stored and attach() registers the listener. A token_ of
  // 0 means not listening, which keeps attach() from registering twice.
  void setSizes(RouteSizes* s) {
    if (s == sizes_) return;
    if (sizes_ && token_ && attached()) sizes_->removeListener(token_);
    token_ = 0;
    sizes_ = s;
    if (sizes_ && attached()) token_ = sizes_->addListener([this] { sizeChanged(); });
    markNeedsLayout();
  }
  void attach(tk::PipelineOwner* o) override {
    RenderProxyBox::attach(o);
    if (sizes_ && !token_) token_ = sizes_->addListener([this] { sizeChanged(); });
  }
  void detach() override {
    if (sizes_ && token_) sizes_->removeListener(token_);
    token_ = 0;
    RenderProxyBox::detach();
  }
  // performLayout() takes its size from here too, so dry and real layout agree.
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override { return c.constrain(sizes_ ? sizes_->value() : c.biggest()); }
  void performLayout() override {
    const tk::BoxConstraints c = constraints();
    if (child_) child_->layout(c, false);
    size = computeDryLayout(c);
  }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    // The navigator is laid out at the full constraints and can be larger than this box, so
    // whatever lies outside the animated size is cut off.
    ctx.pushClipRect(needsCompositing(), offset, tk::Rect::fromOffsetSize({}, size),
                     [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); });
  }

 private:
  void sizeChanged() {
    if (tk::Scheduler::instance().phase() != tk::SchedulerPhase::persistentCallbacks) {
      markNeedsLayout();
      return;
    }
    // Reported during this frame's build, layout or paint (a content boundary's layout): apply it
    // in the next frame, unless the box is gone by then.
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (*alive) markNeedsLayout();
    }, true);
  }
  RouteSizes* sizes_ = nullptr;
  int token_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ResizableBox : public tk::SingleChildRenderObjectView {
 public:
  ResizableBox(RouteSizes* sizes, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), sizes(sizes) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderResizableBox>();
    r->setSizes(sizes);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderResizableBox&>(r).setSizes(sizes);
  }
  RouteSizes* sizes;
};

// Fills its constraints and lays the page content out loosely, reporting its natural size.
class RenderContentBoundary : public tk::RenderProxyBox {
 public:
  tk::Route* route = nullptr;
  RouteSizes* sizes = nullptr;
  void performLayout() override {
    const tk::BoxConstraints c = constraints();
    size = c.biggest();
    // One unbounded axis is enough to make both take their minimum, since a box cannot fill
    // infinity.
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) size = c.smallest();
    if (!child_) return;
    // The minimums are dropped to 0 so that content smaller than the page can show its natural
    // size.
    child_->layout(tk::BoxConstraints{0, c.maxWidth, 0, c.maxHeight}, true);
    // May notify RenderResizableBox in the middle of layout, which is why its sizeChanged() can
    // defer to the next frame.
    if (sizes && route) sizes->didChangeContentSize(route, child_->size);
  }
};

class ContentBoundary : public tk::SingleChildRenderObjectView {
 public:
  ContentBoundary(tk::Route* route, RouteSizes* sizes, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), route(route), sizes(sizes) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderContentBoundary>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderContentBoundary&>(ro);
    // Compared before the assignment: a changed target needs a new layout, as the size is reported
    // only from performLayout().
    if (r.route != route || r.sizes != sizes) r.markNeedsLayout();
    r.route = route;
    r.sizes = sizes;
  }
  tk::Route* route;
  RouteSizes* sizes;
};

class NavigatorResizableState : public tk::State<NavigatorResizable> {
 public:
  void dispose() override { sizes_.dispose(); }
  tk::ViewPtr build(tk::BuildContext&) override {
    // The scope sits above the navigator, so RouteSizes::of() finds it from the navigator's own
    // context.
    return tk::mk<RouteSizesScope>(&sizes_, tk::mk<ResizableBox>(&sizes_, view().navigator));
  }

 private:
  RouteSizes sizes_;
};

}  // namespace

tk::ViewPtr resizableContent(tk::Route* route, RouteSizes* sizes, tk::ViewPtr child) {
  return tk::mk<ContentBoundary>(route, sizes, std::move(child));
}

std::unique_ptr<tk::StateBase> NavigatorResizable::createState() const { return std::make_unique<NavigatorResizableState>(); }

}  // namespace tessel
