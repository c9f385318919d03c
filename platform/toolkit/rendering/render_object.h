#pragma once
// Render objects: layout with relayout boundaries, painting with repaint boundaries.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/layer.h"
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

struct HitTestEntry;

class PipelineOwner;
class PaintingContext;
class SemanticsConfiguration;
struct PointerEvent;

// Data a parent keeps on each child (its offset, a list index...); owned by the child.
struct ParentData {
  virtual ~ParentData() = default;
};

// Configuration a wrapping view (Expanded, Positioned...) hands to the render parent of its child.
struct ParentDataConfig {
  virtual ~ParentDataConfig() = default;
};

// A node of the render tree. A parent owns nothing of its children (their elements do) but adopts
// them: attach, layout and paint run through it. Changing a property marks layout or paint, which
// the pipeline owner redoes in the next frame up to the nearest boundary.
class RenderObject {
 public:
  RenderObject();
  virtual ~RenderObject();
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;

  // The tree: the adopting parent and the pipeline owner while attached.
  RenderObject* parent() const { return parent_; }
  // Makes a detached object stand in for a child of `p` (a list item that was never built) in
  // reveal computations: `p` becomes its parent without adopting it, so it is neither attached
  // nor one of p's children.
  void setStandInParent(RenderObject* p) { parent_ = p; }
  PipelineOwner* owner() const { return owner_; }
  bool attached() const { return owner_ != nullptr; }
  int depth() const { return depth_; }
  // Set up by the parent when it adopts this object; the configuration comes from a parent-data view.
  std::unique_ptr<ParentData> parentData;
  std::shared_ptr<const ParentDataConfig> parentConfig;
  // The parent-data configuration or the parent data as a type (null config when of another type).
  template <class C>
  const C* configAs() const { return dynamic_cast<const C*>(parentConfig.get()); }
  template <class P>
  P* parentDataAs() const { return static_cast<P*>(parentData.get()); }

  // Attach and detach move the whole subtree into and out of a pipeline; override to start and stop
  // listening (always call the base).
  virtual void attach(PipelineOwner* owner);
  virtual void detach();
  // Calls `fn` with each child in paint order.
  virtual void visitChildren(const std::function<void(RenderObject*)>& fn) const {}
  // Child management used by elements: the render children in order. Leaves reject children.
  virtual void setRenderChildren(const std::vector<RenderObject*>& children);
  // Forgets `child` without a new list (it is being destroyed or moved).
  virtual void removeRenderChild(RenderObject* child) {}

  // Layout: markNeedsLayout marks this object, and its ancestors up to the relayout boundary, for
  // the next frame.
  bool needsLayout() const { return needsLayout_; }
  virtual void markNeedsLayout();
  // Marks the parent too, past a boundary (the parent read our intrinsics or baselines).
  void markParentNeedsLayout();
  bool isRelayoutBoundary() const { return isRelayoutBoundary_; }
  // Sized by the constraints alone: performResize sets the size, performLayout places the children.
  virtual bool sizedByParent() const { return false; }
  virtual void performResize() {}
  virtual void performLayout() = 0;
  // Lays out again with the last constraints (a relayout boundary, from the pipeline owner).
  void layoutWithoutResize();
  // Builds inside layout (lazy lists, layout builders).
  void invokeLayoutCallback(const std::function<void()>& fn);

  // Paint: a repaint boundary paints into a layer of its own, alwaysNeedsCompositing asks for a
  // layer anyway; markNeedsPaint marks up to the nearest boundary.
  virtual bool isRepaintBoundary() const { return false; }
  virtual bool alwaysNeedsCompositing() const { return false; }
  // Whether this subtree paints into layers (computed lazily, reset by the mark below).
  bool needsCompositing();
  void markNeedsCompositingBitsUpdate();
  // Marks this object for paint in the next frame, up to the nearest repaint boundary.
  bool needsPaint() const { return needsPaint_; }
  void markNeedsPaint();
  // Paints at `offset` in the context's coordinates; paintWithContext is how parents call it.
  virtual void paint(PaintingContext& ctx, Offset offset) {}
  void paintWithContext(PaintingContext& ctx, Offset offset);
  // What this object paints, in its own coordinates.
  virtual Rect paintBounds() const = 0;
  // The clip this object applies to `child`, if any, in its own coordinates.
  virtual std::optional<Rect> describeApproximatePaintClip(const RenderObject* child) const { return {}; }
  // The transform from `child`'s coordinates to ours.
  virtual void applyPaintTransform(const RenderObject* child, QTransform& t) const {}
  // From our coordinates to `ancestor`'s (nullptr: the root's).
  QTransform getTransformTo(const RenderObject* ancestor) const;
  std::shared_ptr<OffsetLayer> layer;  // owned by repaint boundaries
  // Offstage subtrees are laid out but not painted or hit.
  virtual bool paintsChildren() const { return true; }

  // Pointer events routed along a hit-test path.
  virtual void handleEvent(const PointerEvent& e, const HitTestEntry& entry) {}

  // Semantics.
  // The children semantics reads, in paint order: all of them unless the object hides some
  // (children laid out but not shown).
  virtual void visitChildrenForSemantics(const std::function<void(RenderObject*)>& fn) const { visitChildren(fn); }
  virtual void describeSemanticsConfiguration(SemanticsConfiguration& c) const {}
  virtual bool hasSemantics() const { return false; }
  void markNeedsSemanticsUpdate();

  // Called after the frame while attached.
  void addPostFrameCallback(std::function<void()> fn);

  // Text forms for dumps.
  virtual QString describe() const;
  QString dumpTree(int indent = 0) const;
  // Typed nearest ancestor, at most `maxLevels` up.
  template <class T>
  T* findAncestor(int maxLevels = 1 << 30) const {
    for (RenderObject* p = parent_; p && maxLevels-- > 0; p = p->parent_)
      if (auto* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
  }

 protected:
  void adoptChild(RenderObject* child);
  void dropChild(RenderObject* child);
  virtual void setupParentData(RenderObject* child) {
    if (!child->parentData) child->parentData = std::make_unique<ParentData>();
  }
  // Shared part of box and sliver layout.
  bool beginLayout(bool constraintsChanged, bool parentUsesSize, bool tight);
  void endLayout();

 private:
  friend class PipelineOwner;
  friend class PaintingContext;
  RenderObject* parent_ = nullptr;
  PipelineOwner* owner_ = nullptr;
  int depth_ = 0;
  bool needsLayout_ = true;
  bool isRelayoutBoundary_ = false;
  bool needsPaint_ = true;
  bool compositingDirty_ = true;
  bool needsCompositing_ = false;
  bool everLaidOut_ = false;
};

}  // namespace tk
