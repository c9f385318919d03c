#pragma once
// Leader and follower layers: a follower paints its children where the leader of its link is.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer.h"
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>

namespace tk {

class RenderBox;

// Joins one leader to any number of followers. Owned by whoever builds both sides (a state);
// it holds the leader render box while one is attached, never owning it.
class LayerLink {
 public:
  LayerLink() = default;
  LayerLink(const LayerLink&) = delete;
  LayerLink& operator=(const LayerLink&) = delete;
  RenderBox* leader() const { return leader_; }
  // The leader's size at its last layout; empty while unlinked.
  Size leaderSize() const;
  // Called by the leader box on attach and detach; a second leader while one is attached is ignored.
  void attachLeader(RenderBox* leader);
  void detachLeader(RenderBox* leader);

 private:
  RenderBox* leader_ = nullptr;
};

// Marks where a link's leader is in the layer tree: an offset layer that names its link.
class LeaderLayer : public OffsetLayer {
 public:
  LeaderLayer(const LayerLink* link, Offset o) : OffsetLayer(o), link(link) {}
  LayerKind kind() const override { return LayerKind::leader; }
  QString describe() const override;
  const LayerLink* link;
};

// Transforms its children to follow the leader of its link. The transform is resolved each time
// the scene is built (the leader may have moved while this layer was not repainted); while
// unlinked it applies `unlinkedOffset` and adds its children only when `showWhenUnlinked`.
class FollowerLayer : public TransformLayer {
 public:
  explicit FollowerLayer(const LayerLink* link) : link(link) {}
  LayerKind kind() const override { return LayerKind::follower; }
  void addToScene(SceneBuilder& b) override;
  QString describe() const override;
  const LayerLink* link;
  bool showWhenUnlinked = false;
  Offset unlinkedOffset;
  // Gives the transform to the parent layer's coordinates while linked; set by the follower box.
  std::function<std::optional<QTransform>()> resolve;
  // Whether the last scene build found the leader.
  bool linked() const { return linked_; }

 private:
  bool linked_ = false;
};

}  // namespace tk
