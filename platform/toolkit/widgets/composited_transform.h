#pragma once
// A leader box that marks a place and follower boxes that paint their child there.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer_link.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <QTransform>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// Paints its child into a leader layer and is the leader of its link while attached. The link is
// the owner's; the box only registers with it.
class RenderLeader : public RenderProxyBox {
 public:
  LayerLink* link() const { return link_; }
  // Moves the registration to the new link; marks paint when it changes.
  void setLink(LayerLink* l);
  bool alwaysNeedsCompositing() const override { return true; }
  void attach(PipelineOwner* owner) override;
  void detach() override;
  void paint(PaintingContext& ctx, Offset offset) override;

 private:
  LayerLink* link_ = nullptr;
};

// Paints and hit-tests its child where the link's leader is: the follower's `followerAnchor`
// point on the leader's `targetAnchor` point, moved by `offset`. Unlinked, the child is painted at
// the follower's own place only when `showWhenUnlinked`.
class RenderFollower : public RenderProxyBox {
 public:
  ~RenderFollower() override;
  const LayerLink* link() const { return link_; }
  bool showWhenUnlinked() const { return showWhenUnlinked_; }
  Offset offset() const { return offset_; }
  Alignment targetAnchor() const { return targetAnchor_; }
  Alignment followerAnchor() const { return followerAnchor_; }
  // Each marks paint on a change.
  void setLink(const LayerLink* l) { if (l == link_) return; link_ = l; markNeedsPaint(); }
  void setShowWhenUnlinked(bool v) { if (v == showWhenUnlinked_) return; showWhenUnlinked_ = v; markNeedsPaint(); }
  void setOffset(Offset v) { if (v == offset_) return; offset_ = v; markNeedsPaint(); }
  void setTargetAnchor(Alignment v) { if (v == targetAnchor_) return; targetAnchor_ = v; markNeedsPaint(); }
  void setFollowerAnchor(Alignment v) { if (v == followerAnchor_) return; followerAnchor_ = v; markNeedsPaint(); }
  // From the child's coordinates to ours, through the leader; none while unlinked.
  std::optional<QTransform> followTransform() const;
  bool alwaysNeedsCompositing() const override { return true; }
  void paint(PaintingContext& ctx, Offset offset) override;
  // The child is hit where it is painted, also outside this box.
  bool hitTest(HitTestResult& r, Offset position) override;
  bool hitTestChildren(HitTestResult& r, Offset position) override;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;

 private:
  const LayerLink* link_ = nullptr;
  bool showWhenUnlinked_ = true;
  Offset offset_;
  Alignment targetAnchor_ = Alignment::topLeft();
  Alignment followerAnchor_ = Alignment::topLeft();
  std::shared_ptr<FollowerLayer> layer_;
};

// Makes its child the leader of `link` (RenderLeader).
class CompositedTransformTarget : public SingleChildRenderObjectView {
 public:
  CompositedTransformTarget(LayerLink* link, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), link(link) {}
  LayerLink* link;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Paints its child over the leader of `link` (RenderFollower).
class CompositedTransformFollower : public SingleChildRenderObjectView {
 public:
  CompositedTransformFollower(const LayerLink* link, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), link(link) {}
  const LayerLink* link;
  bool showWhenUnlinked = true;
  Offset offset;
  Alignment targetAnchor = Alignment::topLeft();
  Alignment followerAnchor = Alignment::topLeft();
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
