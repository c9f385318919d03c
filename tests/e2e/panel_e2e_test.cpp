// End to end: the stand-in panel and the stand-in core as processes. Remote configuration over
// DNS JSON, sign-in, the subscription stored as profile 999999 and run by the core, a proxy
// picked, then the session expired on the panel and reported by the client.
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/core_home.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/account/session.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/account/subscription_sync.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/dns_txt.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/remote_config.h"

using namespace ks;
using namespace ks::core;

namespace {

quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

TEST(PanelEndToEnd, DiscoverSignInSubscribeRunSelectAndExpire) {
  kstest::app();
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

  panel::ApiService api(client, {});
  api.restoreBaseUrl(base);
  api.applyBaseUrl();
  account::AccountSession session(api, nullptr);
  account::SubscribeClient subscribe(api);
  kstest::syncWait(session.login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));

  // The core.
  auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
  auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
  auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
  auto rpc = std::make_unique<CoreRpcClient>(*transport);
  CoreService service(CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(rpc)});
  CoreController controller(service, {}, kstest::coreAssetRoot(home.path()));
  kstest::syncWait(rt::toTask(service.start()));
  kstest::syncWait(controller.init(11));

  db::AppDatabase database([&] { return QDir(home.path()).filePath("database.sqlite"); });
  account::SyncParts parts;
  parts.api = &api;
  parts.subscribe = &subscribe;
  parts.database = &database;
  parts.download.client = &client;
  parts.download.remoteUserAgent = [] { return std::optional<QString>("clash.meta"); };
  parts.download.ensureRemoteConfigLoaded = []() -> QCoro::Task<void> { co_return; };
  parts.download.cachedUserId = [] { return std::optional<QString>(); };
  parts.validate = [&](QString path, QString key) { return controller.validateProfile(path, key); };
  std::optional<Profile> applied;
  parts.applyProfile = [&](int64_t id) -> QCoro::Task<bool> {
    auto stored = co_await database.run([id](db::Database& d) { return db::ProfilesDao(d).get(id); });
    if (!stored) co_return false;
    SetupParams setup;
    setup.base = SetupBase{files::profileFile(*stored), QString()};
    setup.selectedMap = stored->selectedMap;
    co_await controller.setupConfig(setup);
    applied = stored;
    co_return true;
  };
  account::SubscriptionSync sync(parts);
  Profile profile = kstest::syncWait(sync.sync());
  EXPECT_EQ(profile.id, Profile::kPanelSubscriptionId);
  EXPECT_EQ(profile.type, ProfileType::url);
  EXPECT_TRUE(profile.url.startsWith(standin.httpsOrigin()));
  ASSERT_TRUE(profile.subscriptionInfo);
  EXPECT_EQ(profile.subscriptionInfo->download, 2048);
  ASSERT_TRUE(applied);

  // The core runs it: pick a proxy.
  ProxiesData proxies = kstest::syncWait(service.getProxies());
  ASSERT_TRUE(proxies.proxies.contains("Proxy"));
  EXPECT_TRUE(kstest::syncWait(service.changeProxy(ChangeProxyParams{"Proxy", "beta"})).changed);
  EXPECT_EQ(kstest::syncWait(service.getProxies()).proxies.value("Proxy")["now"], "beta");

  // A second sync keeps the stored pick.
  QFuture<void> picked = database.run([](db::Database& d) {
    auto p = db::ProfilesDao(d).get(Profile::kPanelSubscriptionId);
    p->selectedMap.insert("Proxy", "beta");
    db::ProfilesDao(d).put(*p);
  });
  picked.waitForFinished();
  Profile again = kstest::syncWait(sync.sync());
  EXPECT_EQ(again.selectedMap.value("Proxy"), "beta");

  // The panel ends the session: the client reports it as such.
  standin.control(R"({"expired":true})");
  std::exception_ptr error;
  try {
    kstest::syncWait(subscribe.fetchUserInfo());
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  EXPECT_TRUE(account::isSessionInvalidApiError(error));

  kstest::syncWait(rt::toTask(service.close()));
  database.close().waitForFinished();
}

}  // namespace
