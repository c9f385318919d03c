// End to end: the app's actions over its state container drive the real stand-in core over the
// real pipe: apply a stored profile, start, pick a proxy, test its delay, see traffic through the
// mixed port, stop.
#include "tests/support/core_home.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/core_service.h"
#include "verdane/database/app_database.h"
#include "verdane/database/build/group_build.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_common.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

namespace {

struct RecordingDialogs : AppDialogs {
  QStringList banners;
  QStringList alerts;
  void showBanner(const QString& message, BannerLevel) override { banners << message; }
  void showAlert(const QString&, const QString& text) override { alerts << text; }
};

quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

template <class T>
T await(QCoro::Task<T> task) {
  return kstest::syncWait(std::move(task));
}

class ActionsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();
    ASSERT_TRUE(home.isValid());
    qputenv("KESTROVA_STANDIN_SILENT_METHODS", "geo.update");
    ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
    auto transport =
        std::make_unique<core::IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + core::createCoreSessionId());
    auto resolver = std::make_shared<core::FixedLauncherResolver>(
        std::make_shared<core::DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
    auto lifecycle = std::make_unique<core::DesktopCoreLifecycle>(resolver, *transport);
    auto client = std::make_unique<core::CoreRpcClient>(*transport);
    service = std::make_unique<core::CoreService>(
        core::CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
    controller = std::make_unique<core::CoreController>(*service, &build::toGroupsTask, kstest::coreAssetRoot(home.path()));
    const QString file = QDir(home.path()).filePath("database.sqlite");
    database = std::make_unique<db::AppDatabase>([file] { return file; });
  }
  void TearDown() override {
    container.reset();
    kstest::pump(30);
    kstest::syncWait(rt::toTask(service->close()));
    database->close().waitForFinished();
  }

  void start(const Profile& profile, PatchClashConfig patch) {
    auto put = database->run([profile](db::Database& d) { d.profilesDao().put(profile); });
    put.waitForFinished();
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDatabaseProvider, database.get()),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(core::coreHandlerProvider, controller.get()),
        sc::overrideWithValue(coreServiceProvider, service.get()),
        sc::overrideWithValue(initProvider, true),
        sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(profile.id)),
        sc::overrideWithValue(patchClashConfigProvider, std::move(patch)),
    });
    global.setContainer(container.get());
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"), QStringLiteral("1")});
    // The app's managers keep these watched; the test holds them the same way.
    keep.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(appSettingProvider, [](const auto&, const auto&) {}));
    ASSERT_TRUE(kstest::pumpUntil([&] { return !container->read(profilesProvider).isEmpty(); }));
  }

  QTemporaryDir home;
  std::unique_ptr<core::CoreService> service;
  std::unique_ptr<core::CoreController> controller;
  std::unique_ptr<db::AppDatabase> database;
  RecordingDialogs dialogs;
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> keep;
};

TEST_F(ActionsEndToEnd, ApplyStartSelectDelayTrafficStop) {
  const quint16 mixedPort = freePort();
  QTcpServer alphaServer;  // delays are measured: alpha's server must take connections
  ASSERT_TRUE(alphaServer.listen(QHostAddress::LocalHost, 0));
  const QString yaml =
      QStringLiteral(
          "mixed-port: %1\nmode: rule\nproxies:\n  - {name: alpha, type: ss, server: 127.0.0.1, port: %2}\n"
          "  - {name: beta, type: ss, server: 127.0.0.1, port: 2}\nproxy-groups:\n"
          "  - {name: Proxy, type: select, proxies: [beta, alpha, DIRECT]}\nrules:\n  - MATCH,Proxy\n")
          .arg(mixedPort)
          .arg(alphaServer.serverPort());
  storage::writeEncryptedConfigFile(storage::appPath().getProfilePathForId(1), yaml);
  PatchClashConfig patch;
  patch.mixedPort = mixedPort;
  ASSERT_NO_FATAL_FAILURE(start(Profile::normal(1, QStringLiteral("e2e")), patch));

  auto coreAction = container->notifier(coreActionProvider);
  auto setup = container->notifier(setupActionProvider);
  auto proxies = container->notifier(proxiesActionProvider);
  auto common = container->notifier(commonActionProvider);

  // Connect and initialise the core; then apply the stored profile.
  kstest::syncWait(coreAction->startCore());
  ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected) << dialogs.banners.join("; ").toStdString();
  ApplyOptions apply;
  apply.force = true;
  ASSERT_TRUE(await(setup->applyProfile(apply))) << dialogs.banners.join("; ").toStdString();
  ASSERT_TRUE(global.appliedConfigMd5.has_value());
  ASSERT_TRUE(global.appliedConfigCounts.has_value());
  EXPECT_GE(global.appliedConfigCounts->proxies, 2);
  const std::optional<Group> group = GroupsExt::getGroup(container->read(groupsProvider), QStringLiteral("Proxy"));
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(group->now, std::optional<QString>(QStringLiteral("beta")));

  // Start: the run clock runs and the mixed port takes connections.
  ASSERT_TRUE(await(setup->setRunning(true)));
  EXPECT_TRUE(container->read(isStartProvider));
  EXPECT_TRUE(container->read(runTimeProvider).has_value());

  // Select: the core's group and the stored profile both follow.
  kstest::syncWait(proxies->changeProxy(QStringLiteral("Proxy"), QStringLiteral("alpha")));
  EXPECT_EQ(kstest::syncWait(service->getProxies()).proxies.value("Proxy")["now"], "alpha");
  ASSERT_TRUE(kstest::pumpUntil([&] {
    const auto p = container->read(currentProfileProvider);
    return p && p->selectedMap.value(QStringLiteral("Proxy")) == QStringLiteral("alpha");
  }));

  // Delay test: measured by the core, published to the delay map.
  Proxy alpha;
  alpha.name = QStringLiteral("alpha");
  alpha.type = QStringLiteral("Shadowsocks");
  EXPECT_TRUE(await(proxies->delayTest({alpha}, std::nullopt)));
  const DelayMap delays = container->read(delayDataSourceProvider);
  const QString url = container->read(effectiveTestUrlProvider);
  ASSERT_TRUE(delays.contains(url));
  const std::optional<int64_t> measured = delays.value(url).value(QStringLiteral("alpha"));
  ASSERT_TRUE(measured.has_value());
  EXPECT_GT(*measured, 0);
  EXPECT_TRUE(container->read(pendingDelayTestsProvider).isEmpty());

  // Traffic: a tunnel through the mixed port to a loopback echo server.
  QTcpServer echo;
  ASSERT_TRUE(echo.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&echo, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = echo.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, [s] { s->write(s->readAll()); });
  });
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, mixedPort);
  ASSERT_TRUE(kstest::pumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, kstest::kGuardMs));
  QByteArray got;
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
  client.write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(echo.serverPort()).toLatin1());
  ASSERT_TRUE(kstest::pumpUntil([&] { return got.contains("\r\n\r\n"); }, kstest::kGuardMs));
  got.clear();
  const QByteArray payload(8192, 'x');
  client.write(payload);
  ASSERT_TRUE(kstest::pumpUntil([&] { return got.size() >= payload.size(); }, kstest::kGuardMs));
  common->clearTrafficPush();
  kstest::syncWait(common->updateTraffic());
  EXPECT_GE(container->read(totalTrafficProvider).upValue(), payload.size());
  EXPECT_FALSE(container->read(trafficsProvider).isEmpty());

  // Stop: the clock stops and the traffic figures are cleared.
  EXPECT_TRUE(await(setup->setRunning(false)));
  EXPECT_FALSE(container->read(isStartProvider));
  EXPECT_FALSE(container->read(runTimeProvider).has_value());
  EXPECT_EQ(container->read(totalTrafficProvider).upValue(), 0);
  EXPECT_TRUE(dialogs.banners.isEmpty()) << dialogs.banners.join("; ").toStdString();
}

}  // namespace
