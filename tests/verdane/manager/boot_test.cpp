// Start-up up to the root view: the data directory's lock comes before anything of it is read,
// the stored settings are migrated (an old installation's lists included) and saved only when
// start-up had to mend them, a failed settings write is written again, a database that cannot be
// opened fails the start, and clearing the app's data keeps what is not its stored data.
#include "verdane/manager/boot.h"
#include "tests/support/log_capture.h"
#include "tests/verdane/manager/exit_recorder.h"
#include "tests/verdane/common/desktop/fake_desktop_hosts.h"
#include "tests/support/qt_loop.h"
#include "tests/verdane/core/test_support.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/theme/code_font.h"
#include <QFontDatabase>
#include <QFontInfo>
#include "platform/toolkit/scheduler/scheduler.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/common/storage/instance_lock.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_panel.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/runtime_wifi.h"
#include "hostlink/wifi.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "tests/verdane/models/app/files/local_http_server.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/desktop/system_proxy.h"
#include <QElapsedTimer>
#include "verdane/providers/view_colors.h"
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/core/desktop/launch_policy.h"
#include "verdane/core/desktop/lifecycle.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/manager/app_state_manager.h"
#include "verdane/manager/connectivity.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/tools/desktop_standin/desktop_bus.h"
#include "verdane/providers/state_global.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <thread>

using namespace ks;

namespace {

// Every file under the folder with its size and modification time.
QStringList snapshot(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo f = it.fileInfo();
    out << QStringLiteral("%1 %2 %3").arg(f.filePath()).arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch());
  }
  out.sort();
  return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The stored settings document as the preference file holds it.
Json storedConfig(const QString& prefsPath) {
  QFile f(prefsPath);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  const Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
  const std::string key = (storage::Preferences::kPrefix + QStringLiteral("config")).toStdString();
  if (!doc.is_object() || !doc.contains(key)) return nullptr;
  const Json& v = doc[key];
  return v.is_string() ? Json::parse(v.get<std::string>(), nullptr, false) : v;
}

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The failure app's tests share this process and draw: one GUI application serves both.
    tk::test::ensureApplication();
    ASSERT_TRUE(home.isValid());
    data = QDir(home.path()).filePath("data");
    storage::appPath().setHomeDirOverride(data);
    // Start-up refuses to run without the core's cipher settings.
    storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x21'), "disk-label1", "xor-label1"));
  }
  void TearDown() override { storage::appPath().setHomeDirOverride({}); }
  QString prefsPath() const { return storage::appPath().sharedPreferencesPath(); }
  static void setMinimizeOnExit(Bootstrap& boot, bool on) {
    AppSettingProps settings = boot.container().read(appSettingProvider);
    settings.minimizeOnExit = on;
    boot.container().notifier(appSettingProvider)->setValue(settings);
  }
  // The setting as the preference file holds it; none before the settings were written.
  std::optional<bool> storedMinimizeOnExit(Bootstrap& boot) const {
    boot.preferences()->flush().waitForFinished();
    const Json saved = storedConfig(prefsPath());
    if (!saved.is_object() || !saved.contains("appSettingProps")) return std::nullopt;
    return saved["appSettingProps"].value("minimizeOnExit", false);
  }

  QTemporaryDir home;
  QString data;
};

// The product's start-up on the virtual clock: Qt's events (the database's and the sockets'
// answers) and the runtime's turns and timers, by turns.
class VirtualStartUp {
 public:
  // Runs turns, moving the virtual clock by `stepMs` each time, until done or 10 s real time.
  template <class F>
  bool drive(F done, rt::Millis stepMs = 0, int maxMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < maxMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      if (stepMs > 0) loop.advance(stepMs);
      else loop.runUntilIdle();
    }
    return done();
  }
  void settle(int ms = 200) {
    drive([] { return false; }, 0, ms);
  }
  template <class T>
  T run(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    rt::spawn([](QCoro::Task<T> t, std::optional<T>* value, std::exception_ptr* error) -> QCoro::Task<> {
      try {
        value->emplace(co_await std::move(t));
      } catch (...) {
        *error = std::current_exception();
      }
    }(std::move(task), &value, &error), QStringLiteral("test"));
    EXPECT_TRUE(drive([&] { return value.has_value() || error; }, 10)) << "the step did not end";
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
  void run(QCoro::Task<> task) {
    run([](QCoro::Task<> t) -> QCoro::Task<bool> {
      co_await std::move(t);
      co_return true;
    }(std::move(task)));
  }

  rt::TestLoop loop;
};

// Stands in for the desktop's autostart entry.
struct RecordedAutostart : desktop::AutostartEntry {
  bool enabled = true;
  QList<bool> writes;
  QCoro::Task<bool> isEnabled() override { co_return enabled; }
  QCoro::Task<bool> setEnabled(bool on) override {
    writes << on;
    enabled = on;
    co_return true;
  }
};

}  // namespace

// The first frame starts the automatic updates; they run again 1200 s after a pass ended: a
// due subscription profile is asked of its server at start and once more after the interval.
TEST_F(BootTest, AutomaticUpdatesRunAtTheFirstFrameAndEvery1200Seconds) {
  files::test::LocalHttpServer server;  // answers 404: the update fails and the profile stays due
  VirtualStartUp virt;
  kstest::LogCapture log;
  Bootstrap boot;
  ASSERT_EQ(virt.run(boot.init(11)), BootOutcome::ready);
  Profile due = Profile::normal(42, QStringLiteral("Sub"), server.url(QStringLiteral("/sub")));
  due.type = ProfileType::url;
  boot.container().notifier(profilesProvider)->put(due);

  virt.run(boot.attach());
  const rt::Millis attached = rt::Clock::now();  // the pass was armed at most one step earlier
  ASSERT_TRUE(virt.drive([&] { return log.has(QStringLiteral("auto update profile Sub")); }))
      << log.lines.join('\n').toStdString();
  EXPECT_EQ(server.requests().size(), 1);

  virt.loop.advance(attached + kAutoUpdateInterval - 100 - rt::Clock::now());
  virt.settle();
  EXPECT_EQ(server.requests().size(), 1) << "again before the interval";
  virt.loop.advance(100);
  EXPECT_TRUE(virt.drive([&] { return server.requests().size() == 2; }));
  EXPECT_TRUE(virt.drive([&] { return log.count(QStringLiteral("auto update profile Sub")) == 2; }));
  EXPECT_EQ(QString::fromUtf8(server.requests().value(1).split(' ').value(1)), QStringLiteral("/sub"));
  virt.run(boot.close());
}

// The first frame starts loading the remote configuration without waiting for it: signed out,
// with the update check answered by a stand-in, nothing else asks a source of it, and the start
// does not wait for the source's answer.
TEST_F(BootTest, TheFirstFrameStartsLoadingTheRemoteConfiguration) {
  struct Prompts final : UpdatePrompts {
    QCoro::Task<std::optional<Json>> checkForUpdate() override { co_return std::nullopt; }
    QCoro::Task<> ensureRemoteConfigLoaded() override { co_return; }
    void showWindow() override {}
    QCoro::Task<bool> showUpdateDiscovery(QString, bool, QString) override { co_return false; }
    QCoro::Task<> handleAppUpdateDownload(QString, bool, QString) override { co_return; }
    void showAlert(QString, QString) override {}
  } prompts;
  files::test::LocalHttpServer server;  // answers 404: the source gives no configuration
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", server.url(QStringLiteral("/remote.json")).toUtf8());
  VirtualStartUp virt;
  Bootstrap boot;
  boot.provideScreens(nullptr, {sc::overrideWithValue(updatePromptsProvider, static_cast<UpdatePrompts*>(&prompts))});
  ASSERT_EQ(virt.run(boot.init(11)), BootOutcome::ready);
  virt.settle();
  EXPECT_TRUE(server.requests().isEmpty()) << "the configuration was asked before the first frame";
  virt.run(boot.attach());
  EXPECT_TRUE(virt.drive([&] { return !server.requests().isEmpty(); })) << "the first frame did not ask the source";
  EXPECT_TRUE(QString::fromUtf8(server.requests().value(0).split(' ').value(1)).startsWith(QStringLiteral("/remote.json")));
  qunsetenv("KESTROVA_REMOTE_CONFIG_SOURCES");
  virt.run(boot.close());
}

// The first frame's work asks the system for the Wi-Fi name's permission, and asks for a newer
// version 600 ms after the frame that follows the window's showing, not before a frame came.
TEST_F(BootTest, TheFirstFrameRefreshesTheWifiPermissionAndChecksForAnUpdateAfterTheNextFrame) {
  struct Prompts final : UpdatePrompts {
    int checks = 0;
    QCoro::Task<std::optional<Json>> checkForUpdate() override {
      ++checks;
      co_return std::nullopt;
    }
    QCoro::Task<> ensureRemoteConfigLoaded() override { co_return; }
    void showWindow() override {}
    QCoro::Task<bool> showUpdateDiscovery(QString, bool, QString) override { co_return false; }
    QCoro::Task<> handleAppUpdateDownload(QString, bool, QString) override { co_return; }
    void showAlert(QString, QString) override {}
  } prompts;
  struct Wifi final : hostlink::WifiSsidHost {
    int checks = 0;
    QCoro::Task<hostlink::WifiSsidPermission> checkPermission() override {
      ++checks;
      co_return hostlink::WifiSsidPermission::granted;
    }
    QCoro::Task<hostlink::WifiSsidPermission> requestPermission() override {
      co_return hostlink::WifiSsidPermission::granted;
    }
    int reads = 0;
    QCoro::Task<std::optional<QString>> currentSsid() override {
      ++reads;
      co_return QStringLiteral("Home");
    }
  };
  auto wifi = std::make_shared<Wifi>();
  hostlink::WifiSsidManager manager(wifi);
  tk::Scheduler::instance().resetForTests();
  VirtualStartUp virt;
  Bootstrap boot;
  boot.provideScreens(nullptr, {sc::overrideWithValue(updatePromptsProvider, static_cast<UpdatePrompts*>(&prompts)),
                                sc::overrideWithValue(wifiSsidManagerProvider, &manager)});
  ASSERT_EQ(virt.run(boot.init(11)), BootOutcome::ready);
  ASSERT_TRUE(boot.container().read(appSettingProvider).autoCheckUpdate);
  virt.run(boot.attach());
  EXPECT_EQ(wifi->checks, 1);
  EXPECT_EQ(boot.container().read(locationPermissionsProvider), WifiSsidPermission::granted);
  // The connectivity manager reads the network's name through the same manager.
  EXPECT_EQ(virt.run(boot.container().read(connectivityPortProvider)->readSsid()), QStringLiteral("Home"));
  EXPECT_GE(wifi->reads, 1);
  virt.loop.advance(2000);
  virt.settle();
  EXPECT_EQ(prompts.checks, 0) << "no frame yet";
  EXPECT_TRUE(tk::Scheduler::instance().hasScheduledFrame());
  tk::Scheduler::instance().drawFrame();
  virt.loop.advance(599);
  virt.settle(50);
  EXPECT_EQ(prompts.checks, 0);
  virt.loop.advance(1);
  EXPECT_TRUE(virt.drive([&] { return prompts.checks == 1; }));
  tk::Scheduler::instance().drawFrame();
  virt.loop.advance(2000);
  virt.settle();
  EXPECT_EQ(prompts.checks, 1) << "once a start";
  virt.run(boot.close());
  tk::Scheduler::instance().resetForTests();
}

// The first frame turns the window without waiting for it: while the native show has not
// answered, the core's start and the setup status go on and start-up ends initialised.
TEST_F(BootTest, TheFirstFrameGoesOnWhileTheWindowsShowHasNotAnswered) {
  struct HeldShow final : kstest::FakeWindowHost {
    bool released = false;
    QCoro::Task<> show() override {
      calls << QStringLiteral("show");
      while (!released) co_await rt::sleep(10);
    }
  };
  auto host = std::make_shared<HeldShow>();
  tk::Scheduler::instance().resetForTests();
  VirtualStartUp virt;
  Bootstrap boot;
  boot.setWindowHost(host);
  ASSERT_EQ(virt.run(boot.init(11)), BootOutcome::ready);
  ASSERT_FALSE(boot.container().read(appSettingProvider).silentLaunch);
  bool attached = false;
  rt::spawn([](Bootstrap* b, bool* done) -> QCoro::Task<> {
    co_await b->attach();
    *done = true;
  }(&boot, &attached), QStringLiteral("attach"));
  EXPECT_TRUE(virt.drive([&] { return attached; }, 10, 5000)) << "start-up waited for the window";
  EXPECT_TRUE(host->calls.contains(QStringLiteral("show")));
  EXPECT_TRUE(boot.container().read(initProvider));
  host->released = true;
  virt.settle();
  virt.run(boot.close());
  tk::Scheduler::instance().resetForTests();
}

// The autostart registration follows the setting: the stored one at the first frame, and a
// change (the tray's checkbox) 600 ms after it was made.
TEST_F(BootTest, AutostartFollowsTheSettingAtStartAndOnChange) {
  auto entry = std::make_shared<RecordedAutostart>();
  VirtualStartUp virt;
  Bootstrap boot;
  boot.setAutostartEntry(entry);
  ASSERT_EQ(virt.run(boot.init(11)), BootOutcome::ready);
  ASSERT_FALSE(boot.container().read(appSettingProvider).autoLaunch);
  virt.run(boot.attach());
  EXPECT_TRUE(virt.drive([&] { return !entry->writes.isEmpty(); }));
  EXPECT_EQ(entry->writes, QList<bool>{false});

  boot.container().notifier(systemActionProvider)->updateAutoLaunch();
  virt.loop.advance(kAutostartDebounce - 1);
  virt.settle(50);
  EXPECT_EQ(entry->writes, QList<bool>{false}) << "before the debounce";
  virt.loop.advance(1);
  EXPECT_TRUE(virt.drive([&] { return entry->writes.size() == 2; }));
  EXPECT_EQ(entry->writes, (QList<bool>{false, true}));
  EXPECT_TRUE(entry->enabled);
  virt.run(boot.close());
}

// A second start sees the lock taken and leaves at once: not even a damaged preference file (which
// a start that owns the directory would move aside) is touched, and no database appears.
TEST_F(BootTest, ASecondStartReadsAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(writeFile(prefsPath(), "not json"));
  storage::InstanceLock first(storage::appPath().lockFilePath());
  ASSERT_TRUE(first.tryAcquire());
  const QStringList before = snapshot(data);

  kstest::LogCapture log;
  qputenv("KESTROVA_ACCENT_COLOR", "blue");
  Bootstrap second;
  EXPECT_EQ(kstest::syncWait(second.init(11)), BootOutcome::anotherInstance);
  qunsetenv("KESTROVA_ACCENT_COLOR");
  EXPECT_TRUE(log.has(QString::fromLatin1(kAnotherInstanceLine)));
  EXPECT_TRUE(log.has(QStringLiteral("Failed to get accent color: "))) << "the system's seeds are read before the lock";
  EXPECT_EQ(snapshot(data), before);
}

// A first start builds the container over the services and holds the lock for the life of the
// object (a later start in this very process is turned away too).
TEST_F(BootTest, AFirstStartBuildsTheContainerAndHoldsTheLock) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  EXPECT_FALSE(boot.container().read(initProvider));
  EXPECT_TRUE(boot.container().read(profilesProvider).isEmpty());
  EXPECT_FALSE(boot.mixedPortReset());
  EXPECT_EQ(boot.decision().toString(),
            "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)");
  EXPECT_TRUE(QFileInfo::exists(storage::appPath().databasePath()));

  Bootstrap again;
  EXPECT_EQ(kstest::syncWait(again.init(11)), BootOutcome::anotherInstance);
  kstest::syncWait(boot.close());
}

// Without a core the later attach's check fails: logged with the failure, a line break and its
// stack trace, and the app stays not initialised.
TEST_F(BootTest, AFailedCoreCheckIsLoggedWithItsStackTrace) {
  VirtualStartUp virt;
  Bootstrap boot;
  ASSERT_EQ(virt.run(boot.init(11)), BootOutcome::ready);
  kstest::LogCapture log(LogLevel::warning);
  virt.run(boot.ensureCoreInitialized());
  QStringList failed;
  for (const QString& line : log.lines)
    if (line.contains(QStringLiteral("ensureCoreInitialized failed: "))) failed << line;
  ASSERT_EQ(failed.size(), 1) << log.lines.join('\n').toStdString();
  EXPECT_TRUE(kstest::isTextThenTrace(failed.first())) << failed.first().toStdString();
  EXPECT_FALSE(boot.container().read(initProvider));
  virt.run(boot.close());
}

// The runner names no application version: start-up gives the build's, which the about page, the
// update check and the user agents show.
TEST_F(BootTest, ThePackageVersionIsTheBuildsWhenTheHostNamesNone) {
  ASSERT_TRUE(QCoreApplication::applicationVersion().isEmpty());
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  ASSERT_TRUE(boot.globalState().hasPackageInfo());
  EXPECT_EQ(boot.globalState().packageInfo().version, QStringLiteral(KS_APP_VERSION));
  EXPECT_FALSE(boot.globalState().packageInfo().version.isEmpty());
  kstest::syncWait(boot.close());
}

// After start-up the code style's logical family draws with the installed JetBrains Mono, in
// every weight the code views use.
TEST_F(BootTest, CodeTextDrawsWithJetBrainsMonoAfterStartUp) {
  ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("JetBrains Mono"))) << "fonts-jetbrains-mono is missing";
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  for (int weight : {400, 600, 700}) {
    tk::TextStyle base;
    base.fontSize = 13;
    base.fontWeight = weight;
    const tk::TextStyle code = tessel::FontFamilyTextStyle::toJetBrainsMono(base);
    ASSERT_TRUE(code.families);
    EXPECT_EQ(code.families->first(), QStringLiteral("JetBrainsMono"));
    const QFontInfo drawn(code.toFont());
    EXPECT_EQ(drawn.family(), QStringLiteral("JetBrains Mono")) << weight;
    EXPECT_TRUE(drawn.fixedPitch()) << weight;
  }
  kstest::syncWait(boot.close());
}

// The app's log lines reach the in-app log list after the next frame once the first-frame start-up
// has run,
// from the UI thread and from workers alike, in order; before that they reach the console only.
TEST_F(BootTest, LogLinesReachTheInAppListOnceInitialised) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  auto payloads = [&boot] {
    QStringList out;
    for (const LogPtr& l : boot.container().read(logsProvider).list()) out << l->payload;
    return out;
  };
  commonPrint().log(QStringLiteral("before the first frame"));
  kstest::pump();
  tk::Scheduler::instance().drawFrame();
  EXPECT_TRUE(payloads().filter(QStringLiteral("before the first frame")).isEmpty());

  boot.globalState().markAttached();
  commonPrint().log(QStringLiteral("one from the UI thread"), LogLevel::warning);
  std::thread worker([] { commonPrint().log(QStringLiteral("one from a worker")); });
  worker.join();
  kstest::pump();
  EXPECT_TRUE(payloads().filter(QStringLiteral("one from")).isEmpty()) << "added before a frame";
  tk::Scheduler::instance().drawFrame();
  const QStringList lines = payloads().filter(QStringLiteral("one from"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("[APP] one from the UI thread"));
  EXPECT_EQ(lines[1], QStringLiteral("[APP] one from a worker"));
  EXPECT_EQ(boot.container().read(logsProvider).list().last()->logLevel, LogLevel::info);
  kstest::syncWait(boot.close());
}

// The colour scheme starts from the desktop's accent colour; the default stands when it has none
// or reports one that cannot be read (logged).
TEST_F(BootTest, TheDynamicColourStartsFromTheSystemAccent) {
  struct Case {
    const char* name;
    const char* accent;
    uint32_t expected;
    bool warned;
  };
  const Case cases[] = {
      {"none", "", 0xFF007AFF, false},
      {"the desktop's", "#336699", 0xFF336699, false},
      {"unreadable", "blue", 0xFF007AFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    storage::appPath().setHomeDirOverride(dir.path());
    qputenv("KESTROVA_ACCENT_COLOR", c.accent);
    kstest::LogCapture log(LogLevel::warning);
    Bootstrap boot;
    ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
    EXPECT_EQ(boot.container().read(dynamicColorProvider).accentColor, c.expected);
    EXPECT_EQ(log.has(QStringLiteral("Failed to get accent color: ")), c.warned);
    kstest::syncWait(boot.close());
  }
  qunsetenv("KESTROVA_ACCENT_COLOR");
}

// The window's blur is tinted with the surface-container colour of the scheme in force, so the
// tint follows the brightness (never the unset colour that reads as half-transparent black).
TEST_F(BootTest, TheWindowBlurTintIsTheSchemesSurfaceContainer) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(static_cast<int>(b));
    boot.container().notifier(systemBrightnessProvider)->setValue(b);
    const WindowBlurRequest r = boot.container().read(windowBlurRequestProvider);
    ASSERT_EQ(r.brightness, b);
    const ColorSchemeKey key = boot.container().read(genColorSchemeProvider(ColorSchemeRequest{b, {}, {}}));
    const auto b2 = b == Brightness::dark ? tessel::Brightness::dark : tessel::Brightness::light;
    const uint32_t expected =
        tessel::argbOf(tessel::seededColorScheme(b2, tessel::colorOf(key.seed), static_cast<tessel::ColorStyle>(key.style))
                           ->surfaceContainer);
    EXPECT_EQ(r.tint, expected);
    // Light surfaces are light and dark ones dark, and both opaque.
    EXPECT_EQ(r.tint >> 24, 0xFFu);
    const int red = int((r.tint >> 16) & 0xFF);
    EXPECT_EQ(red > 128, b == Brightness::light) << std::hex << r.tint;
  }
  kstest::syncWait(boot.close());
}

// Start-up saves the settings when it had to mend them: an unusable mixed port (kept for the
// banner after the first frame), a closed controller that still has a secret. (The settings
// reader closes the controller for every run, so an open one never reaches this step.)
TEST_F(BootTest, SavesTheSettingsWhenStartUpMendedThem) {
  struct Case {
    const char* name;
    Json patch;
    std::optional<Json> reset;
    std::function<void(const Json& savedPatch)> check;
  };
  const Case cases[] = {
      {"unusable mixed port", Json{{"mixed-port", "abc"}}, Json("abc"),
       [](const Json& p) { EXPECT_EQ(p["mixed-port"], 7892); }},
      {"closed controller with secret", Json{{"external-controller", ""}, {"secret", "s3cr3t"}}, std::nullopt,
       [](const Json& p) { EXPECT_TRUE(!p.contains("secret") || p["secret"] == ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    storage::appPath().setHomeDirOverride(dir.path());
    {
      storage::Preferences prefs(storage::appPath().sharedPreferencesPath());
      ASSERT_TRUE(prefs.open());
      ASSERT_TRUE(prefs.saveConfig(Json{{"patchClashConfig", c.patch}}).result());
    }
    Bootstrap boot;
    ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
    EXPECT_EQ(boot.mixedPortReset(), c.reset);
    kstest::syncWait(boot.close());
    ASSERT_TRUE(boot.preferences()->flush().result());
    const Json saved = storedConfig(storage::appPath().sharedPreferencesPath());
    ASSERT_TRUE(saved.is_object()) << saved.dump();
    c.check(saved["patchClashConfig"]);
  }
}

// A settings change is written soon after it is made, not only when the app exits: a crash
// later loses nothing the user set.
TEST_F(BootTest, ASettingsChangeIsWrittenWithoutWaitingForTheExit) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  auto keep = boot.container().listen(appSettingProvider, [](const auto&, const auto&) {});
  AppSettingProps settings = boot.container().read(appSettingProvider);
  settings.minimizeOnExit = !settings.minimizeOnExit;
  boot.container().notifier(appSettingProvider)->setValue(settings);
  const QString path = storage::appPath().sharedPreferencesPath();
  EXPECT_TRUE(kstest::pumpUntil([&] {
    boot.preferences()->flush().waitForFinished();
    const Json saved = storedConfig(path);
    return saved.is_object() && saved.contains("appSettingProps") &&
           saved["appSettingProps"].value("minimizeOnExit", !settings.minimizeOnExit) == settings.minimizeOnExit;
  })) << storedConfig(path).dump();
  kstest::syncWait(boot.close());
}

// A database that cannot be opened fails the start with its error (the entry then shows the
// failure app); the lock is still this process's.
TEST_F(BootTest, ADatabaseThatCannotBeOpenedFailsTheStart) {
  ASSERT_TRUE(QDir().mkpath(storage::appPath().databasePath()));
  Bootstrap boot;
  EXPECT_ANY_THROW(kstest::syncWait(boot.init(11)));
  storage::InstanceLock other(storage::appPath().lockFilePath());
  EXPECT_FALSE(other.tryAcquire());
}

// The exit of the system action runs through what start-up handed it: the system-proxy queue is
// closed (its final stop), the marker removed and the DNS cache flushed before the process is
// ended, and the lock is released by then.
TEST_F(BootTest, ExitStopsTheSystemProxyRemovesTheMarkerAndReleasesTheLock) {
  kstest::ExitRecorder exits;
  Bootstrap boot({}, exits.port(), exits.forceExit());
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  const QString marker = QDir(data).filePath("system_proxy_active.marker");
  ASSERT_NO_FATAL_FAILURE(writeFile(marker, "1"));

  auto exit = boot.container().notifier(systemActionProvider)->handleExit();
  kstest::syncWait(rt::toTask(exit));
  EXPECT_EQ(exits.calls, (QStringList{"close queue", "flush dns", "exit"}));
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_TRUE(exits.lockFree);
}

// The TUN switch asks start-up's helper installer, not an authoriser that is always ready: beside
// this test program there is no core manifest, so the helper is reported broken with its banner.
TEST_F(BootTest, TheTunAuthoriserAsksTheHelperInstaller) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  kstest::LogCapture log;
  TunAuthorizer* authorizer = boot.container().read(tunAuthorizerProvider);
  ASSERT_NE(authorizer, nullptr);
  EXPECT_EQ(kstest::syncWait(authorizer->authorizeCore()), AuthorizeCode::error);
  EXPECT_TRUE(log.has(QStringLiteral("Core manifest is missing or invalid")));
  EXPECT_TRUE(log.has(QStringLiteral("banner: ") + currentAppLocalizations().helperCorruptTip()));
  kstest::syncWait(boot.close());
}

namespace {

// The preference file as an app of the given data version left it, settings document included.
void writePreferences(const QString& path, int64_t version, const Json& config) {
  const Json doc{{"kestrov.version", version}, {"kestrov.upgradeVersion", 5}, {"kestrov.config", config.dump()}};
  writeFile(path, QByteArray::fromStdString(doc.dump()));
}

// A core start that application control refused, as the lifecycle reports it.
std::exception_ptr refusedStart(int osError) {
  auto refused = std::make_exception_ptr(core::ProcessStartError(QStringLiteral("Unable to start the core"), osError));
  return std::make_exception_ptr(
      core::DesktopCoreFailure(QStringLiteral("start_failed"), core::DesktopCorePhase::starting, 1, {}, {}, {}, refused));
}

}  // namespace

// Settings stored in the old layout at data version 1 that today's reader refuses (its profile ids
// are texts) go through the whole migration of an old installation: the profile with its file,
// the script and the rule reach the database, and the current profile follows the new id.
TEST_F(BootTest, AnOldLayoutMapThatTheReaderRefusesAtVersionOneIsMigratedInFull) {
  ASSERT_NO_FATAL_FAILURE(writeFile(QDir(data).filePath("profiles/p1.yaml"), "proxies: []\n"));
  writePreferences(prefsPath(), 1, Json::parse(R"({
    "proxiesStyle": {"type": "list"},
    "scripts": [{"id": "s1", "label": "Tidy", "content": "function main(c){return c}"}],
    "rules": [{"id": "r1", "value": "DOMAIN,a.example,DIRECT"}],
    "profiles": [{"id": "p1", "label": "Old one", "url": "", "autoUpdateDuration": 86400000000}],
    "currentProfileId": "p1"
  })"));
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  const QList<Profile> profiles = boot.container().read(profilesProvider);
  ASSERT_EQ(profiles.size(), 1);
  EXPECT_EQ(profiles[0].label, QStringLiteral("Old one"));
  EXPECT_EQ(boot.container().read(currentProfileIdProvider), profiles[0].id);
  EXPECT_TRUE(QFileInfo::exists(storage::appPath().getProfilePathForId(profiles[0].id)));
  struct Stored {
    QList<Script> scripts;
    QList<Rule> rules;
  };
  const Stored stored = kstest::syncWait([](db::AppDatabase& d) -> QCoro::Task<Stored> {
    auto reading = d.run([](db::Database& db) { return Stored{db.scriptsDao().query(), db.rulesDao().queryGlobalRules()}; });
    co_return co_await std::move(reading);
  }(boot.services().database()));
  ASSERT_EQ(stored.scripts.size(), 1);
  EXPECT_EQ(stored.scripts[0].label, QStringLiteral("Tidy"));
  ASSERT_EQ(stored.rules.size(), 1);
  EXPECT_EQ(stored.rules[0].content, QStringLiteral("a.example"));
  kstest::syncWait(boot.close());
}

// A settings write that fails is not taken for written: the same settings are written by the
// next save (a change made and undone within the quiet period asks for one) and by the exit.
TEST_F(BootTest, AFailedSettingsWriteIsWrittenAgain) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  kstest::LogCapture log;  // after the in-app log feed took the logger's sink
  auto keep = boot.container().listen(appSettingProvider, [](const auto&, const auto&) {});
  ASSERT_TRUE(boot.preferences()->flush().result());
  const QString path = prefsPath();
  auto minimizeOnExit = [&](bool on) { setMinimizeOnExit(boot, on); };
  auto stored = [&] { return storedMinimizeOnExit(boot); };
  const bool before = boot.container().read(appSettingProvider).minimizeOnExit;

  // A folder where the file goes: the write after the quiet period fails.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  minimizeOnExit(!before);
  ASSERT_TRUE(kstest::pumpUntil([&] { return log.has(QStringLiteral("Save preferences failed")); }));
  ASSERT_TRUE(QDir(path).removeRecursively());
  minimizeOnExit(before);
  kstest::pump(50);  // well within the quiet period: the saver hears both changes
  minimizeOnExit(!before);
  EXPECT_TRUE(kstest::pumpUntil([&] { return stored() == !before; })) << log.lines.join('\n').toStdString();

  // The exit's save writes what the last write could not.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  minimizeOnExit(before);
  ASSERT_TRUE(kstest::pumpUntil([&] { return log.count(QStringLiteral("Save preferences failed")) == 2; }));
  ASSERT_TRUE(QDir(path).removeRecursively());
  kstest::syncWait(boot.container().notifier(systemActionProvider)->savePreferences());
  EXPECT_EQ(stored(), before) << storedConfig(path).dump();
  kstest::syncWait(boot.close());
}

// The window's save (on minimising and on exit) and the saver after a change are one writer: a
// change undone after the window's save, within the saver's quiet period, is still written.
TEST_F(BootTest, AChangeUndoneAfterTheWindowsSaveIsWritten) {
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  auto keep = boot.container().listen(appSettingProvider, [](const auto&, const auto&) {});
  const QString path = prefsPath();
  auto minimizeOnExit = [&](bool on) { setMinimizeOnExit(boot, on); };
  auto stored = [&] { return storedMinimizeOnExit(boot); };
  const bool first = !boot.container().read(appSettingProvider).minimizeOnExit;
  minimizeOnExit(first);
  ASSERT_TRUE(kstest::pumpUntil([&] { return stored() == first; }));

  minimizeOnExit(!first);
  kstest::syncWait(boot.container().notifier(systemActionProvider)->savePreferences());
  ASSERT_EQ(stored(), !first);
  minimizeOnExit(first);
  kstest::pump(1000);  // past the saver's quiet period
  EXPECT_EQ(stored(), first) << storedConfig(path).dump();
  kstest::syncWait(boot.close());
}

// Clearing the app's data (the "clear all data" action and the start-up error screen alike)
// removes the settings, the database and the profiles; scripts, modules, provider caches, geo
// files, the core's configuration, the cipher settings and the lock stay. After a start that
// failed before anything opened, it clears through a store of its own.
TEST_F(BootTest, ClearingTheAppDataKeepsWhatIsNotItsStoredData) {
  const QStringList kept{"scripts/1.js", "mitm/modules/m.sgmodule", "providers/rules/r1.yaml", "GeoIP.dat",
                         "config.yaml", "cipher.json"};
  for (const bool started : {true, false}) {
    SCOPED_TRACE(started ? "after a start" : "after a failed start");
    QTemporaryDir dir;
    storage::appPath().setHomeDirOverride(dir.path());
    for (const QString& name : kept) ASSERT_NO_FATAL_FAILURE(writeFile(QDir(dir.path()).filePath(name), "kept"));
    ASSERT_NO_FATAL_FAILURE(writeFile(QDir(dir.path()).filePath("profiles/5.yaml"), "gone"));
    writePreferences(storage::appPath().sharedPreferencesPath(), 1, Json{{"currentProfileId", 5}});
    if (started) {
      Bootstrap boot;
      ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
      ASSERT_TRUE(QFileInfo::exists(storage::appPath().databasePath()));
      kstest::syncWait(boot.clearAppData());
      EXPECT_TRUE(QFileInfo::exists(storage::appPath().lockFilePath()));
    } else {
      ASSERT_NO_FATAL_FAILURE(writeFile(storage::appPath().databasePath(), "not a database"));
      kstest::syncWait(clearAppData(nullptr, nullptr));
    }
    for (const QString& name : kept) EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath(name))) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(storage::appPath().databasePath()));
    EXPECT_FALSE(QFileInfo::exists(storage::appPath().profilesPath()));
    QFile prefs(storage::appPath().sharedPreferencesPath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(prefs.readAll().toStdString()), Json::object());
  }
}

// Start-up teaches the error texts what a refused core start is: the system's code behind the
// lifecycle failure, and the state of Smart App Control that decides which text explains it.
TEST_F(BootTest, ACoreStartRefusedByApplicationControlIsExplained) {
  auto reader = core::smartAppControlStateReader;
  core::SmartAppControlState state = core::SmartAppControlState::on;
  core::smartAppControlStateReader = [&state] { return state; };
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  const AppLocalizations& texts = currentAppLocalizations();
  EXPECT_EQ(userFacingErrorMessage(refusedStart(1260), texts), texts.coreBlockedBySmartAppControlTip());
  state = core::SmartAppControlState::off;
  EXPECT_EQ(userFacingErrorMessage(refusedStart(577), texts), texts.coreBlockedByPolicyTip(577));
  // Another refusal is no policy's.
  const QString other = userFacingErrorMessage(refusedStart(13), texts);
  EXPECT_NE(other, texts.coreBlockedByPolicyTip(13));
  EXPECT_NE(other, texts.coreBlockedBySmartAppControlTip());
  kstest::syncWait(boot.close());
  core::smartAppControlStateReader = reader;
  setErrorTextHooks({});
}

// The app's system brightness is the desktop's (its portal's colour scheme on the session bus):
// dark from the first frame when the desktop is dark, and a switch of the desktop while the app
// runs re-themes it.
TEST_F(BootTest, TheSystemThemeIsTheDesktopsAndFollowsItsChanges) {
  kstest::DesktopBus desktop(QStringLiteral(KS_DESKTOP_STANDIN_PATH), QStringLiteral("dark"));
  if (!desktop.skipReason().isEmpty()) GTEST_SKIP() << desktop.skipReason().toStdString();
  ASSERT_FALSE(desktop.address().isEmpty()) << "the private bus or the desktop did not start";
  qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.address().toUtf8());
  qunsetenv("KESTROVA_BRIGHTNESS");
  tk::test::Tester t({400, 300});
  EXPECT_EQ(t.binding().platform().brightness(), tk::PlatformBrightness::light);
  auto drive = [&](const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      t.pump();
      t.loop().runUntilIdle();
    }
    return done();
  };
  Bootstrap boot;
  std::optional<BootOutcome> outcome;
  rt::spawn([](Bootstrap* b, std::optional<BootOutcome>* out) -> QCoro::Task<> { *out = co_await b->init(11); }(&boot, &outcome));
  ASSERT_TRUE(drive([&] { return outcome.has_value(); }));
  ASSERT_EQ(*outcome, BootOutcome::ready);
  sc::Container& c = boot.container();
  EXPECT_EQ(c.read(systemBrightnessProvider), Brightness::dark);
  EXPECT_EQ(t.binding().platform().brightness(), tk::PlatformBrightness::dark);

  // The root's state manager follows the platform, as in the app.
  t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<AppStateManager>(tk::SizedBox::expand()), &c));
  desktop.setScheme(QStringLiteral("light"));
  EXPECT_TRUE(drive([&] { return c.read(systemBrightnessProvider) == Brightness::light; }));
  EXPECT_EQ(t.binding().platform().brightness(), tk::PlatformBrightness::light);
  desktop.setScheme(QStringLiteral("dark"));
  EXPECT_TRUE(drive([&] { return c.read(systemBrightnessProvider) == Brightness::dark; }));
  t.pumpView(tk::SizedBox::shrink());
  bool closed = false;
  rt::spawn([](Bootstrap* b, bool* done) -> QCoro::Task<> {
    co_await b->close();
    *done = true;
  }(&boot, &closed));
  drive([&] { return closed; });
}
