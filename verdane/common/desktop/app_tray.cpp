#include "verdane/common/desktop/app_tray.h"

namespace ks::desktop {

using namespace ks::hostlink;

AppTray::AppTray(Tray& tray, Actions actions) : tray_(tray), actions_(std::move(actions)) {}

QString AppTray::getTrayIcon(bool running, bool, bool safeMode, bool tun) {
  int status = safeMode ? 4 : !running ? 1 : tun ? 3 : 2;
  return QStringLiteral("assets/images/tray/windows/status_%1.ico").arg(status);
}

QString AppTray::envText(int64_t port, const QString& shell) {
  const QString a = QStringLiteral("http://127.0.0.1:") + QString::number(port);
  const QString q = QStringLiteral("\"");
  if (shell == "bash") return "export http_proxy=" + a + " https_proxy=" + a + " all_proxy=" + a;
  if (shell == "fish") return "set -x http_proxy " + a + "; set -x https_proxy " + a + "; set -x all_proxy " + a;
  if (shell == "nushell")
    return "load-env { http_proxy: " + q + a + q + ", https_proxy: " + q + a + q + ", all_proxy: " + q + a + q + " }";
  if (shell == "cmd") return "set http_proxy=" + a + "\r\nset https_proxy=" + a;
  if (shell == "powershell") return "$env:HTTP_PROXY=" + q + a + q + "; $env:HTTPS_PROXY=" + q + a + q;
  return {};
}

QList<TrayMenuItem> AppTray::buildMenu(const TrayState& state, const Labels& labels) const {
  auto call = [](const std::function<void()>& f) { return [f] { if (f) f(); }; };
  QList<TrayMenuItem> items;
  items.append({TrayMenuAction{labels.show, call(actions_.showWindow)}});
  if (state.isStart) {
    items.append({TrayMenuCheckbox{labels.tun, state.tunEnable, call(actions_.updateTun)}});
    items.append({TrayMenuCheckbox{labels.systemProxy, state.systemProxy, call(actions_.updateSystemProxy)}});
    items.append({TrayMenuSeparator{}});
  }
  items.append({TrayMenuCheckbox{labels.autoLaunch, state.autoLaunch, call(actions_.updateAutoLaunch)}});
  QList<TrayMenuItem> shells;
  for (const char* shell : {"Bash", "Fish", "Nushell", "CMD", "PowerShell"}) {
    QString label = QLatin1String(shell);
    int64_t port = state.port;
    auto copy = actions_.copyToClipboard;
    shells.append({TrayMenuAction{label, [copy, port, label] {
                                    QString text = envText(port, label.toLower());
                                    if (copy && !text.isEmpty()) copy(text);
                                  }}});
  }
  items.append({TrayMenuSubmenu{labels.copyEnvVar, shells}});
  items.append({TrayMenuSeparator{}});
  items.append({TrayMenuAction{labels.exit, call(actions_.handleExit)}});
  return items;
}

QCoro::Task<> AppTray::update(const TrayState& state, const Labels& labels) {
  if (shutDown_) co_return;
  bool running = state.isStart && !state.suspended;
  TrayDescription wanted;
  wanted.icon = TrayIcon{getTrayIcon(running, state.monochromeTrayIcon, state.safeMode, state.tunEnable), false, 16,
                       TrayIconPosition::leading};
  wanted.tooltip = state.safeMode ? labels.safeModeAppTitle : QStringLiteral("Kestrova");
  wanted.items = buildMenu(state, labels);
  auto showing = tray_.show(std::move(wanted));
  co_await std::move(showing);
  auto title = updateTitle(state.showTrayTitle);
  co_await std::move(title);
}

QCoro::Task<> AppTray::updateTitle(bool) { co_return; }

QCoro::Task<> AppTray::shutdown() {
  shutDown_ = true;
  auto hiding = tray_.hide();
  co_await std::move(hiding);
}

}  // namespace ks::desktop
