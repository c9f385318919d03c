#include "platform/toolkit/animated.h"

namespace tk {

namespace {
class SwitcherState : public TickerProviderState<AnimatedSwitcher> {
 public:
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
    it->key = std::make_shared<UniqueKey>();
    it->controller = std::make_unique<AnimationController>(this, view().duration);
    it->controller->reverseDuration = view().reverseDuration;
    it->curved = std::make_unique<CurvedAnimation>(it->controller.get(), view().switchInCurve, view().switchOutCurve);
    Item* raw = it.get();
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
    if (instant) it->controller->setValue(1);
    else it->controller->forward();
    items_.push_back(std::move(it));
  }
  void dispose() override {
    *alive_ = false;
    for (auto& i : items_) {
      i->curved->dispose();
      i->controller->dispose();
    }
    graveyard_.clear();
  }
  ViewPtr build(BuildContext&) override {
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

RenderAnimatedSize::RenderAnimatedSize()
    : ticker_([this](Duration e) {
        double d = std::max(1.0, double(duration.count()));
        t_ = std::clamp(double(e.count()) / d, 0.0, 1.0);
        if (t_ >= 1) ticker_.stop();
        markNeedsLayout();
      }) {}
RenderAnimatedSize::~RenderAnimatedSize() { ticker_.dispose(); }
void RenderAnimatedSize::detach() {
  ticker_.stop(true);
  RenderProxyBox::detach();
}
void RenderAnimatedSize::performLayout() {
  if (!child_) {
    size = constraints().smallest();
    return;
  }
  child_->layout(constraints().loosen(), true);
  Size target = constraints().constrain(child_->size);
  if (!to_) {
    from_ = to_ = current_ = target;
    t_ = 1;
  } else if (!(target == *to_)) {
    // A new target: start from where we are.
    from_ = current_;
    to_ = target;
    t_ = 0;
    if (Scheduler::instance().animationsDisabled || duration.count() == 0) t_ = 1;
    else ticker_.start();
  }
  current_ = Size::lerp(*from_, *to_, curve->transform(t_));
  size = constraints().constrain(current_);
  setChildOffset(child_, alignment.alongOffset({size.width - child_->size.width, size.height - child_->size.height}));
}
void RenderAnimatedSize::paint(PaintingContext& ctx, Offset offset) {
  if (!child_) return;
  bool clip = child_->size.width > size.width || child_->size.height > size.height;
  if (clip)
    ctx.pushClipRect(needsCompositing(), offset, Rect::fromOffsetSize({}, size),
                     [this](PaintingContext& c, Offset o) { c.paintChild(child_, o + childOffset(child_)); });
  else
    ctx.paintChild(child_, offset + childOffset(child_));
}
std::unique_ptr<RenderObject> AnimatedSize::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderAnimatedSize>();
  updateRenderObject(c, *r);
  return r;
}
void AnimatedSize::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderAnimatedSize&>(ro);
  r.duration = duration;
  r.curve = curve;
  r.alignment = alignment;
}

}  // namespace tk
