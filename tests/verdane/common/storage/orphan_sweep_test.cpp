/*
 * Looks for files left in the data folders after their records are gone. Each test builds a small
 * tree, passes the ids that still exist and compares the paths reported. shakeOrphanFiles is given
 * the profile, rule cache, provider and script folders separately, so a test can leave one out by
 * naming a folder that does not exist. The last test covers the step before that, where an id
 * becomes a file name.
 */
#include "platform/base/errors.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/orphan_sweep.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ks::storage;

namespace {
// Opening a file does not create its folders, so they are made first. The file stays empty because
// only its path matters to the scan.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(OrphanSweep, FindsFilesWhoseRecordsAreGone) {
  QTemporaryDir home;
  const QString profiles = home.filePath("profiles"), providers = home.filePath("profiles/providers"),
                cache = home.filePath("providers/rules"), scripts = home.filePath("scripts");
  struct Case { const char* path; bool orphan; };
  // The ids kept are profiles 1 and 999999, rule "abc" and script 10. "1.yaml.4242.tmp" is an
  // orphan although it begins with a kept id, the file with the long name belongs to 999999, and a
  // folder in profiles that is not known, such as "other", is left alone.
  const QList<Case> cases{
      {"profiles/1.yaml", false},          {"profiles/2.yaml", true},
      {"profiles/notanumber.yaml", true},  {"profiles/1.yaml.4242.tmp", true},
      {"profiles/cf7a2b91e3d4086f.yaml", false}, {"profiles/999999.yaml", false},
      {"profiles/other/5.yaml", false},    {"profiles/providers/1/proxies/x", false},
      {"profiles/providers/3/rules/y", false},  // inside an orphan folder: the folder is reported
      {"providers/rules/abc", false},      {"providers/rules/def", true},
      {"scripts/10.js", false},            {"scripts/11.js", true},
  };
  for (const auto& k : cases) touch(home.filePath(k.path));
  const auto found = shakeOrphanFiles({1, 999999}, profiles, cache, {"abc"}, providers, {10}, scripts);
  QStringList expected;
  for (const auto& k : cases)
    if (k.orphan) expected << home.filePath(k.path);
  // The table lists only files, so the folder of the missing profile 3 is added by hand. Its
  // position does not matter, as both lists are sorted before they are compared.
  expected.insert(4, home.filePath("profiles/providers/3"));
  QStringList sortedFound = found, sortedExpected = expected;
  sortedFound.sort();
  sortedExpected.sort();
  EXPECT_EQ(sortedFound, sortedExpected);
  // Without the reserved profile its files are orphans too; missing folders are skipped.
  const auto without = shakeOrphanFiles({1}, profiles, home.filePath("none"), {}, providers, {}, home.filePath("none2"));
  EXPECT_TRUE(without.contains(home.filePath("profiles/999999.yaml")));
  EXPECT_TRUE(without.contains(home.filePath("profiles/cf7a2b91e3d4086f.yaml")));
}

// A folder that exists but cannot be listed fails the scan instead of passing as empty.
TEST(OrphanSweep, AFolderThatCannotBeListedFailsTheScan) {
  // Permissions do not stop the superuser, so the scan would succeed and the test would fail for
  // no reason.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser lists every folder";
  QTemporaryDir home;
  const QString scripts = home.filePath("scripts");
  touch(home.filePath("scripts/11.js"));
  // Without the read right the folder still exists, but its entries cannot be listed.
  ASSERT_TRUE(QFile::setPermissions(scripts, QFileDevice::WriteOwner));
  EXPECT_THROW(shakeOrphanFiles({}, home.filePath("none"), home.filePath("none"), {}, home.filePath("none"), {}, scripts),
               ks::AppException);
  // The rights come back before home is destroyed, or the temporary folder could not be cleared.
  QFile::setPermissions(scripts, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(OrphanSweep, FileNamesFromIdsMustBePlain) {
  // An id with a separator or ".." would name a file outside its folder, so it is refused before a
  // path is built.
  EXPECT_THROW(appPath().getScriptPath("../../etc/passwd"), ks::ArgumentError);
  EXPECT_THROW(appPath().getProviderCachePath("a/b"), ks::ArgumentError);
  EXPECT_TRUE(appPath().getScriptPath("123").endsWith("scripts/123.js"));
}
