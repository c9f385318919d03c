#pragma once
// The shared HTTP clients for everything that is not the account API: subscription, text and
// update downloads and general lookups, each with its proxy and user-agent rule; the installer
// file's download, launch and clean-up.
#include "verdane/models/app/files/http_fetch.h"
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ks::panel {

// The authorization header for user info written into a URL, and the URL without it.
struct DownloadTarget {
  files::HttpHeaders headers;
  QUrl url;
};
// User-info pieces (split at ":") are percent-decoded one by one; a piece that is not valid
// percent-encoding is used as written. Throws FormatError for a URL that does not parse.
DownloadTarget downloadTarget(const QString& url);

// Owns its clients. proxyFor answers "DIRECT" or "PROXY host:port" per URL (the app's proxy
// rule); the user-agent functions are read for every request.
class DownloadClients {
 public:
  static constexpr qint64 kTextLimitMs = 20000;

  DownloadClients(std::function<QString(const QUrl&)> proxyFor, std::function<QString()> browserUserAgentBase,
                  std::function<QString()> clashUserAgent, std::function<QString()> subscriptionUserAgent);
  ~DownloadClients();

  // General lookups: the app's proxy rule, the browser base user agent.
  files::HttpClient& client();
  // Update downloads: the app's proxy rule; certificates are always verified.
  files::HttpClient& releaseClient();

  // A subscription as bytes: always direct, connect 8 s / receive 18 s, the subscription user
  // agent, one more try after a transient failure. Failures are logged and raised.
  QCoro::Task<files::HttpReply> getFileResponseForUrl(QString url);
  // A text (script, icon set) within 20 s overall; the request is cancelled at the limit.
  QCoro::Task<files::HttpReply> getTextResponseForUrl(QString url);
  // The installer into filePath, streamed to disk up to kInstallerLimit (written atomically;
  // nothing is left behind on failure or cancel). Only http and https links. progress gets
  // (received, total; -1 when unknown) as the bytes arrive.
  QCoro::Task<QString> downloadUpdate(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                      QString filePath, QString url);
  static constexpr qint64 kInstallerLimit = 1024LL * 1024 * 1024;
  // Certificate authorities every client trusts besides the system's.
  void addTrustedRoots(const QList<QSslCertificate>& roots);

 private:
  struct Clients;
  std::unique_ptr<Clients> c_;
};

// Removes a directory with its contents or a file; a missing path is no error.
void safeDeletePath(const QString& path);
// safeDeletePath of the update folder; failures are logged as warnings.
void clearUpdateDownloads(const QString& updateDir);
// Starts the installer detached with no arguments; StateError "installer file not found: "
// + path when it is missing.
void launchDownloadedInstaller(const QString& path);

}  // namespace ks::panel
