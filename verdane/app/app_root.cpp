#include "verdane/app/app_root.h"
#include "tessel_ui/route_queries.h"
#include "verdane/manager/boot.h"
#include "verdane/manager/root_view.h"
#include "verdane/providers/account_services.h"
#include "verdane/ui/subscription_profile_sync.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/target_icon.h"
#include <QDir>

#include <QDesktopServices>

namespace ks {

AppShell::AppShell(std::function<void(const QUrl&)> openUrl)
    : navigator_(tessel::rootNavigatorKey()), openUrl_(std::move(openUrl)) {
  if (!openUrl_) openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

AppShell::~AppShell() = default;

void AppShell::provideTo(Bootstrap& boot) {
  widgets::IconFileCache::Options files;
  files.folder = QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("icons"));
  icons_ = std::make_unique<widgets::TargetIcons>(files);
  std::vector<sc::Override> overrides{
      sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table_)),
      sc::overrideWithValue(widgets::targetIconsProvider, icons_.get())};
  boot.provideScreens(std::make_unique<widgets::Dialogs>(navigator_, openUrl_), std::move(overrides));
}

tk::ViewPtr buildAppRoot(Bootstrap& boot, AppShell& shell) {
  RootPages pages;
  pages.navigatorKey = shell.navigatorKey();
  RootRoutes routes = shell.routes;
  // The home shell's loader works over the account clients start-up built (none: no loader).
  if (!routes.loader)
    routes.loader = ui::panelSubscriptionLoading([&boot](sc::Container& c) -> std::unique_ptr<ui::SubscriptionProfileSync> {
      AccountServices* account = boot.services().accountServices();
      if (!account) return nullptr;
      return ui::makePanelSubscriptionSync(c, *account, boot.services().remoteConfig());
    });
  pages.home = [routes] { return rootRoutePage(QStringLiteral("/"), routes); };
  pages.route = [routes](const QString& name) { return rootRoutePage(name, routes); };
  return buildRootView(boot, std::move(pages));
}

}  // namespace ks
