/*
 * Keeps at most one leader box per link and, at each scene build, turns the follower's resolve
 * callback into the transform pushed around its children.
 */
#include "platform/toolkit/rendering/layer_link.h"
#include "platform/toolkit/rendering/box.h"
#include <QString>
#include <QTransform>

namespace tk {

Size LayerLink::leaderSize() const { return leader_ && leader_->hasSize() ? leader_->size : Size(); }

void LayerLink::attachLeader(RenderBox* leader) {
  if (!leader_) leader_ = leader;
}

void LayerLink::detachLeader(RenderBox* leader) {
  // With A attached, B's attach was ignored, so B's later detach must not unlink A.
  if (leader_ == leader) leader_ = nullptr;
}

QString LeaderLayer::describe() const {
  return QString("LeaderLayer offset=(%1, %2)").arg(offset.dx).arg(offset.dy);
}

void FollowerLayer::addToScene(SceneBuilder& b) {
  std::optional<QTransform> t = resolve ? resolve() : std::nullopt;
  linked_ = t.has_value();
  // Returning before the push keeps push and pop balanced; transform then still holds its value
  // from an earlier build.
  if (!linked_ && !showWhenUnlinked) return;
  transform = linked_ ? *t : QTransform::fromTranslate(unlinkedOffset.dx, unlinkedOffset.dy);
  b.pushTransform(transform);
  addChildrenToScene(b);
  b.pop();
}

QString FollowerLayer::describe() const {
  return QString("FollowerLayer linked=%1 [%2 %3 %4 %5 %6 %7]")
      .arg(linked_ ? "true" : "false")
      .arg(transform.m11()).arg(transform.m12()).arg(transform.m21()).arg(transform.m22()).arg(transform.dx()).arg(transform.dy());
}

}  // namespace tk
