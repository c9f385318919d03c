#pragma once
// Tap regions: areas told whether a press landed inside them (or their group) or outside.
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace tk {

struct PointerEvent;
class RenderTapRegion;

// Collects the tap regions below it (it owns none) and, on every press that hits it, tells each
// region whether the press landed inside it or inside another region of its group, or outside.
class RenderTapRegionSurface : public RenderProxyBox {
 public:
  void registerRegion(RenderTapRegion* r) { regions_.insert(r); }
  void unregisterRegion(RenderTapRegion* r) { regions_.erase(r); }
  bool hitTest(HitTestResult& r, Offset p) override;
  bool hitTestSelf(Offset) override { return true; }
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;

 private:
  std::set<RenderTapRegion*> regions_;
  std::set<const RenderObject*> lastHit_;  // the hit path of the latest hit test
};

// A region of the nearest tap-region surface above it in the render tree (found when attached,
// not owned): `onTapInside` for a press inside it or inside another region
// with the same non-empty `groupId`, `onTapOutside` for any other press on the surface.
class RenderTapRegion : public RenderProxyBox {
 public:
  ~RenderTapRegion() override;
  using Handler = std::function<void(const PointerEvent&)>;
  const QString& groupId() const { return groupId_; }
  bool enabled() const { return enabled_; }
  // Only the next press reads these: no layout or paint.
  void setGroupId(QString g) { groupId_ = std::move(g); }
  void setBehavior(HitTestBehavior b) { behavior_ = b; }
  bool hitTestSelf(Offset) override { return behavior_ != HitTestBehavior::deferToChild; }
  void setEnabled(bool e) { enabled_ = e; }
  void setOnTapInside(Handler h) { onTapInside_ = std::move(h); }
  void setOnTapOutside(Handler h) { onTapOutside_ = std::move(h); }
  void attach(PipelineOwner* o) override;
  void detach() override;
  void tapInside(const PointerEvent& e) { if (enabled_ && onTapInside_) onTapInside_(e); }
  void tapOutside(const PointerEvent& e) { if (enabled_ && onTapOutside_) onTapOutside_(e); }

 private:
  RenderTapRegionSurface* surface_ = nullptr;
  QString groupId_;
  HitTestBehavior behavior_ = HitTestBehavior::deferToChild;
  bool enabled_ = true;
  Handler onTapInside_, onTapOutside_;
};

// The surface the tap regions below report to; the app root puts one over everything.
class TapRegionSurface : public SingleChildRenderObjectView {
 public:
  explicit TapRegionSurface(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
};

// A region told about presses inside and outside it (RenderTapRegion); without a surface above
// it is told nothing.
class TapRegion : public SingleChildRenderObjectView {
 public:
  explicit TapRegion(ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  QString groupId;  // empty: a group of its own
  HitTestBehavior behavior = HitTestBehavior::deferToChild;  // opaque: its whole box counts
  bool enabled = true;
  std::function<void(const PointerEvent&)> onTapInside, onTapOutside;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& ctx) const override;
  void updateRenderObject(BuildContext& ctx, RenderObject& r) const override;
};

// The group of editable text: menus shown for a field join it, so a press on them is no press
// outside the field.
inline const QString& editableTextTapGroup() {
  static const QString g = QStringLiteral("EditableText");
  return g;
}

// The group of selectable regions, joined by their menus in the same way.
inline const QString& selectableRegionTapGroup() {
  static const QString g = QStringLiteral("SelectableRegion");
  return g;
}

}  // namespace tk
