#pragma once
// The desktop form of a sheet that holds a form: a centred card at most 440 wide and 720 tall that
// opens and leaves with the alert motion over a veiled barrier.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/snap_sheet.h"
#include "tessel_ui/shell/page_route_scope.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QString>
#include <functional>
#include <optional>

namespace tk {
class RoundedSuperellipseBorder;
}

namespace tessel {

// The form sheet's card: a rounded superellipse with 34 px corners, made once.
const std::shared_ptr<const tk::RoundedSuperellipseBorder>& formSheetShape();

// The form sheet's route; a barrier tap runs the registered dismiss handler, else maybe-pops. Owns
// its dismiss handler notifier and its motion.
class FormSheetRoute : public SheetCoverRouteMixin<tk::PopupRoute>, public AlertHostRoute {
 public:
  FormSheetRoute(std::optional<Color> cardColor, Color barrierColor, QString barrierLabel,
                 std::function<tk::ViewPtr(tk::BuildContext&)> builder);
  ~FormSheetRoute() override;
  std::optional<Color> cardColor;  // none: the page surface colour
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  DismissHandlerNotifier dismissHandler{nullptr};

  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation*, tk::Animation*, tk::ViewPtr child) override;
  tk::ViewPtr buildModalBarrier() override;
  void dispose() override;
  rt::Future<void> dismiss();

 private:
  AlertMotion motion_{*this};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessel
