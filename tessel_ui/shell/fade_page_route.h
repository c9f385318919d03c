#pragma once
// The page route of pushes outside the mobile layout: the page fades in over 200 ms, slides
// while it is dragged back, holds its arrival and keeps its content clear of the keyboard. It is
// not a card route: a card page below it stays still.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/shell/deferred_push.h"
#include "tessel_ui/shell/drag_back.h"
#include <functional>

namespace tessel {

inline constexpr tk::Duration kFadePageDuration = tk::ms(200);

class FadePageRoute : public DeferredPushRouteMixin<DragBackRouteMixin<tk::PageRoute>> {
 public:
  explicit FadePageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder);
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::ViewPtr buildTransitions(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                               tk::ViewPtr child) override;
};

}  // namespace tessel
