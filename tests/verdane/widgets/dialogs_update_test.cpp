// The update dialogs on the kit root over the real download action: the discovery dialog
// (forced or not), the forced download's progress, ready and failed states with retry and the
// installer launch, browser links and missing links; pictures of each dialog.
#include "platform/base/logger.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/overlays/banner.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/panel/update_download.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/action_panel.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/dialogs_update.h"

#include "../ui/app_harness.h"
#include "tests/verdane/common/desktop/fake_desktop_hosts.h"
#include "verdane/app/app_update_platform.h"
#include "verdane/common/desktop/window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::widgets {
namespace {
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Answers nullopt for every path, which lets the two-byte file written by finish() get as far as
// the launch in these tests.
struct TrustAll final : InstallerTrust {
  std::optional<QString> check(const QString&) const override { return std::nullopt; }
};

// Downloads that the test finishes by hand; installer launches and exits recorded.
struct ScriptedPlatform final : AppUpdatePlatform {
  // Qt removes this folder and its contents when the platform is destroyed, so an installer from
  // one fixture is not found by the next.
  QTemporaryDir dir;
  TrustAll trustAll;
  QStringList downloads, launched;
  int exits = 0;
  std::function<void(qint64, qint64)> progress;
  // Optional because each download needs a completer of its own: download() emplaces a fresh one,
  // so a retry waits on a new completer instead of the one already completed by fail(). It is
  // empty until the first download starts.
  std::optional<rt::Completer<QString>> pending;
  QString pendingPath;
  const InstallerTrust& trust() const override { return trustAll; }
  // Records the request, then suspends until finish() or fail() completes the pending completer.
  // Everything a test reads or calls (the link, the progress callback, the target path) is stored
  // before the wait, so it can be used while the download is in flight. Only one download can be
  // held at a time: a second call overwrites all three and replaces the completer.
  QCoro::Task<QString> download(files::CancelToken, std::function<void(qint64, qint64)> p, QString filePath,
                                QString url) override {
    downloads << url;
    progress = std::move(p);
    pendingPath = filePath;
    pending.emplace();
    auto wait = pending->future();
    QString written = co_await std::move(wait);
    co_return written;
  }
  // Call only after download() has run, since the completer does not exist before that. The file
  // is written and closed first and the path handed over last, so code resumed by the completion
  // finds a finished file on disk.
  void finish() {
    QFile f(pendingPath);
    f.open(QIODevice::WriteOnly);
    f.write("MZ");
    f.close();
    pending->complete(pendingPath);
  }
  // Ends the waiting download with an exception and writes no file. It has the same precondition
  // as finish(): a download must have filled the completer.
  void fail() { pending->completeError(std::make_exception_ptr(AppException(QStringLiteral("io"), QStringLiteral("reset")))); }
  QString updateDir() const override { return QDir(dir.path()).filePath(QStringLiteral("update")); }
  bool isInstalledBuild() const override { return false; }
  // Affects launchDetached() only; runElevated() still reports success when this is set.
  bool launchFails = false;
  QStringList opened;
  bool browser = true;  // whether a browser takes the links it is handed
  // Adds to the same list as launchDetached(), so a test sees which path was started but not by
  // which of the two ways.
  bool runElevated(const QString& path, const QString&) override {
    launched << path;
    return true;
  }
  // Throws before recording, so a failed launch leaves no entry in the launched list.
  void launchDetached(const QString& path) override {
    if (launchFails) throw AppException(QStringLiteral("launch"), QStringLiteral("the shell did not open ") + path);
    launched << path;
  }
  // The link is recorded even when the answer is false, which lets a test tell a link that was
  // refused from one that was never handed over.
  bool openUrl(const QString& url) override {
    opened << url;
    return browser;
  }
  // Only counts the request and returns. The test process goes on, so widgets that were on screen
  // at the exit are still there to be checked.
  QCoro::Task<void> exitApp() override {
    ++exits;
    co_return;
  }
};

// The colour is looked up inside a Builder because Theme::of needs a context below the theme that
// the kit root puts in place.
tk::ViewPtr pageFill() {
  return tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
    return tk::SizedBox::expand(tk::mk<tk::ColoredBox>(tessel::Theme::of(ctx)->colorScheme()->surface));
  });
}

// The kit root under a container whose app dialogs are the service under test.
struct Fixture {
  // Member order matters. The dialogs are built from this key and the prompts from the dialogs,
  // while the container is given raw pointers to the dialogs, platform and prompts. Members are
  // destroyed in reverse, so the tester goes first, then the container, then the services it
  // points to.
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  // Links opened through the dialogs' own opener. Links that go through the platform land in
  // platform.opened instead, so a test can tell which route a link took.
  QList<QUrl> opened;
  QStringList logLines;
  Dialogs dialogs{nav, [this](const QUrl& u) { opened << u; }};
  ScriptedPlatform platform;
  AppUpdatePrompts prompts{AppUpdatePrompts::Parts{&dialogs, {}, {}, {}, {}}};
  std::unique_ptr<sc::Container> container;
  Tester t{tk::Size{800, 600}};
  explicit Fixture(tessel::Brightness b = tessel::Brightness::light) {
    // The sink captures this fixture, while the logger is reached through a global function and
    // outlives it. The destructor therefore has to clear the sink, or a later log line would write
    // into a destroyed list.
    commonPrint().setSink([this](LogLevel, const QString& line) { logLines << line; });
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(appUpdatePlatformProvider, static_cast<AppUpdatePlatform*>(&platform)),
        sc::overrideWithValue(updatePromptsProvider, static_cast<UpdatePrompts*>(&prompts))});
    t.pumpView(tk::mk<tk::ProviderScope>(testing::kitRoot(pageFill(), nav, b), container.get()));
  }
  ~Fixture() {
    commonPrint().setSink({});
  }
  // Holds no value when there is no download to speak of, as after a failure; a value that is not
  // ready() is a download still running.
  std::optional<panel::UpdateDownload> state() { return container->read(updateDownloadStateProvider); }
  bool logged(const QString& part) const {
    for (const QString& l : logLines)
      if (l.contains(part)) return true;
    return false;
  }
  // A second of frames: an indeterminate bar never settles.
  void frames() {
    // 60 frames of 16 ms make 960 ms, so the loops below that call this up to ten times wait at
    // most about 9.6 seconds for a banner.
    for (int i = 0; i < 60; ++i) t.pump(tk::ms(16));
  }
  // Back, as the system's back key asks the root navigator.
  void back() {
    // maybePop lets the route refuse, which a forced dialog does; a test has to check the screen
    // afterwards rather than assume that something closed.
    nav->currentState()->maybePop();
    frames();
  }
};

// Goes into the picture names, so the light and dark runs of one test do not overwrite each other.
const char* themeName(tessel::Brightness b) { return b == tessel::Brightness::dark ? "dark" : "light"; }

// A silent start hides the window and its task-bar button; an offered update brings them back
// through the app's window, whose visible flag lets the dialog take the keyboard.
TEST(UpdatePrompts, AnOfferAfterASilentStartShowsTheAppsWindowWithItsTaskbarButtonAndFocus) {
  rt::TestLoop loop;
  auto host = std::make_shared<kstest::FakeWindowHost>();
  desktop::Window window(host);
  // hide() is a coroutine, so it makes progress only as the loop is advanced: 20 steps of 10, here
  // and after each showWindow() below.
  rt::spawn(window.hide());
  for (int i = 0; i < 20; ++i) loop.advance(10);
  ASSERT_FALSE(window.isVisible());
  // Drops the calls made by hide(), so that the exact list compared below holds only what
  // showWindow() caused.
  host->calls.clear();
  AppUpdatePrompts prompts{AppUpdatePrompts::Parts{nullptr, {}, {}, [&window] { return &window; }, {}}};
  prompts.showWindow();
  for (int i = 0; i < 20; ++i) loop.advance(10);
  EXPECT_EQ(host->calls, QStringList({"show", "focus", "unskip"}));
  EXPECT_TRUE(window.isVisible());

  // Here the window getter is present but returns null. The host's list must stay at the three
  // calls made by the first prompts.
  AppUpdatePrompts windowless{AppUpdatePrompts::Parts{nullptr, {}, {}, [] { return static_cast<desktop::Window*>(nullptr); }, {}}};
  windowless.showWindow();
  for (int i = 0; i < 20; ++i) loop.advance(10);
  EXPECT_EQ(host->calls.size(), 3);
}

// The product's platform hands the "Download" of a failed update to the dialogs' link opener:
// the address is shown, and opened only once the user confirms it.
TEST(UpdateFailure, TheDownloadShowsTheReleaseAddressAndOpensItOnceConfirmed) {
  const AppLocalizations& texts = currentAppLocalizations();
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  QList<QUrl> opened;
  Dialogs dialogs{nav, [&opened](const QUrl& u) { opened << u; }};
  // The real desktop platform, with an exit that does nothing and a link handler that passes the
  // address to the dialogs. The handler spawns openUrl because that is a coroutine which waits for
  // the user's answer.
  DesktopUpdatePlatform platform([]() -> QCoro::Task<void> { co_return; }, {},
                                 [&dialogs](const QString& url) { rt::spawn(dialogs.openUrl(url)); });
  auto container = std::make_unique<sc::Container>(std::vector<sc::Override>{
      sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
      sc::overrideWithValue(appUpdatePlatformProvider, static_cast<AppUpdatePlatform*>(&platform))});
  Tester t{tk::Size{800, 600}};
  t.pumpView(tk::mk<tk::ProviderScope>(testing::kitRoot(pageFill(), nav), container.get()));
  auto frames = [&t] {
    for (int i = 0; i < 60; ++i) t.pump(tk::ms(16));
  };
  // A download refused for its scheme fails at once and offers the release's address.
  const QString url = QStringLiteral("http://dl.example/Kestrova-Setup.exe");
  // Calls the action directly, without the update dialogs, so the alert looked for next is the one
  // the action raises itself.
  rt::spawn(container->notifier(commonActionProvider)->downloadUpdate(url, QStringLiteral("3.0")));
  frames();
  ASSERT_TRUE(t.exists(byText(texts.goDownload())));
  t.tap(byText(texts.goDownload()));
  frames();
  EXPECT_TRUE(opened.isEmpty()) << "nothing opens before the address is confirmed";
  ASSERT_TRUE(t.exists(byText(texts.externalLink())));
  EXPECT_TRUE(t.exists(byText(url)));
  t.tap(byText(texts.go()));
  frames();
  EXPECT_EQ(opened, QList<QUrl>{QUrl(url)});
  container.reset();
}

TEST(UpdateVersionLabel, PrefixesVUnlessPresentAndNamesABlankVersion) {
  const AppLocalizations& en = appLocalizationsFor(l10n::Language::en);
  // Spaces are trimmed before the prefix is decided: " 2.1 " becomes "2.1" and then "v2.1". A
  // leading v of either case counts as present, so "V3.0" keeps its capital, and a string of
  // spaces is treated like an empty one.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"2.1.0", "v2.1.0"}, {" 2.1 ", "v2.1"}, {"v3", "v3"}, {"V3.0", "V3.0"}, {"", "New version"}, {"  ", "New version"}};
  for (const Case& c : cases) EXPECT_EQ(updateVersionLabel(c.in, en), c.out) << c.in;
}

TEST(UpdateDiscovery, AnOptionalUpdateOffersLaterAndTheBarrierDismisses) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Fixture f(b);
    // The returned handle has two levels: has_value() tells whether the dialog has closed, and the
    // value inside is the answer, which is itself optional.
    auto answer = testing::started(showAppUpdateDiscoverDialog(f.dialogs, "Faster start-up.\nFixes.", false, "2.1.0"));
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText("New version found")));
    EXPECT_TRUE(f.t.exists(byText("v2.1.0")));
    EXPECT_TRUE(f.t.exists(byText("Faster start-up.\nFixes.")));
    const QImage img = f.t.renderToImage();
    testing::saveToGallery(img, QString("update_discover_%1").arg(themeName(b)));
    // The version chip sits on the primary container.
    const tk::Rect chip = f.t.globalRect(byText("v2.1.0"));
    // Samples a strip 6 wide that starts 8 left of the text and ends 2 before it, so it covers the
    // chip's padding and no letters. At least four fifths of it must match the colour within the
    // tolerance.
    const auto scheme = testing::pinnedTheme(b)->colorScheme();
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(chip.left - 8, chip.top, 6, chip.height()),
                                         scheme->primaryContainer, 0.04),
              0.8);
    f.t.tap(byText("Later"));
    f.t.pumpAndSettle();
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, AppUpdateDiscoverResult::later);
  }
  Fixture f;
  auto answer = testing::started(showAppUpdateDiscoverDialog(f.dialogs, "  ", false, ""));
  f.t.pumpAndSettle();
  // Blank notes and version take the catalogue's texts.
  EXPECT_TRUE(f.t.exists(byText("New version available")));
  EXPECT_TRUE(f.t.exists(byText("New version")));
  // The point lies in the top left corner of the 800 by 600 view, outside the centred dialog, so
  // the tap hits the barrier.
  f.t.tapAt({8, 8});
  f.t.pumpAndSettle();
  ASSERT_TRUE(answer->has_value());
  // The dialog has closed, but without a choice: the outer optional is filled and the inner one is
  // empty.
  EXPECT_EQ(**answer, std::nullopt);
}

TEST(UpdateDiscovery, AForcedUpdateHasOnlyUpdateAndNeitherBarrierNorBackCloseIt) {
  Fixture f;
  auto answer = testing::started(showAppUpdateDiscoverDialog(f.dialogs, "Security fix.", true, "v2.2"));
  f.t.pumpAndSettle();
  EXPECT_FALSE(f.t.exists(byText("Later")));
  testing::saveToGallery(f.t.renderToImage(), "update_discover_forced_light");
  f.t.tapAt({8, 8});
  f.t.pumpAndSettle();
  f.back();
  EXPECT_TRUE(f.t.exists(byText("New version found")));
  // Still unanswered after both attempts, so neither one closed the dialog and completed it with
  // an empty result.
  EXPECT_FALSE(answer->has_value());
  f.t.tap(byText("Update"));
  f.t.pumpAndSettle();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, AppUpdateDiscoverResult::update);
}

TEST(UpdateForced, ProgressThenReadyLaunchesTheInstallerAndExits) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Fixture f(b);
    // The link has spaces around it, an upper-case extension and its file name in the query. The
    // checks below expect it trimmed for the download, recognised as an installer, and saved as
    // "Kestrova-Setup.EXE".
    auto done = testing::startedVoid(
        handleAppUpdateDownload(f.dialogs, " https://dl.example/get?file=Kestrova-Setup.EXE ", true, "2.2"));
    f.frames();
    ASSERT_EQ(f.platform.downloads, QStringList{"https://dl.example/get?file=Kestrova-Setup.EXE"});
    ASSERT_TRUE(f.t.exists(byText("Downloading update")));
    // The total is not known yet: an indeterminate bar and "Please wait...".
    EXPECT_TRUE(f.t.exists(byText("Please wait...")));
    EXPECT_FALSE(static_cast<const tessel::LinearProgressIndicator&>(f.t.element(byType<tessel::LinearProgressIndicator>())->view())
                     .value.has_value());
    f.back();
    f.t.tapAt({8, 8});
    f.frames();
    EXPECT_TRUE(f.t.exists(byText("Downloading update")));
    // Plays the part of the network by calling the callback that download() stored. 1 MiB of 4 MiB
    // gives the text "1MB / 4MB" and a bar value of 1048576 / 4194304 = 0.25.
    f.platform.progress(1024 * 1024, 4 * 1024 * 1024);
    f.t.pump();
    f.t.pump();
    EXPECT_TRUE(f.t.exists(byText("1MB / 4MB")));
    EXPECT_DOUBLE_EQ(
        *static_cast<const tessel::LinearProgressIndicator&>(f.t.element(byType<tessel::LinearProgressIndicator>())->view())
             .value,
        0.25);
    testing::saveToGallery(f.t.renderToImage(), QString("update_forced_progress_%1").arg(themeName(b)));
    f.platform.finish();
    f.frames();
    ASSERT_TRUE(f.t.exists(byText("Download complete")));
    EXPECT_TRUE(f.t.exists(byText("Please exit the app and install manually")));
    testing::saveToGallery(f.t.renderToImage(), QString("update_forced_ready_%1").arg(themeName(b)));
    ASSERT_TRUE(f.state() && f.state()->ready());
    const QString installer = *f.state()->installerPath;
    EXPECT_EQ(QFileInfo(installer).fileName(), "Kestrova-Setup.EXE");
    f.t.tap(byText("Exit and install"));
    f.frames();
    f.t.pump(tk::ms(500));
    EXPECT_EQ(f.platform.launched, QStringList{installer});
    EXPECT_EQ(f.platform.exits, 1);
    EXPECT_FALSE(*done);  // the app leaves with the dialog on screen
  }
}

TEST(UpdateForced, AFailureOffersCloseAndRetryWithTheSameLink) {
  Fixture f;
  auto done = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Setup.msi", true, "2.2"));
  f.frames();
  f.platform.fail();
  f.frames();
  // The download action tells why in an alert of its own above the dialog, whose "Download"
  // opens the link in the browser.
  ASSERT_TRUE(f.t.exists(byText("Download")));
  f.t.tap(byText("Download"));
  f.frames();
  EXPECT_EQ(f.platform.opened, QStringList{"https://dl.example/Setup.msi"});
  ASSERT_TRUE(f.t.exists(byText("Update failed")));
  // A failure clears the download state altogether, and the forced dialog reads that as failed and
  // offers "Retry".
  EXPECT_FALSE(f.state().has_value());
  testing::saveToGallery(f.t.renderToImage(), "update_forced_failed_light");
  f.t.tap(byText("Retry"));
  f.frames();
  EXPECT_EQ(f.platform.downloads, (QStringList{"https://dl.example/Setup.msi", "https://dl.example/Setup.msi"}));
  EXPECT_TRUE(f.t.exists(byText("Please wait...")));
  f.platform.fail();
  f.frames();
  // The second failure raises the action's alert again on top of the dialog. It has to be
  // dismissed first, or "Close" below it could not be reached.
  f.t.tap(byText("Download"));
  f.frames();
  f.t.tap(byText("Close"));
  f.frames();
  EXPECT_FALSE(f.t.exists(byType<tessel::AlertDialog>()));
  // For a forced update the call finishes only when its dialog closes, so this turns true after
  // "Close" and not at the failure.
  EXPECT_TRUE(*done);
}

// The failure alert's "Download" with no browser to take the link says so in the window.
TEST(UpdateForced, AFailureLinkNoBrowserTakesSaysSo) {
  Fixture f;
  f.platform.browser = false;
  auto done = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Setup.msi", true, "2.2"));
  f.frames();
  f.platform.fail();
  f.frames();
  ASSERT_TRUE(f.t.exists(byText("Download")));
  f.t.tap(byText("Download"));
  f.frames();
  EXPECT_EQ(f.platform.opened, QStringList{"https://dl.example/Setup.msi"});
  // The log line is there as soon as the banner is requested, while the banner itself may still be
  // queued behind another; hence the separate wait for its text.
  EXPECT_TRUE(f.logged("banner: Unable to open link"));
  // One banner at a time: it follows "Downloading the update...".
  for (int i = 0; i < 10 && !f.t.exists(byText("Unable to open link")); ++i) f.frames();
  EXPECT_TRUE(f.t.exists(byText("Unable to open link")));
  testing::saveToGallery(f.t.renderToImage(), "update_failed_link_unopened_light");
}

TEST(UpdateLinks, OtherLinksOpenInTheBrowserOrFailWithABanner) {
  // The opened column is compared with the links of the dialogs' opener. A web link that is no
  // installer goes to the browser, an ftp link is refused although it ends in .exe, and a blank
  // link gets a message of its own.
  struct Case {
    const char* url;
    const char* opened;  // null: none
    const char* banner;  // null: none
  } cases[] = {
      {"https://example.com/download", "https://example.com/download", nullptr},
      {"https://example.com/Kestrova.zip", "https://example.com/Kestrova.zip", nullptr},
      {"ftp://example.com/Setup.exe", nullptr, "Unable to open link"},
      {"   ", nullptr, "Update API did not provide download link for Windows platform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Fixture f;
    auto done = testing::startedVoid(handleAppUpdateDownload(f.dialogs, c.url, true, "2.2"));
    f.t.pumpAndSettle();
    // True even though the update is forced: no dialog was opened, so there is nothing to wait
    // for.
    EXPECT_TRUE(*done);
    EXPECT_TRUE(f.platform.downloads.isEmpty());
    EXPECT_FALSE(f.t.exists(byType<tessel::AlertDialog>()));
    EXPECT_EQ(f.opened, c.opened ? QList<QUrl>{QUrl(c.opened)} : QList<QUrl>{});
    if (c.banner) { EXPECT_TRUE(f.logged(QString("banner: ") + c.banner)); }
  }
}

// Every installer kind downloads in the app, not in the browser.
TEST(UpdateOptional, EveryInstallerKindDownloadsInTheApp) {
  for (const char* url : {"https://dl.example/Kestrova.apk", "https://dl.example/Kestrova.pkg",
                          "https://dl.example/Kestrova.dmg", "https://dl.example/Kestrova.AppImage",
                          "https://dl.example/kestrova.deb", "https://dl.example/get?file=kestrova.rpm"}) {
    SCOPED_TRACE(url);
    Fixture f;
    auto done = testing::startedVoid(handleAppUpdateDownload(f.dialogs, url, false, "2.2"));
    f.t.pumpAndSettle();
    // The platform has not finished the download yet, so this shows that an optional update
    // returns once the download is started and does not wait for it.
    EXPECT_TRUE(*done);
    EXPECT_EQ(f.platform.downloads, QStringList{url});
    EXPECT_TRUE(f.opened.isEmpty());
  }
}

TEST(UpdateOptional, ADirectInstallerDownloadsBehindNoDialog) {
  Fixture f;
  auto done = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Setup.exe", false, "2.2"));
  f.t.pumpAndSettle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(f.platform.downloads, QStringList{"https://dl.example/Setup.exe"});
  EXPECT_FALSE(f.t.exists(byType<tessel::AlertDialog>()));
  f.platform.finish();
  f.t.pumpAndSettle();
  EXPECT_TRUE(f.state() && f.state()->ready());
}

TEST(UpdateOptional, TheReadyBannerInstallsAndAFailedLaunchKeepsTheAppWithTheDownloadButton) {
  Fixture f;
  // Must be set before the banner is tapped, since launchDetached() reads it at the moment of the
  // launch.
  f.platform.launchFails = true;
  auto done = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Setup.exe", false, "2.2"));
  f.frames();
  f.platform.finish();
  f.frames();
  ASSERT_TRUE(f.state() && f.state()->ready());
  // One banner at a time: the ready one follows "Downloading the update...".
  for (int i = 0; i < 10 && !f.t.exists(byText("The update has downloaded. Tap to install it.")); ++i) f.frames();
  ASSERT_TRUE(f.t.exists(byText("The update has downloaded. Tap to install it.")));
  f.t.tap(byText("The update has downloaded. Tap to install it."));
  f.frames();
  // The exit comes only after a launch that worked; here the launch threw, so the app has to stay
  // open to show the failure.
  EXPECT_EQ(f.platform.exits, 0);
  ASSERT_TRUE(f.t.exists(byText("Update failed")));
  ASSERT_TRUE(f.t.exists(byText("The update could not be installed. You can download it from the release page instead.")));
  testing::saveToGallery(f.t.renderToImage(), "update_launch_failed_light");
  f.t.tap(byText("Download"));
  f.frames();
  EXPECT_EQ(f.platform.opened, QStringList{"https://dl.example/Setup.exe"});
  EXPECT_FALSE(f.t.exists(byText("Update failed")));
  EXPECT_TRUE(*done);
}

// Asking for a version while another version's installer is ready discards that one, then
// downloads the one asked for; forced or not, only its installer is ever offered.
TEST(UpdateRoad, AnotherVersionsReadyInstallerMakesWayForTheAskedOne) {
  for (bool force : {true, false}) {
    SCOPED_TRACE(force);
    Fixture f;
    auto first = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Kestrova-2.2.exe", false, "2.2"));
    f.frames();
    f.platform.finish();
    f.frames();
    ASSERT_TRUE(f.state() && f.state()->ready());
    // The path is copied now because the second request replaces the state it is read from, and
    // the file's removal is checked afterwards.
    const QString stale = *f.state()->installerPath;
    ASSERT_TRUE(QFileInfo::exists(stale));
    auto second = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Kestrova-3.0.exe", force, "3.0"));
    f.frames();
    EXPECT_EQ(f.platform.downloads, (QStringList{"https://dl.example/Kestrova-2.2.exe", "https://dl.example/Kestrova-3.0.exe"}));
    EXPECT_FALSE(QFileInfo::exists(stale));
    ASSERT_TRUE(f.state());
    EXPECT_EQ(f.state()->version, "3.0");
    // The state already names 3.0 but has no installer yet, so the 2.2 file cannot be offered
    // under the new version.
    EXPECT_FALSE(f.state()->ready());
    EXPECT_FALSE(f.t.exists(byText("Exit and install")));
    // Both runs download alike; only the forced one shows a dialog meanwhile, so its presence must
    // equal the flag.
    EXPECT_EQ(f.t.exists(byText("Downloading update")), force);
    f.platform.finish();
    f.frames();
    ASSERT_TRUE(f.state() && f.state()->ready());
    const QString installer = *f.state()->installerPath;
    EXPECT_EQ(QFileInfo(installer).fileName(), "Kestrova-3.0.exe");
    // The optional run has no dialog with an install button, so the launch is checked for the
    // forced run alone.
    if (!force) continue;
    f.t.tap(byText("Exit and install"));
    f.frames();
    f.t.pump(tk::ms(500));
    EXPECT_EQ(f.platform.launched, QStringList{installer});
  }
}

// The forced dialog of one version over another version's ready installer offers no install of it:
// it reads as not downloaded, and "Retry" replaces it with the version the dialog is for.
TEST(UpdateForced, AnotherVersionsInstallerIsNeverOffered) {
  Fixture f;
  auto first = testing::startedVoid(handleAppUpdateDownload(f.dialogs, "https://dl.example/Kestrova-2.2.exe", false, "2.2"));
  f.frames();
  f.platform.finish();
  f.frames();
  ASSERT_TRUE(f.state() && f.state()->ready());
  // Shows the dialog directly, because handleAppUpdateDownload would discard the 2.2 installer
  // first. This way the dialog itself has to notice that the ready version is not its own.
  auto shown = f.dialogs.showCommonDialog(tk::mk<ForcedUpdateDialog>("https://dl.example/Kestrova-3.0.exe", "3.0"), nullptr, false);
  f.frames();
  EXPECT_FALSE(f.t.exists(byText("Exit and install")));
  ASSERT_TRUE(f.t.exists(byText("Update failed")));
  f.t.tap(byText("Retry"));
  f.frames();
  // One download for 2.2 and one started by "Retry" for 3.0; opening the dialog alone started
  // none.
  EXPECT_EQ(f.platform.downloads.size(), 2);
  ASSERT_TRUE(f.state());
  EXPECT_EQ(f.state()->version, "3.0");
  EXPECT_TRUE(f.t.exists(byText("Downloading update")));
}

// The road from a release record: the panel action asks through the prompts, the user updates,
// the forced dialog follows the download and the installer is started.
TEST(UpdateRoad, FromTheReleaseRecordToTheInstallerLaunch) {
  Fixture f;
  // The flag is the number 1 rather than a boolean and must still count as forced, which the
  // absence of "Later" below confirms.
  const Json release{{"version", "3.0.1"}, {"body", "Big release."}, {"forceUpdate", 1},
                     {"download_url", "https://dl.example/Kestrova-3.0.1.exe"}};
  auto handled = testing::startedVoid(f.container->notifier(panelActionProvider)->checkUpdateResultHandle(release, true));
  f.frames();
  ASSERT_TRUE(f.t.exists(byText("v3.0.1")));
  EXPECT_FALSE(f.t.exists(byText("Later")));
  f.t.tap(byText("Update"));
  f.frames();
  ASSERT_EQ(f.platform.downloads, QStringList{"https://dl.example/Kestrova-3.0.1.exe"});
  f.platform.finish();
  f.frames();
  f.t.tap(byText("Exit and install"));
  f.frames();
  EXPECT_EQ(f.platform.launched.size(), 1);
  EXPECT_EQ(f.platform.exits, 1);
  // The platform only records the exit, so the forced dialog stays open and the action that waits
  // on it has not returned.
  EXPECT_FALSE(*handled);
}

}  // namespace
}  // namespace ks::widgets
