// End to end: the stand-in panel and the stand-in core as processes. Remote configuration over
// DNS JSON, then the product's start-up on the discovered host: sign-in, the subscription loader
// storing the subscription as profile 999999 for the core to run, a proxy picked that a later
// synchronisation keeps, then the session expired on the panel and reported by the client.
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/core_home.h"
#include "tests/support/main_window.h"
#include "tests/support/qt_loop.h"
#include "tests/support/wait_for.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/account/session.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/dns_txt.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/core/core_provider.h"
#include "verdane/manager/boot.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/subscription_loader.h"
#include "verdane/ui/subscription_profile_sync.h"

using namespace ks;
using namespace ks::core;

namespace {

quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// The requests whose path holds pathPart.
int requestsTo(const kstest::PanelStandin& standin, const QString& pathPart) {
  int n = 0;
  for (const auto& entry : standin.log())
    if (entry.toObject()["path"].toString().contains(pathPart)) ++n;
  return n;
}

// One run of the subscription loader over the product's synchronisation, as a home view makes it.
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

TEST(PanelEndToEnd, DiscoverSignInSubscribeRunSelectAndExpire) {
  kstest::guiAppWithMainWindow();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The stand-in's default payload secrets.
  qputenv("KESTROVA_OSS_AES_KEY", "0123456789abcdef");
  qputenv("KESTROVA_OSS_AES_IV", "fedcba9876543210");
  qputenv("KESTROVA_STANDIN_SILENT_METHODS", "geo.update");
  ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));

  QTcpServer alpha;  // the first proxy of the served profile must take connections
  ASSERT_TRUE(alpha.listen(QHostAddress::LocalHost, 0));
  const quint16 mixedPort = freePort();
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH),
                               {"--mixed-port", QString::number(mixedPort), "--proxy-port", QString::number(alpha.serverPort())});
  ASSERT_TRUE(standin.ok());
  files::NetworkHttpClient client;
  client.addTrustedRoots(standin.ca());

  // Host discovery from the AES form of the remote configuration in a TXT record.
  panel::DohLookup lookup;
  lookup.resolver = panel::DohResolver{QStringLiteral("127.0.0.1:%1").arg(standin.httpsPort()), QStringLiteral("/dns-query")};
  std::optional<Json> payload = kstest::syncWait(panel::lookupTxtPayload(client, lookup, QStringLiteral("aes.config.test")));
  ASSERT_TRUE(payload);
  const RemoteConfig config = RemoteConfig::fromJson(*payload);
  ASSERT_FALSE(config.hosts.isEmpty());
  const QString base = panel::apiRootForHostEntry(config.hosts.first(), false);
  EXPECT_EQ(base, standin.httpsOrigin() + "/api/v1");

  // The product starts on the discovered host, its listener on the served profile's port.
  {
    storage::Preferences prefs(storage::appPath().sharedPreferencesPath());
    ASSERT_TRUE(prefs.open());
    ASSERT_TRUE(prefs.saveConfig(Json{{"patchClashConfig", Json{{"mixed-port", mixedPort}}}}).result());
  }
  qputenv("KESTROVA_REMOTE_CONFIG_SOURCES", (standin.httpOrigin() + "/oss/config.json").toUtf8());
  qputenv("KESTROVA_PANEL_HOST", base.toUtf8());
  qputenv("KESTROVA_TRUSTED_ROOTS", standin.caPath().toUtf8());
  AppServicesOptions options;
  options.coreParts = [] { return kstest::standInCoreParts(QStringLiteral(KS_CORE_PATH)); };
  options.assetRoot = kstest::coreAssetRoot(home.path());
  Bootstrap boot(std::move(options));
  ASSERT_EQ(kstest::syncWait(boot.init(11)), BootOutcome::ready);
  AccountServices* account = boot.services().accountServices();
  ASSERT_NE(account, nullptr);
  auto login = kstest::start(account->session().login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
  ASSERT_TRUE(kstest::pumpUntil([&] { return login->done; }, kstest::kGuardMs));
  ASSERT_FALSE(login->error);
  auto attached = kstest::start(boot.attach());
  ASSERT_TRUE(kstest::pumpUntil([&] { return attached->done; }, kstest::kGuardMs));

  ASSERT_NO_FATAL_FAILURE(loadOnce(boot, true));
  std::optional<Profile> profile = subscriptionProfile(boot);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->type, ProfileType::url);
  EXPECT_TRUE(profile->url.startsWith(standin.httpsOrigin()));
  ASSERT_TRUE(profile->subscriptionInfo);
  EXPECT_EQ(profile->subscriptionInfo->download, 2048);
  EXPECT_EQ(boot.container().read(currentProfileIdProvider), std::optional<int64_t>(Profile::kPanelSubscriptionId));

  // The core runs it: pick a proxy as the proxies page does.
  core::CoreController* core = boot.container().read(core::coreHandlerProvider);
  ProxiesData proxies = kstest::syncWait(core->handler().getProxies());
  ASSERT_TRUE(proxies.proxies.contains("Proxy"));
  kstest::syncWait(boot.container().notifier(proxiesActionProvider)->changeProxy("Proxy", "beta"));
  EXPECT_EQ(kstest::syncWait(core->handler().getProxies()).proxies.value("Proxy")["now"], "beta");
  ASSERT_TRUE(subscriptionProfile(boot));
  EXPECT_EQ(subscriptionProfile(boot)->selectedMap.value("Proxy"), "beta");

  // A second synchronisation downloads again and keeps the pick.
  const int downloads = requestsTo(standin, "/client/subscribe");
  ASSERT_NO_FATAL_FAILURE(loadOnce(boot, true));
  EXPECT_GT(requestsTo(standin, "/client/subscribe"), downloads);
  ASSERT_TRUE(subscriptionProfile(boot));
  EXPECT_EQ(subscriptionProfile(boot)->selectedMap.value("Proxy"), "beta");

  // The panel ends the session: the client reports it as such.
  standin.control(R"({"expired":true})");
  std::exception_ptr error;
  try {
    kstest::syncWait(account->subscribe().fetchUserInfo());
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  EXPECT_TRUE(account::isSessionInvalidApiError(error));

  kstest::syncWait(boot.close());
  for (const char* name : {"KESTROVA_REMOTE_CONFIG_SOURCES", "KESTROVA_PANEL_HOST", "KESTROVA_TRUSTED_ROOTS"}) qunsetenv(name);
  storage::appPath().setHomeDirOverride({});
}

}  // namespace
