#include "verdane/views/config/network_list.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/theme/context.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/preview_choice.h"

#include <algorithm>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

namespace {

// A section the settings family has not built yet takes no room.
ViewPtr orNothing(ViewPtr v) { return v ? v : tk::SizedBox::shrink(); }

}  // namespace

ViewPtr NetworkListView::build(tk::BuildContext& ctx) const {
  const ui::PageLinksPtr links = ui::pageLinksOf(ctx);
  tk::Views outbound = links->outboundItems ? links->outboundItems() : tk::Views{};
  tk::Views entries{
      orNothing(ui::buildLinked(ctx, "system proxy section", [](const ui::PageLinks& p) { return p.systemProxySection ? p.systemProxySection() : nullptr; })),
      orNothing(ui::buildLinked(ctx, "network options section",
                                [](const ui::PageLinks& p) { return p.networkOptionsSection ? p.networkOptionsSection() : nullptr; })),
      orNothing(ui::buildLinked(ctx, "tun section", [](const ui::PageLinks& p) { return p.tunSection ? p.tunSection() : nullptr; })),
      widgets::generateSection(outbound, currentAppLocalizations().outbound()),
  };
  const double top = std::max(0.0, ctxx::sectionsTopPadding(ctx));
  return tk::ListView::builder(
      int(entries.size()), [entries](tk::BuildContext&, int i) { return entries[size_t(i)]; }, std::nullopt, nullptr,
      widgets::pageInsets(ctx, top, ctxx::bottomInset(ctx) + 16));
}

ViewPtr networkSettingsPage() { return ui::baseScaffold(currentAppLocalizations().network(), mk<NetworkListView>()); }

}  // namespace ks::views
