#pragma once
// The common action: the dashboard's start/stop switch, the traffic figures (polled from the core
// or pushed by it) and the app update (https download, installer trust check, start, discard).
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "verdane/models/app/files/http_fetch.h"
#include <functional>

namespace ks {

// Whether the operating system trusts an installer: a valid signature by the expected publisher.
class InstallerTrust {
 public:
  virtual ~InstallerTrust() = default;
  // None when trusted, else why not.
  virtual std::optional<QString> check(const QString& installerPath) const = 0;
};

// The stand-in off Windows: a detached CMS signature "<installer>.sig" (DER) over the file,
// made by a certificate that chains to `trustedCertificates` (PEM) and names `publisher` as its
// organisation.
class DetachedSignatureTrust final : public InstallerTrust {
 public:
  DetachedSignatureTrust(QString trustedCertificatesPath, QString publisher)
      : trusted_(std::move(trustedCertificatesPath)), publisher_(std::move(publisher)) {}
  std::optional<QString> check(const QString& installerPath) const override;

 private:
  QString trusted_;
  QString publisher_;
};

// The operating system's own check (Authenticode on Windows) with the publisher as the signer's
// organisation; where the system has none it trusts nothing.
class SystemSignatureTrust final : public InstallerTrust {
 public:
  explicit SystemSignatureTrust(QString publisher) : publisher_(std::move(publisher)) {}
  std::optional<QString> check(const QString& installerPath) const override;

 private:
  QString publisher_;
};

// What the update road needs of the platform and the release client; start-up installs the
// real one, tests a recording one. Without one every download fails.
class AppUpdatePlatform {
 public:
  virtual ~AppUpdatePlatform() = default;
  virtual const InstallerTrust& trust() const = 0;
  // Downloads url into filePath (atomically); progress gets (received, total or -1).
  virtual QCoro::Task<QString> download(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                        QString filePath, QString url) = 0;
  virtual QString updateDir() const = 0;
  virtual bool isInstalledBuild() const = 0;
  // Starts the installer elevated with the arguments; false when refused or failed.
  virtual bool runElevated(const QString& path, const QString& arguments) = 0;
  // Starts the installer detached; throws when it cannot.
  virtual void launchDetached(const QString& path) = 0;
  // Hands the link to the system browser; false when none took it.
  virtual bool openUrl(const QString& url) = 0;
  // Leaves the app so that the installer can replace it.
  virtual QCoro::Task<void> exitApp() = 0;
};
AppUpdatePlatform* noAppUpdatePlatform(sc::Ref ref);
inline constexpr sc::Provider<AppUpdatePlatform*> appUpdatePlatformProvider{"appUpdatePlatformProvider", sc::keepAlive,
                                                                            &noAppUpdatePlatform};

// The next progress to publish: every 1 % of a known total, else every MiB, and at the end.
bool shouldReportProgress(int64_t lastReported, int64_t received, int64_t total);

// Owned by its provider; holds the running download's cancel token.
class CommonAction final : public sc::Notifier<Unit> {
 public:
  static constexpr rt::Millis kPushFreshFor = 2000;
  Unit build(sc::Ref) override { return {}; }

  // Start or stop; a disconnected core is restarted and the proxy started after it.
  QCoro::Task<void> toggleRunning();
  // One poll of the core's traffic, unless a push is fresh or a poll runs.
  QCoro::Task<void> updateTraffic();
  // A "traffic" event of the core.
  void applyTrafficPush(const Json& push);
  void clearTrafficPush() { lastTrafficPushAt_.reset(); }

  // The installer path, or none (failure shown, or cancelled).
  QCoro::Task<std::optional<QString>> downloadUpdate(QString url, QString version);
  // Checks the installer's signature before anything starts it; the app exits on success.
  QCoro::Task<void> installUpdate();
  void cancelUpdateDownload();
  void discardUpdate();

 private:
  void showUpdateFailure(const QString& message);
  void dropReadyUpdate();
  bool updatingTraffic_ = false;
  std::optional<rt::Millis> lastTrafficPushAt_;
  std::optional<files::CancelToken> updateCancelToken_;
  std::optional<QString> updateDownloadUrl_;
};
inline constexpr sc::NotifierProvider<CommonAction> commonActionProvider{"commonActionProvider", sc::keepAlive};

}  // namespace ks
