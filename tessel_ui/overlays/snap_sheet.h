#pragma once
// The kit's bottom sheet: a popup route that slides a sheet up from the bottom edge on a spring,
// lets it rest at its detents, follows the finger, stacks over another snap sheet (which shrinks
// and rises behind it) and slides away again; and the scopes through which a sheet tells its
// content its lift and its dismiss handler.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/controls/snap_sheet_model.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/shell/floating_header.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tk {
class ScrollController;
}

namespace tessel {

// An asynchronous close that replaces the plain pop (a nested form's unsaved-changes check).
using DismissHandler = std::function<rt::Future<void>()>;
using DismissHandlerNotifier = tk::ValueNotifier<std::shared_ptr<const DismissHandler>>;

// The dismiss handler of the sheet route around a subtree; read without a dependency.
class SheetDismissScope : public tk::InheritedView {
 public:
  SheetDismissScope(DismissHandlerNotifier* handler, tk::ViewPtr child) : InheritedView(std::move(child)), handler(handler) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const SheetDismissScope&>(old).handler != handler;
  }
  static DismissHandlerNotifier* of(tk::BuildContext& ctx);
  DismissHandlerNotifier* handler;
};

// Runs the route's dismiss handler when one is registered, else asks its navigator to maybe pop.
rt::Future<void> dismissRoute(tk::Route& route, DismissHandlerNotifier& handler);

// The snap sheet's route: pushed and popped on a critically damped spring (about half a second for
// a full travel), a barrier that fades in with it (at 60 % over another snap sheet) and dismisses
// through `dismiss`. Owns its dismiss handler and cover-reach notifiers.
class SnapSheetRoute : public SheetCoverRouteMixin<DeferredPushRouteMixin<tk::PopupRoute>>, public SheetPresentation {
 public:
  using Builder = std::function<tk::ViewPtr(tk::BuildContext&, tk::ScrollController*)>;
  SnapSheetRoute(QString barrierLabel, Builder builder, Color barrierColor, std::vector<double> detents = {0.5625, 0.9},
                 bool fitsContent = false);
  ~SnapSheetRoute() override;

  Builder builder;
  const std::vector<double> detents;
  const bool fitsContent;
  DismissHandlerNotifier dismissHandler{nullptr};
  // The reach of the snap sheet stacked directly above, while there is one.
  tk::ValueNotifier<double> coverReach{0.0};
  SnapSheetRoute* previousSheet() const { return previousSheet_; }

  tk::SimulationPtr createSimulation(bool forward) override;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildModalBarrier() override;
  void didChangeNext(tk::Route* next) override;
  void didChangePrevious(tk::Route* previous) override;
  void dispose() override;
  // The barrier's tap and a close by drag end here.
  rt::Future<void> dismiss();

  // SheetPresentation.
  tk::Animation* presentation() const override { return animation(); }
  void dragPresentation(double value) override;
  void restorePresentation(double velocity) override;
  void closeSheet(double velocity) override;

  // When set, the scrim's colour is read at each build, so that it follows a theme that
  // changes while the sheet is open (a sheet over another gets 0.6 of it, as with the fixed one).
  std::function<Color(tk::BuildContext&)> barrierColorOf;

 private:
  tk::SimulationPtr presentationSpring(double target, double velocity) const;
  Color baseBarrierColor_;
  SnapSheetRoute* previousSheet_ = nullptr;
  double closeVelocity_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel
