// The product's update platform off Windows: an installer is really started, a missing one is
// refused, an elevated start is recorded in the data directory; the update road over it against
// an HTTPS server.
#include "platform/base/errors.h"
// The loopback server reads its certificates from the panel tests' data.
#undef KS_TEST_DATA_DIR
#define KS_TEST_DATA_DIR KS_PANEL_TEST_DATA_DIR
#include "tests/verdane/common/panel/panel_test_server.h"
#include "verdane/app/app_update_platform.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/common/panel/update_download.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(DesktopUpdatePlatform, StartsTheInstallerAndRecordsElevatedStarts) {
  QTemporaryDir home;
  // The update folder is in the cache: each test its own, or parallel runs share one.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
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
  // A file the system cannot run fails the start instead of passing for a launch.
  EXPECT_THROW(platform.launchDetached(installer), AppException);
  const QString runnable = QDir(home.path()).filePath("Kestrova-Setup.run");
  QFile script(runnable);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nexit 0\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_NO_THROW(platform.launchDetached(runnable));
  EXPECT_TRUE(platform.runElevated(installer, "/SILENT /updatefrom=7"));
  try {
    platform.launchDetached(QDir(home.path()).filePath("absent.exe"));
    ADD_FAILURE() << "a missing installer was started";
  } catch (const StateError& e) {
    EXPECT_EQ(errorText(e), "installer file not found: " + QDir(home.path()).filePath("absent.exe"));
  }
  QFile log(DesktopUpdatePlatform::launchLogPath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()), installer + "\t/SILENT /updatefrom=7\n");
  EXPECT_TRUE(DesktopUpdatePlatform::launchLogPath().startsWith(home.path()));
  storage::appPath().setHomeDirOverride({});
}

struct RecordingDialogs final : AppDialogs {
  QStringList banners, alerts, confirmTexts;
  void showBanner(const QString& message, BannerLevel) override { banners << message; }
  void showAlert(const QString&, const QString& text) override { alerts << text; }
  void showAlert(const QString&, const QString& text, const QString& confirmText, std::function<void()>) override {
    alerts << text;
    confirmTexts << confirmText;
  }
};

// The release server hands out a large installer and the signed one; the app streams them into
// the update folder with progress, and a launch that fails leaves the app running with the
// error and the way to the download.
TEST(DesktopUpdatePlatform, TheUpdateRoadStreamsALargeInstallerAndAFailedLaunchOffersTheDownload) {
  kstest::app();
  QTemporaryDir home;
  // The update folder is in the cache: each test its own, or parallel runs share one.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
  storage::appPath().setHomeDirOverride(home.path());
  qputenv("KESTROVA_UPDATE_TRUSTED_CERTS", QByteArray(KS_UPDATE_FIXTURES "/ca.pem"));
  QFile signedFile(QStringLiteral(KS_UPDATE_FIXTURES "/installer.exe"));
  ASSERT_TRUE(signedFile.open(QIODevice::ReadOnly));
  const QByteArray signedInstaller = signedFile.readAll();
  const qint64 large = 80LL * 1024 * 1024;
  const QByteArray big(large, 'k');
  kstest::PanelTestServer server(true);
  server.setHandler([&](const kstest::SeenRequest& r) {
    if (r.target == "/big/Kestrova-Setup.exe") return kstest::Answer{200, {}, big};
    if (r.target == "/Kestrova-Setup.exe") return kstest::Answer{200, {}, signedInstaller};
    return kstest::Answer{404};
  });
  int exits = 0;
  panel::DownloadClients clients([] { return panel::ProxyState{}; });
  clients.addTrustedRoots(kstest::testCa());
  DesktopUpdatePlatform platform(
      [&exits]() -> QCoro::Task<void> {
        ++exits;
        co_return;
      },
      [&clients] { return &clients; });
  RecordingDialogs dialogs;
  auto container = std::make_unique<sc::Container>(std::vector<sc::Override>{
      sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
      sc::overrideWithValue(appUpdatePlatformProvider, static_cast<AppUpdatePlatform*>(&platform))});
  QList<int64_t> progress;
  auto watching = container->listen(updateDownloadStateProvider,
                                    [&](const auto&, const std::optional<panel::UpdateDownload>& next) {
                                      if (next && !next->ready()) progress << next->received;
                                    });
  auto common = container->notifier(commonActionProvider);
  auto first = kstest::finishOnLoop(common->downloadUpdate(server.url("/big/Kestrova-Setup.exe"), "3.0"), 60000);
  ASSERT_TRUE(first.isDone());
  ASSERT_FALSE(first.hasError()) << rt::errorText(first.error()).toStdString();
  ASSERT_TRUE(first.get().has_value()) << dialogs.alerts.join(" | ").toStdString();
  EXPECT_EQ(QFileInfo(*first.get()).size(), large);
  EXPECT_TRUE(first.get()->startsWith(platform.updateDir()));
  // Every 1 % of the total as it arrives, and the end: how much one read brings depends on the
  // machine's load, so the count is bounded, not fixed.
  EXPECT_GE(progress.size(), 2);
  EXPECT_LE(progress.size(), 102);
  for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]) << i;
  EXPECT_EQ(progress.last(), large);
  ASSERT_TRUE(container->read(updateDownloadStateProvider) && container->read(updateDownloadStateProvider)->ready());
  common->discardUpdate();

  const QString url = server.url("/Kestrova-Setup.exe");
  auto second = kstest::finishOnLoop(common->downloadUpdate(url, "3.0"), 20000);
  ASSERT_TRUE(second.isDone() && !second.hasError() && second.get().has_value());
  const QString installer = *second.get();
  // The release's signature beside it, so that the trust check passes and the launch is tried.
  ASSERT_TRUE(QFile::copy(QStringLiteral(KS_UPDATE_FIXTURES "/kestrova.sig"), installer + ".sig"));
  // The downloaded bytes are no program this system can start: the launch fails.
  auto install = kstest::finishOnLoop(common->installUpdate(), 10000);
  ASSERT_TRUE(install.isDone());
  EXPECT_FALSE(install.hasError());
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(dialogs.alerts, QStringList{currentAppLocalizations().updateInstallFailed()});
  EXPECT_EQ(dialogs.confirmTexts, QStringList{currentAppLocalizations().goDownload()});
  watching.close();
  container.reset();
  qunsetenv("KESTROVA_UPDATE_TRUSTED_CERTS");
  storage::appPath().setHomeDirOverride({});
}

}  // namespace
}  // namespace ks
