#pragma once
// The app update's dialogs: the discovery dialog that offers a newer version, the forced
// update's dialog that follows the download to its end, and the choice between downloading a
// direct installer and opening another link in the browser. `AppUpdatePrompts` puts them behind
// the panel action's update check.
#include "platform/toolkit/widgets/element.h"
#include "verdane/providers/action_panel.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}
namespace ks::panel {
class UpdateCheck;
}
namespace ks::desktop {
class Window;
}

namespace ks::widgets {

class Dialogs;

enum class AppUpdateDiscoverResult { update, later };

// The version as shown: "v" in front unless it starts with v or V; blank: "New version".
QString updateVersionLabel(const QString& version, const AppLocalizations& texts);

// The discovery dialog; a forced one has only "Update" and no way to be dismissed.
class DiscoverUpdateDialog : public tk::StatelessView {
 public:
  DiscoverUpdateDialog(QString version, QString body, bool forceUpdate)
      : version(std::move(version)), body(std::move(body)), forceUpdate(forceUpdate) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString version;
  QString body;
  bool forceUpdate;
};

// The forced update's dialog over the download state: progress, ready (exit and install) or
// failed (close, retry with the same link). The back key never closes it.
class ForcedUpdateDialog : public tk::StatelessView {
 public:
  ForcedUpdateDialog(QString url, QString version) : url(std::move(url)), version(std::move(version)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString url;
  QString version;
};

// Shows the discovery dialog; none when dismissed.
QCoro::Task<std::optional<AppUpdateDiscoverResult>> showAppUpdateDiscoverDialog(Dialogs& dialogs, QString notes,
                                                                                bool force, QString version);
// Handles the link the user chose to update with: no link warns; a direct installer starts
// the download (a forced one waits behind its dialog until it closes); any other http(s) link
// opens in the browser, anything else is an error banner.
QCoro::Task<> handleAppUpdateDownload(Dialogs& dialogs, QString url, bool force, QString version);

// The update check behind the panel action: the release client, the remote configuration and
// the window are borrowed through the parts, the dialogs service is borrowed and outlives it.
class AppUpdatePrompts final : public UpdatePrompts {
 public:
  struct Parts {
    Dialogs* dialogs = nullptr;
    // The release client once the account clients exist (null: no check runs).
    std::function<panel::UpdateCheck*()> updateCheck;
    std::function<QCoro::Task<>()> ensureRemoteConfigLoaded;
    // The app's window (none: nothing to show).
    std::function<desktop::Window*()> window;
    QString localVersion;
  };
  explicit AppUpdatePrompts(Parts parts) : parts_(std::move(parts)) {}
  QCoro::Task<std::optional<Json>> checkForUpdate() override;
  QCoro::Task<> ensureRemoteConfigLoaded() override;
  void showWindow() override;
  QCoro::Task<bool> showUpdateDiscovery(QString notes, bool force, QString version) override;
  QCoro::Task<> handleAppUpdateDownload(QString url, bool force, QString version) override;
  void showAlert(QString title, QString message) override;

 private:
  Parts parts_;
};

}  // namespace ks::widgets
