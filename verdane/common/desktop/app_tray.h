#pragma once
// What the app's tray shows: the status icon, the tooltip and the menu with its actions,
// including the texts that set the proxy variables of five shells. Owns nothing but its
// shut-down flag; the tray client and the actions are handed in.
#include "hostlink/tray_client.h"
#include "verdane/models/app/app_state.h"
#include <functional>

namespace ks::desktop {

class AppTray {
 public:
  struct Labels {
    QString show, tun, systemProxy, autoLaunch, copyEnvVar, exit, safeModeAppTitle;
  };
  struct Actions {
    std::function<void()> showWindow;
    std::function<void()> updateTun;
    std::function<void()> updateSystemProxy;
    std::function<void()> updateAutoLaunch;
    std::function<void()> handleExit;
    std::function<void(const QString& text)> copyToClipboard;
  };
  AppTray(hostlink::Tray& tray, Actions actions);

  // Shows the tray for the state; ignored after shutdown.
  QCoro::Task<> update(const TrayState& state, const Labels& labels);
  // The tray title stays empty on this platform.
  QCoro::Task<> updateTitle(bool showTitle);
  QCoro::Task<> shutdown();
  bool isShutDown() const { return shutDown_; }

  static QString getTrayIcon(bool running, bool monochrome, bool safeMode, bool tun);
  QList<hostlink::TrayMenuItem> buildMenu(const TrayState& state, const Labels& labels) const;
  // The text that sets the proxy variables of `shell` (bash, fish, nushell, cmd, powershell);
  // empty for any other shell.
  static QString envText(int64_t port, const QString& shell);

 private:
  hostlink::Tray& tray_;
  Actions actions_;
  bool shutDown_ = false;
};

}  // namespace ks::desktop
