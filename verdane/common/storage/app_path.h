#pragma once
// Where every file of the app lives: the per-user data (home) directory and its layout, the
// program folder, and the disk names of stored profiles.
#include "verdane/common/storage/resolve_once.h"
#include <QList>
#include <QSet>
#include <QString>

namespace ks::storage {

class AppPath {
 public:
  static AppPath& instance();
  // Tools and tests may make their own; the app uses instance().
  AppPath();

  // The data directory; KESTROVA_HOME overrides the platform's application-support folder.
  // The platform folders are looked up once; a failed lookup fails every later read alike.
  QString homeDirPath() const;
  QString configFilePath() const;
  QString databasePath() const;
  QString profilesPath() const;
  QString getProvidersRootPath() const;
  QString providerCacheRootPath() const;
  QString ruleProviderCacheDirPath() const;
  QString getProviderCachePath(const QString& fileName) const;
  QString scriptsDirPath() const;
  QString getScriptPath(const QString& id) const;
  QString mitmModulesDirPath() const;
  QString mitmResourcesDirPath() const;
  QString sharedPreferencesPath() const;
  QString lockFilePath() const;
  // The folder of spilled core replies.
  QString responsesDirPath() const;
  QString getProfilePath(const QString& id) const;
  QString getProfilePathForId(qint64 id) const;
  QString getProviderDirPath(qint64 id, const QString& kind) const;
  void ensureProviderDirs(qint64 id) const;
  // Creates the data directory for its owner only (0700; on Windows the user alone) and narrows
  // the files with secrets already in it to 0600: the cipher settings, the core configuration,
  // the database with its -wal and -shm files, the preferences and the stored profiles. Throws
  // AppException ("file_system") when the directory cannot be made.
  void prepareHomeDir() const;
  void migrateLegacySubscriptionProfileStorage() const;
  // Only a name, in the shared temporary folder: to write a file, use createTempFile() (file_helpers.h).
  QString tempFilePath() const;
  QString downloadDirPath() const;
  QString updateDirPath() const;

  QString executableDirPath() const;
  QString executableExtension() const;
  QString helperPath() const;
  QString corePath() const;

  // For tests and tools: a fixed data directory (empty restores the default).
  void setHomeDirOverride(const QString& path) { homeOverride_ = path; }
  void setExecutableDirOverride(const QString& path) { exeOverride_ = path; }

 private:
  QString homeOverride_;
  QString exeOverride_;
  mutable ResolveOnce<QString> dataDir_;
  mutable ResolveOnce<QString> downloadDir_;  // empty when the platform has none
  mutable ResolveOnce<QString> tempDir_;
  mutable ResolveOnce<QString> cacheDir_;
};

inline AppPath& appPath() { return AppPath::instance(); }

constexpr qint64 kSubscriptionProfileId = 999999;

QString profileDiskBasename(qint64 id);
QString profileDiskFileName(qint64 id);
QString profileDiskPath(const QString& profilesDir, qint64 id);
QString legacySubscriptionProfileDiskPath(const QString& profilesDir);
QString subscriptionProvidersDirPath(const QString& profilesDir);
QString legacySubscriptionProvidersDirPath(const QString& profilesDir);
bool isKnownProfileDiskBasename(const QString& name, const QSet<qint64>& liveIds);
// Throws AppException("file_system") when a rename fails.
void migrateLegacySubscriptionProfileFiles(const QString& profilesDir);

}  // namespace ks::storage
