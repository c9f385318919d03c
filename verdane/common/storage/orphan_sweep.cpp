/*
 * Lists files and folders on disk that no known record claims. Each directory entry is reduced to
 * its name without extension, and a per-directory test decides whether that stem is still live;
 * the rest are collected as absolute paths. A missing directory adds nothing, but one that cannot
 * be listed fails the whole sweep, so no partial result is returned.
 */
#include "orphan_sweep.h"
#include "app_path.h"
#include "background.h"
#include "platform/base/errors.h"
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <system_error>

namespace ks::storage {

namespace {

QString stemOf(const QFileInfo& info) {
  const QString name = info.fileName();
  const int dot = int(name.lastIndexOf(QLatin1Char('.')));
  // Cuts at the last dot only: "12.yaml" gives "12" and "a.b.yaml" gives "a.b". A name whose only
  // dot comes first, such as ".cache", stays whole.
  return dot > 0 ? name.left(dot) : name;
}

void scanDirectory(const QString& directory, const std::function<bool(const QString&)>& isLive, bool includeDirectories,
                   QStringList& out) {
  QDir dir(directory);
  if (!dir.exists()) return;
  // An unreadable folder lists as empty: that must fail the scan, not pass as nothing to sweep.
  std::error_code listed;
  std::filesystem::directory_iterator probe(std::filesystem::path(directory.toStdWString()), listed);
  if (listed)
    throw AppException(QStringLiteral("file_system"),
                       QStringLiteral("Cannot list %1: %2").arg(directory, QString::fromStdString(listed.message())));
  const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                         QDir::Name);
  for (const QFileInfo& e : entries) {
    // A link to a folder counts as a file: it is checked even where folders are skipped, and its
    // own path is reported, not its target's.
    const bool isDir = e.isDir() && !e.isSymLink();
    if (isDir && !includeDirectories) continue;
    if (!isLive(stemOf(e))) out << e.absoluteFilePath();
  }
}

}  // namespace

QStringList shakeOrphanFiles(const QSet<qint64>& profileIds, const QString& profilesPath,
                             const QString& providerCacheRootPath, const QSet<QString>& providerFileNames,
                             const QString& providersRootPath, const QSet<qint64>& scriptIds,
                             const QString& scriptsDirPath) {
  QStringList out;
  auto liveProfile = [&](const QString& stem) { return isKnownProfileDiskBasename(stem, profileIds); };
  scanDirectory(profilesPath, liveProfile, false, out);
  // The only scan that includes folders, which are named after profiles here; the other three pass
  // over subfolders.
  scanDirectory(providersRootPath, liveProfile, true, out);
  scanDirectory(providerCacheRootPath, [&](const QString& stem) { return providerFileNames.contains(stem); }, false, out);
  scanDirectory(scriptsDirPath, [&](const QString& stem) { return isKnownProfileDiskBasename(stem, scriptIds); }, false, out);
  return out;
}

QFuture<QStringList> shakingProfileTask(ShakeArgs args) {
  const AppPath& p = appPath();
  // The paths are fetched on the calling thread and copied into the task, so the worker does not
  // touch AppPath.
  const QString profiles = p.profilesPath(), cache = p.ruleProviderCacheDirPath(), providers = p.getProvidersRootPath(),
                scripts = p.scriptsDirPath();
  return runInBackground([=] {
    return shakeOrphanFiles(args.profileIds, profiles, cache, args.providerFileNames, providers, args.scriptIds, scripts);
  });
}

}  // namespace ks::storage
