// The common action: the start/stop switch, traffic polls and pushes, and the app update with
// its https rule and the installer trust check.
#include "tests/support/log_capture.h"
#include "tests/verdane/providers/action_test_support.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace ks;

namespace {

// The folder comes from the build as a macro. It has to expand to a string literal, since
// QStringLiteral accepts nothing else.
const QString kFixtures = QStringLiteral(KS_UPDATE_FIXTURES);

// Records what the update road asks of the platform; downloads copy a fixture installer.
struct RecordingUpdatePlatform : AppUpdatePlatform {
  QTemporaryDir dir;
  // A real signature check against the test's own root certificate and expected publisher name.
  // The cases below therefore pass or fail on the fixture files themselves, not on a scripted
  // verdict.
  DetachedSignatureTrust trustCheck{kFixtures + QStringLiteral("/ca.pem"), QStringLiteral("Kestrova")};
  QString signature = QStringLiteral("kestrova.sig");  // empty: unsigned
  bool tamper = false;
  QStringList downloads;
  QStringList launched;
  int exits = 0;
  const InstallerTrust& trust() const override { return trustCheck; }
  // Lays the files out as a finished download would: the installer at the requested path and its
  // signature beside it under the same name plus ".sig". The address is recorded first, so
  // downloads.size() tells how often the network would have been used.
  QCoro::Task<QString> download(files::CancelToken, std::function<void(qint64, qint64)> progress, QString filePath,
                                QString url) override {
    downloads << url;
    QFile::copy(kFixtures + QStringLiteral("/installer.exe"), filePath);
    // The byte is appended to the copy, while the signature copied next was made for the unchanged
    // installer, so the two no longer match.
    if (tamper) {
      QFile f(filePath);
      f.open(QIODevice::Append);
      f.write("!");
    }
    if (!signature.isEmpty()) QFile::copy(kFixtures + QStringLiteral("/") + signature, filePath + QStringLiteral(".sig"));
    progress(4096, 4096);
    co_return filePath;
  }
  QString folder;  // empty: "update" in the temporary folder
  QString updateDir() const override { return folder.isEmpty() ? QDir(dir.path()).filePath(QStringLiteral("update")) : folder; }
  bool installed = false;
  bool launchFails = false;  // the elevation is refused, the shell fails
  QStringList opened;
  bool isInstalledBuild() const override { return installed; }
  // A refused elevation is reported by returning false, while launchDetached() below throws when
  // the shell fails. The update code has to handle both forms, and launchFails turns on whichever
  // one the build kind uses.
  bool runElevated(const QString& path, const QString& arguments) override {
    if (launchFails) return false;
    launched << path + QStringLiteral(" ") + arguments;
    return true;
  }
  void launchDetached(const QString& path) override {
    if (launchFails) throw AppException(QStringLiteral("launch"), QStringLiteral("the shell did not open ") + path);
    launched << path;
  }
  bool openUrl(const QString& url) override {
    opened << url;
    return true;
  }
  // Leaving the program is only counted, so the test process goes on and can check whether an exit
  // was asked for.
  QCoro::Task<void> exitApp() override {
    ++exits;
    co_return;
  }
};

class CommonActionTest : public kstest::ActionTest {
 protected:
  std::shared_ptr<CommonAction> common() { return container->notifier(commonActionProvider); }
  // The container keeps a pointer to the caller's platform, which must stay alive as long as the
  // container uses it. The cast gives the override the interface type instead of the recording
  // one.
  void startWith(RecordingUpdatePlatform& platform, std::vector<sc::Override> more = {}) {
    more.push_back(sc::overrideWithValue(appUpdatePlatformProvider, static_cast<AppUpdatePlatform*>(&platform)));
    start(std::move(more));
  }
};

TEST_F(CommonActionTest, UpdateDownloadsOnlyOverHttps) {
  RecordingUpdatePlatform platform;
  startWith(platform);
  EXPECT_EQ(run(common()->downloadUpdate(QStringLiteral("http://example.com/setup.exe"), QStringLiteral("2.1"))),
            std::nullopt);
  // No download was asked for and no state was left behind, so the address is refused before
  // anything is started. The user learns the reason from the alert.
  EXPECT_TRUE(platform.downloads.isEmpty());
  EXPECT_FALSE(container->read(updateDownloadStateProvider).has_value());
  ASSERT_EQ(dialogs.alerts.size(), 1);
  EXPECT_TRUE(dialogs.alerts.first().contains(QStringLiteral("https"))) << dialogs.alerts.first().toStdString();
}

// A folder the update road cannot delete is told in the log (the kernel's own folders resist even
// an administrator).
TEST_F(CommonActionTest, AnUpdateFolderThatCannotBeDeletedIsLogged) {
  RecordingUpdatePlatform platform;
  platform.folder = QStringLiteral("/proc/self/fdinfo");
  startWith(platform);
  kstest::LogCapture log;
  // The plain http address stops the download itself, yet the failed clearing is in the log, so
  // old downloads are cleared whether or not the new address is acceptable.
  EXPECT_EQ(run(common()->downloadUpdate(QStringLiteral("http://example.com/setup.exe"), QStringLiteral("2.1"))),
            std::nullopt);
  EXPECT_TRUE(log.has(QStringLiteral("Clearing update downloads failed: Cannot delete /proc/self/fdinfo")));
}

TEST_F(CommonActionTest, OnlyAnInstallerSignedByThePublisherIsStarted) {
  struct Case {
    const char* name;
    QString signature;
    bool tamper;
    bool started;
  };
  for (const Case& c : {Case{"signed by the publisher", QStringLiteral("kestrova.sig"), false, true},
                        Case{"unsigned", QString(), false, false},
                        Case{"another publisher", QStringLiteral("mallory.sig"), false, false},
                        Case{"untrusted root", QStringLiteral("selfsigned.sig"), false, false},
                        Case{"changed after signing", QStringLiteral("kestrova.sig"), true, false}}) {
    SCOPED_TRACE(c.name);
    RecordingUpdatePlatform platform;
    platform.signature = c.signature;
    platform.tamper = c.tamper;
    dialogs.alerts.clear();
    startWith(platform);
    const std::optional<QString> path =
        run(common()->downloadUpdate(QStringLiteral("https://example.com/get?file=setup-2.1.exe"), QStringLiteral("2.1")));
    // The download succeeds in all five cases, even without a signature. Trust is decided later,
    // in installUpdate(), so a ready state says nothing about the signature.
    ASSERT_TRUE(path.has_value());
    // The name comes from the address's "file" parameter; the last part of its path would have
    // given "get".
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("setup-2.1.exe"));
    ASSERT_TRUE(container->read(updateDownloadStateProvider).has_value());
    EXPECT_TRUE(container->read(updateDownloadStateProvider)->ready());
    run(common()->installUpdate());
    if (c.started) {
      EXPECT_EQ(platform.launched, QStringList{*path});
      EXPECT_EQ(platform.exits, 1);
      EXPECT_TRUE(dialogs.alerts.isEmpty());
    } else {
      // A refusal does more than not start the file: it deletes the installer and clears the ready
      // state, so the same file cannot be offered again.
      EXPECT_TRUE(platform.launched.isEmpty());
      EXPECT_EQ(platform.exits, 0);
      EXPECT_FALSE(container->read(updateDownloadStateProvider).has_value());
      EXPECT_FALSE(QFile::exists(*path));
      EXPECT_EQ(dialogs.alerts, QStringList{texts().updateInstallFailed()});
    }
    // The platform belongs to this iteration and the container points to it, so the container goes
    // first and settle() lets pending work finish before the platform is destroyed.
    container.reset();
    settle();
  }
}

TEST_F(CommonActionTest, AFailedLaunchKeepsTheAppOpenWithTheErrorAndADownloadButton) {
  const QString url = QStringLiteral("https://example.com/get?file=setup-2.1.exe");
  // An installed build starts its installer with elevation and a portable one through the shell.
  // Both failures must end in the same alert, with the app still running.
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed: elevated start refused" : "portable: the shell fails");
    RecordingUpdatePlatform platform;
    platform.installed = installed;
    platform.launchFails = true;
    dialogs = {};
    startWith(platform);
    ASSERT_TRUE(run(common()->downloadUpdate(url, QStringLiteral("2.1"))).has_value());
    run(common()->installUpdate());
    EXPECT_EQ(platform.exits, 0);
    ASSERT_EQ(dialogs.alerts, QStringList{texts().updateInstallFailed()});
    EXPECT_EQ(dialogs.confirmTexts, QStringList{texts().goDownload()});
    ASSERT_TRUE(dialogs.confirms.first());
    // Presses the alert's confirm button, which opens the address the download came from, so the
    // user can fetch the installer by hand.
    dialogs.confirms.first()();
    EXPECT_EQ(platform.opened, QStringList{url});
    container.reset();
    settle();
  }
}

TEST_F(CommonActionTest, TheReadyBannerStartsTheInstallWithTheSilentSwitchesOnAnInstalledBuild) {
  RecordingUpdatePlatform platform;
  platform.installed = true;
  startWith(platform);
  const std::optional<QString> path =
      run(common()->downloadUpdate(QStringLiteral("https://example.com/get?file=setup-2.1.exe"), QStringLiteral("2.1")));
  ASSERT_TRUE(path.has_value());
  const qsizetype ready = dialogs.banners.indexOf(texts().updateReadyTip());
  ASSERT_GE(ready, 0);
  // taps runs parallel to banners. value() returns an empty function if there is no entry, so a
  // banner without a tap fails this assertion instead of being read out of range.
  ASSERT_TRUE(dialogs.taps.value(ready));
  EXPECT_TRUE(platform.launched.isEmpty());
  // The tap only sets the install going and does not wait for it; settle() runs it to its end
  // before the launch is checked.
  dialogs.taps.value(ready)();
  settle();
  // The last switch carries the process id of the running app, so the expected text is put
  // together at run time. The path comes first because runElevated() records path and arguments as
  // one string.
  EXPECT_EQ(platform.launched,
            QStringList{*path + QStringLiteral(" /SILENT /SUPPRESSMSGBOXES /NORESTART /SP- /updatefrom=") +
                        QString::number(QCoreApplication::applicationPid())});
  EXPECT_EQ(platform.exits, 1);
}

// A ready installer serves its own version again; another version starts nothing until the ready
// one is discarded (the dashboard's card), and then downloads.
TEST_F(CommonActionTest, AReadyInstallerServesItsVersionAndKeepsAnotherOneOutUntilDiscarded) {
  RecordingUpdatePlatform platform;
  startWith(platform);
  const std::optional<QString> first =
      run(common()->downloadUpdate(QStringLiteral("https://example.com/get?file=setup-2.1.exe"), QStringLiteral("2.1")));
  ASSERT_TRUE(first.has_value());
  // The same version again returns the path already held, and the download count stays at 1.
  EXPECT_EQ(run(common()->downloadUpdate(QStringLiteral("https://example.com/get?file=setup-2.1.exe"), QStringLiteral("2.1"))),
            first);
  EXPECT_EQ(platform.downloads.size(), 1);

  EXPECT_EQ(run(common()->downloadUpdate(QStringLiteral("https://example.com/get?file=setup-2.2.exe"), QStringLiteral("2.2"))),
            std::nullopt);
  EXPECT_EQ(platform.downloads.size(), 1);
  EXPECT_TRUE(QFile::exists(*first));
  ASSERT_TRUE(container->read(updateDownloadStateProvider).has_value());
  EXPECT_EQ(container->read(updateDownloadStateProvider)->installerPath, first);

  // Discarding removes both the state and the file. With the state gone, version 2.2 is no longer
  // kept out, and the next call makes the second download.
  common()->discardUpdate();
  EXPECT_FALSE(container->read(updateDownloadStateProvider).has_value());
  EXPECT_FALSE(QFile::exists(*first));
  const std::optional<QString> second =
      run(common()->downloadUpdate(QStringLiteral("https://example.com/get?file=setup-2.2.exe"), QStringLiteral("2.2")));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(platform.downloads.size(), 2);
  EXPECT_EQ(container->read(updateDownloadStateProvider)->version, QStringLiteral("2.2"));
  EXPECT_EQ(container->read(updateDownloadStateProvider)->installerPath, second);
}

TEST(UpdateProgress, ReportsEveryPercentOrEveryMegabyteAndAtTheEnd) {
  struct Case {
    // Bytes at the last report, bytes now, and the full size. A total of -1 means that the size is
    // unknown.
    int64_t last, received, total;
    bool report;
  };
  // One percent of 50,000,000 bytes is 500,000, so 499,999 is not yet enough. The third case has
  // moved just 100,000 bytes but has reached the total, so it reports. Without a known total there
  // is no percentage, and the step is 1,048,576 bytes.
  for (const Case& c : {Case{0, 499'999, 50'000'000, false}, Case{0, 500'000, 50'000'000, true},
                        Case{49'900'000, 50'000'000, 50'000'000, true}, Case{0, 1'048'575, -1, false},
                        Case{0, 1'048'576, -1, true}})
    EXPECT_EQ(shouldReportProgress(c.last, c.received, c.total), c.report) << c.received << "/" << c.total;
}

TEST_F(CommonActionTest, PushesWinOverPollsUntilTheyAreTwoSecondsOld) {
  start({sc::overrideWithValue(appSettingProvider, [] {
    AppSettingProps a;
    a.onlyStatisticsProxy = true;
    return a;
  }())});
  auto keep = container->listen(appSettingProvider, [](const auto&, const auto&) {});
  // With proxy-only statistics on, a proxy figure is preferred where the push has one: down
  // becomes 9 and not 4, and the down total 90. There is no proxyUp or proxyTotalUp, so up falls
  // back to 3 and its total to 30.
  common()->applyTrafficPush(Json{{"up", 3}, {"down", 4}, {"proxyDown", 9}, {"totalUp", 30}, {"proxyTotalDown", 90}});
  const FixedList<Traffic> samples = container->read(trafficsProvider);
  ASSERT_EQ(samples.size(), 1);
  EXPECT_EQ(samples[0], (Traffic{Json(3), Json(9)}));
  EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{Json(30), Json(90)}));
  run(common()->updateTraffic());
  EXPECT_EQ(core.count(QStringLiteral("traffic.snapshot")), 0);
  // The clock moves by exactly the limit, so a push of precisely that age already counts as old
  // and the poll goes to the core. A moment earlier, with no time passed, the poll asked nothing.
  loop->advance(CommonAction::kPushFreshFor);
  run(common()->updateTraffic());
  EXPECT_EQ(core.count(QStringLiteral("traffic.snapshot")), 1);
}

// Without a snapshot the current figure and the totals are both asked at once, and either one
// failing leaves the other standing.
TEST_F(CommonActionTest, WithoutASnapshotTheCurrentFigureAndTheTotalsAreAskedAtOnce) {
  core.fail(QStringLiteral("traffic.snapshot"), QStringLiteral("unsupported"), QStringLiteral("no snapshot"));
  core.answer(QStringLiteral("traffic.current"), Json{{"up", 1}, {"down", 2}});
  core.answer(QStringLiteral("traffic.total"), Json{{"up", 10}, {"down", 20}});
  // Holding this answer keeps the poll open in the middle. If the totals were asked only after the
  // current figure, traffic.total would still stand at 0 when it is checked below.
  core.hold(QStringLiteral("traffic.current"));
  start();
  // The poll is started without being waited for; waiting here would never end, since the answer
  // it needs is released further down.
  rt::Future<void> poll = rt::toFuture(common()->updateTraffic());
  settle();
  EXPECT_FALSE(poll.isDone());
  EXPECT_EQ(core.count(QStringLiteral("traffic.total")), 1) << "asked while the current figure is still out";
  core.release(QStringLiteral("traffic.current"));
  settle();
  EXPECT_TRUE(poll.isDone());
  const FixedList<Traffic> samples = container->read(trafficsProvider);
  ASSERT_EQ(samples.size(), 1);
  EXPECT_EQ(samples[0], (Traffic{Json(1), Json(2)}));
  EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{Json(10), Json(20)}));

  core.fail(QStringLiteral("traffic.current"), QStringLiteral("unsupported"), QStringLiteral("gone"));
  core.answer(QStringLiteral("traffic.total"), Json{{"up", 11}, {"down", 21}});
  run(common()->updateTraffic());
  // The failed current figure adds no sample, not even a zero one, so the list keeps the single
  // entry from the first poll. The totals still move on to 11 and 21.
  EXPECT_EQ(container->read(trafficsProvider).size(), 1);
  EXPECT_EQ(container->read(totalTrafficProvider), (Traffic{Json(11), Json(21)}));
}

TEST_F(CommonActionTest, StartWhileTheCoreIsDisconnectedRestartsItAndStartsAfterwards) {
  core.answer(QStringLiteral("core.initialized"), true);
  core.answer(QStringLiteral("provider.list"), Json::array());
  core.answer(QStringLiteral("proxy.list"), kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a")}}}));
  start({sc::overrideWithValue(initProvider, true)});
  // The core status was not set to connected, so the switch restarts the core first. One restart,
  // one listener.start and a connected status at the end show that the start is carried on by
  // itself, without a second press.
  run(common()->toggleRunning());
  EXPECT_EQ(lifecycle.restarts, 1);
  EXPECT_TRUE(container->read(isStartProvider));
  EXPECT_EQ(core.count(QStringLiteral("listener.start")), 1);
  EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
}

TEST_F(CommonActionTest, AFailedStartReachesTheUserAsTheCatalogueText) {
  core.answer(QStringLiteral("proxy.list"), kstest::proxyList({{QStringLiteral("Proxy"), {QStringLiteral("a")}}}));
  core.fail(QStringLiteral("listener.start"), core::codes::transportError, QStringLiteral("pipe broke"));
  start({sc::overrideWithValue(initProvider, true)});
  // The core is marked as connected and its groups are loaded beforehand, which leaves
  // listener.start as the step that fails here.
  container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  run(container->notifier(proxiesActionProvider)->updateGroups(1));
  run(common()->toggleRunning());
  EXPECT_FALSE(container->read(isStartProvider));
  // The expected text is made from an equal exception through the same catalogue function, so the
  // test follows changes of wording and still fails if the banner shows something else.
  const core::CoreMethodException failure(core::codes::transportError, QStringLiteral("pipe broke"));
  EXPECT_EQ(dialogs.banners, QStringList{userFacingErrorMessage(failure, texts())});
  EXPECT_EQ(dialogs.levels, QList<BannerLevel>{BannerLevel::error});
}

}  // namespace

#ifndef _WIN32
// Off Windows the system has no code signature: its check refuses even a well-signed installer,
// so the update road never starts a file on its word.
TEST(InstallerTrust, TheSystemCheckTrustsNothingWhereTheSystemHasNone) {
  const SystemSignatureTrust system(QStringLiteral("Kestrova"));
  // A check answers with the reason for refusing, or with nullopt when it accepts, so a value here
  // means that the installer is not trusted.
  EXPECT_EQ(system.check(kFixtures + QStringLiteral("/installer.exe")),
            std::optional<QString>(QStringLiteral("this system has no code signature check")));
  const DetachedSignatureTrust detached(kFixtures + QStringLiteral("/ca.pem"), QStringLiteral("Kestrova"));
  // The detached check looks for the signature beside the installer as "installer.exe.sig", while
  // the fixture folder keeps it under the publisher's name. Both are therefore copied to a
  // temporary folder under matching names, where acceptance shows that the refusal above is not
  // the fixture's doing.
  QTemporaryDir dir;
  const QString installer = dir.filePath(QStringLiteral("installer.exe"));
  ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/installer.exe"), installer));
  ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/kestrova.sig"), installer + QStringLiteral(".sig")));
  EXPECT_EQ(detached.check(installer), std::nullopt) << "the stand-in trusts the same file";
}
#endif
