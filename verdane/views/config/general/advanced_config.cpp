/*
 * Lays out a hub page of two sections whose rows open other pages. One helper joins a glyph and a
 * title to a page builder, and a second one wraps pages that are reached through the page links,
 * resolving them when the page is built rather than when the row is. The loading flag is the one
 * provider watched here, and it goes straight to the scaffold.
 */
#include "verdane/views/config/general/advanced_config.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/general/general_glyphs.h"
#include "verdane/views/config/general/icon_sets.h"
#include "verdane/views/config/network_list.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

namespace {

// The page builder is passed on without being run, so making the row costs no page. The icon takes
// its colour from the theme at `ctx`, which is why a context is needed here.
ViewPtr entry(tk::BuildContext& ctx, tessel::GlyphPtr glyph, QString title, std::function<ViewPtr(tk::BuildContext&)> page) {
  auto row = widgets::ListItem::open(mk<tk::Text>(std::move(title)), std::move(page));
  auto icon = mk<tessel::GlyphIcon>(std::move(glyph));
  icon->color = ctxx::colorScheme(ctx).onSurfaceVariant;
  row->leading = icon;
  return row;
}

// A page another family builds; a link not handed in yet opens an empty frame titled as its entry.
std::function<ViewPtr(tk::BuildContext&)> linked(QString title, const char* what, std::function<ViewPtr(const ui::PageLinks&)> pick) {
  // Captures by value because the builder runs after this function has returned. `what` is copied
  // as a bare pointer, so it must name text that lives as long as the builder, as the string
  // literals below do.
  return [title, what, pick](tk::BuildContext& ctx) -> ViewPtr {
    if (ViewPtr page = ui::buildLinked(ctx, what, pick)) return page;
    return ui::baseScaffold(title, mk<tk::SizedBox>(0, 0));
  };
}

}  // namespace

ViewPtr AdvancedConfigView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const bool loading = ref.watch(loadingProvider(LoadingTag::mitm));
  const QString dns = QStringLiteral("DNS");

  // Each pick function tests its link before calling it and gives null for one that is not set,
  // which `linked` turns into the empty frame. Titles are passed twice where a link is used: once
  // for the row and once for that frame.
  tk::Views first{
      entry(ctx, generalGlyphs::network(), l.network(), [](tk::BuildContext&) { return networkSettingsPage(); }),
      entry(ctx, generalGlyphs::dns(), dns,
            linked(dns, "app-wide DNS settings", [](const ui::PageLinks& p) { return p.dnsSettings ? p.dnsSettings(std::nullopt) : nullptr; })),
      entry(ctx, generalGlyphs::rules(), l.addedRules(),
            linked(l.addedRules(), "global added rules", [](const ui::PageLinks& p) { return p.globalAddedRules ? p.globalAddedRules() : nullptr; })),
      entry(ctx, generalGlyphs::script(), l.script(),
            linked(l.script(), "scripts", [](const ui::PageLinks& p) { return p.scripts ? p.scripts() : nullptr; })),
  };
  // The icon sets page is constructed directly and so needs no link or fallback frame, unlike the
  // other three rows.
  tk::Views resources{
      entry(ctx, generalGlyphs::proxies(), l.proxies(),
            linked(l.proxies(), "custom proxies", [](const ui::PageLinks& p) { return p.customProxies ? p.customProxies() : nullptr; })),
      entry(ctx, generalGlyphs::providers(), l.ruleProviders(),
            linked(l.ruleProviders(), "rule providers", [](const ui::PageLinks& p) { return p.ruleProviders ? p.ruleProviders() : nullptr; })),
      entry(ctx, generalGlyphs::filters(), l.filters(),
            linked(l.filters(), "filters", [](const ui::PageLinks& p) { return p.filters ? p.filters() : nullptr; })),
      entry(ctx, generalGlyphs::iconSets(), l.iconSets(), [](tk::BuildContext&) -> ViewPtr { return mk<IconSetsView>(); }),
  };
  tk::Views sections{widgets::generateSection(first), widgets::generateSection(resources, l.customResources())};
  // The insets are taken from `bc`, the context inside the list, rather than from the page's own
  // context. The sections are captured by value since the builder can run after this build has
  // returned.
  auto body = tk::ListView::children({mk<tk::Builder>([sections](tk::BuildContext& bc) -> ViewPtr {
    auto column = mk<tk::Column>(sections);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    // The bottom padding adds 16 to the inset already there: an inset of 34 gives 50.
    return mk<tk::Padding>(widgets::pageInsets(bc, ctxx::sectionsTopPadding(bc), ctxx::bottomInset(bc) + 16), column);
  })});
  auto scaffold = mk<ui::Scaffold>(body);
  scaffold->title = l.advancedConfig();
  scaffold->isLoading = loading;
  return scaffold;
}

}  // namespace ks::views
