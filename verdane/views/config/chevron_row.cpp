/*
 * Builds a list row whose tap handler outlives the build call, so it checks that the row still
 * exists before it runs the given action.
 */
#include "verdane/views/config/chevron_row.h"

#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"

namespace ks::views {

tk::ViewPtr chevronRow(tk::BuildContext& ctx, tk::ViewPtr title, ChevronRowOpen open) {
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  auto row = tk::mk<widgets::ListItem>(std::move(title));
  auto chevron = tk::mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
  chevron->color = tessel::BuildContextExtension::colorScheme(ctx).onSurfaceVariant;
  row->trailing = chevron;
  row->onTap = [life, at, open] {
    // The order matters: `at` is a raw pointer, and the life token tells whether it may still be
    // dereferenced to ask mounted().
    if (life.expired() || !at->mounted()) return;
    sc::Container* c = tk::ProviderScope::containerOf(*at);
    if (!c) return;
    open(*c, *at);
  };
  return row;
}

}  // namespace ks::views
