#pragma once
// Small pieces that dress a page in a sheet: the lift that keeps a page's foot items at the
// window's bottom edge while the sheet is dragged into dismissal, and the detail sheet. The drag
// handle, the tool bar and the floating header's scrim are in tessel_ui/shell/floating_header.h.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/shell/floating_header.h"

#include <QString>

namespace tessel {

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

// The ready-made detail page of a record (a connection, a DNS query, a captured exchange): a
// scaffold with the title and the optional action in its bar, the body below the bar's inset.
class DetailSheet : public tk::StatelessView {
 public:
  DetailSheet(QString title, tk::ViewPtr body, tk::ViewPtr action = {}) : title(std::move(title)), action(std::move(action)), body(std::move(body)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  tk::ViewPtr action;
  tk::ViewPtr body;
};

}  // namespace tessel
