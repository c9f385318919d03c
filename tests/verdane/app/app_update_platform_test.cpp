// The product's update platform off Windows: an installer launch is recorded in the data
// directory instead of run and a missing installer is refused.
#include "platform/base/errors.h"
#include "verdane/app/app_update_platform.h"
#include "verdane/common/storage/app_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(DesktopUpdatePlatform, RecordsEachInstallerLaunchInTheDataDirectory) {
  QTemporaryDir home;
  storage::appPath().setHomeDirOverride(home.path());
  int exits = 0;
  DesktopUpdatePlatform platform([&exits]() -> QCoro::Task<void> {
    ++exits;
    co_return;
  });
  EXPECT_TRUE(platform.updateDir().endsWith("update"));
  EXPECT_FALSE(platform.isInstalledBuild());
  const QString installer = QDir(home.path()).filePath("Kestrova-Setup.exe");
  QFile f(installer);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("MZ");
  f.close();
  platform.launchDetached(installer);
  EXPECT_TRUE(platform.runElevated(installer, "/SILENT /updatefrom=7"));
  EXPECT_THROW(platform.launchDetached(QDir(home.path()).filePath("absent.exe")), StateError);
  QFile log(DesktopUpdatePlatform::launchLogPath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()), installer + "\t\n" + installer + "\t/SILENT /updatefrom=7\n");
  EXPECT_TRUE(DesktopUpdatePlatform::launchLogPath().startsWith(home.path()));
  storage::appPath().setHomeDirOverride({});
}

}  // namespace
}  // namespace ks
