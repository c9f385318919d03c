#pragma once
// The app update's platform for the product: downloads over the release client, the signature
// check (the system's on Windows, a detached one elsewhere), the update folder, and the
// installer's launch. Off Windows a launch starts nothing: it is recorded in
// "installer-launches.log" in the data directory, so the road can be followed to its end.
#include "verdane/providers/action_common.h"

#include <functional>

namespace ks::panel {
class DownloadClients;
}

namespace ks {

// Borrows the start-up's download clients; `exit` leaves the app (start-up's exit coordinator).
class DesktopUpdatePlatform final : public AppUpdatePlatform {
 public:
  // `clients` (asked at each download): the download clients whose release client fetches the
  // installer; without them a download fails. `openLink`: the app's link opener, which shows the
  // address and opens it once confirmed (and says so when nothing takes it); without one a link
  // goes to the browser at once.
  explicit DesktopUpdatePlatform(std::function<QCoro::Task<void>()> exit,
                                 std::function<panel::DownloadClients*()> clients = {},
                                 std::function<void(const QString& url)> openLink = {});
  ~DesktopUpdatePlatform() override;
  const InstallerTrust& trust() const override { return trust_; }
  QCoro::Task<QString> download(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                QString filePath, QString url) override;
  QString updateDir() const override;
  bool isInstalledBuild() const override;
  bool runElevated(const QString& path, const QString& arguments) override;
  void launchDetached(const QString& path) override;
  bool openUrl(const QString& url) override;
  QCoro::Task<void> exitApp() override;

  // The record of the launches so far: one "<path>\t<arguments>" line each.
  static QString launchLogPath();

 private:
  std::function<panel::DownloadClients*()> clients_;
#ifdef _WIN32
  SystemSignatureTrust trust_;  // the operating system's signature check
#else
  DetachedSignatureTrust trust_;
#endif
  std::function<QCoro::Task<void>()> exit_;
  std::function<void(const QString& url)> openLink_;
};

}  // namespace ks
