/*
 * Checks the permission bits of files that hold settings or secrets, after they are written, at
 * the start of the program and when preferences are read. Files are first left readable by
 * everyone, so a pass means that the code narrowed them and not that they began that way. The last
 * test follows the atomic write through success, a planted link and failure, and checks that its
 * temporary file is gone each time.
 */
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/preferences.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <functional>
#include "platform/base/errors.h"

using namespace ks;
using namespace ks::storage;

namespace {

// Only the nine permission bits are kept. A failed stat gives 0, which matches none of the
// expected modes, so a missing file fails the check.
unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// A file as an older version (or a copy by hand) left it: readable by every account.
void writeShared(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{}");
  // The mode is set by a separate chmod because the umask decides the mode of a newly created
  // file.
  f.close();
  ::chmod(path.toLocal8Bit().constData(), 0644);
}

}  // namespace

TEST(OwnerOnlyFiles, WrittenFilesAreTheOwnersOnly) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  // The secrets must be set before writeEncryptedConfigFile below can encrypt.
  setCipherSecrets(CipherSecrets::fromBaseSecret(QByteArray(32, '\x5a'), QStringLiteral("disk-label1"),
                                                 QStringLiteral("xor-label1")));
  QTemporaryDir dir;
  const QString replaced = dir.filePath("replaced.json");
  // The target already exists with mode 0644, so the write must not carry the old mode over to the
  // new content.
  writeShared(replaced);
  writeAtomically(replaced, "new");
  writeAtomically(dir.filePath("a/new.json"), "new");
  // The text needs top-level keys of a configuration, or it would be refused before anything is
  // written.
  writeEncryptedConfigFile(dir.filePath("profiles/1.yaml"), QStringLiteral("mode: rule\nproxies: []\n"));
  {
    Preferences prefs(dir.filePath("shared_preferences.json"));
    // The write runs behind a future, so the test waits for it before reading the mode.
    prefs.setString(QStringLiteral("k"), QStringLiteral("v")).waitForFinished();
  }
  for (const char* name : {"replaced.json", "a/new.json", "profiles/1.yaml", "shared_preferences.json"})
    EXPECT_EQ(modeOf(dir.filePath(name)), 0600u) << name;
}

TEST(OwnerOnlyFiles, StartNarrowsTheDataDirectoryAndItsSecrets) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  QTemporaryDir root;
  AppPath paths;
  // A data directory that does not exist yet is made for its owner only.
  paths.setHomeDirOverride(root.filePath("fresh/home"));
  paths.prepareHomeDir();
  EXPECT_EQ(modeOf(root.filePath("fresh/home")), 0700u);

  const QString home = root.filePath("old");
  // The -wal and -shm files belong to the SQLite database and can hold its data, so they must be
  // as narrow as the database itself. GEOIP.dat is not in the list and has to keep 0644.
  const QStringList secrets{"cipher.json", "config.yaml", "database.sqlite", "database.sqlite-wal",
                            "database.sqlite-shm", "shared_preferences.json", "profiles/1.yaml",
                            "profiles/cf7a2b91e3d4086f.dat"};
  for (const QString& name : secrets) writeShared(QDir(home).filePath(name));
  writeShared(QDir(home).filePath("GEOIP.dat"));
  ::chmod(home.toLocal8Bit().constData(), 0755);
  // The same object is pointed at a second folder, so prepareHomeDir has to work on the current
  // override and not on the first one.
  paths.setHomeDirOverride(home);
  paths.prepareHomeDir();
  EXPECT_EQ(modeOf(home), 0700u);
  for (const QString& name : secrets) EXPECT_EQ(modeOf(QDir(home).filePath(name)), 0600u) << name.toStdString();
  EXPECT_EQ(modeOf(QDir(home).filePath("GEOIP.dat")), 0644u);

  // The preference store narrows its file when it reads it.
  const QString prefs = root.filePath("prefs/shared_preferences.json");
  writeShared(prefs);
  Preferences store(prefs);
  // prepareHomeDir was never run for this folder, so the new mode can only come from opening the
  // store.
  EXPECT_TRUE(store.open());
  EXPECT_EQ(modeOf(prefs), 0600u);
}

// The atomic write goes through "<target>.<pid>.tmp" beside the target and leaves no such file,
// whether it succeeds or fails; a link planted under that name never receives the bytes.
TEST(AtomicWrite, TemporaryFileBesideTheTargetNeverStays) {
  commonPrint().setConsoleLevel(LogLevel::silent);
  QTemporaryDir dir;
  const QString target = dir.filePath("a/b/prefs.json");
  EXPECT_EQ(atomicTempPath(target), target + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid()));
  auto readAll = [](const QString& path) {
    QFile f(path);
    // The marker tells a target that cannot be opened from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool fails;
    QByteArray content;  // the target's content afterwards
  };
  const QString victim = dir.filePath("victim");
  // The cases share one target and build on each other: the first creates it, the second replaces
  // it while a link waits under the temporary name, and the third needs it removed to put a folder
  // there.
  const Case cases[] = {
      {"into folders that do not exist yet", [] {}, false, "one"},
      {"over a stale temporary link",
       [&] {
         writeShared(victim);
         // If the write followed this link, victim would end up holding "one"; the last line of
         // the test checks that it still holds "{}".
         ASSERT_TRUE(QFile::link(victim, atomicTempPath(target)));
       },
       false, "one"},
      {"onto a folder that holds a file",
       [&] {
         QFile::remove(target);
         // Creating a file below the target turns the target into a folder that is not empty,
         // which a rename cannot replace.
         writeShared(target + QStringLiteral("/inside"));
       },
       true, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    QFuture<void> written = writeAtomicallyTask(target, "one");
    if (c.fails) {
      // The failure travels inside the future and is thrown only when it is waited for.
      EXPECT_THROW(written.waitForFinished(), AppException);
    } else {
      EXPECT_NO_THROW(written.waitForFinished());
    }
    EXPECT_EQ(readAll(target), c.content);
    // exists() follows links, so a link whose target is gone would look absent; isSymLink()
    // catches that one.
    EXPECT_FALSE(QFileInfo(atomicTempPath(target)).exists() || QFileInfo(atomicTempPath(target)).isSymLink());
  }
  EXPECT_EQ(readAll(victim), QByteArray("{}"));
}
