#pragma once
// A box that leaves its area to an external surface (a native child window) and reports where
// that area is in the window.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class PaintingContext;
class PlatformViewLayer;

// Fills the constraints, paints a platform-view layer (nothing of its own) and, after each frame
// in which its rectangle in window coordinates changed, reports it; when it stops being shown
// (not composited in a frame, or detached) it reports nothing (nullopt), so the host hides the surface.
class RenderPlatformViewSlot : public RenderBox {
 public:
  using RectCallback = std::function<void(std::optional<Rect>)>;
  ~RenderPlatformViewSlot() override;
  // Read after the frame; setting it marks nothing.
  void setOnRect(RectCallback f) { onRect_ = std::move(f); }
  // The rectangle last reported.
  const std::optional<Rect>& reportedRect() const { return reported_; }
  bool sizedByParent() const override { return true; }
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  bool alwaysNeedsCompositing() const override { return true; }
  bool hitTestSelf(Offset) override { return true; }
  void paint(PaintingContext& ctx, Offset offset) override;
  void detach() override;

 private:
  friend class SlotLayer;
  void composited();
  void watch();
  void report(std::optional<Rect> r);
  RectCallback onRect_;
  std::optional<Rect> reported_;
  bool shownThisFrame_ = false;
  bool watching_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<PlatformViewLayer> layer_;
};

// Hosts an external surface over its area (RenderPlatformViewSlot); `onRect` receives the window
// rectangle, in logical pixels, whenever it changes, and nullopt when the slot goes away.
class PlatformViewSlot : public LeafRenderObjectView {
 public:
  explicit PlatformViewSlot(RenderPlatformViewSlot::RectCallback onRect) : onRect(std::move(onRect)) {}
  RenderPlatformViewSlot::RectCallback onRect;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
