#pragma once
// The app's pages: the one place where each destination of the home shell gets its page
// factory (a destination without one shows the page frame with its label), the destinations'
// glyphs, the navigation table app state asks for items, and the root route table.
#include "verdane/views/tools/font_family.h"
#include "verdane/ui/page_links.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/ui/home_shell.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/pages/account/account_api.h"

#include <QString>
#include <functional>
#include <map>

namespace ks {

// The registered page factories, by destination.
const std::map<PageLabel, ui::PageBuilder>& registeredPages();
// The page of a destination: its registered factory, else the page frame titled with its label.
ui::PageBuilder destinationPage(PageLabel label);
tessel::GlyphPtr destinationGlyph(PageLabel label);

// The page frame with only a title, for pages not built yet.
tk::ViewPtr placeholderPage(QString title);

// Makes the navigation items with the destinations' glyphs and pages; start-up hands it to app
// state. Holds nothing but the table.
class AppNavigationTable final : public NavigationTable {
 public:
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override;
};

// What the root route table needs: the home shell's loader factory.
struct RootRoutes {
  ui::SubscriptionLoadingFactory loader;
};

// The pages the dashboard opens from other page families: the dashboard's defaults, the notice
// centre and the traffic-reset purchase.
views::DashboardPagesPtr appDashboardPages(sc::Ref ref);
// The pages the account tab opens from other page families (plan detail, traffic reset, tools).
// The builders of pages one view family places and another builds.
ui::PageLinksPtr appPageLinks(sc::Ref ref);
pages::AccountPagesPtr appAccountPages(sc::Ref ref);

// The traffic-reset purchase of the plan over the account clients and the dialogs service of the
// context's container. It ends on the payment page, which belongs to the shop pages: until they
// exist the run stops there with a log line.
QCoro::Task<void> appResetTrafficPurchase(tk::BuildContext& ctx, int64_t planId);

// The full theme page that the sign-in toolbar's theme menu opens.
tk::ViewPtr signInThemePage();
// The installed font families as the native library reports them.
views::FontFamilyLoader appFontFamilyLoader();

// The page of a root route: "/home" the home shell, "/login" the sign-in page, the account pages
// their frames, any other name the start-up gate.
tk::ViewPtr rootRoutePage(const QString& name, const RootRoutes& routes);

// After an ended panel session: the navigator's whole stack gives way to "/login"; nothing
// without a navigator (the window is not built yet).
void showLoginAfterSessionEnd(tk::NavigatorState* nav);

}  // namespace ks
