#pragma once
// The modal side sheet of the desktop: a full-height panel that slides in from the right edge over
// a dismissing barrier.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/shell/drag_back.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace tessel {

// The width of a side sheet in a window `windowWidth` wide: 40 % of it, within 360 to 560 (and
// never wider than the window, which the layout sees to).
double sideSheetWidthFor(double windowWidth);

// The side sheet's route: 300 ms in, 200 ms out, dragged away toward the end edge; the barrier's
// semantics leave out the strip the sheet covers; the route below follows it as a covering sheet.
// Owns its clip notifier.
class ModalSideSheetRoute : public SheetCoverRouteMixin<DragBackRouteMixin<tk::PopupRoute>> {
 public:
  ModalSideSheetRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, std::optional<Color> barrierColor,
                      std::optional<Color> backgroundColor, QString label);
  ~ModalSideSheetRoute() override;
  std::unique_ptr<tk::AnimationController> createAnimationController() override;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildModalBarrier() override;
  void dispose() override;
  // Stores new insets for the barrier's semantics; false when they are the ones it has.
  bool didChangeBarrierSemanticsClip(tk::EdgeInsets insets);
  const tk::ValueNotifier<tk::EdgeInsets>& barrierSemanticsClip() const { return clip_; }

  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  std::optional<Color> backgroundColor;  // none: the elevated theme's page colour
  QString barrierOnTapHint;
  // When set, the scrim's colour is read at each build (barrierColor only says whether there is
  // one), so that it follows a theme that changes while the sheet is open.
  std::function<Color(tk::BuildContext&)> barrierColorOf;

 private:
  tk::ValueNotifier<tk::EdgeInsets> clip_{tk::EdgeInsets{}};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Pushes a side sheet built by `builder` on the sheet navigator of `ctx`; the future completes with
// the value it is popped with (empty when dismissed).
rt::Future<std::any> showModalSideSheet(tk::BuildContext& ctx, std::function<tk::ViewPtr(tk::BuildContext&)> builder,
                                        std::optional<Color> barrierColor = {}, std::optional<Color> backgroundColor = {},
                                        std::function<Color(tk::BuildContext&)> barrierColorOf = {});

}  // namespace tessel
