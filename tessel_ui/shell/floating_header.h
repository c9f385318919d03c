#pragma once
// The scrim behind a floating header, the drag handle and tool bar at the top of a compact sheet,
// and the lift that keeps a sheet page's foot on the sheet's visible bottom edge.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"

namespace tessel {

// Lays a fading scrim behind `child`: `color` at 0.9 over the solid fraction of the header, then
// easing out to nothing `scrimExtent` below the header. The scrim takes no pointers.
class FloatingHeader : public tk::StatelessView {
 public:
  FloatingHeader(tk::Color color, double solidFraction, double scrimExtent, tk::ViewPtr child)
      : color(color), solidFraction(solidFraction), scrimExtent(scrimExtent), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Color color;
  double solidFraction;
  double scrimExtent;
  tk::ViewPtr child;
};

// The stops of the scrim over the header's height plus the scrim's extent below it (`total`):
// (offset, alpha).
std::vector<std::pair<double, double>> floatingHeaderStops(double total, double scrimExtent, double solidFraction);

// A bar 28 x 4 in the scheme's onSurfaceVariant, rounded, centred with 6 above it.
class SheetDragHandle : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The tool bar of a compact sheet: a drag handle (bottom sheets) or 10 of space, the bar, 10 of
// space; 68 high with a 48 bar.
class SheetToolBar : public tk::StatelessView {
 public:
  SheetToolBar(tk::ViewPtr bar, bool isBottomSheet) : bar(std::move(bar)), isBottomSheet(isBottomSheet) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr bar;
  bool isBottomSheet;
};

// The lift of a dismissal drag and whether the sheet fits its content; dependents rebuild when
// either changes.
class SheetOverhangScope : public tk::InheritedView {
 public:
  SheetOverhangScope(const tk::ValueNotifier<double>* lift, bool fitsContent, tk::ViewPtr child)
      : InheritedView(std::move(child)), lift(lift), fitsContent(fitsContent) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    const auto& o = static_cast<const SheetOverhangScope&>(old);
    return o.lift != lift || o.fitsContent != fitsContent;
  }
  // The nearest sheet's lift notifier, or none; registers a dependency.
  static const tk::ValueNotifier<double>* of(tk::BuildContext& ctx);
  // True inside a sheet whose pages fill the detent height (it does not fit its content).
  static bool fillsDetentOf(tk::BuildContext& ctx);
  const tk::ValueNotifier<double>* lift;
  bool fitsContent;
};

// Lays out like a plain proxy and paints its child moved up by the lift it follows (none: still).
class RenderSheetOverhangLift : public tk::RenderProxyBox {
 public:
  explicit RenderSheetOverhangLift(const tk::ValueNotifier<double>* lift) : lift_(lift) {}
  void setLift(const tk::ValueNotifier<double>* lift);
  double offset() const { return lift_ ? lift_->value() : 0; }
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override;
  void applyPaintTransform(const tk::RenderObject* child, QTransform& t) const override;

 private:
  const tk::ValueNotifier<double>* lift_;
  int token_ = 0;
};

// Keeps its child (a sheet page's foot items) where it is on screen while the sheet slides down in
// a dismissal drag, by the enclosing sheet's overhang.
class SheetOverhangLift : public tk::SingleChildRenderObjectView {
 public:
  explicit SheetOverhangLift(tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override;
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const override;
};

}  // namespace tessel
