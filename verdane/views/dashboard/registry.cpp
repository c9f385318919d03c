/*
 * Maps a dashboard card kind to its texts, its place in the layout rules and a new view that draws
 * it. The mapping is plain switches and fixed lists with no state beyond one constant list, so the
 * functions can be called in any order. A stored layout goes through shownKinds first, and each
 * kind that comes out can be handed to label, description and cardOf. The remaining builders make
 * views that need other constructor arguments or that have no kind of their own.
 */
#include "verdane/views/dashboard/registry.h"

#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/l10n/l10n.h"
#include "verdane/views/dashboard/widgets/carousel.h"
#include "verdane/views/dashboard/widgets/notice_bar.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/campus_network_card.h"
#include "verdane/views/dashboard/widgets/connection_stats.h"
#include "verdane/views/dashboard/widgets/core_status_button.h"
#include "verdane/views/dashboard/widgets/current_outbound.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/intranet_ip.h"
#include "verdane/views/dashboard/widgets/live_status_button.h"
#include "verdane/views/dashboard/widgets/memory_info.h"
#include "verdane/views/dashboard/widgets/network_speed.h"
#include "verdane/views/dashboard/widgets/outbound_mode.h"
#include "verdane/views/dashboard/widgets/profiles_card.h"
#include "verdane/views/dashboard/widgets/proxy_groups.h"
#include "verdane/views/dashboard/widgets/service_status.h"
#include "verdane/views/dashboard/widgets/speed_pill.h"
#include "verdane/views/dashboard/widgets/takeover.h"
#include "verdane/views/dashboard/widgets/user_subscription.h"

namespace ks::views::DashboardWidgetView {

using tk::mk;
using tk::ViewPtr;
using W = DashboardWidget;

// There is no default branch, so a compiler that warns about unhandled enumerators points here
// when a kind is added. The same holds for cardOf, and the two switches have to be extended
// together.
QString label(const AppLocalizations& l, W kind) {
  switch (kind) {
    case W::currentOutbound: return l.status();
    case W::userSubscription: return l.subscriptionInfo();
    case W::networkSpeed: return l.networkSpeed();
    case W::outboundMode: return l.outboundMode();
    case W::vpnButton: return QStringLiteral("VPN");
    case W::networkTakeover: return l.networkTakeover();
    case W::serviceStatus: return l.serviceStatus();
    case W::profiles: return l.profile();
    case W::proxyGroups: return l.proxyGroup();
    case W::connectionStats: return l.connectionStats();
    case W::intranetIp: return l.intranetIP();
    case W::memoryInfo: return l.memoryInfo();
    case W::campusNetwork: return l.campusNetworkMode();
    case W::landingProxyButton: return l.landingProxy();
    case W::addedRulesButton: return l.addedRules();
    case W::overrideScriptsButton: return l.overrideScript();
  }
  // Reached only by a value outside the listed kinds, for instance an integer cast to the enum;
  // the caller then gets a null string.
  return {};
}

// A kind without a description gives nullopt rather than an empty string, so a caller can leave
// the line out. Because of the default branch, a new kind has no description until a case is
// added.
std::optional<QString> description(const AppLocalizations& l, W kind) {
  switch (kind) {
    case W::currentOutbound: return l.currentOutboundDesc();
    case W::connectionStats: return l.connectionStatsDesc();
    case W::memoryInfo: return l.memoryInfoDesc();
    default: return std::nullopt;
  }
}

// The list is built on the first call and lives until the process ends, so the returned reference
// can be kept. pinned() searches this same list, which keeps the two answers from drifting apart.
const QList<W>& pinnedKinds() {
  static const QList<W> kinds{W::currentOutbound, W::userSubscription, W::outboundMode};
  return kinds;
}

bool pinned(W kind) { return pinnedKinds().contains(kind); }

// A retired kind keeps its label and its card in this registry; what it loses is being addable.
// shownKinds does not ask this function, so it does not filter retired kinds by itself.
bool retired(W kind) {
  return kind == W::networkSpeed || kind == W::proxyGroups || kind == W::profiles || kind == W::connectionStats;
}

bool addable(W kind) { return !pinned(kind) && !retired(kind); }

bool offeredOn(W kind, SupportPlatform platform) { return dashboardWidgetPlatforms(kind).contains(platform); }

// Normalising comes first and the platform filter second, and the filter only drops entries, so
// the order that normalising gives survives. The stored list is left as it was.
QList<W> shownKinds(const QList<W>& stored, SupportPlatform platform) {
  QList<W> out;
  for (W k : normalizeDashboardWidgets(stored)) {
    if (offeredOn(k, platform)) out.append(k);
  }
  return out;
}

// Builds a new view on each call, and gives a null pointer for a value outside the listed kinds.
// The service status card is made here with 2 columns; serviceStatusCard is the way to get another
// number.
ViewPtr cardOf(W kind) {
  switch (kind) {
    case W::currentOutbound: return mk<CurrentOutboundCard>();
    case W::userSubscription: return mk<UserSubscriptionSection>();
    case W::outboundMode: return mk<OutboundModeCard>();
    case W::networkTakeover: return mk<NetworkTakeoverCard>();
    case W::intranetIp: return mk<IntranetIpCard>();
    case W::overrideScriptsButton: return mk<OverrideScriptsButton>();
    case W::vpnButton: return mk<VpnCard>();
    case W::campusNetwork: return mk<CampusNetworkCard>();
    case W::networkSpeed: return mk<NetworkSpeedCard>();
    case W::landingProxyButton: return mk<LandingProxyButton>();
    case W::addedRulesButton: return mk<AddedRulesButton>();
    case W::serviceStatus: return mk<ServiceStatusCard>(2);
    case W::memoryInfo: return mk<MemoryInfo>();
    case W::profiles: return mk<ProfilesCard>();
    case W::proxyGroups: return mk<ProxyGroupsCard>();
    case W::connectionStats: return mk<ConnectionStatsCard>();
  }
  return nullptr;
}

ViewPtr serviceStatusCard(int columns) { return mk<ServiceStatusCard>(columns); }

ViewPtr desktopSubscriptionCard() { return mk<UserSubscriptionSection>(mk<UserSubscriptionCard>(true), true); }

ViewPtr noticeBarLeadIn() { return mk<ScrollingNoticeBar>(); }

ViewPtr carouselLeadIn() { return mk<DashboardCarousel>(); }

ViewPtr coreStatusButton() { return mk<CoreStatusButton>(); }

ViewPtr liveStatusButton() { return mk<LiveStatusButton>(); }

}  // namespace ks::views::DashboardWidgetView
