/*
 * Joins the app's pages to the places that open them. Navigation gets its items from a page
 * builder and a drawn glyph per destination, while the dashboard, the settings lists and the
 * account pages get tables of functions, so that they can open pages without including their
 * headers. The tables build a page only when one of their functions is called. Also here are the
 * traffic reset purchase, which turns the shop's flow into dialogs and sheets, the loader for
 * system fonts and the choice of page for a root route.
 */
#include "verdane/app/app_pages.h"
#include <cmath>
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "platform/base/logger.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/loading.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/account/shop_reset.h"
#include "verdane/features/mitm/module_consent.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_view.h"
#include "verdane/widgets/closable_dialog.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/ui/scaffold.h"
#include "verdane/pages/account/account_api.h"
#include "verdane/pages/account/account_page.h"
#include "verdane/pages/login/change_password_page.h"
#include "verdane/pages/login/gate_page.h"
#include "verdane/pages/login/login_page.h"
#include "verdane/pages/login/register_page.h"
#include "verdane/pages/login/reset_password_page.h"
#include "verdane/pages/notices/notice_page.h"
#include "verdane/pages/more/more_page.h"
#include "verdane/pages/shop/shop_pages.h"
#include "verdane/views/connection/logs_view.h"
#include "verdane/views/connection/requests_view.h"
#include "verdane/views/dashboard/dashboard_view.h"
#include "verdane/views/dashboard/widgets/profile_detail.h"
#include "verdane/views/profiles/custom/custom_profile_view.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/views/profiles/proxies/custom_proxies_view.h"
#include "verdane/views/profiles/profiles_view.h"
#include "verdane/views/proxies/providers.h"
#include "verdane/views/proxies/proxies_view.h"
#include "verdane/views/tools/theme_view.h"
#include "hostlink/platform.h"
#include "verdane/views/tools/about_view.h"
#include "verdane/views/tools/developer_view.h"
#include "verdane/views/tools/resources_view.h"
#include "verdane/views/tools/tools_view.h"
#include "verdane/views/config/network_list.h"
#include "verdane/views/config/proxy_guard.h"
#include "verdane/views/config/network/tun_settings.h"
#include "verdane/views/config/network/on_demand.h"
#include "verdane/views/config/network/network_sections.h"
#include "verdane/views/config/resources/added_rules_view.h"
#include "verdane/views/config/resources/filters_view.h"
#include "verdane/views/config/resources/landing_proxy_view.h"
#include "verdane/views/config/resources/rule_providers_view.h"
#include "verdane/views/config/resources/scripts_view.h"
#include "verdane/views/config/general/advanced_config.h"
#include "verdane/views/config/general/general_view.h"
#include "verdane/views/config/override/dns_view.h"
#include "verdane/views/config/override/ntp_view.h"
#include "verdane/views/config/override/sniffer_view.h"
#include "verdane/views/profiles/custom/icon_picker.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "tessel_ui/theme/context.h"
#include "verdane/views/dashboard/widgets/live_status_deck.h"

namespace ks {

namespace {

using tessel::Glyph;
using tessel::GlyphPtr;
using tessel::GlyphShapePtr;
using tessel::GlyphVertex;

GlyphShapePtr line(std::vector<GlyphVertex> v) { return std::make_shared<tessel::GlyphPolyline>(std::move(v), false); }
// A mark inside a body: cut out of it when the glyph is solid, so the selected glyph keeps it.
GlyphShapePtr mark(std::vector<GlyphVertex> v) {
  return std::make_shared<tessel::GlyphPolyline>(std::move(v), false, tessel::GlyphRole::detail);
}
// Takes left, top, width and height, not two corners: box(13, 3.5, 7.5, 7.5, 2) reaches from 13 to
// 20.5 across and from 3.5 to 11 down.
GlyphShapePtr box(double l, double t, double w, double h, double r) {
  return std::make_shared<tessel::GlyphBox>(tk::Rect::fromLTWH(l, t, w, h), r);
}
// `filled` changes two things together, the role and the fill flag, so a filled circle counts as
// body and an open one as line.
GlyphShapePtr circle(double x, double y, double r, bool filled = false) {
  return std::make_shared<tessel::GlyphCircle>(x, y, r, filled ? tessel::GlyphRole::body : tessel::GlyphRole::line, filled);
}
GlyphPtr glyph(std::vector<GlyphShapePtr> shapes) { return std::make_shared<Glyph>(std::move(shapes)); }

// The drawings are centred on (12, 12) and stay between 3 and 21 on both axes, e.g. circle(12, 12,
// 9). Keep a new glyph within that range so that it matches the others in size.
GlyphPtr makeGlyph(PageLabel label) {
  switch (label) {
    case PageLabel::dashboard:
      // Each box is 7.5 wide: the first column ends at 11 and the second starts at 13, which
      // leaves a gap of 2 around the centre.
      return glyph({box(3.5, 3.5, 7.5, 7.5, 2), box(13, 3.5, 7.5, 7.5, 2), box(3.5, 13, 7.5, 7.5, 2),
                    box(13, 13, 7.5, 7.5, 2)});
    case PageLabel::proxies:
      // The oval is 17 high from 3.5, so it meets the circle at top and bottom: 12 - 8.5 = 3.5 and
      // 12 + 8.5 = 20.5.
      return glyph({circle(12, 12, 8.5), line({{3.5, 12, 0}, {20.5, 12, 0}}),
                    std::make_shared<tessel::GlyphOval>(tk::Rect::fromLTWH(8, 3.5, 8, 17), tessel::GlyphRole::line)});
    case PageLabel::profiles:
      // The rows inside are marks, not lines, because they lie on the body of the box and must
      // still show when it is solid. The last row is shorter, 4 against 7.
      return glyph({box(5, 3, 14, 18, 3), mark({{8.5, 8.5, 0}, {15.5, 8.5, 0}}), mark({{8.5, 12, 0}, {15.5, 12, 0}}),
                    mark({{8.5, 15.5, 0}, {12.5, 15.5, 0}})});
    case PageLabel::tools:
      // The filled circles sit on the two lines, at y = 7 and y = 17, like the knobs of sliders.
      return glyph({line({{4, 7, 0}, {20, 7, 0}}), line({{4, 17, 0}, {20, 17, 0}}), circle(9, 7, 2.5, true),
                    circle(15, 17, 2.5, true)});
    case PageLabel::logs:
      return glyph({box(3, 4.5, 18, 15, 3), mark({{7, 9.5, 0}, {9.5, 12, 0}, {7, 14.5, 0}}),
                    mark({{12, 15, 0}, {16.5, 15, 0}})});
    case PageLabel::requests:
      // Two arrows side by side: y grows downwards, so the one at x = 9 has its head at the top,
      // at 7.5, and the one at x = 15 at the bottom, at 16.5.
      return glyph({box(3.5, 3.5, 17, 17, 4), mark({{9, 16.5, 0}, {9, 7.5, 0}}), mark({{6.5, 10, 0}, {9, 7.5, 0}, {11.5, 10, 0}}),
                    mark({{15, 7.5, 0}, {15, 16.5, 0}}), mark({{12.5, 14, 0}, {15, 16.5, 0}, {17.5, 14, 0}})});
    case PageLabel::resources:
      return glyph({box(3.5, 4, 17, 4.5, 1.5), box(5, 10, 14, 10, 2), mark({{9.5, 14, 0}, {14.5, 14, 0}})});
    case PageLabel::dns:
      return glyph({circle(12, 12, 8.5), line({{12, 3.5, 0}, {12, 20.5, 0}}), line({{3.5, 12, 0}, {20.5, 12, 0}})});
    case PageLabel::plans:
      return glyph({std::make_shared<tessel::GlyphArc>(12, 8, 3.5, -M_PI, M_PI), box(4, 8, 16, 12.5, 3),
                    std::make_shared<tessel::GlyphArc>(12, 11, 3, M_PI * 0.15, M_PI * 0.7, tessel::GlyphRole::detail)});
    case PageLabel::profile:
      return glyph({circle(12, 12, 9), circle(12, 9.5, 3),
                    std::make_shared<tessel::GlyphArc>(12, 19.5, 5.5, -M_PI + 0.55, M_PI - 1.1)});
    case PageLabel::more:
      // Three dots 4 apart, the middle one on the centre of the ring.
      return glyph({circle(12, 12, 9), circle(8, 12, 1.3, true), circle(12, 12, 1.3, true), circle(16, 12, 1.3, true)});
  }
  // A label without a case of its own gets this plain ring, so callers never receive a null glyph.
  return glyph({circle(12, 12, 8)});
}

// A root route's page keeps its bottom inset while an on-screen keyboard opens for another.
tk::ViewPtr routed(tk::ViewPtr page) { return tk::mk<tessel::KeyboardInsetHold>(std::move(page)); }

}  // namespace

// Built once, on the first call, and shared by reference. The map holds builders, not pages, so
// each opening makes a new view. A label that is left out, such as dns, gets the placeholder from
// destinationPage.
const std::map<PageLabel, ui::PageBuilder>& registeredPages() {
  // Each destination's page plugs in here once it exists.
  static const std::map<PageLabel, ui::PageBuilder> pages{
      {PageLabel::dashboard, [](tk::BuildContext&) { return views::buildDashboardPage(); }},
      {PageLabel::requests, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::RequestsView>(); }},
      {PageLabel::logs, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::LogsView>(); }},
      {PageLabel::proxies, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::ProxiesView>(); }},
      {PageLabel::tools, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::ToolsView>(); }},
      {PageLabel::resources, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::ResourcesView>(); }},
      {PageLabel::profiles, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::ProfilesView>(); }},
      {PageLabel::more, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<pages::MorePage>(); }},
      {PageLabel::plans, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<pages::PlansFragment>(); }},
      {PageLabel::profile, [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<pages::ProfileFragment>(); }}};
  return pages;
}

tk::ViewPtr placeholderPage(QString title) {
  return ui::baseScaffold(std::move(title), tk::SizedBox::expand());
}

ui::PageBuilder destinationPage(PageLabel label) {
  const auto& pages = registeredPages();
  // An entry with an empty function counts as missing, so the builder returned here can be called
  // in either case.
  if (auto it = pages.find(label); it != pages.end() && it->second) return it->second;
  // The label is captured by value because the builder outlives this call, and the title is looked
  // up at each build rather than fixed now.
  return [label](tk::BuildContext&) { return placeholderPage(pageLabelTitle(label)); };
}

// The first call for a label inserts a null pointer and fills it; later calls return the same
// pointer, so comparing glyphs by pointer holds across rebuilds. The map takes no lock, so calls
// must come from one thread.
GlyphPtr destinationGlyph(PageLabel label) {
  static std::map<PageLabel, GlyphPtr> glyphs;
  GlyphPtr& g = glyphs[label];
  if (!g) g = makeGlyph(label);
  return g;
}

NavigationItem AppNavigationTable::item(PageLabel label, const QList<NavigationItemMode>& modes) const {
  // One builder object per destination, so that rebuilt tables compare equal.
  static std::map<PageLabel, NavigationItem> made;
  auto it = made.find(label);
  if (it == made.end()) it = made.emplace(label, ui::makeNavigationItem(label, {}, destinationGlyph(label), destinationPage(label))).first;
  // The modes go on a copy. Setting them on the stored item would carry one table's modes over
  // into the next table that asks for the same label.
  NavigationItem out = it->second;
  out.modes = modes;
  return out;
}

views::DashboardPagesPtr appDashboardPages(sc::Ref ref) {
  // Starts from a copy of the default pages: a function not replaced below keeps its default, and
  // the default object itself is left unchanged.
  auto made = std::make_shared<views::DashboardPages>(*views::defaultDashboardPages(ref));
  made->proxies = [](std::optional<QString> group) -> tk::ViewPtr { return tk::mk<views::ProxiesView>(std::move(group)); };
  made->notices = [] { return tk::mk<pages::NoticePage>(); };
  made->profiles = [] { return tk::ViewPtr(tk::mk<views::ProfilesView>()); };
  made->moduleConsent = [](int64_t moduleId) -> tk::ViewPtr { return tk::mk<features::MitmConsentDialog>(moduleId); };
  made->resetTrafficPurchase = &appResetTrafficPurchase;
  made->planDetail = [](const PlanDetail& plan) -> tk::ViewPtr { return tk::mk<pages::PlanDetailScaffold>(plan); };
  made->customProfile = [](int64_t profileId) -> tk::ViewPtr { return tk::mk<views::CustomProfileView>(profileId, false); };
  made->overrideScripts = [] { return tk::ViewPtr(tk::mk<views::ScriptsView>()); };
  made->addedRules = [] { return tk::ViewPtr(tk::mk<views::AddedRulesView>()); };
  made->chainProxy = [] { return tk::ViewPtr(tk::mk<views::LandingProxyView>()); };
  // The two flags select the segment and the filter: dns = true with activeOnly = false opens the
  // DNS segment with all statuses. The controller is the caller's and is only passed on.
  made->requests = [](bool dns, bool activeOnly, tk::ScrollController* controller) -> tk::ViewPtr {
    return tk::mk<views::RequestsView>(dns ? views::RequestsSegment::dns : views::RequestsSegment::connections,
                                       activeOnly ? ConnectionStatus::active : ConnectionStatus::all, controller);
  };
  return made;
}

// Unlike the dashboard's table, this one starts from a fresh PageLinks, so a link not set below
// keeps whatever PageLinks itself starts with. The ref is not needed, hence unnamed.
ui::PageLinksPtr appPageLinks(sc::Ref) {
  auto made = std::make_shared<ui::PageLinks>();
  made->customProxies = [] { return tk::mk<views::CustomProxiesView>(); };
  made->profiles = [] { return tk::ViewPtr(tk::mk<views::ProfilesView>()); };
  // Each family's page plugs in here once it exists.
  made->tools = [] { return tk::mk<views::ToolsView>(); };
  made->requests = [] { return tk::ViewPtr(tk::mk<views::RequestsView>()); };
  made->logs = [] { return tk::ViewPtr(tk::mk<views::LogsView>()); };
  made->themeSettings = [] { return tk::mk<views::ThemeView>(); };
  made->about = [] { return tk::mk<views::AboutView>(); };
  made->developer = [] { return tk::mk<views::DeveloperView>(); };
  made->resources = [] { return tk::mk<views::ResourcesView>(); };
  made->networkSettings = [] { return views::networkSettingsPage(); };
  made->scripts = [] { return tk::ViewPtr(tk::mk<views::ScriptsView>()); };
  made->globalAddedRules = [] { return tk::ViewPtr(tk::mk<views::AddedRulesView>()); };
  made->ruleProviders = [] { return tk::ViewPtr(tk::mk<views::ClashProvidersView>()); };
  made->filters = [] { return tk::ViewPtr(tk::mk<views::FiltersView>()); };
  made->generalSettings = [] { return tk::mk<views::GeneralView>(); };
  made->advancedConfig = [] { return tk::mk<views::AdvancedConfigView>(); };
  // Passes an empty id on to the view, whereas the two links below return a null view for it;
  // their callers must test the result before showing it.
  made->dnsSettings = [](std::optional<int64_t> id) { return views::dnsView(id); };
  // NTP and the sniffer are set per profile only.
  made->ntpSettings = [](std::optional<int64_t> id) { return id ? views::ntpView(*id) : tk::ViewPtr(); };
  made->snifferSettings = [](std::optional<int64_t> id) { return id ? views::snifferView(*id) : tk::ViewPtr(); };
  made->logLevelItem = [] { return tk::mk<views::LogLevelItem>(); };
  made->iconGrid = [](const std::vector<std::pair<QString, QString>>& icons) -> tk::ViewPtr {
    // Copied into a list of its own because the builder below runs after this call has returned,
    // when the reference to `icons` may no longer be valid. The builder captures the list by value
    // for the same reason.
    QList<IconSetIcon> list;
    for (const auto& [name, url] : icons) list << IconSetIcon{name, url};
    // The icon-set preview: the picker's grid without a selection or picks, clear of the bar and the foot.
    return tk::mk<tk::Builder>([list](tk::BuildContext& ctx) -> tk::ViewPtr {
      namespace cx = tessel::BuildContextExtension;
      // The space above and below is part of the scrolled content, so icons can pass under the bar
      // while the first and last rows can still be scrolled clear of it. The empty string means
      // that no icon is selected.
      return tk::mk<views::IconGridScrollView>(tk::Views{
          tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(-1, cx::contentTopPadding(ctx))),
          tk::mk<views::SliverIconGrid>(list, QString()),
          tk::mk<tk::SliverToBoxAdapter>(tk::mk<tk::SizedBox>(-1, cx::bottomInset(ctx) + 20))});
    });
  };
  made->proxyGuardItem = [] { return tk::mk<views::ProxyGuardItem>(); };
  made->proxyGuardIntervalItem = [] { return tk::mk<views::ProxyGuardIntervalItem>(); };
  made->systemProxySection = [] { return tk::ViewPtr(tk::mk<views::SystemProxySection>()); };
  made->networkOptionsSection = [] { return tk::ViewPtr(tk::mk<views::NetworkOptionsSection>()); };
  made->outboundItems = [] { return views::outboundItems(); };
  made->onDemand = [] { return tk::ViewPtr(tk::mk<views::OnDemandView>()); };
  made->tunSection = [] { return tk::ViewPtr(tk::mk<views::TunSection>()); };
  // With a profile id this opens that profile's own TUN page; without one it opens the general
  // network settings page.
  made->tunSettings = [](std::optional<int64_t> profileId) -> tk::ViewPtr {
    if (profileId) return tk::mk<views::TunView>(*profileId);
    return views::networkSettingsPage();
  };
  made->liveStatusPreview = [](tk::BuildContext& ctx) { views::showLiveStatusPreview(ctx); };
  made->externalProviders = [] { return tk::mk<views::ExternalProvidersSection>(); };
  made->renameProfile = [](tk::BuildContext& ctx, sc::Container& c, Profile p, bool selectAll) {
    return views::renameProfile(ctx, c, std::move(p), selectAll);
  };
  made->profilePreview = [](const Profile& profile) -> tk::ViewPtr { return tk::mk<views::PreviewProfileView>(profile); };
  return made;
}

pages::AccountPagesPtr appAccountPages(sc::Ref ref) {
  auto made = std::make_shared<pages::AccountPages>();
  // The dashboard's table is built only to borrow its plan page, so that a plan opens the same way
  // from both places.
  const views::DashboardPagesPtr dashboard = appDashboardPages(ref);
  made->planDetail = dashboard->planDetail;
  made->resetTrafficPurchase = &appResetTrafficPurchase;
  made->orders = [] { return tk::mk<pages::OrdersSheet>(true); };
  made->checkoutScreen = &pages::shopCheckoutScreen;
  made->tools = [] { return tk::mk<views::ToolsView>(); };
  return made;
}

// Runs as a coroutine over several dialogs, during which the page behind `ctx` may go away. The
// shop's flow runs in startResetTrafficPurchase; this function gives it callbacks for each thing
// it shows or asks.
QCoro::Task<void> appResetTrafficPurchase(tk::BuildContext& ctx, int64_t planId) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  widgets::Dialogs* dialogs = c ? widgets::dialogsOf(*c) : nullptr;
  AccountServices* account = nullptr;
  if (c) {
    try {
      // The pointer stays null both when reading the provider throws and when the panel is of
      // another type. The two cases end alike below, with a warning in the log and no dialog.
      account = dynamic_cast<AccountServices*>(c->read(accountPanelProvider));
    } catch (...) {
    }
  }
  if (!dialogs || !account) {
    commonPrint().log(QStringLiteral("traffic reset: no account panel"), LogLevel::warning);
    co_return;
  }
  // The token expires with the element, so the callbacks can tell whether `at` still points to
  // something. They must test the token first and only then call at->mounted(); the other way
  // round would read a dead context.
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  // Shared by showLoading and closeLoading, which is how the second closes the dialog that the
  // first opened.
  auto closer = std::make_shared<widgets::DialogCloser>();
  account::ResetTrafficScreen screen;
  screen.mounted = [life, at] { return !life.expired() && at->mounted(); };
  screen.confirm = [dialogs](QString title, QString text) -> QCoro::Task<bool> {
    widgets::MessageOptions options;
    options.title = std::move(title);
    auto asking = dialogs->showMessage(std::move(text), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // Only an explicit yes goes on: a dialog closed without an answer gives an empty optional,
    // which compares unequal to true.
    co_return answer == true;
  };
  screen.showLoading = [dialogs, closer](QString title, QString text) {
    auto spinner = tk::mk<tessel::ActivityIndicator>();
    auto row = tk::mk<tk::Row>(tk::Views{spinner, tk::mk<tk::SizedBox>(16, 0), tk::Flexible(tk::mk<tk::Text>(text))});
    auto dialog = tk::mk<tessel::AlertDialog>(title, row);
    // The dialog's result is not awaited, since the purchase has to go on while the spinner shows.
    // The PopScope callback returns false to refuse a back step, so the dialog stays until
    // closeLoading asks for it to close.
    auto shown = dialogs->showCommonDialog(
        tk::mk<widgets::ClosableDialog>(tk::mk<tk::PopScope>(dialog, [] { return false; }), closer), nullptr, false);
    (void)shown;
  };
  screen.closeLoading = [closer] { closer->request(); };
  screen.errorBanner = [dialogs](QString text, std::function<void()> onTap) {
    dialogs->showBanner(text, BannerLevel::error, std::move(onTap));
  };
  screen.showOrders = [life, at] {
    // The purchase may end after the user has left the page; then no sheet is opened.
    if (!life.expired() && at->mounted()) pages::showOrdersSheet(*at);
  };
  // Copies the payment field by field into the payment page's own request type, so a field added
  // to one must be added here too. The token and the context go along instead of being tested
  // here.
  screen.openPaymentPage = [life, at](account::ResetTrafficPayment payment) {
    pages::PaymentRequest request;
    request.tradeNo = payment.tradeNo;
    request.planId = payment.planId;
    request.period = payment.period;
    request.listAmount = payment.listAmount;
    request.payAmount = payment.payAmount;
    return pages::openPaymentPageIfShown(life, at, std::move(request));
  };
  // `account` and `dialogs` are plain pointers used until the flow ends, so their owners must
  // outlive it.
  auto run = account::startResetTrafficPurchase(account->shop(), std::move(screen), planId);
  co_await std::move(run);
}

tk::ViewPtr signInThemePage() { return tk::mk<views::ThemeView>(); }

// Returns a loader, not the fonts: nothing is asked of the system until the loader is called, and
// each call asks again.
views::FontFamilyLoader appFontFamilyLoader() {
  return [] {
    auto done = std::make_shared<rt::Completer<QStringList>>();
    // Takes the completer as a parameter instead of a capture. A coroutine keeps its parameters in
    // its own frame, while captures live in the lambda object, which is gone once the loader
    // returns.
    auto ask = [](std::shared_ptr<rt::Completer<QStringList>> d) -> QCoro::Task<> {
      try {
        auto asking = hostlink::systemFontFamilies();
        const QList<QString> families = co_await std::move(asking);
        d->complete(QStringList(families));
      } catch (...) {
        // Failure completes the future too; otherwise whoever waits for the fonts would wait for
        // ever. The exception has to be taken here, inside the handler, where it is still current.
        d->completeError(std::current_exception());
      }
    };
    rt::spawn(ask(done), QStringLiteral("system font families"));
    // Returned without waiting for the task, so the caller gets a future that may still be open.
    return done->future();
  };
}

// An unknown name leads to the gate page instead of failing, so a mistyped route shows up as that
// page. Only the home page needs something from `routes`.
tk::ViewPtr rootRoutePage(const QString& name, const RootRoutes& routes) {
  if (name == QLatin1String("/home")) return routed(tk::mk<ui::HomePage>(routes.loader));
  if (name == QLatin1String("/login")) return routed(tk::mk<pages::LoginPage>());
  if (name == QLatin1String("/register")) return routed(tk::mk<pages::RegisterPage>());
  if (name == QLatin1String("/reset_password")) return routed(tk::mk<pages::ResetPasswordPage>());
  if (name == QLatin1String("/change_password")) return routed(tk::mk<pages::ChangePasswordPage>());
  return routed(tk::mk<pages::GatePage>());
}

void showLoginAfterSessionEnd(tk::NavigatorState* nav) {
  // The predicate is false for every route, so none is kept under the login page and going back
  // cannot return to a page of the ended session. A null navigator does nothing.
  if (nav) nav->pushNamedAndRemoveUntil(QStringLiteral("/login"), [](tk::Route&) { return false; });
}

}  // namespace ks
