/*
 * Builds the app's paths from a few roots: the home directory, the platform's download, temporary
 * and cache folders, and the program folder. Most paths are joined onto homeDirPath() at each
 * call, so an override moves them together. The free functions below map a profile id to its disk
 * name, with a fixed special name for the subscription profile. The path getters only compute
 * names; ensureProviderDirs(), prepareHomeDir() and the migration change the disk.
 */
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/ids.h"
#include "platform/base/errors.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ks::storage {

namespace {
// QDir::filePath() returns an absolute b as it is and drops a, one reason why names from outside
// are checked before they get here.
QString join(const QString& a, const QString& b) { return QDir(a).filePath(b); }
}  // namespace

// The platform's folder of a kind; an empty answer means the platform has none.
static QString platformDir(QStandardPaths::StandardLocation kind) { return QStandardPaths::writableLocation(kind); }

static QString requiredPlatformDir(QStandardPaths::StandardLocation kind, const char* what) {
  QString dir = platformDir(kind);
  // An empty root would put the app's files in whatever the working folder happens to be.
  if (dir.isEmpty()) throw AppException("file_system", QStringLiteral("The system gives no %1 folder").arg(QLatin1String(what)));
  return dir;
}

// The download folder is the one lookup that may come back empty without an error, because
// downloadDirPath() has a fallback for it. The others throw, since no path can be built without
// their root.
AppPath::AppPath()
    : dataDir_(ResolveOnce<QString>::now(
          [] { return requiredPlatformDir(QStandardPaths::AppLocalDataLocation, "application data"); })),
      downloadDir_(ResolveOnce<QString>::now([] { return platformDir(QStandardPaths::DownloadLocation); })),
      tempDir_(ResolveOnce<QString>::now([] {
        QString dir = QDir::tempPath();
        if (dir.isEmpty()) throw AppException("file_system", QStringLiteral("The system gives no temporary folder"));
        return dir;
      })),
      cacheDir_(ResolveOnce<QString>::now([] { return requiredPlatformDir(QStandardPaths::CacheLocation, "cache"); })) {}

AppPath& AppPath::instance() {
  static AppPath p;
  return p;
}

// The override wins over KESTROVA_HOME, and that over the platform's folder. The variable is read
// at each call, so changing it while the app runs moves all later paths.
QString AppPath::homeDirPath() const {
  if (!homeOverride_.isEmpty()) return homeOverride_;
  const QByteArray env = qgetenv("KESTROVA_HOME");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return dataDir_.valueNow();
}

QString AppPath::configFilePath() const { return join(homeDirPath(), "config.yaml"); }
QString AppPath::databasePath() const { return join(homeDirPath(), "database.sqlite"); }
QString AppPath::profilesPath() const { return join(homeDirPath(), "profiles"); }
QString AppPath::getProvidersRootPath() const { return join(profilesPath(), "providers"); }
// Not the tree of getProvidersRootPath(): this is "providers" directly under the home directory,
// that one lies under "profiles" and is split by profile.
QString AppPath::providerCacheRootPath() const { return join(homeDirPath(), "providers"); }
QString AppPath::ruleProviderCacheDirPath() const { return join(providerCacheRootPath(), "rules"); }
// Names that become file names must be plain ids: no separators, no "..".
QString AppPath::getProviderCachePath(const QString& fileName) const {
  checkPlainId(fileName);
  return join(ruleProviderCacheDirPath(), fileName);
}
QString AppPath::scriptsDirPath() const { return join(homeDirPath(), "scripts"); }
QString AppPath::getScriptPath(const QString& id) const {
  checkPlainId(id);
  return join(scriptsDirPath(), id + ".js");
}
QString AppPath::mitmModulesDirPath() const { return join(homeDirPath(), "mitm/modules"); }
QString AppPath::mitmResourcesDirPath() const { return join(homeDirPath(), "mitm/resources"); }
QString AppPath::sharedPreferencesPath() const { return join(homeDirPath(), "shared_preferences.json"); }
QString AppPath::lockFilePath() const { return join(homeDirPath(), "Kestrova.lock"); }
QString AppPath::responsesDirPath() const { return join(homeDirPath(), "responses"); }

QString AppPath::getProfilePath(const QString& id) const {
  bool ok = false;
  qint64 n = id.toLongLong(&ok);
  // A number goes through the id, so "7" and "007" both give 7.yaml and the subscription's id
  // gives its special file name. Any other text must be a plain id.
  if (ok) return getProfilePathForId(n);
  checkPlainId(id);
  return join(profilesPath(), id + ".yaml");
}

QString AppPath::getProfilePathForId(qint64 id) const { return profileDiskPath(profilesPath(), id); }

QString AppPath::getProviderDirPath(qint64 id, const QString& kind) const {
  // Profile 7 with kind "rules" gives profiles/providers/7/rules.
  return join(join(getProvidersRootPath(), profileDiskBasename(id)), kind);
}

void AppPath::ensureProviderDirs(qint64 id) const {
  for (const char* kind : {"proxies", "rules"}) {
    QString dir = getProviderDirPath(id, QLatin1String(kind));
    // mkpath() also creates missing parents, so the profiles folder need not exist yet.
    if (!QDir(dir).exists() && !QDir().mkpath(dir))
      throw AppException("file_system", QStringLiteral("Unable to create ") + dir);
  }
}

void AppPath::prepareHomeDir() const {
  const QString home = homeDirPath();
  // The directory comes first: the files below are looked for inside it, and a failure here stops
  // the rest.
  createOwnerOnlyDir(home);
  // Files written before access was narrowed, or copied in by hand.
  QStringList secrets{join(home, "cipher.json"), configFilePath(), databasePath(), databasePath() + "-wal",
                      databasePath() + "-shm", sharedPreferencesPath()};
  // Picks up neighbours of the preferences file whose names carry a further suffix. Hidden files
  // are asked for explicitly, as entryList() leaves them out otherwise.
  const QDir homeDir(home);
  for (const QString& name : homeDir.entryList({QStringLiteral("shared_preferences.json.*")}, QDir::Files | QDir::Hidden))
    secrets << homeDir.filePath(name);
  const QDir profiles(profilesPath());
  // Covers the files directly in the profiles folder, not those in its subfolders. A missing
  // folder gives an empty list.
  for (const QString& name : profiles.entryList(QDir::Files | QDir::Hidden)) secrets << profiles.filePath(name);
  for (const QString& path : secrets) restrictFileToOwner(path);
}

void AppPath::migrateLegacySubscriptionProfileStorage() const { migrateLegacySubscriptionProfileFiles(profilesPath()); }

// Each call gives a new name and creates nothing.
QString AppPath::tempFilePath() const {
  return join(tempDir_.valueNow(), "temp" + uniqueId());
}

QString AppPath::downloadDirPath() const {
  const QString d = downloadDir_.valueNow();
  return d.isEmpty() ? homeDirPath() : d;
}

// Lies in the platform's cache folder, so the home override and KESTROVA_HOME do not move it.
QString AppPath::updateDirPath() const {
  return join(cacheDir_.valueNow(), "update");
}

QString AppPath::executableDirPath() const {
  if (!exeOverride_.isEmpty()) return exeOverride_;
  // Needs an existing QCoreApplication unless the override is set.
  return QCoreApplication::applicationDirPath();
}

QString AppPath::executableExtension() const {
#if defined(_WIN32)
  return QStringLiteral(".exe");
#else
  return QString();
#endif
}

QString AppPath::helperPath() const { return join(executableDirPath(), "KestrovaHelperService" + executableExtension()); }
QString AppPath::corePath() const { return join(executableDirPath(), "KestrovaCore" + executableExtension()); }

// The result carries no extension because it also names the profile's provider folder.
QString profileDiskBasename(qint64 id) {
  return id == kSubscriptionProfileId ? QStringLiteral("cf7a2b91e3d4086f") : QString::number(id);
}

// Id 7 gives "7.yaml"; the subscription profile alone gets ".dat".
QString profileDiskFileName(qint64 id) {
  return profileDiskBasename(id) + (id == kSubscriptionProfileId ? QStringLiteral(".dat") : QStringLiteral(".yaml"));
}

QString profileDiskPath(const QString& profilesDir, qint64 id) { return join(profilesDir, profileDiskFileName(id)); }
QString legacySubscriptionProfileDiskPath(const QString& profilesDir) { return join(profilesDir, "999999.yaml"); }
QString subscriptionProvidersDirPath(const QString& profilesDir) { return join(profilesDir, "providers/cf7a2b91e3d4086f"); }
QString legacySubscriptionProvidersDirPath(const QString& profilesDir) { return join(profilesDir, "providers/999999"); }

bool isKnownProfileDiskBasename(const QString& name, const QSet<qint64>& liveIds) {
  bool ok = false;
  qint64 n = name.toLongLong(&ok);
  // ok must be tested: a name that is no number converts to 0 and would match a live id 0.
  if (ok && liveIds.contains(n)) return true;
  // While the subscription is live, both its present and its legacy name count as known, so files
  // not yet migrated are recognised too.
  if (liveIds.contains(kSubscriptionProfileId))
    return name == QLatin1String("cf7a2b91e3d4086f") || name == QLatin1String("999999");
  return false;
}

void migrateLegacySubscriptionProfileFiles(const QString& profilesDir) {
  QString current = profileDiskPath(profilesDir, kSubscriptionProfileId);
  QString legacy = legacySubscriptionProfileDiskPath(profilesDir);
  // Moves the file only when the new name is free, so a second run does nothing and a current file
  // is not overwritten by the legacy one. The content is not rewritten.
  if (!QFileInfo::exists(current) && QFileInfo::exists(legacy) && !QDir().rename(legacy, current))
    throw AppException("file_system", QStringLiteral("Unable to move ") + legacy);
  QString dir = subscriptionProvidersDirPath(profilesDir);
  QString legacyDir = legacySubscriptionProvidersDirPath(profilesDir);
  // The folder is judged apart from the file. If the file's move threw, this step is not reached,
  // and a later call can still do both.
  if (!QFileInfo::exists(dir) && QFileInfo::exists(legacyDir) && !QDir().rename(legacyDir, dir))
    throw AppException("file_system", QStringLiteral("Unable to move ") + legacyDir);
}

}  // namespace ks::storage
