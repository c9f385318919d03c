/*
 * Looks up the inherited selection style; without a scope both colours come back unset.
 */
#include "platform/toolkit/widgets/default_selection_style.h"
#include "platform/toolkit/widgets/element.h"

namespace tk {

SelectionStyle DefaultSelectionStyle::of(BuildContext& ctx) {
  auto* d = ctx.dependOn<DefaultSelectionStyle>();
  return d ? d->style : SelectionStyle{};
}

}  // namespace tk
