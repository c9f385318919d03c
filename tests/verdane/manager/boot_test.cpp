// Start-up up to the root view: the data directory's lock comes before anything of it is read,
// the stored settings are migrated and saved only when start-up had to mend them, and a database
// that cannot be opened fails the start.
#include "verdane/manager/boot.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "tests/verdane/core/test_support.h"
#include "platform/toolkit/testing/tester.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/instance_lock.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
  }
  void TearDown() override { storage::appPath().setHomeDirOverride({}); }
  QString prefsPath() const { return storage::appPath().sharedPreferencesPath(); }

  QTemporaryDir home;
  QString data;
};

}  // namespace

// A second start sees the lock taken and leaves at once: not even a damaged preference file (which
// a start that owns the directory would move aside) is touched, and no database appears.
TEST_F(BootTest, ASecondStartReadsAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(writeFile(prefsPath(), "not json"));
  storage::InstanceLock first(storage::appPath().lockFilePath());
  ASSERT_TRUE(first.tryAcquire());
  const QStringList before = snapshot(data);

  kstest::LogCapture log;
  Bootstrap second;
  EXPECT_EQ(kstest::syncWait(second.init(11)), BootOutcome::anotherInstance);
  EXPECT_TRUE(log.has(QString::fromLatin1(kAnotherInstanceLine)));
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
  QStringList calls;
  SystemProxyPort port;
  port.close = [&calls]() -> QCoro::Task<void> {
    calls << "close queue";
    co_return;
  };
  port.flushSystemDnsCache = [&calls]() -> QCoro::Task<void> {
    calls << "flush dns";
    co_return;
  };
  bool lockFree = false;
  Bootstrap boot({}, port, [&] {
    calls << "exit";
    storage::InstanceLock probe(storage::appPath().lockFilePath());
    lockFree = probe.tryAcquire();
  });
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  const QString marker = QDir(data).filePath("system_proxy_active.marker");
  ASSERT_NO_FATAL_FAILURE(writeFile(marker, "1"));

  auto exit = boot.container().notifier(systemActionProvider)->handleExit();
  kstest::syncWait(rt::toTask(exit));
  EXPECT_EQ(calls, (QStringList{"close queue", "flush dns", "exit"}));
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_TRUE(lockFree);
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
