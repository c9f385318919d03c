#pragma once
// The card registry: for each dashboard card kind its label, description, whether it is pinned
// or addable, and the card drawn for it.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"
#include <QList>
#include <QString>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views::DashboardWidgetView {

QString label(const AppLocalizations& l10n, DashboardWidget kind);
std::optional<QString> description(const AppLocalizations& l10n, DashboardWidget kind);
// currentOutbound, userSubscription, outboundMode: always present, first, never removed.
bool pinned(DashboardWidget kind);
// Neither pinned nor retired.
bool addable(DashboardWidget kind);
bool retired(DashboardWidget kind);
const QList<DashboardWidget>& pinnedKinds();
// Offered on `platform`.
bool offeredOn(DashboardWidget kind, SupportPlatform platform);
// The stored list normalised and cut to the kinds offered on `platform`, in order.
QList<DashboardWidget> shownKinds(const QList<DashboardWidget>& stored, SupportPlatform platform);

// The card of a kind.
tk::ViewPtr cardOf(DashboardWidget kind);
// The cards the desktop grid builds with its own settings.
tk::ViewPtr serviceStatusCard(int columns);
tk::ViewPtr desktopSubscriptionCard();
// The lead-ins above the cards; none while their views are not built.
tk::ViewPtr noticeBarLeadIn();
tk::ViewPtr carouselLeadIn();
// The toolbar's core status button and the bar's live-status indicator.
tk::ViewPtr coreStatusButton();
tk::ViewPtr liveStatusButton();

}  // namespace ks::views::DashboardWidgetView
