#pragma once
// The kit's page route: every page the root navigator creates from a builder is one.
#include "platform/toolkit/navigator.h"

namespace tessel {

class CardPageRoute : public tk::PageRoute {
 public:
  CardPageRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, tk::RouteSettings settings = {})
      : PageRoute(std::move(settings)), builder(std::move(builder)) {}
  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override { return builder(ctx); }
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
};

}  // namespace tessel
