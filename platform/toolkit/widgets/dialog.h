#pragma once
// Dialog routes and showDialog.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <QString>
#include <any>
#include <functional>
#include <optional>

namespace tk {

class Animation;

// A modal route that fades a dialog in over a dismissible barrier.
class DialogRoute : public PopupRoute {
 public:
  explicit DialogRoute(std::function<ViewPtr(BuildContext&)> builder, RouteSettings s = {});
  std::function<ViewPtr(BuildContext&)> builder;
  ViewPtr buildPage(BuildContext& ctx, Animation*, Animation*) override;
  ViewPtr buildTransitions(BuildContext& ctx, Animation* a, Animation* s, ViewPtr child) override;
};

// Pushes a dialog on the nearest (or root) navigator.
rt::Future<std::any> showDialog(BuildContext& ctx, std::function<ViewPtr(BuildContext&)> builder, bool barrierDismissible = true,
                            std::optional<Color> barrierColor = Color(0.54, 0, 0, 0), QString barrierLabel = "Dismiss",
                            bool useRootNavigator = true);

}  // namespace tk
