#pragma once
// Owns the render tree's dirty lists and runs layout and paint.
#include <functional>
#include <utility>
#include <vector>

namespace tk {

class RenderObject;
class RenderView;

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

// Owns the dirty lists of one render tree and runs layout and paint over them, shallowest first;
// asks for a frame when something becomes dirty. The root and the render objects are not owned.
class PipelineOwner {
 public:
  // Called when something became dirty (the binding schedules a frame) and when semantics changed.
  std::function<void()> onNeedVisualUpdate;
  std::function<void()> onSemanticsUpdate;
  void requestVisualUpdate() { if (onNeedVisualUpdate) onNeedVisualUpdate(); }
  // The root render object (the render view), not owned.
  void setRoot(RenderObject* root);
  RenderObject* root() const { return root_; }
  // Lays out the dirty relayout boundaries, shallowest first; objects dirtied meanwhile too.
  void flushLayout();
  void flushCompositingBits() {}
  // Repaints the dirty repaint boundaries, deepest first, into their layers.
  void flushPaint();
  bool debugDoingLayout() const { return doingLayout_; }
  bool hasDirtyNodes() const { return !layoutQueue_.empty() || !paintQueue_.empty(); }
  // The current frame's work, reset by the binding at the start of each frame.
  FrameStats stats;
  // Builds requested inside layout run through this hook (set by the binding).
  std::function<void(const std::function<void()>&)> layoutCallbackRunner;
  // Callbacks render objects ask for after this frame; the binding takes and runs them.
  void addPostFrameCallback(std::function<void()> fn) { postFrame_.push_back(std::move(fn)); }
  std::vector<std::function<void()>> takePostFrameCallbacks() { return std::exchange(postFrame_, {}); }
  // Set by markNeedsSemanticsUpdate; the binding rebuilds the semantics tree when set.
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
