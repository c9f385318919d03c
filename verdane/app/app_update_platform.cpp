/*
 * Carries an app update from download to launch and exit by delegating to callbacks, storage paths
 * and panel helpers. The callbacks are kept as functions and called at the moment of use, so the
 * download clients are looked up afresh for each download. The object's own members are set in the
 * constructor and not changed by the methods here. Off Windows, an elevated launch ends as a line
 * in a log file instead of a started process.
 */
#include "verdane/app/app_update_platform.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/common/panel/app_update.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/common/storage/app_path.h"
#ifdef _WIN32
#include "verdane/common/desktop/system_services.h"
#endif

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace ks {

namespace {

#ifndef _WIN32
// KESTROVA_UPDATE_TRUSTED_CERTS, else "update-ca.pem" beside the program.
QString trustedCertificatesPath() {
  // A value of nothing but spaces counts as unset after trimming, so the file beside the program
  // is used.
  const QString set = qEnvironmentVariable("KESTROVA_UPDATE_TRUSTED_CERTS").trimmed();
  if (!set.isEmpty()) return set;
  return QDir(storage::appPath().executableDirPath()).filePath(QStringLiteral("update-ca.pem"));
}

// Appends one line to the launch record, rewriting it atomically.
void recordLaunch(const QString& path, const QString& arguments) {
  const QString log = DesktopUpdatePlatform::launchLogPath();
  QByteArray text;
  // A record that does not exist yet leaves the text empty, and the new line becomes its first.
  QFile old(log);
  if (old.open(QIODevice::ReadOnly)) text = old.readAll();
  text += (path + u'\t' + arguments + u'\n').toUtf8();
  QSaveFile file(log);
  // QSaveFile replaces the record only on commit, so a failed or short write leaves the earlier
  // lines as they were. The size compared is in UTF-8 bytes, not characters.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw AppException(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(log, file.errorString()));
  commonPrint().log(QStringLiteral("installer launch recorded: ") + path, LogLevel::info);
}
#endif

}  // namespace

// Off Windows the certificate path is settled here, once: changing the environment variable later
// has no effect on this object.
DesktopUpdatePlatform::DesktopUpdatePlatform(std::function<QCoro::Task<void>()> exit,
                                             std::function<panel::DownloadClients*()> clients,
                                             std::function<void(const QString& url)> openLink)
    : clients_(std::move(clients)),
#ifdef _WIN32
      trust_(QStringLiteral("Kestrova")),
#else
      trust_(trustedCertificatesPath(), QStringLiteral("Kestrova")),
#endif
      exit_(std::move(exit)),
      openLink_(std::move(openLink)) {}

DesktopUpdatePlatform::~DesktopUpdatePlatform() = default;

QString DesktopUpdatePlatform::launchLogPath() {
  return QDir(storage::appPath().homeDirPath()).filePath(QStringLiteral("installer-launches.log"));
}

QCoro::Task<QString> DesktopUpdatePlatform::download(files::CancelToken cancel, std::function<void(qint64, qint64)> progress,
                                                     QString filePath, QString url) {
  panel::DownloadClients* clients = clients_ ? clients_() : nullptr;
  // Thrown inside the coroutine, so the caller meets the error when it awaits the task.
  if (!clients) throw StateError(QStringLiteral("No download client for the update"));
  auto fetch = clients->downloadUpdate(std::move(cancel), std::move(progress), std::move(filePath), std::move(url));
  QString written = co_await std::move(fetch);
  co_return written;
}

QString DesktopUpdatePlatform::updateDir() const { return storage::appPath().updateDirPath(); }

bool DesktopUpdatePlatform::isInstalledBuild() const {
  return panel::isInstalledWindowsBuild(storage::appPath().executableDirPath());
}

bool DesktopUpdatePlatform::runElevated(const QString& path, const QString& arguments) {
#ifdef _WIN32
  // The shell's "runas" verb: the user is asked to elevate, and a refusal answers false.
  return desktop::runas(path, arguments, true);
#else
  // No exception leaves this method: a record that cannot be written answers false, just as a
  // refused elevation does on Windows.
  try {
    recordLaunch(path, arguments);
    return true;
  } catch (...) {
    return false;
  }
#endif
}

void DesktopUpdatePlatform::launchDetached(const QString& path) { panel::launchDownloadedInstaller(path); }

bool DesktopUpdatePlatform::openUrl(const QString& url) {
  // The opener reports its own failure once the user has chosen.
  if (openLink_) {
    openLink_(url);
    // True means only that the link was handed over, not that a browser opened it.
    return true;
  }
  return QDesktopServices::openUrl(QUrl(url));
}

QCoro::Task<void> DesktopUpdatePlatform::exitApp() {
  // Without an exit callback the task completes at once and the app keeps running.
  if (!exit_) co_return;
  auto leave = exit_();
  co_await std::move(leave);
}

}  // namespace ks
