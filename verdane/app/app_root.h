#pragma once
// The application's root: the root view of start-up with the app's pages, and what the app's
// screens hand start-up before it builds the container (the dialogs and the navigation table).
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/navigator.h"
#include "verdane/app/app_pages.h"
#include "verdane/manager/app_state_manager.h"

#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

namespace ks::widgets {
class AppUpdatePrompts;
class TargetIcons;
}
namespace ks::pages {
class PanelSignIn;
}
namespace ks::desktop {
class AppIconSource;
}

namespace ks {

class Bootstrap;
class DesktopUpdatePlatform;
class AgeKeyPrompt;

// What the app's screens share for the life of the process: the root navigator's key (the kit's)
// and the navigation table. Owned by whoever runs the app; it outlives the boot object's container.
class AppShell {
 public:
  // `openUrl` hands confirmed links to the system browser and says whether one took them (none:
  // the desktop's opener).
  explicit AppShell(std::function<bool(const QUrl&)> openUrl = {});
  ~AppShell();
  // Gives start-up the dialogs service and the screens' overrides; call before its init.
  void provideTo(Bootstrap& boot);
  const std::shared_ptr<tk::GlobalKey<tk::NavigatorState>>& navigatorKey() const { return navigator_; }
  RootRoutes routes;

 private:
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> navigator_;
  std::function<bool(const QUrl&)> openUrl_;
  AppNavigationTable table_;
  // The icon caches of proxy groups and icon sets, in the data directory's "icons" folder.
  std::unique_ptr<widgets::TargetIcons> icons_;
  // The update check's dialogs over the dialogs service start-up owns.
  std::unique_ptr<widgets::AppUpdatePrompts> updates_;
  // Downloads and launches the installer the update dialogs lead to.
  std::unique_ptr<DesktopUpdatePlatform> updatePlatform_;
  // Warms those caches with the icons the app state manager hands in.
  IconPrecachePort iconPrecache_;
  // The sign-in pages' port over the account clients start-up builds.
  std::unique_ptr<pages::PanelSignIn> signIn_;
  // An encrypted profile's key, asked in the dialogs service's key input.
  std::unique_ptr<AgeKeyPrompt> ageKeys_;
  // The icons of the programs that open connections, rendered into the cache's "app_icons".
  std::unique_ptr<desktop::AppIconSource> appIcons_;
  // Now and then hands the heap's free pages back to the system, so that what a page held goes
  // when the page goes.
  QTimer heapTrim_;
};

// The root view over a booted start-up object.
tk::ViewPtr buildAppRoot(Bootstrap& boot, AppShell& shell);

}  // namespace ks
