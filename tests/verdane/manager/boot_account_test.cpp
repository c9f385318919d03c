// Start-up builds the account clients from the account settings: the panel's certificate
// authority is trusted through the trusted-roots setting (checks stay on) or the user switches
// the checks off, the session survives a restart, a start without one signs nobody in, and a
// roots file that cannot be used fails the start with its name.
#include "verdane/manager/boot.h"
#include "tests/support/task_loop.h"
#include "tests/support/wait_for.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/shared_panel.h"
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

namespace {

template <class T>
rt::Future<T> finish(QCoro::Task<T> task, int maxMs = 20000) {
  return kstest::finishOnLoop(std::move(task), maxMs);
}

// The requests the stand-in saw with the method on a path starting with `path`.
int requestsTo(const kstest::PanelStandin& standin, const QString& method, const QString& path) {
  int n = 0;
  for (const auto& v : standin.log()) {
    const QJsonObject o = v.toObject();
    if (o["method"].toString() == method && o["path"].toString().startsWith(path)) ++n;
  }
  return n;
}

class BootAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(home.isValid());
    storage::appPath().setHomeDirOverride(QDir(home.path()).filePath("data"));
    qputenv("KESTROVA_OSS_AES_KEY", "0123456789abcdef");
    qputenv("KESTROVA_OSS_AES_IV", "fedcba9876543210");
    // The secure store encrypts the token with the cipher settings.
    const auto secrets = storage::CipherSecrets::fromBaseSecret(QByteArray(32, '\x5a'), "disk-label1", "xor-label1");
    const QString settings = QDir(home.path()).filePath("cipher.json");
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(secrets.toJson());
    f.close();
    qputenv("KESTROVA_CIPHER_SETTINGS", settings.toLocal8Bit());
    storage::setCipherSecrets(secrets);
  }
  void TearDown() override {
    storage::appPath().setHomeDirOverride({});
    for (const char* name : {"KESTROVA_REMOTE_CONFIG_SOURCES", "KESTROVA_PANEL_HOST", "KESTROVA_TRUSTED_ROOTS"})
      qunsetenv(name);
  }
  QTemporaryDir home;
};

}  // namespace

TEST_F(BootAccountTest, TrustsThePanelsRootAndKeepsTheSession) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (standin.httpOrigin() + "/oss/config.json").toUtf8());
  qputenv("KESTROVA_PANEL_HOST", (standin.httpsOrigin() + "/api/v1").toUtf8());
  qputenv("KESTROVA_TRUSTED_ROOTS", standin.caPath().toUtf8());
  {
    Bootstrap boot;
    ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
    AccountServices* account = boot.services().accountServices();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(boot.container().read(accountPanelProvider), account);
    EXPECT_FALSE(account->signedIn());
    ASSERT_NE(boot.services().remoteConfig(), nullptr);
    auto signIn = finish(account->session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
    ASSERT_TRUE(signIn.isDone());
    ASSERT_FALSE(signIn.hasError()) << rt::errorText(signIn.error()).toStdString();
    EXPECT_TRUE(account->signedIn());
    EXPECT_EQ(account->api().clientBaseUrl(), standin.httpsOrigin() + "/api/v1/");
    kstest::syncWait(boot.close());
  }
  // The next start restores the token and the base; the subscription comes over https.
  Bootstrap again;
  ASSERT_EQ(kstest::syncWait(again.init(11)), BootOutcome::ready);
  AccountServices* account = again.services().accountServices();
  ASSERT_NE(account, nullptr);
  EXPECT_TRUE(account->signedIn());
  auto info = finish(account->fetchSubscribeInfo(true));
  ASSERT_TRUE(info.isDone());
  ASSERT_FALSE(info.hasError()) << rt::errorText(info.error()).toStdString();
  const QString link = info.get().subscribeUrl.value_or(QString());
  EXPECT_TRUE(link.startsWith(standin.httpsOrigin()));
  // The download client trusts the same root: the subscription itself comes over https.
  auto download = finish(again.services().http().get(QUrl(link), {}));
  ASSERT_TRUE(download.isDone());
  ASSERT_FALSE(download.hasError()) << rt::errorText(download.error()).toStdString();
  EXPECT_EQ(download.get().status, 200);
  EXPECT_TRUE(download.get().body.contains("proxy-groups"));
  // Clearing the local session starts the dashboard's prompts over.
  again.container().notifier(dashboardSessionChecksProvider)->markCheckin();
  kstest::syncWait(account->clearLocalPanelSession());
  EXPECT_FALSE(account->signedIn());
  EXPECT_FALSE(again.container().read(dashboardSessionChecksProvider).checkinChecked);
  kstest::syncWait(again.close());
}

// Without a stored session start-up and the first frame sign nobody in (the sign-in page is where
// an account signs in); the account service then sends the password as typed, blanks included.
TEST_F(BootAccountTest, AStartWithoutASessionSignsNobodyInAndThePasswordGoesAsTyped) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (standin.httpOrigin() + "/oss/config.json").toUtf8());
  qputenv("KESTROVA_PANEL_HOST", (standin.httpsOrigin() + "/api/v1").toUtf8());
  qputenv("KESTROVA_TRUSTED_ROOTS", standin.caPath().toUtf8());
  Bootstrap boot;
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  kstest::syncWait(boot.attach());
  AccountServices* account = boot.services().accountServices();
  ASSERT_NE(account, nullptr);
  EXPECT_FALSE(account->signedIn());
  EXPECT_EQ(requestsTo(standin, "POST", "/api/v1/passport/auth/login"), 0);
  EXPECT_EQ(boot.container().read(panelRefreshSignalProvider).tick, 0);
  struct Case {
    const char* password;
    bool signedIn;
  };
  for (const Case& k : {Case{"s3cret pass", false}, Case{" s3cret pass ", true}}) {
    SCOPED_TRACE(k.password);
    auto login = finish(account->session().login(QStringLiteral("user@example.com"), QString::fromUtf8(k.password)));
    ASSERT_TRUE(login.isDone());
    EXPECT_EQ(login.hasError(), !k.signedIn);
    EXPECT_EQ(account->signedIn(), k.signedIn);
  }
  kstest::syncWait(boot.close());
}

// An account signed in gets the panel's currency symbol at the first frame's refresh: prices and
// balances read "$", and the next start shows it from its cache at its first frame.
TEST_F(BootAccountTest, ASignedInAccountGetsThePanelsCurrencySymbol) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (standin.httpOrigin() + "/oss/config.json").toUtf8());
  qputenv("KESTROVA_PANEL_HOST", (standin.httpsOrigin() + "/api/v1").toUtf8());
  qputenv("KESTROVA_TRUSTED_ROOTS", standin.caPath().toUtf8());
  {
    Bootstrap boot;
    ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
    auto signIn = finish(boot.services().accountServices()->session().login(QStringLiteral("user@example.com"),
                                                                           QStringLiteral(" s3cret pass ")));
    ASSERT_TRUE(signIn.isDone() && !signIn.hasError());
    kstest::syncWait(boot.attach());
    EXPECT_TRUE(kstest::pumpUntil([&] { return boot.container().read(currencySymbolProvider) == QStringLiteral("$"); }, kstest::kGuardMs))
        << boot.container().read(currencySymbolProvider).toStdString();
    kstest::syncWait(boot.close());
  }
  Bootstrap again;
  ASSERT_EQ(kstest::syncWait(again.init(11)), BootOutcome::ready);
  kstest::syncWait(again.attach());
  EXPECT_EQ(again.container().read(currencySymbolProvider), QStringLiteral("$"));
  kstest::syncWait(again.close());
}

// A start with a stored session shows the cached account data at once and fetches the panel's
// behind it at the first frame, without anybody asking.
TEST_F(BootAccountTest, AStoredSessionIsRefreshedFromThePanelAtTheFirstFrame) {
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(standin.ok());
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (standin.httpOrigin() + "/oss/config.json").toUtf8());
  qputenv("KESTROVA_PANEL_HOST", (standin.httpsOrigin() + "/api/v1").toUtf8());
  qputenv("KESTROVA_TRUSTED_ROOTS", standin.caPath().toUtf8());
  auto userInfoRequests = [&] { return requestsTo(standin, "GET", "/api/v1/user/info"); };
  {
    Bootstrap boot;
    ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
    auto signIn = finish(boot.services().accountServices()->session().login(QStringLiteral("user@example.com"),
                                                                           QStringLiteral(" s3cret pass ")));
    ASSERT_TRUE(signIn.isDone() && !signIn.hasError());
    kstest::syncWait(boot.close());
  }
  Bootstrap again;
  ASSERT_EQ(kstest::syncWait(again.init(11)), BootOutcome::ready);
  ASSERT_TRUE(again.services().accountServices()->signedIn());
  const int before = userInfoRequests();
  kstest::syncWait(again.attach());
  EXPECT_TRUE(kstest::pumpUntil([&] { return userInfoRequests() > before; }, kstest::kGuardMs));
  kstest::syncWait(again.close());
}

// Without the trusted root the stand-in's certificate is refused while "Verify TLS certificates"
// is on, and accepted by every panel-side client when it is off: the account API, the remote
// configuration's fetch and the host probe. The panel answers on 127.0.0.2, which no client takes
// for loopback (whose certificates are always accepted) and which its certificate does not name.
TEST_F(BootAccountTest, TheCertificateSwitchGovernsEveryPanelClient) {
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check ? "checks on" : "checks off");
    kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH), {"--https-address", "127.0.0.2"});
    ASSERT_TRUE(standin.ok());
    const QString origin = QStringLiteral("https://127.0.0.2:%1").arg(standin.httpsPort());
    qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (origin + "/oss/config.json").toUtf8());
    qputenv("KESTROVA_PANEL_HOST", (origin + "/api/v1").toUtf8());
    Bootstrap boot;
    ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
    boot.container().notifier(appSettingProvider)->update([&](AppSettingProps a) {
      a.checkCertificate = check;
      return a;
    });
    AccountServices* account = boot.services().accountServices();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->api().clientBaseUrl(), origin + "/api/v1/");

    auto fetched = finish(boot.services().remoteConfig()->fetchConfig(true));
    ASSERT_TRUE(fetched.isDone());
    EXPECT_EQ(fetched.hasError(), check);
    auto probe = finish(boot.services().remoteConfig()->probeApiRoot(origin + "/api/v1", RemoteConfig{}));
    ASSERT_TRUE(probe.isDone());
    EXPECT_EQ(probe.hasError(), check);
    auto signIn = finish(account->session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
    ASSERT_TRUE(signIn.isDone());
    EXPECT_EQ(signIn.hasError(), check);
    EXPECT_EQ(account->signedIn(), !check);
    kstest::syncWait(boot.close());
  }
}

TEST_F(BootAccountTest, ARootsFileThatCannotBeUsedFailsTheStartWithItsName) {
  const QString notPem = QDir(home.path()).filePath("not.pem");
  {
    QFile f(notPem);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no certificate here\n");
  }
  const QString missing = QDir(home.path()).filePath("missing.pem");
  for (const QString& path : {notPem, missing}) {
    qputenv("KESTROVA_TRUSTED_ROOTS", path.toUtf8());
    Bootstrap boot;
    try {
      kstest::syncWait(boot.init(11));
      ADD_FAILURE() << "the start went on with " << path.toStdString();
    } catch (const std::exception& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
  }
}
