#include "file_helpers.h"
#include "app_path.h"
#include "access/owner_access.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>
#include "background.h"
#include <filesystem>
#include <system_error>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ks::storage {

namespace {
[[noreturn]] void fsError(const QString& what, const QString& path, const QString& detail) {
  throw AppException(QStringLiteral("file_system"), QStringLiteral("%1 %2: %3").arg(what, path, detail));
}
bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}
void ensureParent(const QString& path) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) fsError(QStringLiteral("Cannot create the folder of"), path, dir);
}
}  // namespace

QString atomicTempPath(const QString& path) {
  return path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
  ensureParent(path);
  const QString temp = atomicTempPath(path);
  // A stale file or link under the temporary name goes first, so the new file is created
  // exclusively: nothing planted there can take the bytes.
  QFile::remove(temp);
  try {
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) fsError(QStringLiteral("Cannot write"), temp, file.errorString());
    // Set on the new file before any byte is in it; an older file's wider mode is not kept.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      fsError(QStringLiteral("Cannot restrict"), temp, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) fsError(QStringLiteral("Cannot write"), temp, file.errorString());
    if (!syncToDisk(file)) fsError(QStringLiteral("Cannot write"), temp, QStringLiteral("not flushed to disk"));
    file.close();
    // Retried while Windows holds the target open for a moment: 10 attempts, 50 ms apart.
    const std::filesystem::path from(temp.toStdWString()), to(path.toStdWString());
    for (int attempt = 1;; ++attempt) {
      std::error_code failed;
      std::filesystem::rename(from, to, failed);
      if (!failed) break;
      if (attempt >= 10) fsError(QStringLiteral("Cannot replace"), path, QString::fromStdString(failed.message()));
      QThread::msleep(50);
    }
  } catch (...) {
    QFile::remove(temp);
    throw;
  }
}

QFuture<void> writeAtomicallyTask(const QString& path, const QByteArray& bytes) {
  return runInBackground([path, bytes] { writeAtomically(path, bytes); });
}

void safeCopy(const QString& source, const QString& target) {
  if (!QFileInfo::exists(source)) {
    writeAtomically(source, {});
    return;
  }
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) fsError(QStringLiteral("Cannot read"), source, in.errorString());
  writeAtomically(target, in.readAll());
}

void safeDelete(const QString& path, bool recursive) {
  QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return;
  if (info.isDir() && !info.isSymLink()) {
    QDir dir(path);
    const bool ok = recursive ? dir.removeRecursively() : QDir().rmdir(path);
    if (!ok) fsError(QStringLiteral("Cannot delete"), path, QStringLiteral("folder not removed"));
    return;
  }
  QFile f(path);
  if (!f.remove()) fsError(QStringLiteral("Cannot delete"), path, f.errorString());
}

QString createTempFile(const QString& suffix) {
  const QString dir = QDir(appPath().homeDirPath()).filePath(QStringLiteral("temp"));
  if (!QDir().mkpath(dir)) fsError(QStringLiteral("Cannot create"), dir, QStringLiteral("folder"));
  QTemporaryFile file(QDir(dir).filePath(QStringLiteral("temp_XXXXXXXXXX") + suffix));
  file.setAutoRemove(false);
  if (!file.open()) fsError(QStringLiteral("Cannot create a temporary file in"), dir, file.errorString());
  return file.fileName();
}

QString safeLogFileName() {
  return QStringLiteral("Kestrova_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

void createOwnerOnlyDir(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString parent = QFileInfo(absolute).absolutePath();
  if (!QDir().mkpath(parent)) fsError(QStringLiteral("Cannot create the folder of"), absolute, parent);
  const std::string error = access::createOwnerOnlyFolder(QDir::toNativeSeparators(absolute).toStdString());
  if (!error.empty()) throw AppException(QStringLiteral("file_system"), QString::fromStdString(error));
}

bool restrictFileToOwner(const QString& path) {
  if (!QFileInfo::exists(path)) return true;
  const std::string error = access::restrictToOwner(QDir::toNativeSeparators(path).toStdString(), access::Kind::file);
  if (error.empty()) return true;
  commonPrint().log(QString::fromStdString(error), LogLevel::warning);
  return false;
}

bool isPlainId(const QString& id) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  return plain.match(id).hasMatch();
}

void checkPlainId(const QString& id) {
  if (!isPlainId(id)) throw ArgumentError(QStringLiteral("Not a plain id: \"%1\"").arg(id.left(64)));
}

QFuture<std::optional<QString>> readTextFileTask(const QString& path) {
  return runInBackground([path]() -> std::optional<QString> {
    QFile f(path);
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) fsError(QStringLiteral("Cannot read"), path, f.errorString());
    const QByteArray bytes = f.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) throw FormatError(QStringLiteral("%1 is not UTF-8 text").arg(path));
    return text;
  });
}

}  // namespace ks::storage
