#pragma once
// Keeps pointer events from its subtree.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class HitTestResult;

// Ignoring: neither it nor its subtree is hit. Absorbing: it is hit, its subtree is not.
class RenderIgnorePointer : public RenderProxyBox {
 public:
  bool ignoring() const { return ignoring_; }
  bool absorbing() const { return absorbing_; }
  // Ignoring marks semantics on a change; both take effect at the next hit test.
  void setIgnoring(bool v) { if (v == ignoring_) return; ignoring_ = v; markNeedsSemanticsUpdate(); }
  void setAbsorbing(bool v) { absorbing_ = v; }
  bool hitTest(HitTestResult& r, Offset p) override;

 private:
  bool ignoring_ = true;
  bool absorbing_ = false;
};

// Keeps its subtree from being hit (RenderIgnorePointer).
class IgnorePointer : public SingleChildRenderObjectView {
 public:
  IgnorePointer(ViewPtr child, bool ignoring = true) : SingleChildRenderObjectView(std::move(child)), ignoring(ignoring) {}
  bool ignoring;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// Is hit itself but keeps its subtree from being hit.
class AbsorbPointer : public SingleChildRenderObjectView {
 public:
  AbsorbPointer(ViewPtr child, bool absorbing = true) : SingleChildRenderObjectView(std::move(child)), absorbing(absorbing) {}
  bool absorbing;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
