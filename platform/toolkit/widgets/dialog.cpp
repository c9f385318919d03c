/*
 * Shows a dialog as a route: showDialog finds a navigator, sets up a DialogRoute, carries scopes
 * from the calling context onto it and pushes it. The route wraps the built content in semantics
 * and fades it with its animation. The caller gets the future that the push returns.
 */
#include "platform/toolkit/widgets/dialog.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/transitions.h"
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

DialogRoute::DialogRoute(std::function<ViewPtr(BuildContext&)> b, RouteSettings s) : PopupRoute(std::move(s)), builder(std::move(b)) {
  barrierDismissible = true;
  barrierColor = Color(0.54, 0, 0, 0);
  barrierLabel = "Dismiss";
  transitionDuration = ms(150);
}

ViewPtr DialogRoute::buildPage(BuildContext& ctx, Animation*, Animation*) {
  SemanticsConfiguration c;
  c.scopesRoute = true;
  c.namesRoute = true;
  return mk<Semantics>(c, builder(ctx));
}

ViewPtr DialogRoute::buildTransitions(BuildContext&, Animation* a, Animation*, ViewPtr child) { return FadeTransition(a, child); }
rt::Future<std::any> showDialog(BuildContext& ctx, std::function<ViewPtr(BuildContext&)> builder, bool dismissible,
                            std::optional<Color> color, QString label, bool useRoot) {
  NavigatorState* nav = Navigator::of(ctx, useRoot);
  // Without a navigator nothing is shown, and the future is already complete with an empty value,
  // so a waiting caller does not hang.
  if (!nav) {
    rt::Completer<std::any> f;
    f.complete({});
    return f.future();
  }
  auto r = std::make_shared<DialogRoute>(std::move(builder));
  // These replace the constructor's defaults, and a colour without a value replaces the default
  // one too.
  r->barrierDismissible = dismissible;
  r->barrierColor = color;
  r->barrierLabel = label;
  tk::carryScopesFrom(*r, ctx, *nav);
  return nav->push(r);
}

}  // namespace tk
