#include "verdane/common/panel/download_clients.h"

#include "platform/base/logger.h"
#include "verdane/common/panel/user_agent.h"
#include "platform/runtime/runtime.h"
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <cctype>
#include <optional>
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace ks::panel {

namespace {
void warn(const QString& text) { commonPrint().log(text, LogLevel::warning); }
}  // namespace

DownloadClients::DownloadClients(std::function<ProxyState()> state)
    : state_(std::make_shared<std::function<ProxyState()>>(std::move(state))) {
  applyRules(general_, true);
  applyRules(release_, false);
  // General lookups of the other parts present themselves as the browser base.
  general_.setDefaultHeaders({{QByteArrayLiteral("User-Agent"), browserUserAgentBase().toUtf8()}});
}

void DownloadClients::applyRules(files::NetworkHttpClient& client, bool badCertificates) const {
  auto read = state_;
  client.setProxyChooser([read](const QUrl& u) { return *read ? findProxyFor((*read)(), u) : QStringLiteral("DIRECT"); });
  if (!badCertificates) return;  // the platform's refusal stands
  client.setBadCertificateRule([read](const QSslCertificate& certificate, const QString& host, int port) {
    return allowBadCertificate(*read ? (*read)() : ProxyState{}, certificate.issuerDisplayName(), host, port);
  });
}

QString DownloadClients::proxyFor(const QUrl& url) const {
  return *state_ ? findProxyFor((*state_)(), url) : QStringLiteral("DIRECT");
}

bool DownloadClients::acceptsBadCertificate(const QSslCertificate& certificate, const QString& host, int port) const {
  return allowBadCertificate(*state_ ? (*state_)() : ProxyState{}, certificate.issuerDisplayName(), host, port);
}

DownloadClients::~DownloadClients() = default;

files::NetworkHttpClient& DownloadClients::client() { return general_; }

QCoro::Task<> DownloadClients::close() {
  auto general = general_.close();
  auto release = release_.close();
  co_await std::move(general);
  co_await std::move(release);
}

QCoro::Task<QString> DownloadClients::downloadUpdate(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                                     QString filePath, QString url) {
  auto fetch = files::downloadToFile(release_, std::move(cancel), std::move(progress), std::move(filePath), std::move(url),
                                     browserUserAgentBase(), kInstallerLimit);
  QString written = co_await std::move(fetch);
  co_return written;
}

std::unique_ptr<files::HttpClient> DownloadClients::makeClient() const {
  auto client = std::make_unique<files::NetworkHttpClient>();
  applyAppRules(*client);  // the two rules only: no header of the app's own
  return client;
}

void DownloadClients::applyAppRules(files::NetworkHttpClient& client) const {
  applyRules(client, true);
  if (!roots_.isEmpty()) client.addTrustedRoots(roots_);
}

void DownloadClients::addTrustedRoots(const QList<QSslCertificate>& roots) {
  roots_ += roots;
  general_.addTrustedRoots(roots);
  release_.addTrustedRoots(roots);
}

void safeDeletePath(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return;
  if (info.isDir()) {
    if (!QDir(path).removeRecursively()) throw AppException(QStringLiteral("io"), QStringLiteral("Cannot delete %1").arg(path));
    return;
  }
  if (!QFile::remove(path)) throw AppException(QStringLiteral("io"), QStringLiteral("Cannot delete %1").arg(path));
}

void clearUpdateDownloads(const QString& updateDir) {
  try {
    safeDeletePath(updateDir);
  } catch (const std::exception& e) {
    warn(QStringLiteral("Clearing update downloads failed: ") + errorText(e));
  }
}

void launchDownloadedInstaller(const QString& path) {
  if (!QFileInfo::exists(path)) throw StateError(QStringLiteral("installer file not found: ") + path);
#ifdef _WIN32
  // Through the shell, which also opens installers that are no executables (".msi").
  const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
  const auto rc = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc <= 32) throw AppException(QStringLiteral("launch"), QStringLiteral("the shell did not open ") + path);
#else
  if (!QProcess::startDetached(path, {})) throw AppException(QStringLiteral("launch"), QStringLiteral("cannot start ") + path);
#endif
}

}  // namespace ks::panel
