/*
 * Builds a scrolling list of support rows that follows the remote configuration. The configuration
 * is first reduced to three flags, then each set flag adds one row whose tap handler opens its
 * destination. The builder watches the configuration, so a change rebuilds the rows, while user
 * and subscription are only read on a tap.
 */
#include "verdane/pages/account/account_support.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/chat/chat_pages.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/pages/knowledge/knowledge_pages.h"
#include "verdane/pages/tickets/ticket_pages.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/list_item.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

// The braces fill the flags by position (tickets, customer service, knowledge), and as all three
// are bool, a swapped pair would still compile. With onlineTicket 0, crisp " " and knowledgeCenter
// 1 the result is {false, false, true}, because a blank crisp counts as empty.
AccountSupportRows accountSupportRows(const std::optional<RemoteConfig>& config) {
  if (!config) return {true, false, true};
  return {config->onlineTicket != 0, !config->crisp.trimmed().isEmpty(), config->knowledgeCenter != 0};
}

namespace {

ViewPtr row(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& title, tk::Fn<void()> onTap) {
  const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto icon = mk<tessel::GlyphIcon>(std::move(glyph));
  icon->size = 22;
  icon->color = scheme.primary;
  auto item = mk<widgets::ListItem>(mk<tk::Text>(title));
  item->leading = icon;
  item->onTap = std::move(onTap);
  return item;
}

}  // namespace

ViewPtr AccountSupportPage::build(tk::BuildContext&) const {
  // Copied so the builder lambda holds its own string and not a pointer to this view.
  const QString frameTitle = title;
  return mk<tk::Consumer>([frameTitle](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
    const AppLocalizations& texts = widgets::AppContextExtension::appLocalizations(ctx);
    const AccountSupportRows shown = accountSupportRows(ref.watch(remoteConfigProvider));
    // Taps come after this builder has returned, so the handlers capture pointers, not the ref
    // parameter. Container and context must both still be alive when a row is tapped.
    sc::Container* container = &ref.container();
    tk::BuildContext* here = &ctx;
    tk::Views rows;
    if (shown.tickets)
      rows.push_back(row(ctx, SupportGlyphs::list(), texts.myTickets(), [here, container] {
        // The unread mark is cleared by the tap itself, before the list page opens.
        container->notifier(ticketUnreadProvider)->clearGlobal();
        auto opened = showSupportExtend(*here, mk<TicketListPage>());
        (void)opened;
      }));
    if (shown.customerService)
      rows.push_back(row(ctx, SupportGlyphs::headset(), texts.onlineCustomerService(), [here, container] {
        // Read at the tap, so the chat gets the records of that moment, not those of the last
        // build.
        openCustomerService(*here, container->read(userInfoProvider), container->read(subscribeInfoProvider));
      }));
    if (shown.knowledge)
      rows.push_back(row(ctx, SupportGlyphs::document(), texts.knowledgeCenter(), [here] {
        auto opened = showSupportExtend(*here, mk<KnowledgeCenterPage>());
        (void)opened;
      }));
    auto column = mk<tk::Column>(rows);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // Inside the scroll view the height is unbounded, so the column takes only what its rows need.
    column->mainAxisSize = tk::MainAxisSize::min;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    return ui::baseScaffold(frameTitle, tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets{16, top, 16, 16}, column)}));
  });
}

}  // namespace ks::pages
