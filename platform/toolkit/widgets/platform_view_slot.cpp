#include "platform/toolkit/widgets/platform_view_slot.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include <memory>
#include <utility>

namespace tk {

// The slot's layer: tells its box each time the scene takes it in, so that a slot moved by an
// ancestor's layer (without repainting) still reports its new place.
class SlotLayer : public PlatformViewLayer {
 public:
  SlotLayer(RenderPlatformViewSlot* box, Rect r) : PlatformViewLayer(r), box(box) {}
  void addToScene(SceneBuilder& b) override {
    PlatformViewLayer::addToScene(b);
    if (box && !b.stopped()) box->composited();
  }
  RenderPlatformViewSlot* box;
};

RenderPlatformViewSlot::~RenderPlatformViewSlot() {
  if (auto* l = dynamic_cast<SlotLayer*>(layer_.get())) l->box = nullptr;
}

void RenderPlatformViewSlot::setSnapshot(const QImage& image) {
  if (image.cacheKey() == snapshot_.cacheKey()) return;
  snapshot_ = image;
  markNeedsPaint();
}

void RenderPlatformViewSlot::paint(PaintingContext& ctx, Offset offset) {
  if (!snapshot_.isNull())
    ctx.canvas().drawImageRect(snapshot_, Rect::fromLTWH(0, 0, snapshot_.width(), snapshot_.height()),
                               Rect::fromOffsetSize(offset, size), Paint());
  if (auto* l = dynamic_cast<SlotLayer*>(layer_.get())) l->box = nullptr;
  layer_ = std::make_shared<SlotLayer>(this, Rect::fromOffsetSize(offset, size));
  ctx.addLayer(layer_);
}

void RenderPlatformViewSlot::composited() {
  shownThisFrame_ = true;
  watch();
}

void RenderPlatformViewSlot::watch() {
  if (watching_ || !owner()) return;
  watching_ = true;
  // Runs after the frame, and again after each later frame while shown: a frame that leaves the
  // slot out of the scene hides the surface.
  std::weak_ptr<bool> alive = alive_;
  owner()->addPostFrameCallback([this, alive] {
    if (alive.expired()) return;
    watching_ = false;
    if (!attached()) return;
    bool shown = std::exchange(shownThisFrame_, false);
    if (!shown || !layer_) return report(std::nullopt);
    report(layer_->placement);
    watch();
  });
}

void RenderPlatformViewSlot::report(std::optional<PlatformViewPlacement> p) {
  if (p == reported_) return;
  reported_ = p;
  if (onPlacement_) onPlacement_(p);
}

void RenderPlatformViewSlot::detach() {
  RenderBox::detach();
  report(std::nullopt);
}

std::unique_ptr<RenderObject> PlatformViewSlot::createRenderObject(BuildContext&) const {
  auto r = std::make_unique<RenderPlatformViewSlot>();
  r->setOnPlacement(onPlacement);
  r->setSnapshot(snapshot);
  return r;
}

void PlatformViewSlot::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& box = static_cast<RenderPlatformViewSlot&>(r);
  box.setOnPlacement(onPlacement);
  box.setSnapshot(snapshot);
}

}  // namespace tk
