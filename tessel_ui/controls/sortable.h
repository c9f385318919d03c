#pragma once
// Sort mode: the owner of a page or section publishes it with SortModeScope; each row of a
// sortable list sits in a SortableItem, which starts a reorder drag on the row while sorting and
// tells the row's parts; SortHandle is the row's drag handle, also for keyboard users.
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/widgets/element.h"

#include <optional>

namespace tk {
class AnimationController;
}

namespace tessel {

// Whether the lists below are in sort mode.
class SortModeScope : public tk::InheritedView {
 public:
  SortModeScope(bool sorting, tk::ViewPtr child) : InheritedView(std::move(child)), sorting(sorting) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const SortModeScope&>(old).sorting != sorting;
  }
  // The nearest scope (registering a dependency), or none.
  static const SortModeScope* maybeOf(tk::BuildContext& ctx) { return ctx.dependOn<SortModeScope>(); }
  bool sorting;
};

// What a row learns from its SortableItem.
struct SortableRecord {
  int index = 0;
  bool sorting = false;
  bool operator==(const SortableRecord&) const = default;
};

// A row of a sortable list: while sort mode is on a press on it starts a reorder drag (at once for
// a mouse, after 500 ms for touch); while off it does not touch the pointer at all.
class SortableItem : public tk::StatelessView {
 public:
  SortableItem(int index, tk::ViewPtr child) : index(index), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The record of the nearest sortable item (registering a dependency), or none.
  static std::optional<SortableRecord> maybeOf(tk::BuildContext& ctx);
  static bool isSorting(tk::BuildContext& ctx) { return maybeOf(ctx).value_or(SortableRecord{}).sorting; }
  int index;
  tk::ViewPtr child;
};

// The drag handle: a 48 x 48 target with a 40 px circle and the sort glyph; "Sort" to screen
// readers. Focused, a select key or space grabs it, the arrows move its row in the nearest
// reorderable list, escape or leaving focus lets go. Its state holds focus and grab.
class SortHandle : public tk::StatefulView {
 public:
  explicit SortHandle(int index) : index(index) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int index;
};

// A row's trailing content that gives way to a SortHandle while sorting: the content shrinks
// away, the width moves to the handle's and the handle springs in from the end (650 ms); back
// over 420 ms. Its state owns the controller.
class SortableTrailing : public tk::StatefulView {
 public:
  SortableTrailing(SortableRecord record, tk::ViewPtr trailing) : record(record), trailing(std::move(trailing)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  SortableRecord record;
  tk::ViewPtr trailing;  // may be none
};

// Lays the trailing content and the handle at the end, the width between theirs by the morph's
// progress, and paints them scaled and slid by it. Listens to the controller while attached.
class RenderSortableSlot : public tk::RenderContainerBox {
 public:
  void setController(tk::AnimationController* c);
  void setSorting(bool v);
  void setRtl(bool v);
  double trailingScale() const;
  double widthProgress() const;
  double handleProgress() const;
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override;
  void applyPaintTransform(const tk::RenderObject* child, QTransform& t) const override;
  int layouts = 0;  // for tests: how often the slot laid out

 private:
  void tick();
  QTransform transformOf(const tk::RenderBox* child) const;
  tk::AnimationController* controller_ = nullptr;
  int token_ = 0;
  bool sorting_ = false, rtl_ = false;
  std::optional<double> laidOutWidthProgress_;
};

}  // namespace tessel
