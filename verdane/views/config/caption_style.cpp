/*
 * Builds the caption style from the theme found through the context, replacing just its colour and
 * leaving the kit's other text settings.
 */
#include "verdane/views/config/caption_style.h"

#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"

namespace ks::views {

tk::TextStyle captionStyle(tk::BuildContext& ctx) {
  tk::TextStyle s = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1);
  s.color = tessel::BuildContextExtension::colorScheme(ctx).onSurfaceVariant;
  return s;
}

}  // namespace ks::views
