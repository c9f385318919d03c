#pragma once
// A box that leaves its area to an external surface (a native child window) and reports where
// that area is in the window, how much of it its clips leave and whether the frame paints over it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class PaintingContext;

// Where a slot's surface goes: its window rectangle, the part left by clips (both logical pixels)
// and whether something painted later in the frame overlaps that part.
using PlatformViewPlacement = PlatformViewLayer::Placement;

// Fills the constraints, paints its snapshot (the surface's last picture, shown while the surface
// is hidden) under a platform-view layer and, after each frame in which its placement changed,
// reports it; when it stops being shown (not composited in a frame, or detached) it reports
// nothing (nullopt), so the host hides the surface.
class RenderPlatformViewSlot : public RenderBox {
 public:
  using PlacementCallback = std::function<void(std::optional<PlatformViewPlacement>)>;
  ~RenderPlatformViewSlot() override;
  // Read after the frame; setting it marks nothing.
  void setOnPlacement(PlacementCallback f) { onPlacement_ = std::move(f); }
  // Painted under the surface, scaled to the slot; a null image paints nothing.
  void setSnapshot(const QImage& image);
  // The placement last reported.
  const std::optional<PlatformViewPlacement>& reported() const { return reported_; }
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
  void report(std::optional<PlatformViewPlacement> p);
  PlacementCallback onPlacement_;
  std::optional<PlatformViewPlacement> reported_;
  QImage snapshot_;
  bool shownThisFrame_ = false;
  bool watching_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<PlatformViewLayer> layer_;
};

// Hosts an external surface over its area (RenderPlatformViewSlot); `onPlacement` receives the
// placement whenever it changes, and nullopt when the slot is not shown.
class PlatformViewSlot : public LeafRenderObjectView {
 public:
  explicit PlatformViewSlot(RenderPlatformViewSlot::PlacementCallback onPlacement, QImage snapshot = {})
      : onPlacement(std::move(onPlacement)), snapshot(std::move(snapshot)) {}
  RenderPlatformViewSlot::PlacementCallback onPlacement;
  QImage snapshot;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
