#pragma once
// Finds files and folders of the data directory whose records are gone (profiles, per-profile
// provider folders, rule-provider caches, scripts). Only reads; the caller deletes.
#include <QFuture>
#include <QSet>
#include <QStringList>

namespace ks::storage {

struct ShakeArgs {
  QSet<qint64> profileIds;
  QSet<QString> providerFileNames;
  QSet<qint64> scriptIds;
};

QStringList shakeOrphanFiles(const QSet<qint64>& profileIds, const QString& profilesPath,
                             const QString& providerCacheRootPath, const QSet<QString>& providerFileNames,
                             const QString& providersRootPath, const QSet<qint64>& scriptIds,
                             const QString& scriptsDirPath);
// The same over AppPath's folders, in a background worker.
QFuture<QStringList> shakingProfileTask(ShakeArgs args);

}  // namespace ks::storage
