/*
 * Keeps the tree's links and dirty flags consistent. A mark climbs from the changed object to its
 * nearest boundary, which enters the owner's queue and asks for a frame; it stops early at an
 * object already marked. Adopting and dropping children update parent, depth and owner, then mark
 * the parent. Exceptions from performLayout and paint are reported here, so that one failing
 * object does not end the pass.
 */
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/rendering/semantics.h"
#include <QString>
#include <QTransform>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tk {

QString demangledName(const std::type_info& t);
RenderObject::RenderObject() = default;
RenderObject::~RenderObject() {
  // The owner's queues hold raw pointers, so this object must leave them before it goes.
  if (owner_) owner_->forget(this);
  // A pointer that went down on it may still be routed here.
  HitTestResult::forgetTarget(this);
}

void RenderObject::attach(PipelineOwner* owner) {
  owner_ = owner;
  // The mark methods return at once when the flag is set, so it is cleared first to let the object
  // reach the new owner's queue. An object never laid out is left to its parent.
  if (needsLayout_ && everLaidOut_) {
    needsLayout_ = false;
    markNeedsLayout();
  }
  if (needsPaint_ && layer) {
    needsPaint_ = false;
    markNeedsPaint();
  }
  visitChildren([owner](RenderObject* c) { c->attach(owner); });
}

void RenderObject::detach() {
  if (owner_) owner_->forget(this);
  owner_ = nullptr;
  visitChildren([](RenderObject* c) { c->detach(); });
}

void RenderObject::setRenderChildren(const std::vector<RenderObject*>& children) {
  Q_ASSERT_X(children.empty(), "setRenderChildren", "this render object takes no children");
}

void RenderObject::adoptChild(RenderObject* child) {
  // The former parent lets go first, so the child is not held by two parents.
  if (child->parent_ && child->parent_ != this) child->parent_->removeRenderChild(child);
  setupParentData(child);
  child->parent_ = this;
  // The whole subtree is renumbered because the flushes sort by depth: under a parent at depth 3
  // the child gets 4 and its children 5.
  std::function<void(RenderObject*, int)> redepth = [&](RenderObject* r, int d) {
    r->depth_ = d;
    r->visitChildren([&](RenderObject* c) { redepth(c, d + 1); });
  };
  redepth(child, depth_ + 1);
  if (attached() && !child->attached()) child->attach(owner_);
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  markNeedsSemanticsUpdate();
}

void RenderObject::dropChild(RenderObject* child) {
  child->parent_ = nullptr;
  if (child->attached()) child->detach();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  markNeedsSemanticsUpdate();
}

void RenderObject::markNeedsLayout() {
  if (needsLayout_) return;
  needsLayout_ = true;
  if (!isRelayoutBoundary_ && parent_) {
    parent_->markNeedsLayout();
  } else if (owner_) {
    owner_->layoutQueue_.push_back(this);
    owner_->requestVisualUpdate();
  }
}

// Sets the flag directly instead of queueing this object, then marks the parent even when this
// object is a boundary.
void RenderObject::markParentNeedsLayout() {
  needsLayout_ = true;
  if (parent_) parent_->markNeedsLayout();
}

bool RenderObject::beginLayout(bool constraintsChanged, bool parentUsesSize, bool tight) {
  bool boundary = !parentUsesSize || sizedByParent() || tight || !parent_;
  // A change of boundary status alone also forces a layout, even with the same constraints and a
  // clean flag.
  if (!needsLayout_ && !constraintsChanged && boundary == isRelayoutBoundary_) return false;
  isRelayoutBoundary_ = boundary;
  return true;
}

void RenderObject::endLayout() {
  needsLayout_ = false;
  everLaidOut_ = true;
  markNeedsPaint();
}

void RenderObject::layoutWithoutResize() {
  try {
    performLayout();
  } catch (...) {
    ErrorReporter::reportCurrent("rendering", "during performLayout of " + describe());
  }
  if (owner_) owner_->stats.layouts++;
  // Runs after a failure too, so the object counts as laid out and is not tried again until
  // something marks it.
  endLayout();
}

void RenderObject::invokeLayoutCallback(const std::function<void()>& fn) {
  if (owner_ && owner_->layoutCallbackRunner) owner_->layoutCallbackRunner(fn);
  else fn();
}

bool RenderObject::needsCompositing() {
  if (compositingDirty_) {
    bool v = isRepaintBoundary() || alwaysNeedsCompositing();
    // Visits all children even once the answer is true, so that none stays dirty below a clean
    // parent; a later mark stops at the first dirty object and would not reach that parent.
    visitChildren([&v](RenderObject* c) {
      if (c->needsCompositing()) v = true;
    });
    needsCompositing_ = v;
    compositingDirty_ = false;
  }
  return needsCompositing_;
}

void RenderObject::markNeedsCompositingBitsUpdate() {
  for (RenderObject* r = this; r && !r->compositingDirty_; r = r->parent_) r->compositingDirty_ = true;
}

void RenderObject::markNeedsPaint() {
  if (needsPaint_) return;
  needsPaint_ = true;
  if (isRepaintBoundary()) {
    if (owner_) {
      owner_->paintQueue_.push_back(this);
      owner_->requestVisualUpdate();
    }
  } else if (parent_) {
    parent_->markNeedsPaint();
  } else if (owner_) {
    owner_->requestVisualUpdate();
  }
}

void RenderObject::paintWithContext(PaintingContext& ctx, Offset offset) {
  // Cleared before painting, so a mark made during paint is kept for a later frame.
  needsPaint_ = false;
  if (owner_) owner_->stats.paints++;
  try {
    paint(ctx, offset);
  } catch (...) {
    ErrorReporter::reportCurrent("rendering", "during paint of " + describe());
  }
}

QTransform RenderObject::getTransformTo(const RenderObject* ancestor) const {
  QTransform t;
  const RenderObject* c = this;
  while (c != ancestor && c->parent_) {
    QTransform step;
    c->parent_->applyPaintTransform(c, step);
    // The nearer step applies first: a child at (5, 0) in a parent at (10, 20) ends at (15, 20).
    // If `ancestor` is not on the way up, the result is relative to the root.
    t = t * step;
    c = c->parent_;
  }
  return t;
}

void RenderObject::markNeedsSemanticsUpdate() {
  if (owner_) {
    owner_->semanticsDirty = true;
  }
}

void RenderObject::addPostFrameCallback(std::function<void()> fn) {
  // Without an owner the callback is dropped, not kept for a later attach.
  if (owner_) owner_->addPostFrameCallback(std::move(fn));
}

QString RenderObject::describe() const { return demangledName(typeid(*this)); }
QString RenderObject::dumpTree(int indent) const {
  QString s = QString(indent * 2, ' ') + describe() + "\n";
  visitChildren([&](RenderObject* c) { s += c->dumpTree(indent + 1); });
  return s;
}

}  // namespace tk
