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
#include "platform/runtime/runtime.h"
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

namespace {
constexpr int kRenameAttempts = 10;
constexpr int kRenameRetryMs = 50;

// The bytes in a new temporary file beside the target, flushed to disk; its path. On failure
// nothing is left under the temporary name.
QString writeTempFile(const QString& path, const QByteArray& bytes) {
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
  } catch (...) {
    QFile::remove(temp);
    throw;
  }
  return temp;
}

// One attempt to put the temporary file in the target's place; the failure, if any.
QString renameOver(const QString& temp, const QString& path) {
  std::error_code failed;
  std::filesystem::rename(std::filesystem::path(temp.toStdWString()), std::filesystem::path(path.toStdWString()), failed);
  return failed ? QString::fromStdString(failed.message()) : QString();
}

[[noreturn]] void giveUpReplacing(const QString& temp, const QString& path, const QString& failure) {
  QFile::remove(temp);
  fsError(QStringLiteral("Cannot replace"), path, failure);
}

struct AtomicWrite {
  QString path;
  QByteArray bytes;
};
struct Replacement {
  QString temp;
  QString path;
};
}  // namespace

void writeAtomically(const QString& path, const QByteArray& bytes) {
  const QString temp = writeTempFile(path, bytes);
  // Retried while Windows holds the target open for a moment.
  for (int attempt = 1;; ++attempt) {
    const QString failure = renameOver(temp, path);
    if (failure.isEmpty()) return;
    if (attempt >= kRenameAttempts) giveUpReplacing(temp, path, failure);
    QThread::msleep(kRenameRetryMs);
  }
}

QCoro::Task<> writeAtomicallyAsync(QString path, QByteArray bytes) {
  auto write = rt::inWorker([](AtomicWrite w) { return writeTempFile(w.path, w.bytes); }, AtomicWrite{path, std::move(bytes)});
  const QString temp = co_await std::move(write);
  for (int attempt = 1;; ++attempt) {
    auto rename = rt::inWorker([](Replacement r) { return renameOver(r.temp, r.path); }, Replacement{temp, path});
    const QString failure = co_await std::move(rename);
    if (failure.isEmpty()) co_return;
    if (attempt >= kRenameAttempts) {
      auto remove = rt::inWorker([](QString t) { QFile::remove(t); }, temp);
      co_await std::move(remove);
      fsError(QStringLiteral("Cannot replace"), path, failure);
    }
    co_await rt::sleep(rt::Millis(kRenameRetryMs));  // the loop goes on meanwhile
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
  writeAtomically(target, readFileBytes(source));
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

namespace {
QString tempFolder() { return QDir(appPath().homeDirPath()).filePath(QStringLiteral("temp")); }
struct TempFileIn {
  QString dir;
  QString suffix;
};
QString createTempFileIn(const TempFileIn& at) {
  if (!QDir().mkpath(at.dir)) fsError(QStringLiteral("Cannot create"), at.dir, QStringLiteral("folder"));
  QTemporaryFile file(QDir(at.dir).filePath(QStringLiteral("temp_XXXXXXXXXX") + at.suffix));
  file.setAutoRemove(false);
  if (!file.open()) fsError(QStringLiteral("Cannot create a temporary file in"), at.dir, file.errorString());
  return file.fileName();
}
struct Deletion {
  QString path;
  bool recursive = false;
};
}  // namespace

QString createTempFile(const QString& suffix) { return createTempFileIn({tempFolder(), suffix}); }

QByteArray readFileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) fsError(QStringLiteral("Cannot read"), path, f.errorString());
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) fsError(QStringLiteral("Cannot read"), path, f.errorString());
  return bytes;
}

QCoro::Task<> safeDeleteAsync(QString path, bool recursive) {
  auto deleting = rt::inWorker([](Deletion d) { safeDelete(d.path, d.recursive); }, Deletion{std::move(path), recursive});
  co_await std::move(deleting);
}

QCoro::Task<QByteArray> readFileBytesAsync(QString path) {
  auto reading = rt::inWorker([](QString p) { return readFileBytes(p); }, std::move(path));
  co_return co_await std::move(reading);
}

QCoro::Task<QString> createTempFileAsync(QString suffix) {
  // The folder is resolved here, on the caller's loop; only the file system work moves.
  auto creating = rt::inWorker([](TempFileIn at) { return createTempFileIn(at); }, TempFileIn{tempFolder(), std::move(suffix)});
  co_return co_await std::move(creating);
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
