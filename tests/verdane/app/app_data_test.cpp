// Clearing the data directory from the error screen: everything goes but the lock, hidden files,
// nested folders and the encrypted set included; a link's target stays; a missing directory is
// nothing to do.
#include "platform/base/errors.h"
#include "verdane/app/app_data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks {
namespace {

void write(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(ClearDataDirectory, EmptiesTheDirectoryButTheLock) {
  QTemporaryDir home, outside;
  const QDir d(home.path());
  write(d.filePath("shared_preferences.json"));
  write(d.filePath("secure/store.enc"));
  write(d.filePath(".hidden"));
  write(d.filePath("database.sqlite-wal"));
  write(d.filePath("profiles/999999.yaml"));
  write(d.filePath("kestrova.lock"), "4242");
  write(QDir(outside.path()).filePath("keep.txt"));
  ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath("keep.txt"), d.filePath("linked")));
  clearDataDirectory(home.path(), d.filePath("kestrova.lock"));
  EXPECT_EQ(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"kestrova.lock"});
  QFile lock(d.filePath("kestrova.lock"));
  ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
  EXPECT_EQ(lock.readAll(), "4242");
  EXPECT_TRUE(QFile::exists(QDir(outside.path()).filePath("keep.txt")));
}

TEST(ClearDataDirectory, AMissingDirectoryIsNothingToDo) {
  QTemporaryDir home;
  EXPECT_NO_THROW(clearDataDirectory(QDir(home.path()).filePath("absent"), {}));
}

}  // namespace
}  // namespace ks
