/*
 * Holds one box to another elsewhere in the same render tree through a shared link. The leader
 * registers with the link while attached; the follower works out, from both boxes' transforms to
 * the root, the matrix that puts its child at the leader. Scene building, hit testing and
 * coordinate conversion all use that matrix, so they agree on where the child is.
 */
#include "platform/toolkit/widgets/composited_transform.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include <QTransform>
#include <memory>

namespace tk {

void RenderLeader::setLink(LayerLink* l) {
  if (l == link_) return;
  // A detached box only stores the link; attach() registers it later.
  if (link_ && attached()) link_->detachLeader(this);
  link_ = l;
  if (link_ && attached()) link_->attachLeader(this);
  markNeedsPaint();
}

void RenderLeader::attach(PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  if (link_) link_->attachLeader(this);
}

void RenderLeader::detach() {
  if (link_) link_->detachLeader(this);
  RenderProxyBox::detach();
}

void RenderLeader::paint(PaintingContext& ctx, Offset offset) {
  ctx.pushLayer(std::make_shared<LeaderLayer>(link_, offset), [this](PaintingContext& c, Offset) {
    if (child_) c.paintChild(child_, Offset());
  }, Offset());
}

// A layer still held by a parent layer must not call back into a destroyed box.
RenderFollower::~RenderFollower() {
  if (layer_) layer_->resolve = nullptr;
}

std::optional<QTransform> RenderFollower::followTransform() const {
  RenderBox* leader = link_ ? link_->leader() : nullptr;
  // Transforms to the root can be combined only if both boxes are attached under the same owner.
  if (!leader || !leader->attached() || leader->owner() != owner()) return std::nullopt;
  bool invertible = false;
  // Maps root coordinates to this box; a box scaled to zero has no inverse and counts as unlinked.
  QTransform toUs = getTransformTo(nullptr).inverted(&invertible);
  if (!invertible) return std::nullopt;
  Size childSize = child_ && child_->hasSize() ? child_->size : size;
  // For a leader of 100 by 40, a bottom-left target anchor, a top-left follower anchor and an
  // offset of (0, 8), the shift is (0, 48): the child starts 8 below the leader.
  Offset shift = targetAnchor_.alongSize(link_->leaderSize()) - followerAnchor_.alongSize(childSize) + offset_;
  // QTransform applies the left factor first: shift within the leader, go up to the root, then
  // down into this box.
  return QTransform::fromTranslate(shift.dx, shift.dy) * leader->getTransformTo(nullptr) * toUs;
}

void RenderFollower::paint(PaintingContext& ctx, Offset offset) {
  if (!layer_) layer_ = std::make_shared<FollowerLayer>(link_);
  layer_->link = link_;
  layer_->showWhenUnlinked = showWhenUnlinked_;
  layer_->unlinkedOffset = offset;
  // Resolved at each scene build, so the child follows a leader that moved without this box repainting.
  layer_->resolve = [this, offset]() -> std::optional<QTransform> {
    auto t = followTransform();
    if (!t) return std::nullopt;
    // Applied last, to go from this box's coordinates to those of the enclosing layer.
    return *t * QTransform::fromTranslate(offset.dx, offset.dy);
  };
  ctx.pushLayer(layer_, [this](PaintingContext& c, Offset) {
    if (child_) c.paintChild(child_, Offset());
  }, Offset());
}

bool RenderFollower::hitTest(HitTestResult& r, Offset position) {
  if (!followTransform()) return showWhenUnlinked_ && RenderProxyBox::hitTest(r, position);
  // This box's own bounds are not checked, since the child may be shown far outside them.
  if (!hitTestChildren(r, position)) return false;
  r.add(this);
  return true;
}

bool RenderFollower::hitTestChildren(HitTestResult& r, Offset position) {
  if (!child_) return false;
  auto t = followTransform();
  if (!t) return showWhenUnlinked_ && RenderProxyBox::hitTestChildren(r, position);
  return r.addWithPaintTransform(*t, position, [this](HitTestResult& rr, Offset p) { return child_->hitTest(rr, p); });
}

void RenderFollower::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  // The follow matrix takes the place of the normal child transform and acts on a point before t
  // does.
  if (auto f = followTransform()) t = *f * t;
  else RenderProxyBox::applyPaintTransform(child, t);
}

std::unique_ptr<RenderObject> CompositedTransformTarget::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderLeader>();
  updateRenderObject(c, *r);
  return r;
}

void CompositedTransformTarget::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderLeader&>(r).setLink(link);
}

std::unique_ptr<RenderObject> CompositedTransformFollower::createRenderObject(BuildContext& c) const {
  auto r = std::make_unique<RenderFollower>();
  updateRenderObject(c, *r);
  return r;
}

void CompositedTransformFollower::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderFollower&>(ro);
  r.setLink(link);
  r.setShowWhenUnlinked(showWhenUnlinked);
  r.setOffset(offset);
  r.setTargetAnchor(targetAnchor);
  r.setFollowerAnchor(followerAnchor);
}

}  // namespace tk
