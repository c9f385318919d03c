/*
 * Keeps a tree of render objects laid out, painted into layers and open to hit tests, redoing only
 * what was marked dirty. A mark climbs through the parents to the nearest boundary, which queues
 * itself on the shared PipelineOwner. flushLayout works through its queue parents first and
 * flushPaint records dirty repaint boundaries deepest first. Finishing a layout marks paint, so
 * flushLayout has to run before flushPaint for a frame to show the new sizes. PaintingContext
 * turns the paint calls into pictures and layers.
 */
#include "platform/toolkit/render_object.h"
#include <algorithm>

namespace tk {

QString demangledName(const std::type_info& t);

// ---------------------------------------------------------------- hit testing

bool HitTestResult::addWithPaintOffset(Offset offset, Offset position,
                                       const std::function<bool(HitTestResult&, Offset)>& fn) {
  // Multiplying on the right applies this step after the outer ones. The push lasts only while fn
  // runs, so a sibling tested next starts from the same transform. With offset (10, 20), position
  // (15, 25) reaches fn as (5, 5).
  stack_.push_back(stack_.back() * QTransform::fromTranslate(-offset.dx, -offset.dy));
  bool hit = fn(*this, position - offset);
  stack_.pop_back();
  return hit;
}
bool HitTestResult::addWithPaintTransform(const QTransform& t, Offset position,
                                          const std::function<bool(HitTestResult&, Offset)>& fn) {
  bool ok = false;
  QTransform inv = t.inverted(&ok);
  // A singular transform, such as a scale to zero, cannot map the point back, so the child counts
  // as missed.
  if (!ok) return false;
  stack_.push_back(stack_.back() * inv);
  bool hit = fn(*this, Offset::fromQt(inv.map(position.qt())));
  stack_.pop_back();
  return hit;
}
bool HitTestResult::contains(const RenderObject* r) const {
  return std::any_of(path_.begin(), path_.end(), [r](const HitTestEntry& e) { return e.target == r; });
}

// ---------------------------------------------------------------- RenderObject

RenderObject::RenderObject() = default;
RenderObject::~RenderObject() {
  // The queues hold raw pointers, so an entry left behind would lead a later flush to a destroyed
  // object.
  if (owner_) owner_->forget(this);
}

void RenderObject::attach(PipelineOwner* owner) {
  owner_ = owner;
  // A mark made while detached set the flag but found no owner to queue on, and markNeedsLayout
  // returns early while the flag is set. Clearing it first lets the mark climb and queue again. An
  // object never laid out is left to its parent.
  if (needsLayout_ && everLaidOut_) {
    needsLayout_ = false;
    markNeedsLayout();
  }
  // The same replay for paint; an object without a layer is recorded when its parent paints it.
  if (needsPaint_ && layer) {
    needsPaint_ = false;
    markNeedsPaint();
  }
  visitChildren([owner](RenderObject* c) { c->attach(owner); });
}

void RenderObject::detach() {
  // Has to come before owner_ is cleared, or the queue entries could no longer be reached.
  if (owner_) owner_->forget(this);
  owner_ = nullptr;
  visitChildren([](RenderObject* c) { c->detach(); });
}

void RenderObject::setRenderChildren(const std::vector<RenderObject*>& children) {
  Q_ASSERT_X(children.empty(), "setRenderChildren", "this render object takes no children");
}

void RenderObject::adoptChild(RenderObject* child) {
  // The old parent gives the child up before parent_ changes, because a dropChild run afterwards
  // would clear the new link.
  if (child->parent_ && child->parent_ != this) child->parent_->removeRenderChild(child);
  setupParentData(child);
  child->parent_ = this;
  // Both flushes sort by depth, so the whole subtree is renumbered: under a parent at depth 3 the
  // child becomes 4 and its own children 5.
  std::function<void(RenderObject*, int)> redepth = [&](RenderObject* r, int d) {
    r->depth_ = d;
    r->visitChildren([&](RenderObject* c) { redepth(c, d + 1); });
  };
  redepth(child, depth_ + 1);
  // Follows the setting of parent_, so that marks replayed by attach can climb into this tree.
  if (attached() && !child->attached()) child->attach(owner_);
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  markNeedsSemanticsUpdate();
}

// Cuts the link only: the child is not deleted, and the subclass's own child pointer or list is
// updated by the caller, as setChild and removeChild do.
void RenderObject::dropChild(RenderObject* child) {
  child->parent_ = nullptr;
  if (child->attached()) child->detach();
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
  markNeedsSemanticsUpdate();
}

void RenderObject::markNeedsLayout() {
  // A set flag ends the climb, so repeated marks cost nothing.
  if (needsLayout_) return;
  needsLayout_ = true;
  // Every object on the way up is flagged, but only the boundary or root that ends the climb is
  // queued, since its layout reaches the others.
  if (!isRelayoutBoundary_ && parent_) {
    parent_->markNeedsLayout();
  } else if (owner_) {
    owner_->layoutQueue_.push_back(this);
    owner_->requestVisualUpdate();
  }
}

// Goes past a relayout boundary, where markNeedsLayout would stop. Used when the parent depends on
// more than this object's size.
void RenderObject::markParentNeedsLayout() {
  needsLayout_ = true;
  if (parent_) parent_->markNeedsLayout();
}

bool RenderObject::beginLayout(bool constraintsChanged, bool parentUsesSize, bool tight) {
  // The subtree can change without affecting the parent if the parent ignores the size, the size
  // follows from the constraints alone, tight constraints leave one choice, or there is no parent.
  bool boundary = !parentUsesSize || sizedByParent() || tight || !parent_;
  // A change of boundary status forces a layout even when the object is clean and its constraints
  // are equal.
  if (!needsLayout_ && !constraintsChanged && boundary == isRelayoutBoundary_) return false;
  isRelayoutBoundary_ = boundary;
  return true;
}

// Also reached after a layout that threw, since the callers catch, so a failing object is not
// tried again until something marks it.
void RenderObject::endLayout() {
  needsLayout_ = false;
  everLaidOut_ = true;
  markNeedsPaint();
}

// Runs for queued objects, which keep the constraints of their last layout. A size that follows
// from those alone cannot have changed, so performResize is not called.
void RenderObject::layoutWithoutResize() {
  try {
    performLayout();
  } catch (...) {
    ErrorReporter::reportCurrent("rendering", "during performLayout of " + describe());
  }
  if (owner_) owner_->stats.layouts++;
  endLayout();
}

void RenderObject::invokeLayoutCallback(const std::function<void()>& fn) {
  if (owner_ && owner_->layoutCallbackRunner) owner_->layoutCallbackRunner(fn);
  else fn();
}

bool RenderObject::needsCompositing() {
  if (compositingDirty_) {
    bool v = isRepaintBoundary() || alwaysNeedsCompositing();
    // Visits every child even once v is true, because the call also clears the child's dirty flag.
    // A child left dirty would stop a later markNeedsCompositingBitsUpdate before it reached the
    // clean ancestors.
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

// Climbs to the nearest repaint boundary, which is queued for flushPaint. A root that is no
// boundary only requests a frame.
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
  // Cleared before painting, so that a mark made by paint itself is kept for the next frame.
  needsPaint_ = false;
  if (owner_) owner_->stats.paints++;
  try {
    paint(ctx, offset);
  } catch (...) {
    ErrorReporter::reportCurrent("rendering", "during paint of " + describe());
  }
}

// Qt applies the left operand first, so each step on the right carries the point one parent
// further up: with offsets 5 and then 10, x = 1 becomes 6, then 16. A null ancestor means the
// root.
QTransform RenderObject::getTransformTo(const RenderObject* ancestor) const {
  QTransform t;
  const RenderObject* c = this;
  while (c != ancestor && c->parent_) {
    QTransform step;
    c->parent_->applyPaintTransform(c, step);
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
  if (owner_) owner_->addPostFrameCallback(std::move(fn));
}

QString RenderObject::describe() const { return demangledName(typeid(*this)); }

QString RenderObject::dumpTree(int indent) const {
  QString s = QString(indent * 2, ' ') + describe() + "\n";
  visitChildren([&](RenderObject* c) { s += c->dumpTree(indent + 1); });
  return s;
}

// ---------------------------------------------------------------- RenderBox

void RenderBox::layout(const BoxConstraints& c, bool parentUsesSize) {
  // The hasSize_ test forces the first layout even if the constraints equal the initial value of
  // constraints_.
  bool changed = !(c == constraints_) || !hasSize_;
  if (!beginLayout(changed, parentUsesSize, c.isTight())) return;
  // Stored before the layout calls, which read them through constraints().
  constraints_ = c;
  try {
    if (sizedByParent()) performResize();
    performLayout();
  } catch (...) {
    ErrorReporter::reportCurrent("rendering", "during layout of " + describe());
  }
  hasSize_ = true;
  if (owner()) owner()->stats.layouts++;
  endLayout();
}

void RenderBox::markNeedsLayout() {
  // An empty cache means no intrinsic, dry size or baseline has been handed out since the last
  // clear, so the ordinary climb is enough.
  if (!cache_.empty()) {
    cache_ = {};
    // Our parent read our intrinsics or baselines: it must lay out again too.
    if (parent() && !needsLayout()) {
      // This call queues the box if it is a boundary; the next one carries the mark beyond it.
      RenderObject::markNeedsLayout();
      markParentNeedsLayout();
      return;
    }
  }
  RenderObject::markNeedsLayout();
}

// Remembers one result per set of four bounds until markNeedsLayout clears the cache, so
// computeDryLayout may depend only on c and on state whose changes mark layout.
Size RenderBox::getDryLayout(const BoxConstraints& c) {
  auto k = std::make_tuple(c.minWidth, c.maxWidth, c.minHeight, c.maxHeight);
  auto it = cache_.dry.find(k);
  if (it != cache_.dry.end()) return it->second;
  Size s = computeDryLayout(c);
  cache_.dry[k] = s;
  return s;
}

// The four getters share one map, keyed by index and extent: the minimum width for 100 is under
// (0, 100), the maximum height for 100 under (3, 100).
#define TK_INTRINSIC(name, idx, compute)                       \
  double RenderBox::name(double extent) {                      \
    auto k = std::make_pair(idx, extent);                      \
    auto it = cache_.intrinsics.find(k);                       \
    if (it != cache_.intrinsics.end()) return it->second;      \
    double v = compute(extent);                                \
    cache_.intrinsics[k] = v;                                  \
    return v;                                                  \
  }
TK_INTRINSIC(getMinIntrinsicWidth, 0, computeMinIntrinsicWidth)
TK_INTRINSIC(getMaxIntrinsicWidth, 1, computeMaxIntrinsicWidth)
TK_INTRINSIC(getMinIntrinsicHeight, 2, computeMinIntrinsicHeight)
TK_INTRINSIC(getMaxIntrinsicHeight, 3, computeMaxIntrinsicHeight)
#undef TK_INTRINSIC

std::optional<double> RenderBox::getDistanceToBaseline(TextBaseline b, bool onlyReal) {
  // An absent baseline is cached too. The bottom edge stands in for it only on return, so callers
  // asking with onlyReal still get nothing.
  auto it = cache_.baselines.find(int(b));
  std::optional<double> v;
  if (it != cache_.baselines.end()) v = it->second;
  else v = cache_.baselines[int(b)] = computeDistanceToActualBaseline(b);
  if (!v && !onlyReal) return size.height;
  return v;
}

std::optional<double> RenderBox::getDryBaseline(const BoxConstraints& c, TextBaseline b) {
  return computeDryBaseline(c, b);
}

bool RenderBox::hitTest(HitTestResult& r, Offset position) {
  if (size.contains(position)) {
    // Children come first and add themselves before this box does, so the path runs from the
    // deepest target outwards. hitTestSelf is not asked once a child is hit.
    if (hitTestChildren(r, position) || hitTestSelf(position)) {
      r.add(this);
      return true;
    }
  }
  return false;
}

Offset RenderBox::localToGlobal(Offset local) const {
  return Offset::fromQt(getTransformTo(nullptr).map(local.qt()));
}
Offset RenderBox::globalToLocal(Offset global) const {
  bool ok = false;
  QTransform inv = getTransformTo(nullptr).inverted(&ok);
  // A transform without an inverse yields the zero offset, which callers cannot tell from a real
  // result.
  return ok ? Offset::fromQt(inv.map(global.qt())) : Offset();
}

void RenderBox::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  if (auto* pd = dynamic_cast<BoxParentData*>(child->parentData.get())) t.translate(pd->offset.dx, pd->offset.dy);
}

QString RenderBox::describe() const {
  return RenderObject::describe() + QString(" size=(%1, %2)").arg(size.width).arg(size.height);
}

// ---------------------------------------------------------------- proxy and container

void RenderProxyBox::setChild(RenderBox* c) {
  if (c == child_) return;
  if (child_) dropChild(child_);
  child_ = c;
  if (child_) adoptChild(child_);
  markNeedsLayout();
}
void RenderProxyBox::setRenderChildren(const std::vector<RenderObject*>& children) {
  // Only the first entry is used; an empty list, or a first entry that is no RenderBox, clears the
  // child.
  setChild(children.empty() ? nullptr : dynamic_cast<RenderBox*>(children.front()));
}
void RenderProxyBox::performLayout() {
  if (child_) {
    // Passes true because the size is copied from the child: a child resized later must mark this
    // box as well.
    child_->layout(constraints(), true);
    size = child_->size;
  } else {
    size = constraints().smallest();
  }
}
Size RenderProxyBox::computeDryLayout(const BoxConstraints& c) {
  return child_ ? child_->getDryLayout(c) : c.smallest();
}
void RenderProxyBox::paint(PaintingContext& ctx, Offset offset) {
  if (child_) ctx.paintChild(child_, offset + childOffset(child_));
}
bool RenderProxyBox::hitTestChildren(HitTestResult& r, Offset position) {
  if (!child_) return false;
  // Uses the same childOffset as paint, so hits land where the child is drawn.
  return r.addWithPaintOffset(childOffset(child_), position,
                              [this](HitTestResult& rr, Offset p) { return child_->hitTest(rr, p); });
}

void RenderContainerBox::setRenderChildren(const std::vector<RenderObject*>& list) {
  std::vector<RenderBox*> next;
  for (auto* r : list)
    if (auto* b = dynamic_cast<RenderBox*>(r)) next.push_back(b);
  if (next == children_) return;
  // Children that stay are neither dropped nor adopted and so remain attached. Going from A, B, C
  // to C, A, D drops B and adopts D only.
  for (auto* c : children_)
    if (std::find(next.begin(), next.end(), c) == next.end()) dropChild(c);
  auto old = children_;
  children_ = next;
  for (auto* c : next)
    if (c->parent() != this) adoptChild(c);
  // Needed for a pure reorder, where no child was dropped or adopted to set the mark.
  markNeedsLayout();
  markNeedsCompositingBitsUpdate();
}
void RenderContainerBox::insert(RenderBox* child, int index) {
  // An index out of range, such as -1, appends.
  if (index < 0 || index > int(children_.size())) index = int(children_.size());
  children_.insert(children_.begin() + index, child);
  adoptChild(child);
}
void RenderContainerBox::removeChild(RenderBox* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  dropChild(child);
}
void RenderContainerBox::defaultPaint(PaintingContext& ctx, Offset offset) {
  for (auto* c : children_) ctx.paintChild(c, offset + childOffset(c));
}
bool RenderContainerBox::defaultHitTestChildren(HitTestResult& r, Offset position) {
  // The reverse of the paint order: the child painted last lies on top and gets the first chance.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* c = *it;
    if (r.addWithPaintOffset(childOffset(c), position, [c](HitTestResult& rr, Offset p) { return c->hitTest(rr, p); }))
      return true;
  }
  return false;
}
std::optional<double> RenderContainerBox::defaultFirstBaseline(TextBaseline b) {
  // Asks for real baselines only, so a child without one is passed over instead of giving its
  // bottom edge.
  for (auto* c : children_)
    if (auto d = c->getDistanceToBaseline(b, true)) return *d + childOffset(c).dy;
  return {};
}
std::optional<double> RenderContainerBox::defaultHighestBaseline(TextBaseline b) {
  std::optional<double> best;
  for (auto* c : children_)
    if (auto d = c->getDistanceToBaseline(b, true)) {
      double v = *d + childOffset(c).dy;
      // The smallest distance from the top is the highest. Children at dy 10 with baseline 12 and
      // at dy 0 with baseline 16 give 22 and 16, so 16 wins, while defaultFirstBaseline returns
      // 22.
      if (!best || v < *best) best = v;
    }
  return best;
}

// ---------------------------------------------------------------- RenderView

void RenderView::setConfiguration(Size s, double dpr) {
  if (s == windowSize_ && dpr == dpr_) return;
  windowSize_ = s;
  dpr_ = dpr;
  markNeedsLayout();
}
void RenderView::performLayout() {
  size = windowSize_;
  // Tight constraints and an unused size make the child a relayout boundary, so changes below it
  // do not lay out the view again.
  if (child_) child_->layout(BoxConstraints::tight(size), false);
}
// Succeeds for any position and adds the view last, so the path is never empty.
bool RenderView::hitTest(HitTestResult& r, Offset position) {
  if (child_) hitTestChildren(r, position);
  r.add(this);
  return true;
}
// Queues the view directly, since the mark methods return early when the flags are already set.
// Needs an owner, so it has to follow setRoot.
void RenderView::prepareInitialFrame() {
  layer = std::make_shared<OffsetLayer>();
  if (owner()) {
    owner()->layoutQueue_.push_back(this);
    owner()->paintQueue_.push_back(this);
  }
}

// ---------------------------------------------------------------- PaintingContext

PaintingContext::PaintingContext(ContainerLayer* container, Rect bounds) : container_(container), bounds_(bounds) {}

// Starts a picture on first use and appends its layer at once, which fixes its place among the
// siblings; the picture itself is filled in when recording stops. Do not keep the reference across
// paintChild or a push, as these can end the recording and destroy the recorder.
Canvas& PaintingContext::canvas() {
  if (!recorder_) {
    current_ = std::make_shared<PictureLayer>(bounds_);
    recorder_ = std::make_unique<PictureRecorder>(bounds_);
    container_->append(current_);
  }
  return *recorder_;
}

// Later drawing starts a new picture above any layers appended in between, which keeps the paint
// order.
void PaintingContext::stopRecordingIfNeeded() {
  if (!recorder_) return;
  current_->picture = recorder_->endRecording();
  recorder_.reset();
  current_.reset();
}

void PaintingContext::addLayer(LayerPtr layer) {
  stopRecordingIfNeeded();
  container_->append(std::move(layer));
}

void PaintingContext::paintChild(RenderObject* child, Offset offset) {
  if (child->isRepaintBoundary()) {
    stopRecordingIfNeeded();
    // A clean boundary keeps its recorded layer and only receives a new offset, so moving it needs
    // no repaint.
    if (child->needsPaint_ || !child->layer) repaintCompositedChild(child);
    child->layer->offset = offset;
    container_->append(child->layer);
  } else {
    child->paintWithContext(*this, offset);
  }
}

void PaintingContext::repaintCompositedChild(RenderObject* child) {
  if (!child->layer) child->layer = std::make_shared<OffsetLayer>();
  else child->layer->removeAllChildren();
  child->layer->fresh = true;
  if (child->owner_) child->owner_->stats.repaints++;
  PaintingContext ctx(child->layer.get(), child->paintBounds());
  // Painted from zero because the layer carries the offset, which paintChild sets.
  child->paintWithContext(ctx, Offset());
  ctx.stopRecordingIfNeeded();
}

void PaintingContext::pushLayer(std::shared_ptr<ContainerLayer> layer, const Painter& fn, Offset offset,
                                std::optional<Rect> bounds) {
  // Ends the current picture first, so that what was drawn before stays below the new layer.
  stopRecordingIfNeeded();
  layer->removeAllChildren();
  layer->fresh = true;
  container_->append(layer);
  PaintingContext child(layer.get(), bounds.value_or(bounds_));
  fn(child, offset);
  child.stopRecordingIfNeeded();
}

void PaintingContext::pushClipRect(bool needsCompositing, Offset offset, const Rect& r, const Painter& fn, Clip clip) {
  if (clip == Clip::none) return fn(*this, offset);
  Rect rr = r.shift(offset);
  if (needsCompositing) {
    QPainterPath p;
    p.addRect(rr.qt());
    pushLayer(std::make_shared<ClipPathLayer>(LayerKind::clipRect, p, rr, clip), fn, Offset(), rr);
  } else {
    // A clip on the canvas affects only drawing in this recording, not layers appended by fn.
    // Callers have to pass needsCompositing as true if fn can add layers.
    canvas().save();
    canvas().clipRect(rr, clip != Clip::hardEdge);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushClipRRect(bool needsCompositing, Offset offset, const RRect& r, const Painter& fn, Clip clip) {
  if (clip == Clip::none) return fn(*this, offset);
  RRect rr{r.rect.shift(offset), r.radius};
  if (needsCompositing) {
    pushLayer(std::make_shared<ClipPathLayer>(LayerKind::clipRRect, rrectPath(rr), rr.rect, clip), fn, Offset(), rr.rect);
  } else {
    canvas().save();
    canvas().clipRRect(rr, clip != Clip::hardEdge);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushClipPath(bool needsCompositing, Offset offset, const QPainterPath& p, const Painter& fn,
                                   Clip clip) {
  if (clip == Clip::none) return fn(*this, offset);
  QPainterPath pp = p.translated(offset.qt());
  Rect b = Rect::fromQt(pp.boundingRect());
  if (needsCompositing) {
    pushLayer(std::make_shared<ClipPathLayer>(LayerKind::clipPath, pp, b, clip), fn, Offset(), b);
  } else {
    canvas().save();
    canvas().clipPath(pp, clip != Clip::hardEdge);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushOpacity(Offset offset, double alpha, const Painter& fn) {
  // The layer takes the offset, so fn paints from zero; passing it to both would shift the content
  // twice.
  pushLayer(std::make_shared<OpacityLayer>(alpha, offset), fn, Offset());
}

void PaintingContext::pushTransform(bool needsCompositing, Offset offset, const QTransform& t, const Painter& fn) {
  // Read from left to right: move offset to the origin, apply t, move back, so t acts about the
  // child's own origin. Scaling by 2 with offset x = 10 takes 15 to 5, 10 and then 20.
  QTransform eff = QTransform::fromTranslate(-offset.dx, -offset.dy) * t * QTransform::fromTranslate(offset.dx, offset.dy);
  if (needsCompositing) {
    pushLayer(std::make_shared<TransformLayer>(eff), fn, offset);
  } else {
    canvas().save();
    canvas().transform(eff);
    fn(*this, offset);
    canvas().restore();
  }
}

void PaintingContext::pushColorFilter(Offset offset, const ColorFilter& f, const Painter& fn) {
  pushLayer(std::make_shared<ColorFilterLayer>(f), fn, offset);
}

// ---------------------------------------------------------------- PipelineOwner

void PipelineOwner::setRoot(RenderObject* root) {
  root_ = root;
  if (root) root->attach(this);
}

void PipelineOwner::forget(RenderObject* r) {
  std::erase(layoutQueue_, r);
  std::erase(paintQueue_, r);
}

void PipelineOwner::flushLayout() {
  doingLayout_ = true;
  // Layout can queue more objects, so batches are taken until none are left.
  while (!layoutQueue_.empty()) {
    auto dirty = std::move(layoutQueue_);
    layoutQueue_.clear();
    // Shallow objects go first, because their layout often covers deeper queued ones, whose flag
    // is then clear and which the loop skips.
    std::sort(dirty.begin(), dirty.end(), [](RenderObject* a, RenderObject* b) { return a->depth_ < b->depth_; });
    for (auto* r : dirty) {
      if (r->needsLayout_ && r->owner_ == this) {
        // A boundary that has never been laid out waits for its parent.
        if (!r->everLaidOut_ && r->parent_) continue;
        r->layoutWithoutResize();
      }
    }
  }
  doingLayout_ = false;
}

void PipelineOwner::flushPaint() {
  // Takes a single batch: boundaries marked while painting wait for the next flush.
  auto dirty = std::move(paintQueue_);
  paintQueue_.clear();
  // Deepest first, so that an outer boundary finds its inner ones already recorded and reuses
  // their layers.
  std::sort(dirty.begin(), dirty.end(), [](RenderObject* a, RenderObject* b) { return a->depth_ > b->depth_; });
  for (auto* r : dirty) {
    if (r->needsPaint_ && r->owner_ == this) {
      // A boundary not yet composited is painted by its parent.
      if (!r->layer && r->parent_) continue;
      PaintingContext::repaintCompositedChild(r);
    }
  }
}

}  // namespace tk
