#pragma once
// The reorderable sliver list and the listeners that start a row's drag.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/multi_drag.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tk {

class Animation;
class AnimationController;
class EdgeDraggingAutoScroller;
class ReorderableItemState;
class ScrollPosition;

// A lazy list whose rows can be dragged to a new place: the dragged row floats in the nearest
// overlay under the pointer, the rows it passes make room for it, and the list scrolls while the
// row reaches past the viewport's edges. `onReorder(from, to)` gets the row's old index and its
// final index (dragging row 0 below row 2 reports 0, 2); the owner then reorders its data. Rows are
// dragged through a `ReorderableDragStartListener` (or the delayed one) inside them.
class SliverReorderableList : public StatefulView {
 public:
  SliverReorderableList(int itemCount, std::function<ViewPtr(BuildContext&, int)> itemBuilder,
                        std::function<void(int, int)> onReorder)
      : itemCount(itemCount), itemBuilder(std::move(itemBuilder)), onReorder(std::move(onReorder)) {}
  int itemCount;
  std::function<ViewPtr(BuildContext&, int)> itemBuilder;
  std::function<void(int from, int to)> onReorder;
  std::function<void(int index)> onReorderStart, onReorderEnd;
  std::optional<double> itemExtent;
  // Wraps the floating copy of a row; `lift` runs 0 to 1 as it lifts and back as it drops.
  std::function<ViewPtr(ViewPtr row, int index, const Animation& lift)> proxyDecorator;
  // Makes the sliver for rows without a fixed extent (default: SliverList).
  std::function<ViewPtr(SliverChildBuilderDelegate)> sliverBuilder;
  // Scales the auto-scroll speed: min(overreach, 20) x this, in pixels per second.
  double autoScrollerVelocityScalar = 50;
  std::unique_ptr<StateBase> createState() const override;
};

// Whether the row around `ctx` is the one being dragged (false outside a reorderable list's
// rows); a view asking rebuilds when that changes. A row can so hand a keyed child over to the
// floating copy, which the proxy decorator builds, and take it back after the drop.
bool isReorderFloating(BuildContext& ctx);

// The drag state of a reorderable list: which row floats, where it would land, and the rows that
// make room. Owns the recogniser, the overlay entry of the floating row and the auto-scroller.
class SliverReorderableListState : public TickerProviderState<SliverReorderableList>, public Drag {
 public:
  SliverReorderableListState();
  ~SliverReorderableListState() override;
  // The nearest reorderable list above `ctx`, if any.
  static SliverReorderableListState* maybeOf(BuildContext& ctx);
  // Starts a drag of row `index` once `recognizer` claims the pointer of `down`.
  void startItemDragReorder(int index, const PointerEvent& down, std::unique_ptr<MultiDragGestureRecognizer> recognizer);
  // Drops an active drag without reordering.
  void cancelReorder();
  bool dragging() const { return dragIndex_.has_value(); }
  std::optional<int> dragIndex() const { return dragIndex_; }
  // Where the dragged row would land now.
  std::optional<int> insertIndex() const { return dragIndex_ ? std::optional<int>(insertIndex_) : std::nullopt; }

  void didChangeDependencies() override;
  void dispose() override;
  ViewPtr build(BuildContext& ctx) override;

  // Drag, from the recogniser.
  void update(const DragUpdateDetails& d) override;
  void end(const DragEndDetails& d) override;
  void cancel() override;

  // The row wrappers register while mounted.
  // How far row `index` moves aside for the dragged row now.
  Offset displacementFor(int index) const;
  void registerItem(ReorderableItemState* item);
  void unregisterItem(ReorderableItemState* item);

 private:
  Drag* dragStart(int index, Offset globalPosition);
  Offset restrict(Offset o) const;
  // A rectangle's extent along the list in scroll order (start, end), and back.
  std::pair<double, double> span(const Rect& r) const;
  Rect fromSpan(double start, double end) const;
  std::optional<std::pair<double, double>> gapSpan() const;
  Rect proxyRect() const;
  void updateInsertIndex();
  void finishDrop();
  void reset();
  ViewPtr buildProxy(BuildContext& ctx);

  ScrollPosition* position_ = nullptr;
  std::map<int, ReorderableItemState*> items_;
  std::unique_ptr<MultiDragGestureRecognizer> recognizer_;
  std::unique_ptr<EdgeDraggingAutoScroller> autoScroller_;
  std::unique_ptr<AnimationController> lift_, drop_;
  OverlayEntryPtr proxy_;
  std::optional<int> dragIndex_;
  int insertIndex_ = 0;
  Rect startRect_;         // the row's global rectangle when the drag started
  Offset dragOffset_;      // how far the pointer moved along the axis since
  Rect dropFrom_, dropTo_;  // the floating row's flight on drop
  bool dropping_ = false, disposing_ = false;
};

// Starts a reorder drag of row `index` of the enclosing reorderable list when a pointer goes down
// on `child` and moves along the list (at once for precise pointers).
class ReorderableDragStartListener : public StatelessView {
 public:
  ReorderableDragStartListener(int index, ViewPtr child, bool enabled = true)
      : index(index), child(std::move(child)), enabled(enabled) {}
  int index;
  ViewPtr child;
  bool enabled;
  ViewPtr build(BuildContext& ctx) const override;
  // The recogniser that claims the pointer.
  virtual std::unique_ptr<MultiDragGestureRecognizer> createRecognizer(const PointerEvent& down) const;
};

// Like ReorderableDragStartListener, but the pointer has to be held still for 500 ms first, so
// that a touch can still scroll the list.
class ReorderableDelayedDragStartListener : public ReorderableDragStartListener {
 public:
  using ReorderableDragStartListener::ReorderableDragStartListener;
  std::unique_ptr<MultiDragGestureRecognizer> createRecognizer(const PointerEvent& down) const override;
};

}  // namespace tk
