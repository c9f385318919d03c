#include "verdane/app/app_root.h"
#include "tessel_ui/shell/route_queries.h"
#include "verdane/manager/boot.h"
#include "verdane/manager/root_view.h"
#include "verdane/pages/login/login_toolbar.h"
#include "verdane/pages/login/panel_sign_in.h"
#include "verdane/providers/account_services.h"
#include "verdane/ui/home_shell.h"
#include "verdane/ui/scaffold.h"
#include "verdane/ui/subscription_profile_sync.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/dialogs_update.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/app/app_update_platform.h"
#include "verdane/providers/action_system.h"
#include "platform/runtime/runtime.h"
#include "platform/system/process_memory.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/manager/app_services.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_profiles.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include "verdane/widgets/target_icon.h"
#include "verdane/common/desktop/app_icons.h"
#include "verdane/providers/shared_desktop.h"
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>

#include <QDesktopServices>

namespace ks {

namespace {

// The update check over the release client and remote configuration start-up builds.
widgets::AppUpdatePrompts::Parts updatePromptsParts(Bootstrap& boot, widgets::Dialogs* dialogs) {
  widgets::AppUpdatePrompts::Parts parts;
  parts.dialogs = dialogs;
  Bootstrap* b = &boot;
  parts.updateCheck = [b] { return b->services().updateCheck(); };
  parts.ensureRemoteConfigLoaded = [b]() -> QCoro::Task<> {
    panel::ConfigService* config = b->services().remoteConfig();
    if (!config) co_return;
    auto load = config->ensureOssConfigLoaded();
    co_await std::move(load);
  };
  // A silent start leaves the window hidden; an offered update brings it up.
  parts.window = [b]() -> desktop::Window* {
    SystemPorts* ports = b->container().read(systemPortsProvider);
    return ports ? ports->desktopWindow() : nullptr;
  };
  const QString version = QCoreApplication::applicationVersion();
  parts.localVersion = version.isEmpty() ? QStringLiteral(KESTROVA_APP_VERSION) : version;
  return parts;
}

// The profiles action's question for an encrypted profile's key, in the key input dialog.
class DialogAgeKeyPrompt final : public AgeKeyPrompt {
 public:
  explicit DialogAgeKeyPrompt(widgets::Dialogs* dialogs) : dialogs_(dialogs) {}
  QCoro::Task<std::optional<QString>> askAgeSecretKey() override {
    auto asking = dialogs_->showAgeSecretKeyInput();
    co_return co_await std::move(asking);
  }

 private:
  widgets::Dialogs* dialogs_;
};

}  // namespace

AppShell::AppShell(std::function<bool(const QUrl&)> openUrl)
    : navigator_(tessel::rootNavigatorKey()), openUrl_(std::move(openUrl)) {
  // False where no browser is installed: payment links then open in the app.
  if (!openUrl_) openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  // A left page's memory is freed into the heap, which keeps it resident; more than a few MB
  // free go back to the system, off the UI thread (the trim walks the heap).
  heapTrim_.setInterval(15000);
  QObject::connect(&heapTrim_, &QTimer::timeout, [] {
    QThreadPool::globalInstance()->start([] { sys::releaseFreeHeapMemory(int64_t(8) << 20); });
  });
  heapTrim_.start();
}

AppShell::~AppShell() = default;

void AppShell::provideTo(Bootstrap& boot) {
  widgets::IconFileCache::Options files;
  files.folder = QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("icons"));
  // Icons come through the app's own rules: its proxy while the engine runs (image addresses go
  // direct) and the "Verify TLS certificates" setting.
  files.proxyFor = [&boot](const QUrl& url) { return boot.services().downloads().proxyFor(url); };
  files.acceptBadCertificate = [&boot](const QSslCertificate& certificate, const QString& host, int port) {
    return boot.services().downloads().acceptsBadCertificate(certificate, host, port);
  };
  files.trustedRoots = [&boot] { return boot.services().downloads().trustedRoots(); };
  icons_ = std::make_unique<widgets::TargetIcons>(files);
  iconPrecache_.precache = [icons = icons_.get()](const QStringList& wanted) {
    rt::Future<void> warming = widgets::precacheTargetIcons(*icons, wanted);
    warming.onSettled([] {});  // each icon's failure is logged by the cache
  };
  signIn_ = std::make_unique<pages::PanelSignIn>([&boot] { return boot.services().accountServices(); },
                                                 [&boot] { return boot.services().remoteConfig(); });
  auto dialogs = std::make_unique<widgets::Dialogs>(navigator_, openUrl_, [](QString title, tk::ViewPtr body) -> tk::ViewPtr {
    return ui::baseScaffold(std::move(title), std::move(body));
  });
  ageKeys_ = std::make_unique<DialogAgeKeyPrompt>(dialogs.get());
  updates_ = std::make_unique<widgets::AppUpdatePrompts>(updatePromptsParts(boot, dialogs.get()));
  Bootstrap* b = &boot;
  updatePlatform_ = std::make_unique<DesktopUpdatePlatform>(
      [b]() -> QCoro::Task<void> {
        // The whole exit run: the installer replaces an app whose proxy, core and tray are closed.
        rt::Future<void> leave = b->container().notifier(systemActionProvider)->handleExit();
        co_await leave;
      },
      [b] { return &b->services().downloads(); },
      [d = dialogs.get()](const QString& url) { rt::spawn(d->openUrl(url), QStringLiteral("update download page")); });
  // The update folder lies in the application cache directory, beside "app_icons".
  const QString appIconFolder = QFileInfo(storage::appPath().updateDirPath()).dir().filePath(QStringLiteral("app_icons"));
  appIcons_ = std::make_unique<desktop::AppIconSource>(desktop::nativeIconLoader(appIconFolder, [] {
    // The views that are open, not every monitor attached: a second screen of another ratio
    // that shows no window of the app does not count.
    QList<double> ratios;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
      if (window->isVisible()) ratios << window->devicePixelRatio();
    return ratios;
  }));
  std::vector<sc::Override> overrides{
      sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table_)),
      sc::overrideWithValue(packageIconSourceProvider, appIcons_.get()),
      sc::overrideWithValue(widgets::targetIconsProvider, icons_.get()),
      sc::overrideWithValue(iconPrecachePortProvider, &iconPrecache_),
      sc::overrideWithValue(pages::signInPortProvider, static_cast<pages::SignInPort*>(signIn_.get())),
      sc::overrideWithValue(updatePromptsProvider, static_cast<UpdatePrompts*>(updates_.get())),
      sc::overrideWithValue(ageKeyPromptProvider, ageKeys_.get()),
      sc::overrideWithValue(appUpdatePlatformProvider, static_cast<AppUpdatePlatform*>(updatePlatform_.get())),
      sc::overrideBuild(views::dashboardPagesProvider, &appDashboardPages),
      sc::overrideBuild(pages::accountPagesProvider, &appAccountPages),
      sc::overrideBuild(ui::pageLinksProvider, &appPageLinks),
      sc::overrideWithValue(pages::signInThemePageProvider, pages::ThemePageBuilder(&signInThemePage)),
      sc::overrideWithValue(views::fontFamilyLoaderProvider, appFontFamilyLoader())};
  boot.provideScreens(std::move(dialogs), std::move(overrides));
  boot.setShowLogin([nav = navigator_] { showLoginAfterSessionEnd(nav->currentState()); });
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
  pages.pageRoute = &ui::homeRouteFor;
  // The pattern lives for the process; the root borrows it.
  pages.emojiPattern = std::shared_ptr<const QRegularExpression>(&widgets::emojiPattern(), [](const QRegularExpression*) {});
  return buildRootView(boot, std::move(pages));
}

}  // namespace ks
