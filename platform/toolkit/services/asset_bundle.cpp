/*
 * Turns an asset key into bytes or font families in stages: the key's form is checked, a path is
 * resolved, and the file is read through a worker. Font loading builds on the byte loading, so it
 * inherits its failures. Each failure is passed to the reporter and then thrown as an "asset"
 * error, which reaches the caller through the future. The set of reported keys is shared by both
 * kinds of load.
 */
#include "platform/toolkit/services/asset_bundle.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>

namespace tk {

namespace {
ks::AppException assetError(const QString& message) { return ks::AppException("asset", message); }

// Whether `path` lies inside `dir` (both canonical).
bool inside(const QString& dir, const QString& path) {
  // The added slash stops sibling matches: "/data" must not accept "/database/x". An empty `dir`,
  // which is what canonicalFilePath() gives for a missing folder, contains nothing.
  return !dir.isEmpty() && (path == dir || path.startsWith(dir.endsWith('/') ? dir : dir + '/'));
}
}  // namespace

AssetBundle::AssetBundle(QString dataDir) : dataDir_(std::move(dataDir)) {}

std::optional<QString> AssetBundle::keyProblem(const QString& key) {
  if (key.isEmpty()) return QStringLiteral("empty key");
  // The second-character test also catches drive-relative keys such as "c:x", which are not
  // absolute paths.
  if (key.startsWith('/') || key.startsWith(':') || key.contains('\\') || QDir::isAbsolutePath(key) ||
      (key.size() > 1 && key[1] == ':'))
    return QStringLiteral("not a relative key");
  if (key.contains(QChar(0))) return QStringLiteral("not a relative key");
  // split() keeps empty parts, so "a//b" and "a/" are both refused.
  for (const QString& part : key.split('/'))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
      return QStringLiteral("a key may not hold empty, \".\" or \"..\" parts");
  return std::nullopt;
}

std::optional<QString> AssetBundle::resolve(const QString& key) const {
  if (keyProblem(key)) return std::nullopt;
  if (!dataDir_.isEmpty()) {
    QFileInfo file(QDir(dataDir_).filePath(key));
    if (file.isFile()) {
      // A link inside the folder may still point out of it.
      QString root = QFileInfo(dataDir_).canonicalFilePath();
      if (inside(root, file.canonicalFilePath())) return file.canonicalFilePath();
      // A file that links out of the folder ends the search; the resource of the same key is not
      // tried instead.
      return std::nullopt;
    }
  }
  QString resource = QStringLiteral(":/") + key;
  if (QFileInfo(resource).isFile()) return resource;
  return std::nullopt;
}

void AssetBundle::reportOnce(const QString& key, const QString& message) {
  // Only the key is compared, so a later failure of the same key with a different message is still
  // thrown but not reported.
  if (reported_.contains(key)) return;
  reported_.insert(key);
  ErrorReporter::report({QStringLiteral("services"), QStringLiteral("loading asset \"%1\"").arg(key), message});
}

// `key` is taken by value so that the coroutine owns it while suspended; a reference could outlive
// the caller's string.
QCoro::Task<QByteArray> AssetBundle::read(QString key) {
  // resolve() would refuse the key too, but without the reason that the message needs.
  if (auto problem = keyProblem(key)) {
    QString message = QStringLiteral("Refused asset key \"%1\": %2").arg(key, *problem);
    reportOnce(key, message);
    throw assetError(message);
  }
  std::optional<QString> path = resolve(key);
  if (!path) {
    QString message = QStringLiteral("No asset \"%1\"").arg(key);
    reportOnce(key, message);
    throw assetError(message);
  }
  auto readFile = [](QString p) -> std::optional<QByteArray> {
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
  };
  std::optional<QByteArray> bytes = co_await rt::inWorker(readFile, *path);
  // Resolving and opening are separate steps, so a file that was found can still fail to open
  // here.
  if (!bytes) {
    QString message = QStringLiteral("Cannot read asset \"%1\"").arg(key);
    reportOnce(key, message);
    throw assetError(message);
  }
  QByteArray out = std::move(*bytes);
  co_return out;
}

rt::Future<QByteArray> AssetBundle::load(const QString& key) { return rt::toFuture(read(key)); }

QCoro::Task<QStringList> AssetBundle::readFont(QString key) {
  // A failed read throws from here, already reported, so only the font check below needs its own
  // report.
  QByteArray bytes = co_await read(key);
  int id = QFontDatabase::addApplicationFontFromData(bytes);
  if (id < 0) {
    QString message = QStringLiteral("Asset \"%1\" is no font").arg(key);
    reportOnce(key, message);
    throw assetError(message);
  }
  QStringList families = QFontDatabase::applicationFontFamilies(id);
  co_return families;
}

rt::Future<QStringList> AssetBundle::loadFont(const QString& key) { return rt::toFuture(readFont(key)); }

}  // namespace tk
