// The first-frame start-up with the stand-in core as a process and the native library's window:
// the notices and chores around the core's start (the mixed-port banner, duplicate subscription
// profiles, old installers, an unreadable preference store, the test URL's delays), and the root
// view's first frame and teardown.
#include "verdane/manager/boot.h"
#include "verdane/manager/root_view.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tests/support/real_time_screen.h"
#include "tests/verdane/manager/exit_recorder.h"
#include "tests/support/core_home.h"
#include "tests/support/qt_loop.h"
#include "tests/support/main_window.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/core/core_service.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/setup_params.h"
#include "verdane/models/app/settings/settings_providers.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include "tests/support/log_capture.h"
#include "tests/support/wait_for.h"
#include "verdane/common/storage/config_cipher.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

using namespace ks;
using namespace ks::core;

namespace {

CoreService::Parts standInCore() { return kstest::standInCoreParts(QStringLiteral(KS_CORE_PATH)); }

struct RecordedDialogs final : AppDialogs {
  QList<QPair<BannerLevel, QString>> banners;
  QStringList questions;
  QCoro::Task<std::optional<bool>> askConfirm(QString title, QString text) override {
    questions << title + QStringLiteral(": ") + text;
    co_return true;
  }
  void showBanner(const QString& message, BannerLevel level) override {
    if (!message.isEmpty()) banners.append({level, message});
  }
  QStringList alerts;
  void showAlert(const QString& title, const QString& text) override { alerts << title + QStringLiteral(": ") + text; }
};

// Start-up's services over the stand-in core in the prepared home.
AppServicesOptions standInOptions(const QString& home) {
  AppServicesOptions options;
  options.coreParts = standInCore;
  options.assetRoot = kstest::coreAssetRoot(home);
  return options;
}


QList<int64_t> profileIds(sc::Container& c) {
  QList<int64_t> ids;
  for (const Profile& p : c.read(profilesProvider)) ids << p.id;
  return ids;
}

}  // namespace

TEST(BootFirstFrame, ShowsTheMixedPortResetAndClearsDuplicatesAndOldInstallers) {
  kstest::guiAppWithMainWindow();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
  {
    storage::Preferences prefs(storage::appPath().sharedPreferencesPath());
    ASSERT_TRUE(prefs.open());
    ASSERT_TRUE(prefs.saveConfig(Json{{"patchClashConfig", Json{{"mixed-port", "abc"}}}}).result());
    // Stored by this version, so that the only settings write of the start is the reset's.
    ASSERT_TRUE(prefs.setVersion().result());
    ASSERT_TRUE(prefs.setUpgradeVersion().result());
  }
  const QString installer = QDir(storage::appPath().updateDirPath()).filePath("Kestrova-setup.exe");
  QDir().mkpath(storage::appPath().updateDirPath());
  {
    QFile f(installer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old installer");
  }

  // The settings saved at once for the reset cannot be written (a folder holds the temporary
  // file's place): the start goes on all the same.
  const QString blocker = storage::atomicTempPath(storage::appPath().sharedPreferencesPath());
  ASSERT_TRUE(QDir().mkpath(blocker + QStringLiteral("/inside")));
  Bootstrap boot(standInOptions(home.path()));
  auto recorded = std::make_unique<RecordedDialogs>();
  RecordedDialogs* dialogs = recorded.get();
  boot.provideScreens(std::move(recorded), {});
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  ASSERT_TRUE(QDir(blocker).removeRecursively());

  // The account's subscription and a second profile of the same address, as an older version left.
  auto profiles = boot.container().notifier(profilesProvider);
  const QString url = QStringLiteral("https://panel.example/api/v1/client/subscribe?token=abc");
  profiles->put(Profile::normal(Profile::kPanelSubscriptionId, QStringLiteral("Account"), url));
  profiles->put(Profile::normal(41, QStringLiteral("Old copy"), url));
  profiles->put(Profile::normal(42, QStringLiteral("Other"), QStringLiteral("https://elsewhere.example/sub")));
  kstest::pump(50);
  EXPECT_TRUE(dialogs->banners.isEmpty()) << "the banner waits for the first frame";

  auto attached = kstest::start(boot.attach());
  ASSERT_TRUE(kstest::pumpUntil([&] { return attached->done; }, kstest::kGuardMs));
  ASSERT_TRUE(kstest::pumpUntil([&] { return !profileIds(boot.container()).contains(41); }));

  ASSERT_EQ(dialogs->banners.size(), 1);
  EXPECT_EQ(dialogs->banners[0].first, BannerLevel::warning);
  const int64_t port = boot.container().read(patchClashConfigProvider).mixedPort;
  EXPECT_EQ(dialogs->banners[0].second, currentAppLocalizations().mixedPortReset(QStringLiteral("abc"), int(port)));
  QList<int64_t> left = profileIds(boot.container());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (QList<int64_t>{42, Profile::kPanelSubscriptionId}));
  EXPECT_TRUE(kstest::pumpUntil([&] { return !QFile::exists(installer); }));

  // Delays measured against one test URL go when another one takes over.
  ASSERT_TRUE(boot.container().read(initProvider));
  const QString testUrl = boot.container().read(effectiveTestUrlProvider);
  DelayMap delays;
  delays.insert(testUrl, OrderedMap<QString, std::optional<int64_t>>{{QStringLiteral("A"), 12}});
  boot.container().notifier(delayDataSourceProvider)->setValue(delays);
  PatchClashConfig patch = boot.container().read(patchClashConfigProvider);
  patch.testUrl = QStringLiteral("http://127.0.0.1:9/other-204");
  boot.container().notifier(patchClashConfigProvider)->setValue(patch);
  EXPECT_TRUE(kstest::pumpUntil([&] { return boot.container().read(delayDataSourceProvider).isEmpty(); }));

  kstest::syncWait(boot.close());
  storage::appPath().setHomeDirOverride({});
}

// A preference store that cannot be read at all is a question before anything else runs: the
// answer deletes it, and the app then exits without starting the core.
TEST(BootFirstFrame, AnUnreadablePreferenceStoreAsksAndExits) {
  kstest::guiAppWithMainWindow();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
  // A folder where the file belongs cannot be opened, even by root.
  ASSERT_TRUE(QDir().mkpath(storage::appPath().sharedPreferencesPath()));

  int exits = 0;
  Bootstrap boot(standInOptions(home.path()), std::nullopt, [&exits] { ++exits; });
  auto recorded = std::make_unique<RecordedDialogs>();
  RecordedDialogs* dialogs = recorded.get();
  boot.provideScreens(std::move(recorded), {});
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  EXPECT_FALSE(boot.preferences()->isInit());

  auto attached = kstest::start(boot.attach());
  ASSERT_TRUE(kstest::pumpUntil([&] { return attached->done; }, kstest::kGuardMs));
  const AppLocalizations& texts = currentAppLocalizations();
  EXPECT_EQ(dialogs->questions, QStringList{texts.tip() + QStringLiteral(": ") + texts.cacheCorrupt()});
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(boot.container().read(initProvider));
  kstest::syncWait(boot.close());
  storage::appPath().setHomeDirOverride({});
}

// The root view over start-up: without a mounted root navigator (no page to show) the first frame
// ends the process, the lock released and nothing of the first frame's work started; with one,
// the first frame's work runs and the root's teardown (however it comes) runs the one exit
// sequence to its end.
TEST(BootFirstFrame, TheRootEndsTheProcessWithoutANavigatorAndRunsTheExitAtItsTeardown) {
  kstest::guiAppWithMainWindow();
  for (const bool navigator : {false, true}) {
    SCOPED_TRACE(navigator ? "navigator" : "no navigator");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
    tk::test::Tester t;
    kstest::ExitRecorder exits;
    const QStringList& calls = exits.calls;
    auto boot = std::make_unique<Bootstrap>(standInOptions(home.path()), exits.port(), exits.forceExit());
    auto init = rt::toFuture(boot->init(11));
    ASSERT_TRUE(kstest::runInRealTime(t, [&] { return init.isDone(); }, 30000));
    ASSERT_FALSE(init.hasError()) << rt::errorText(init.error()).toStdString();

    RootPages pages;
    pages.navigatorKey = tk::globalKey<tk::NavigatorState>("root");
    // Without a page the kit root has no navigator to mount.
    if (navigator) pages.home = [] { return tk::SizedBox::expand(); };
    t.pumpView(buildRootView(*boot, pages));
    t.pump();
    if (!navigator) {
      EXPECT_EQ(calls, QStringList{"exit"});
      EXPECT_TRUE(exits.lockFree);
      kstest::runInRealTime(t, [] { return false; }, 500);
      EXPECT_FALSE(boot->globalState().isAttached());
    } else {
      ASSERT_TRUE(kstest::runInRealTime(t, [&] { return boot->globalState().isAttached(); }, 30000));
      EXPECT_TRUE(calls.isEmpty());
      t.pumpView(tk::SizedBox::shrink());
      ASSERT_TRUE(kstest::runInRealTime(t, [&] { return calls.contains("exit"); }, 30000));
      EXPECT_EQ(calls, (QStringList{"close queue", "flush dns", "exit"}));
      EXPECT_TRUE(exits.lockFree);
    }
    // The teardown of a root that ended the process at once still runs the exit sequence; after
    // one it is the same run.
    t.pumpView(tk::SizedBox::shrink());
    EXPECT_TRUE(kstest::runInRealTime(t, [&] { return calls.count("exit") == (navigator ? 1 : 2); }, 30000));
    auto closing = rt::toFuture(boot->close());
    EXPECT_TRUE(kstest::runInRealTime(t, [&] { return closing.isDone(); }, 30000));
    boot.reset();
    storage::appPath().setHomeDirOverride({});
  }
}
