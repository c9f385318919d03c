// The store action: clearing all data asks the core to clear each profile (the listed ones and
// the numbered folders under the providers root), keeps settings from being saved meanwhile and
// starts the exit; a failed clear turns saving back on. Orphaned files go, owned ones stay.
#include "tests/verdane/providers/action_support.h"
#include "tests/verdane/providers/fake_system_ports.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/providers/action_store.h"
#include "verdane/providers/action_system.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

using namespace ks;

namespace {

class StoreActionTest : public kstest::ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Stands in for the core's clearing call and notes which profiles it was asked for. A call
    // without an id is noted as 0, which no expected list contains.
    core.answers[QStringLiteral("profile.clearEffect")] = [this](const Json& params) {
      cleared << params.value("profile-id", int64_t(0));
      return Json();
    };
    port.setClearing = [this](bool on) { clearing << on; };
    port.clearAppData = [this]() -> QCoro::Task<void> {
      // Counted before the throw, so a failed attempt counts too.
      ++clears;
      if (failClear) throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot delete database"));
      co_return;
    };
    port.clearPreferences = [this] { ++preferenceClears; };
  }
  void startStore() {
    // The overrides hold pointers to the fixture's own members, so a test can change failClear
    // after the start and still be heard.
    startActions({sc::overrideWithValue(storePortProvider, &port),
                  sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&system))});
  }
  std::shared_ptr<StoreAction> store() { return container->notifier(storeActionProvider); }
  void makeDir(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }

  StorePort port;
  kstest::FakePorts system;
  QList<int64_t> cleared;
  QList<bool> clearing;
  int clears = 0, preferenceClears = 0;
  bool failClear = false;
};

}  // namespace

TEST(StoreFolders, OnlyFoldersNamedByAWholeNumberOfAtLeastOneAreProfiles) {
  QTemporaryDir root;
  for (const char* name : {"12", "0", "-3", "abc", "7"}) QDir(root.path()).mkpath(name);
  QFile file(QDir(root.path()).filePath("9"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file, not a folder
  QList<int64_t> ids = providerFolderProfileIds(root.path());
  // The order of a folder listing is not part of the contract.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (QList<int64_t>{7, 12}));
}

TEST_F(StoreActionTest, ClearingAsksTheCoreForEveryProfileSavesNothingAndExits) {
  // Profile 3 has a row but no folder made here, and 12 has a folder but no row. Both must be
  // cleared, so the two sources have to be joined.
  seedProfiles({Profile::normal(3, QStringLiteral("A"), QString())});
  startStore();
  // Without this wait the stored profile might not be loaded yet when the clear collects its ids.
  waitForProfiles(1);
  makeDir(QDir(storage::appPath().getProvidersRootPath()).filePath("12"));
  wait(store()->handleClear());
  std::sort(cleared.begin(), cleared.end());
  EXPECT_EQ(cleared, (QList<int64_t>{3, 12}));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(preferenceClears, 1);
  EXPECT_EQ(clearing.first(), true);
  // After a successful clear saving is never turned on again, since a late save would write back
  // what was just deleted.
  EXPECT_FALSE(clearing.contains(false));
  EXPECT_TRUE(store()->isClearing()) << "the app exits with saving off";
  EXPECT_TRUE(container->notifier(systemActionProvider)->isExiting());
}

// An orphan that cannot be deleted fails the sweep, but only after every other orphan went.
TEST_F(StoreActionTest, ShakingDeletesEveryOrphanAndThenReportsAFailedDeletion) {
  // Permission bits don't stop the superuser, so the deletion below would not fail.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser deletes everything";
  startStore();
  const QString providers = storage::appPath().getProvidersRootPath();
  const QString stuck = QDir(providers).filePath("7/rules");
  makeDir(stuck);
  {
    QFile f(QDir(stuck).filePath("x"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Deleting a file needs write permission on its folder. Without it "x" can't be removed, and so
  // folder 7 can't be either.
  ASSERT_TRUE(QFile::setPermissions(stuck, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const QString later = QDir(providers).filePath("8");
  makeDir(later);
  EXPECT_THROW(wait(store()->shakingStore()), AppException);
  EXPECT_FALSE(QFileInfo::exists(later)) << "an orphan after the failed one is still deleted";
  // Gives the write permission back so that the test's own files can be cleaned up.
  QFile::setPermissions(stuck, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(StoreActionTest, AFailedClearTurnsSavingBackOnAndReportsTheFailure) {
  startStore();
  failClear = true;
  EXPECT_THROW(wait(store()->handleClear()), AppException);
  // The whole sequence counts: saving is off before the deletion is tried and comes back on once
  // it has failed. The app then stays open.
  EXPECT_EQ(clearing, (QList<bool>{true, false}));
  EXPECT_FALSE(store()->isClearing());
  EXPECT_FALSE(container->notifier(systemActionProvider)->isExiting());
}

TEST_F(StoreActionTest, ShakingRemovesOnlyFilesThatNoStoredItemOwns) {
  // Profile 5 is stored, so its file stays; 6 belongs to nothing.
  seedProfiles({Profile::normal(5, QStringLiteral("Kept"), QString())});
  startStore();
  waitForProfiles(1);
  const QString profiles = storage::appPath().profilesPath();
  makeDir(profiles);
  const QString kept = storage::profileDiskPath(profiles, 5);
  const QString orphan = storage::profileDiskPath(profiles, 6);
  // Empty files are enough, because ownership is decided by the path and not by the content.
  for (const QString& path : {kept, orphan}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Here the sweep has no failure to report, so it ends without an exception.
  wait(store()->shakingStore());
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_FALSE(QFileInfo::exists(orphan));
}
