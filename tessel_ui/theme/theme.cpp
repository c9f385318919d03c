/*
 * Publishes a theme and its icon settings to a subtree and resolves text styles against the
 * nearest theme. Lookups fall back to defaults when no scope encloses the context.
 */
#include "tessel_ui/theme/theme.h"

#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/carried_scopes.h"
#include "platform/toolkit/widgets/element.h"

#include "tessel_ui/theme/text_style.h"

#include <typeinfo>
#include <utility>

namespace tessel {

IconThemeData IconThemeScope::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<IconThemeScope>();
  return s ? s->data : IconThemeData{};
}

tk::ViewPtr Theme::build(tk::BuildContext&) const {
  // A nested theme goes with the popups, menus, dialogs and sheets opened inside it.
  static const bool carried = [] {
    // Registered once per process, by the static initializer on the first build. Wrapping creates
    // a whole Theme, not just the inherited part, so the carried subtree gets its icon scope too.
    tk::carryScopesOfType(typeid(InheritedTheme), [](const tk::InheritedView& v, tk::ViewPtr child) {
      return static_cast<const InheritedTheme&>(v).wrap(std::move(child));
    });
    return true;
  }();
  (void)carried;
  // `data` must not be null here, since the icon settings are read from it.
  return tk::mk<InheritedTheme>(data, tk::mk<IconThemeScope>(data->iconTheme(), child));
}

ThemeDataPtr Theme::of(tk::BuildContext& ctx) {
  const auto* t = ctx.dependOn<InheritedTheme>();
  return t ? t->data : ThemeData::fallback();
}

tk::TextStyle AppTextStyles::of(tk::BuildContext& ctx, AppTextStyle role, bool emphasized) {
  return resolve(*Theme::of(ctx), role, emphasized);
}

tk::TextStyle AppTextStyles::customOf(tk::BuildContext& ctx, double size, double lineHeight, int weight) {
  return custom(*Theme::of(ctx), size, lineHeight, weight);
}

}  // namespace tessel
