#pragma once
// Render objects: layout with relayout boundaries, painting with repaint boundaries, hit testing.
#include "platform/toolkit/foundation.h"
#include "platform/toolkit/layer.h"
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class PipelineOwner;
class PaintingContext;
class RenderObject;
class SemanticsConfiguration;
struct PointerEvent;

// Work done in the current frame; the test binding reads these to check that a frame does only
// what changed.
struct FrameStats {
  int rebuilds = 0;      // elements rebuilt
  int layouts = 0;       // performLayout calls
  int repaints = 0;      // repaint boundaries recorded again
  int paints = 0;        // paint calls on render objects
  double rasterArea = 0; // device pixels rasterised
  void reset() { *this = {}; }
};

struct HitTestEntry {
  RenderObject* target = nullptr;
  QTransform transform;  // global to the target's local coordinates
};

class HitTestResult {
 public:
  HitTestResult() { stack_.push_back(QTransform()); }
  void add(RenderObject* target) { path_.push_back({target, stack_.back()}); }
  const std::vector<HitTestEntry>& path() const { return path_; }
  // Runs `fn` with positions in a child whose origin is at `offset`.
  bool addWithPaintOffset(Offset offset, Offset position, const std::function<bool(HitTestResult&, Offset)>& fn);
  // `transform` maps the child's coordinates into ours; null when not invertible.
  bool addWithPaintTransform(const QTransform& transform, Offset position,
                             const std::function<bool(HitTestResult&, Offset)>& fn);
  bool contains(const RenderObject* r) const;

 private:
  std::vector<HitTestEntry> path_;
  std::vector<QTransform> stack_;
};

struct ParentData {
  virtual ~ParentData() = default;
};
// Configuration a wrapping view (Expanded, Positioned...) hands to the render parent of its child.
struct ParentDataConfig {
  virtual ~ParentDataConfig() = default;
};
struct BoxParentData : ParentData {
  Offset offset;
};

class RenderObject {
 public:
  RenderObject();
  virtual ~RenderObject();
  RenderObject(const RenderObject&) = delete;
  RenderObject& operator=(const RenderObject&) = delete;

  RenderObject* parent() const { return parent_; }
  PipelineOwner* owner() const { return owner_; }
  bool attached() const { return owner_ != nullptr; }
  int depth() const { return depth_; }
  std::unique_ptr<ParentData> parentData;
  std::shared_ptr<const ParentDataConfig> parentConfig;
  template <class C>
  const C* configAs() const { return dynamic_cast<const C*>(parentConfig.get()); }
  template <class P>
  P* parentDataAs() const { return static_cast<P*>(parentData.get()); }

  virtual void attach(PipelineOwner* owner);
  virtual void detach();
  virtual void visitChildren(const std::function<void(RenderObject*)>& fn) const {}
  // Child management used by elements: the render children in order. Leaves reject children.
  virtual void setRenderChildren(const std::vector<RenderObject*>& children);
  // Forgets `child` without a new list (it is being destroyed or moved).
  virtual void removeRenderChild(RenderObject* child) {}

  // Layout.
  bool needsLayout() const { return needsLayout_; }
  virtual void markNeedsLayout();
  void markParentNeedsLayout();
  bool isRelayoutBoundary() const { return isRelayoutBoundary_; }
  virtual bool sizedByParent() const { return false; }
  virtual void performResize() {}
  virtual void performLayout() = 0;
  void layoutWithoutResize();
  // Builds inside layout (lazy lists, layout builders).
  void invokeLayoutCallback(const std::function<void()>& fn);

  // Paint.
  virtual bool isRepaintBoundary() const { return false; }
  virtual bool alwaysNeedsCompositing() const { return false; }
  bool needsCompositing();
  void markNeedsCompositingBitsUpdate();
  bool needsPaint() const { return needsPaint_; }
  void markNeedsPaint();
  virtual void paint(PaintingContext& ctx, Offset offset) {}
  void paintWithContext(PaintingContext& ctx, Offset offset);
  virtual Rect paintBounds() const = 0;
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
  virtual void describeSemanticsConfiguration(SemanticsConfiguration& c) const {}
  virtual bool hasSemantics() const { return false; }
  void markNeedsSemanticsUpdate();

  // Called after the frame while attached.
  void addPostFrameCallback(std::function<void()> fn);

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

enum class TextBaseline { alphabetic, ideographic };

class RenderBox : public RenderObject {
 public:
  Size size;
  const BoxConstraints& constraints() const { return constraints_; }
  bool hasSize() const { return hasSize_; }
  void layout(const BoxConstraints& c, bool parentUsesSize = false);
  void markNeedsLayout() override;
  void performResize() override { size = computeDryLayout(constraints_); }
  void performLayout() override {}
  Rect paintBounds() const override { return Rect::fromOffsetSize({}, size); }

  // Dry layout and intrinsics, cached until the next markNeedsLayout.
  Size getDryLayout(const BoxConstraints& c);
  virtual Size computeDryLayout(const BoxConstraints& c) { return c.smallest(); }
  double getMinIntrinsicWidth(double height);
  double getMaxIntrinsicWidth(double height);
  double getMinIntrinsicHeight(double width);
  double getMaxIntrinsicHeight(double width);
  virtual double computeMinIntrinsicWidth(double height) { return 0; }
  virtual double computeMaxIntrinsicWidth(double height) { return 0; }
  virtual double computeMinIntrinsicHeight(double width) { return 0; }
  virtual double computeMaxIntrinsicHeight(double width) { return 0; }

  // Baselines from the top of the box; `onlyReal` gives nothing when the box has none of its own.
  std::optional<double> getDistanceToBaseline(TextBaseline b, bool onlyReal = false);
  virtual std::optional<double> computeDistanceToActualBaseline(TextBaseline b) { return {}; }
  std::optional<double> getDryBaseline(const BoxConstraints& c, TextBaseline b);
  virtual std::optional<double> computeDryBaseline(const BoxConstraints& c, TextBaseline b) { return {}; }

  virtual bool hitTest(HitTestResult& r, Offset position);
  virtual bool hitTestSelf(Offset position) { return false; }
  virtual bool hitTestChildren(HitTestResult& r, Offset position) { return false; }

  Offset globalToLocal(Offset global) const;
  Offset localToGlobal(Offset local) const;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  QString describe() const override;

 protected:
  void setupParentData(RenderObject* child) override {
    if (!dynamic_cast<BoxParentData*>(child->parentData.get())) child->parentData = std::make_unique<BoxParentData>();
  }
  static Offset childOffset(const RenderBox* child) { return child->parentDataAs<BoxParentData>()->offset; }
  static void setChildOffset(RenderBox* child, Offset o) { child->parentDataAs<BoxParentData>()->offset = o; }

 private:
  BoxConstraints constraints_;
  bool hasSize_ = false;
  struct Caches {
    std::map<std::pair<int, double>, double> intrinsics;
    std::map<std::tuple<double, double, double, double>, Size> dry;
    std::map<int, std::optional<double>> baselines;
    bool empty() const { return intrinsics.empty() && dry.empty() && baselines.empty(); }
  } cache_;
};

// A box with at most one child, which it sizes to by default.
class RenderProxyBox : public RenderBox {
 public:
  RenderBox* child() const { return child_; }
  void setChild(RenderBox* c);
  void setRenderChildren(const std::vector<RenderObject*>& children) override;
  void removeRenderChild(RenderObject* c) override { if (c == child_) setChild(nullptr); }
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    if (child_) fn(child_);
  }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override { return child_ ? child_->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) override { return child_ ? child_->getMaxIntrinsicWidth(h) : 0; }
  double computeMinIntrinsicHeight(double w) override { return child_ ? child_->getMinIntrinsicHeight(w) : 0; }
  double computeMaxIntrinsicHeight(double w) override { return child_ ? child_->getMaxIntrinsicHeight(w) : 0; }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override {
    return child_ ? child_->getDistanceToBaseline(b, true) : std::nullopt;
  }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset position) override;

 protected:
  RenderBox* child_ = nullptr;
};

// A box with a list of children.
class RenderContainerBox : public RenderBox {
 public:
  const std::vector<RenderBox*>& children() const { return children_; }
  void setRenderChildren(const std::vector<RenderObject*>& children) override;
  void insert(RenderBox* child, int index = -1);
  void removeChild(RenderBox* child);
  void removeRenderChild(RenderObject* c) override { if (auto* b = dynamic_cast<RenderBox*>(c)) removeChild(b); }
  void visitChildren(const std::function<void(RenderObject*)>& fn) const override {
    for (auto* c : children_) fn(c);
  }
  void defaultPaint(PaintingContext& ctx, Offset offset);
  bool defaultHitTestChildren(HitTestResult& r, Offset position);  // last child first
  std::optional<double> defaultFirstBaseline(TextBaseline b);
  std::optional<double> defaultHighestBaseline(TextBaseline b);

 protected:
  std::vector<RenderBox*> children_;
};

// The root: sizes itself to the window, a repaint boundary owning the root layer.
class RenderView : public RenderProxyBox {
 public:
  void setConfiguration(Size logicalSize, double dpr);
  Size windowSize() const { return windowSize_; }
  double devicePixelRatio() const { return dpr_; }
  bool isRepaintBoundary() const override { return true; }
  void performLayout() override;
  bool hitTest(HitTestResult& r, Offset position) override;
  void prepareInitialFrame();

 private:
  Size windowSize_{800, 600};
  double dpr_ = 1.0;
};

class PaintingContext {
 public:
  PaintingContext(ContainerLayer* container, Rect estimatedBounds);
  ~PaintingContext() { stopRecordingIfNeeded(); }
  Canvas& canvas();
  void paintChild(RenderObject* child, Offset offset);
  void stopRecordingIfNeeded();
  void addLayer(LayerPtr layer);
  using Painter = std::function<void(PaintingContext&, Offset)>;
  // Paints `fn` into `layer`, appended here.
  void pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& fn, Offset offset, std::optional<Rect> bounds = {});
  void pushClipRect(bool needsCompositing, Offset offset, const Rect& r, const Painter& fn, Clip clip = Clip::hardEdge);
  void pushClipRRect(bool needsCompositing, Offset offset, const RRect& r, const Painter& fn, Clip clip = Clip::antiAlias);
  void pushClipPath(bool needsCompositing, Offset offset, const QPainterPath& p, const Painter& fn,
                    Clip clip = Clip::antiAlias);
  void pushOpacity(Offset offset, double alpha, const Painter& fn);
  void pushTransform(bool needsCompositing, Offset offset, const QTransform& t, const Painter& fn);
  void pushColorFilter(Offset offset, const ColorFilter& f, const Painter& fn);
  static void repaintCompositedChild(RenderObject* child);
  ContainerLayer* containerLayer() const { return container_; }

 private:
  ContainerLayer* container_;
  Rect bounds_;
  std::shared_ptr<PictureLayer> current_;
  std::unique_ptr<PictureRecorder> recorder_;
};

class PipelineOwner {
 public:
  std::function<void()> onNeedVisualUpdate;
  std::function<void()> onSemanticsUpdate;
  void requestVisualUpdate() { if (onNeedVisualUpdate) onNeedVisualUpdate(); }
  void setRoot(RenderObject* root);
  RenderObject* root() const { return root_; }
  void flushLayout();
  void flushCompositingBits() {}
  void flushPaint();
  bool debugDoingLayout() const { return doingLayout_; }
  bool hasDirtyNodes() const { return !layoutQueue_.empty() || !paintQueue_.empty(); }
  FrameStats stats;
  // Builds requested inside layout run through this hook (set by the binding).
  std::function<void(const std::function<void()>&)> layoutCallbackRunner;
  void addPostFrameCallback(std::function<void()> fn) { postFrame_.push_back(std::move(fn)); }
  std::vector<std::function<void()>> takePostFrameCallbacks() { return std::exchange(postFrame_, {}); }
  bool semanticsDirty = true;

 private:
  friend class RenderObject;
  friend class RenderView;
  RenderObject* root_ = nullptr;
  std::vector<RenderObject*> layoutQueue_;
  std::vector<RenderObject*> paintQueue_;
  std::vector<std::function<void()>> postFrame_;
  bool doingLayout_ = false;
  void forget(RenderObject* r);
};

}  // namespace tk
