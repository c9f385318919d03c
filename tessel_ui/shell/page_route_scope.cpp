#include "tessel_ui/shell/page_route_scope.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/theme/scopes.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace tessel {

namespace {
class PageRouteScope : public tk::InheritedView {
 public:
  PageRouteScope(tk::ModalRoute* route, tk::ViewPtr child) : InheritedView(std::move(child)), route(route) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const PageRouteScope&>(old).route != route;
  }
  tk::ModalRoute* route;
};

class StillDismissed : public tk::Animation {
 public:
  double value() const override { return 0; }
  tk::AnimationStatus status() const override { return tk::AnimationStatus::dismissed; }
};

std::unordered_map<const tk::Route*, std::unique_ptr<tk::ProxyAnimation>>& covers() {
  // The covers listen to the stand-in animation: made first, it is destroyed after them at exit.
  alwaysDismissedAnimation();
  static std::unordered_map<const tk::Route*, std::unique_ptr<tk::ProxyAnimation>> m;
  return m;
}
}  // namespace

tk::Animation* alwaysDismissedAnimation() {
  static StillDismissed a;
  return &a;
}

tk::ViewPtr scopePageRoute(tk::ModalRoute* route, tk::ViewPtr child) { return tk::mk<PageRouteScope>(route, std::move(child)); }

tk::ModalRoute* routeOf(tk::BuildContext& ctx) {
  if (auto* s = ctx.dependOn<PageRouteScope>(); s && s->route && s->route->navigator() &&
                                                s->route->navigator() == tk::Navigator::maybeOf(ctx))
    return s->route;
  return tk::ModalRoute::of(ctx);
}

namespace {
// Covers whose route went while views still listened to them: a view can outlive its route's
// disposal by a frame (a bar item lifted into an overlay above the navigator lets go of it only
// when that overlay rebuilds). Detached, they stay until their last listener has left.
std::vector<std::unique_ptr<tk::ProxyAnimation>>& retiredCovers() {
  static std::vector<std::unique_ptr<tk::ProxyAnimation>> v;
  return v;
}
void sweepRetiredCovers() {
  std::erase_if(retiredCovers(), [](const std::unique_ptr<tk::ProxyAnimation>& c) { return !c->hasListeners(); });
}
}  // namespace

tk::ProxyAnimation* coverOf(const tk::Route* route) {
  sweepRetiredCovers();
  auto& slot = covers()[route];
  if (!slot) slot = std::make_unique<tk::ProxyAnimation>(alwaysDismissedAnimation());
  return slot.get();
}

void releaseCoverOf(const tk::Route* route) {
  auto it = covers().find(route);
  if (it == covers().end()) return;
  std::unique_ptr<tk::ProxyAnimation> cover = std::move(it->second);
  covers().erase(it);
  cover->setParent(nullptr);
  sweepRetiredCovers();
  if (cover->hasListeners()) retiredCovers().push_back(std::move(cover));
}

tk::Animation* sheetCoverOf(tk::BuildContext& ctx) {
  // The route that hosts the sheet the context sits in: the outermost carrying route, or the one
  // that carries its tab's navigator.
  auto routes = routesCarrying(ctx);
  return routes.empty() ? alwaysDismissedAnimation() : coverOf(sheetHostOf(routes.back()));
}

namespace {
class BackLayerScopeState : public tk::State<BackLayerScope> {
 public:
  void didChangeDependencies() override {
    tk::ModalRoute* route = tk::ModalRoute::of(context());
    bool active = PageActivityScope::isActiveOf(context());
    if (seen_ && route == route_ && active == active_) return;
    seen_ = true;
    detach();
    route_ = route;
    active_ = active;
    int generation = ++generation_;
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive, generation](tk::Duration) {
      if (!*alive || !mounted() || generation != generation_) return;
      if (active_ && route_) {
        tk::Route* r = route_;
        entry_ = r->addLocalHistoryEntry([this, alive] { handleRemove(alive); });
        entryRoute_ = r;
      } else if (!active_) {
        if (view().onBack) view().onBack();
      }
    }, true);
  }
  void dispose() override {
    ++generation_;
    detach();
    route_ = nullptr;
    *alive_ = false;
  }
  tk::ViewPtr build(tk::BuildContext&) override { return view().child; }

 private:
  void handleRemove(const std::shared_ptr<bool>& alive) {
    if (!*alive) return;
    entry_ = 0;
    entryRoute_ = nullptr;
    if (!removing_ && mounted() && view().onBack) view().onBack();
  }
  void detach() {
    if (!entry_ || !entryRoute_) return;
    int token = entry_;
    tk::Route* r = entryRoute_;
    entry_ = 0;
    entryRoute_ = nullptr;
    removing_ = true;
    r->removeLocalHistoryEntry(token);
    removing_ = false;
  }
  tk::ModalRoute* route_ = nullptr;
  tk::Route* entryRoute_ = nullptr;
  int entry_ = 0;
  bool removing_ = false;
  bool active_ = true;
  bool seen_ = false;
  int generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<tk::StateBase> BackLayerScope::createState() const { return std::make_unique<BackLayerScopeState>(); }

}  // namespace tessel
