/*
 * Copies out the inherited scroll behaviour, or a default-constructed one when none is found.
 */
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/element.h"

namespace tk {

ScrollBehavior ScrollConfiguration::of(BuildContext& ctx) {
  auto* c = ctx.dependOn<ScrollConfiguration>();
  return c ? c->behavior : ScrollBehavior{};
}

}  // namespace tk
