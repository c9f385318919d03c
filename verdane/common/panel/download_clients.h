#pragma once
// The shared HTTP clients for everything that is not the account API, each with its proxy and
// certificate rule; the installer file's download, launch and clean-up.
#include "verdane/common/panel/http_overrides.h"
#include "verdane/models/app/files/http_fetch.h"
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ks::panel {

// Owns its clients. `state` is read for every request, so starting or stopping the engine, its
// port, the proxy credentials and the certificate setting apply to the next one.
class DownloadClients {
 public:
  static constexpr qint64 kInstallerLimit = 1024LL * 1024 * 1024;

  explicit DownloadClients(std::function<ProxyState()> state);
  ~DownloadClients();

  // General lookups, text downloads and subscriptions (which go direct per request): the app's
  // proxy rule and bad-certificate rule.
  files::NetworkHttpClient& client();

  // The installer into filePath with the release client (the app's proxy rule; bad certificates
  // are always refused) and the browser base agent, streamed to disk up to kInstallerLimit;
  // progress gets (received, total; -1 when unknown).
  QCoro::Task<QString> downloadUpdate(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                      QString filePath, QString url);
  // A new client with the general client's rules and roots, for short-lived lookups (the
  // "More" links); the caller owns it.
  std::unique_ptr<files::HttpClient> makeClient() const;
  // Gives a client made elsewhere the general client's rules and roots; the account and
  // configuration clients then replace the proxy rule and keep the certificate rule.
  void applyAppRules(files::NetworkHttpClient& client) const;
  // The general client's two rules for connections made without these clients (the icon
  // downloads): the proxy directive for a URL, and whether a certificate that failed
  // verification is accepted.
  QString proxyFor(const QUrl& url) const;
  bool acceptsBadCertificate(const QSslCertificate& certificate, const QString& host, int port) const;
  // The roots trusted beside the system's (addTrustedRoots).
  const QList<QSslCertificate>& trustedRoots() const { return roots_; }
  // Certificate authorities the clients trust besides the process's (also the ones made later).
  void addTrustedRoots(const QList<QSslCertificate>& roots);
  // Ends both clients' requests (see NetworkHttpClient::close).
  QCoro::Task<> close();

 private:
  void applyRules(files::NetworkHttpClient& client, bool badCertificates) const;

  std::shared_ptr<std::function<ProxyState()>> state_;
  QList<QSslCertificate> roots_;
  files::NetworkHttpClient general_{std::chrono::seconds(30)};
  files::NetworkHttpClient release_{std::chrono::seconds(30)};
};

// Removes a directory with its contents or a file; a missing path is no error.
void safeDeletePath(const QString& path);
// safeDeletePath of the update folder; failures are logged as warnings.
void clearUpdateDownloads(const QString& updateDir);
// Starts the installer detached with no arguments (on Windows through the shell's "open");
// StateError "installer file not found: " + path when it is missing.
void launchDownloadedInstaller(const QString& path);

}  // namespace ks::panel
