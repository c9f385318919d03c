// The subscription loader over the app's own start-up: the stand-in panel and the stand-in core as
// processes, the account signed in through the account service (a later start restores the
// session). What the panel sees of the app (its agents, the
// operator's subscribe path), what a synchronised subscription spares the next run, and a
// subscription sealed for the signed-in account opened on every road that brings one in.
#include "verdane/ui/subscription_profile_sync.h"
#include "tests/support/core_home.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/user_agent.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/core/core_service.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/manager/boot.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/list_profiles.h"
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include "tests/support/main_window.h"
#include "tests/support/wait_for.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

CoreService::Parts standInCore() { return kstest::standInCoreParts(QStringLiteral(KS_CORE_PATH)); }

// The requests whose path holds pathPart, in arrival order.
QList<QJsonObject> requestsTo(const kstest::PanelStandin& standin, const QString& pathPart) {
  QList<QJsonObject> out;
  for (const auto& entry : standin.log())
    if (entry.toObject()["path"].toString().contains(pathPart)) out << entry.toObject();
  return out;
}


class PanelSubscriptionSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::guiAppWithMainWindow();
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(alpha.listen(QHostAddress::LocalHost, 0));
    ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
    qputenv("KESTROVA_OSS_AES_KEY", "0123456789abcdef");
    qputenv("KESTROVA_OSS_AES_IV", "fedcba9876543210");
    qputenv("KESTROVA_STANDIN_SILENT_METHODS", "geo.update");
    const quint16 mixedPort = freePort();
    standin = std::make_unique<kstest::PanelStandin>(
        QStringLiteral(KS_PANEL_STANDIN_PATH),
        QStringList{"--mixed-port", QString::number(mixedPort), "--proxy-port", QString::number(alpha.serverPort())});
    ASSERT_TRUE(standin->ok());
    {
      // The app's own listener stays off the ports other tests use.
      storage::Preferences prefs(storage::appPath().sharedPreferencesPath());
      ASSERT_TRUE(prefs.open());
      ASSERT_TRUE(prefs.saveConfig(Json{{"patchClashConfig", Json{{"mixed-port", mixedPort}}}}).result());
    }
    qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (standin->httpOrigin() + "/oss/config.json").toUtf8());
    qputenv("KESTROVA_PANEL_HOST", (standin->httpsOrigin() + "/api/v1").toUtf8());
    qputenv("KESTROVA_TRUSTED_ROOTS", standin->caPath().toUtf8());
  }
  void TearDown() override {
    for (const char* name : {"KESTROVA_REMOTE_CONFIG_SOURCES", "KESTROVA_PANEL_HOST", "KESTROVA_TRUSTED_ROOTS"})
      qunsetenv(name);
    storage::appPath().setHomeDirOverride({});
  }

  // Start-up as the product runs it, up to the first frame's work (the core started), with the
  // stand-in's account signed in (the first start signs in, a later one restores the session).
  std::unique_ptr<Bootstrap> start() {
    AppServicesOptions options;
    options.coreParts = standInCore;
    options.assetRoot = kstest::coreAssetRoot(home.path());
    auto boot = std::make_unique<Bootstrap>(std::move(options));
    EXPECT_EQ(kstest::syncWait(boot->init(11)), BootOutcome::ready);
    AccountServices* account = boot->services().accountServices();
    EXPECT_NE(account, nullptr);
    if (account && !account->signedIn()) {
      auto login = kstest::start(account->session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
      EXPECT_TRUE(kstest::pumpUntil([&] { return login->done; }, kstest::kGuardMs));
      EXPECT_FALSE(login->error);
    }
    auto attached = kstest::start(boot->attach());
    EXPECT_TRUE(kstest::pumpUntil([&] { return attached->done; }, kstest::kGuardMs));
    return boot;
  }
  // One loader run over the product's sync, as a home view makes it.
  void loadOnce(Bootstrap& boot, bool force) {
    AccountServices* account = boot.services().accountServices();
    ASSERT_NE(account, nullptr);
    std::unique_ptr<ui::SubscriptionProfileSync> sync =
        ui::makePanelSubscriptionSync(boot.container(), *account, boot.services().remoteConfig());
    ui::HomeSubscriptionLoader loader(boot.container(), *sync, {});
    rt::Future<void> run = loader.load(force);
    ASSERT_TRUE(kstest::pumpUntil([&] { return run.isDone(); }, kstest::kGuardMs));
    ASSERT_FALSE(run.hasError()) << rt::errorText(run.error()).toStdString();
    kstest::pumpUntil([&] { return !loader.running(); }, kstest::kGuardMs);
  }
  std::optional<Profile> subscriptionProfile(Bootstrap& boot) {
    for (const Profile& p : boot.container().read(profilesProvider))
      if (p.id == Profile::kPanelSubscriptionId) return p;
    return std::nullopt;
  }

  QTemporaryDir home;
  QTcpServer alpha;  // the first proxy of the served profile takes connections
  std::unique_ptr<kstest::PanelStandin> standin;
};

}  // namespace

// Subscription downloads carry the operator's subscription agent completed with version and
// platform, account requests the browser agent; a new agent in the remote configuration applies
// the profile again.
TEST_F(PanelSubscriptionSyncTest, ThePanelSeesTheAgentsAndANewSubscriptionAgentIsAppliedAgain) {
  standin->control(R"({"subscribeUa":"  mihari "})");
  std::unique_ptr<Bootstrap> boot = start();
  ASSERT_TRUE(boot->services().accountServices()->signedIn());
  ASSERT_NO_FATAL_FAILURE(loadOnce(*boot, true));
  ASSERT_TRUE(subscriptionProfile(*boot));

  // The package's version, as start-up names it (the build's when the host names none).
  const QString version = boot->container().read(globalStateProvider)->packageInfo().version;
  const QList<QJsonObject> downloads = requestsTo(*standin, "/client/subscribe");
  ASSERT_FALSE(downloads.isEmpty());
  for (const QJsonObject& d : downloads)
    EXPECT_EQ(d["userAgent"].toString(), panel::resolveSubscriptionUserAgent(version, QStringLiteral("mihari")));
  EXPECT_TRUE(downloads.first()["userAgent"].toString().startsWith("mihari")) << downloads.first()["userAgent"].toString().toStdString();
  EXPECT_TRUE(downloads.first()["userAgent"].toString().endsWith(" Platform/windows"));
  for (const QString& path : {QStringLiteral("/passport/auth/login"), QStringLiteral("/user/getSubscribe")}) {
    const QList<QJsonObject> account = requestsTo(*standin, path);
    ASSERT_FALSE(account.isEmpty()) << path.toStdString();
    EXPECT_EQ(account.last()["userAgent"].toString(), panel::buildBrowserUserAgent(version)) << path.toStdString();
  }
  auto setup = boot->container().notifier(setupActionProvider);
  ASSERT_TRUE(setup->lastSubscribeUa());
  EXPECT_EQ(*setup->lastSubscribeUa(), QStringLiteral("mihari"));

  // The operator changes the agent: the fresh configuration sets the profile up again with it.
  standin->control(R"({"subscribeUa":"orbit"})");
  kstest::syncWait(boot->services().remoteConfig()->ensureOssConfigLoaded(true));
  EXPECT_TRUE(kstest::pumpUntil([&] { return setup->lastSubscribeUa() == std::optional<QString>("orbit"); }, kstest::kGuardMs));
  kstest::syncWait(boot->close());
}

// A remote configuration that changed the subscription's fields makes the next run download,
// with the operator's subscribe path and the label the download gives; once synchronised, a later
// run applies what is stored without downloading again.
TEST_F(PanelSubscriptionSyncTest, ASynchronisedSubscriptionIsNotDownloadedAgain) {
  {
    std::unique_ptr<Bootstrap> first = start();
    ASSERT_NO_FATAL_FAILURE(loadOnce(*first, true));
    std::optional<Profile> stored = subscriptionProfile(*first);
    ASSERT_TRUE(stored);
    // A stored profile without a label of its own, as an older version left it, takes the
    // download's.
    stored->label.clear();
    kstest::pump(200);
    first->services().database().run([p = *stored](db::Database& d) { db::ProfilesDao(d).put(p); }).waitForFinished();
    kstest::syncWait(first->close());
  }
  standin->control(R"({"subPath":"/user/subscription"})");
  std::unique_ptr<Bootstrap> boot = start();
  ASSERT_TRUE(boot->services().accountServices()->signedIn());
  // The root view's first-frame round: the fresh configuration differs from the cached one.
  kstest::syncWait(boot->services().remoteConfig()->ensureOssConfigLoaded(true));
  ASSERT_TRUE(boot->services().remoteConfig()->ossSubscriptionSyncPending());
  ASSERT_TRUE(subscriptionProfile(*boot));
  EXPECT_TRUE(subscriptionProfile(*boot)->label.isEmpty());
  standin->control(R"({"clearLog":true})");

  ASSERT_NO_FATAL_FAILURE(loadOnce(*boot, false));
  EXPECT_EQ(requestsTo(*standin, "/client/subscribe").size(), 1);
  EXPECT_FALSE(requestsTo(*standin, "/api/v1/user/subscription").isEmpty());
  EXPECT_TRUE(requestsTo(*standin, "/user/getSubscribe").isEmpty());
  EXPECT_FALSE(boot->services().remoteConfig()->ossSubscriptionSyncPending());
  ASSERT_TRUE(subscriptionProfile(*boot));
  EXPECT_EQ(subscriptionProfile(*boot)->label, QStringLiteral("Stand-in Cloud"));

  // A later home view's run: nothing asks for a download any more.
  ASSERT_NO_FATAL_FAILURE(loadOnce(*boot, false));
  EXPECT_EQ(requestsTo(*standin, "/client/subscribe").size(), 1);
  kstest::syncWait(boot->close());
}

// The panel hands out the subscription sealed for the account ("SN2."): the loader's download
// after the sign-in installs it and the core gets its groups; a link import and a file import of
// the same sealed bytes install it too. Each opens with the account's cached id.
TEST_F(PanelSubscriptionSyncTest, ASubscriptionSealedForTheAccountOpensOnEveryRoad) {
  standin->control(QStringLiteral(R"({"subscriptionForm":"sn2","cipherSettings":"%1"})")
                       .arg(QDir(home.path()).filePath("cipher.json"))
                       .toUtf8());
  std::unique_ptr<Bootstrap> boot = start();
  ASSERT_TRUE(boot->services().accountServices()->signedIn());
  ASSERT_NO_FATAL_FAILURE(loadOnce(*boot, true));
  const std::optional<Profile> synced = subscriptionProfile(*boot);
  ASSERT_TRUE(synced) << "the sealed subscription was not installed";
  EXPECT_TRUE(storage::readDecryptedConfigFile(files::profileFile(*synced, false)).contains("proxy-groups:"));
  EXPECT_TRUE(kstest::pumpUntil([&] { return !boot->container().read(groupsProvider).isEmpty(); }, kstest::kGuardMs))
      << "the core has no groups";

  // What the panel serves is the sealed form, not YAML.
  const QString link = synced->url;
  const kstest::PanelStandin::Reply sealed = standin->request("GET", link);
  ASSERT_EQ(sealed.status, 200);
  ASSERT_TRUE(sealed.body.startsWith("SN2.")) << sealed.body.left(40).toStdString();

  auto action = boot->container().notifier(profilesActionProvider);
  const auto otherThan = [&](const QList<int64_t>& ids) -> std::optional<Profile> {
    for (const Profile& p : boot->container().read(profilesProvider))
      if (!ids.contains(p.id)) return p;
    return std::nullopt;
  };
  kstest::syncWait(action->addProfileFromBytes(QStringLiteral("sealed.yaml"), sealed.body));
  const std::optional<Profile> imported = otherThan({Profile::kPanelSubscriptionId});
  ASSERT_TRUE(imported) << "the sealed file was not imported";
  EXPECT_EQ(imported->label, QStringLiteral("sealed.yaml"));
  EXPECT_TRUE(storage::readDecryptedConfigFile(files::profileFile(*imported, false)).contains("proxy-groups:"));

  // The link road downloads it again into the subscription profile's file.
  const QString file = files::profileFile(*synced, false);
  ASSERT_TRUE(QFile::remove(file));
  kstest::syncWait(action->addProfileFromLink(link));
  EXPECT_TRUE(storage::readDecryptedConfigFile(file).contains("proxy-groups:")) << "the link was not added";
  kstest::syncWait(boot->close());
}

// The loader's applies are its own work, which nobody asked for: a subscription whose file is not
// written yet fails the apply, which the loader reports itself, and shows the user no banner.
TEST_F(PanelSubscriptionSyncTest, TheLoadersApplyOfASubscriptionNotWrittenYetShowsNoBanner) {
  std::unique_ptr<Bootstrap> boot = start();
  ASSERT_NO_FATAL_FAILURE(loadOnce(*boot, true));
  ASSERT_TRUE(subscriptionProfile(*boot));
  ASSERT_TRUE(QFile::remove(storage::appPath().getProfilePathForId(Profile::kPanelSubscriptionId)));
  kstest::LogCapture log;
  std::unique_ptr<ui::SubscriptionProfileSync> sync =
      ui::makePanelSubscriptionSync(boot->container(), *boot->services().accountServices(), boot->services().remoteConfig());
  auto apply = kstest::start(sync->applyCurrentProfile(true));
  ASSERT_TRUE(kstest::pumpUntil([&] { return apply->done; }, kstest::kGuardMs));
  EXPECT_TRUE(apply->error);
  EXPECT_TRUE(log.has(QStringLiteral("Profile file not found")));
  EXPECT_FALSE(log.has(QStringLiteral("banner: "))) << log.lines.join('\n').toStdString();
  kstest::syncWait(boot->close());
}
