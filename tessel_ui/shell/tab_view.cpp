/*
 * Keeps a selected index, a fractional position and a pager in step in both directions. An index
 * change moves the controller's animation, whose ticks make the view slide its pager; a user's
 * swipe comes back as scroll notifications that write index and offset into the controller. Two
 * counters break the loop: warps_ mutes scroll notifications while the view moves the pager
 * itself, and scrolls_ mutes controller ticks while a notification is being written. Callbacks
 * that run when an animation settles hold a shared alive flag, since they may outlive the object
 * they captured.
 */
#include "tessel_ui/shell/tab_view.h"

#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/semantics.h"

#include <algorithm>
#include <cmath>

namespace tessel {

TabController::TabController(int length, tk::TickerProvider* vsync, int initialIndex)
    : length_(length), index_(initialIndex), previousIndex_(initialIndex),
      animation_(tk::AnimationController::unbounded(vsync, initialIndex)) {}

TabController::~TabController() { *alive_ = false; }

void TabController::changeIndex(int value, std::optional<tk::Duration> duration, tk::CurvePtr curve) {
  if (value == index_ || length_ < 2) return;
  previousIndex_ = index_;
  index_ = value;
  if (!duration || duration->count() <= 0) {
    // The counter is raised around setValue so that the tick it causes sees indexIsChanging() and
    // the view follows; listeners hear of it once, after the count has dropped again.
    ++changing_;
    if (animation_) animation_->setValue(value);
    --changing_;
    notifyListeners();
    return;
  }
  // A timed change notifies twice, at the start with indexIsChanging() true and when the run
  // settles. Being a count, changing_ stays above zero until each of several overlapping runs has
  // settled.
  ++changing_;
  notifyListeners();
  // A listener may have disposed the controller during the call above, which resets animation_.
  if (!animation_) return;
  auto run = animation_->animateTo(value, duration, curve);
  auto alive = alive_;
  run.onSettled([this, alive] {
    if (!*alive || !animation_) return;
    --changing_;
    notifyListeners();
  });
}

void TabController::animateTo(int value, tk::Duration duration, tk::CurvePtr curve) {
  changeIndex(value, duration, std::move(curve));
}

// With index 2 and the animation at 1.6 this gives -0.4, that is, 0.4 of a page towards tab 1.
double TabController::offset() const { return animation_ ? animation_->value() - index_ : 0; }

void TabController::setOffset(double value) {
  if (animation_ && value != offset()) animation_->setValue(value + index_);
}

void TabController::dispose() {
  *alive_ = false;
  // The alive flag is already false here, so a run that settles because of this call does not
  // notify anyone.
  if (animation_) animation_->dispose();
  animation_.reset();
  ChangeNotifier::dispose();
}

namespace {

class TabBarViewState : public tk::State<TabBarView> {
 public:
  void initState() override { rebuildChildren(); }
  void didChangeDependencies() override {
    take(view().controller);
    followed_ = controller_->index();
    // This runs again whenever a dependency changes; the pager is made once, at the controller's
    // index, and later calls only move it.
    if (!pages_) pages_ = std::make_unique<tk::PageController>(followed_);
    else jumpTo(followed_);
  }
  void didUpdateView(const tk::View& old) override {
    const auto& o = static_cast<const TabBarView&>(old);
    if (o.controller != view().controller) {
      take(view().controller);
      followed_ = controller_->index();
      jumpTo(followed_);
    }
    // While the pager is moving, warp() may have two children swapped, so new children wait; the
    // callback at the end of the move rebuilds from the current view and picks them up.
    if (o.children != view().children && warps_ == 0) rebuildChildren();
  }
  void dispose() override {
    *alive_ = false;
    if (controller_ && controller_->animation()) controller_->animation()->removeListener(token_);
    controller_ = nullptr;
    pages_.reset();
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    // The builder keeps its own copy, so its indices stay valid for the count given here even
    // after children_ is rebuilt.
    auto shown = children_;
    auto pager = tk::mk<tk::PageView>(int(shown.size()), [shown](tk::BuildContext&, int i) { return shown[i]; }, pages_.get());
    return tk::mk<tk::NotificationListener<tk::ScrollNotification>>([this](tk::ScrollNotification& n) { return onScroll(n); }, pager);
  }

 private:
  void take(TabController* c) {
    if (c == controller_) return;
    // The token belongs to the old controller, so it must be used before the new subscription
    // overwrites it.
    if (controller_ && controller_->animation()) controller_->animation()->removeListener(token_);
    controller_ = c;
    if (controller_ && controller_->animation())
      token_ = controller_->animation()->addListener([this] { onControllerTick(); });
  }
  void rebuildChildren() {
    children_.clear();
    int i = 0;
    for (const auto& c : view().children) {
      tk::SemanticsConfiguration sem;
      sem.isTabPanel = true;
      sem.isSemanticBoundary = true;
      sem.explicitChildNodes = true;
      // The key names the tab and not the slot, so it travels with a page that warp() swaps.
      children_.push_back(tk::mk<tk::KeyedSubtree>(tk::valueKey(QString("tab %1").arg(i)), tk::mk<tk::Semantics>(sem, c)));
      ++i;
    }
  }
  void onControllerTick() {
    if (scrolls_ > 0 || !controller_->indexIsChanging()) return;
    // An animation ticks many times per change; followed_ lets only the first tick with a new
    // index start a warp.
    if (controller_->index() != followed_) {
      followed_ = controller_->index();
      warp();
    }
  }
  void warp() {
    if (!mounted() || !pages_->hasClients()) return;
    const int f = followed_;
    if (std::lround(pages_->page()) == f && std::abs(pages_->page() - f) < 1e-9) return;
    const int p = controller_->previousIndex();
    auto alive = alive_;
    if (std::abs(f - p) == 1) {
      auto run = animateTo(f);
      run.onSettled([this, alive] {
        if (*alive && mounted()) setState([&] { rebuildChildren(); });
      });
      return;
    }
    // Going from tab 0 to tab 4, t is 3: page 0 is swapped into slot 3, the pager jumps there with
    // the same page still showing, then slides one page to 4. The rebuild at the end restores the
    // order.
    const int t = p < f ? f - 1 : f + 1;
    setState([&] {
      rebuildChildren();
      if (t >= 0 && t < int(children_.size()) && p >= 0 && p < int(children_.size())) std::swap(children_[t], children_[p]);
    });
    jumpTo(t);
    auto run = animateTo(f);
    run.onSettled([this, alive] {
      if (*alive && mounted()) setState([&] { rebuildChildren(); });
    });
  }
  rt::Future<bool> animateTo(int page) {
    // Held until the run settles, while jumpTo() holds it only for the length of its call.
    ++warps_;
    auto run = pages_->animateToPage(page, tk::ms(300), tk::curves::ease);
    auto alive = alive_;
    run.onSettled([this, alive] {
      if (*alive) --warps_;
    });
    return run;
  }
  void jumpTo(int page) {
    ++warps_;
    if (pages_->hasClients()) pages_->jumpToPage(page);
    --warps_;
  }
  bool onScroll(tk::ScrollNotification& n) {
    // A depth above zero means a scroll view inside a page, whose position says nothing about
    // tabs.
    if (warps_ > 0 || scrolls_ > 0 || n.depth > 0 || !controller_ || !controller_->animation()) return false;
    ++scrolls_;
    const double width = n.metrics.viewportDimension;
    const double page = width > 0 ? n.metrics.pixels / width : 0;
    if (dynamic_cast<tk::ScrollUpdateNotification*>(&n) && !controller_->indexIsChanging()) {
      // With index 1 and page 2.3 the distance is 1.3, so the index becomes 2 and the offset 0.3.
      // setIndex puts the animation on the whole number, and setOffset then restores the fraction.
      if (std::abs(page - controller_->index()) > 1) {
        controller_->setIndex(int(std::lround(page)));
        followed_ = controller_->index();
      }
      controller_->setOffset(std::clamp(page - controller_->index(), -1.0, 1.0));
    } else if (dynamic_cast<tk::ScrollEndNotification*>(&n)) {
      controller_->setIndex(int(std::lround(page)));
      followed_ = controller_->index();
      if (!controller_->indexIsChanging()) controller_->setOffset(std::clamp(page - controller_->index(), -1.0, 1.0));
    }
    --scrolls_;
    return false;
  }

  TabController* controller_ = nullptr;
  int token_ = 0;
  std::unique_ptr<tk::PageController> pages_;
  int followed_ = 0;
  tk::Views children_;
  int warps_ = 0, scrolls_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> TabBarView::createState() const { return std::make_unique<TabBarViewState>(); }

}  // namespace tessel
