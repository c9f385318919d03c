// End to end: the app's core front drives the real stand-in core process over the real pipe.
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include "verdane/core/events.h"
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include "tests/support/core_home.h"
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/models/app/files/local_http_server.h"
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <signal.h>

using namespace ks;
using namespace ks::core;

namespace {

using kstest::app;

template <class T>
T awaitFuture(rt::Future<T> f) {
  return kstest::syncWait(rt::toTask(std::move(f)));
}

// A real core process starts slower than the in-process fakes: allow it more time.
template <class F>
bool pumpUntil(F done, int maxMs = 15000) {
  return kstest::pumpUntil(done, maxMs);
}

quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

struct Recorder : CoreEventListener {
  QList<QString> crashes;
  QList<Delay> delays;
  QList<TrackerInfo> requests;
  void onCrash(const QString& m) override { crashes << m; }
  void onDelay(const Delay& d) override { delays << d; }
  void onRequest(const TrackerInfo& t) override { requests << t; }
};

class CoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    ASSERT_TRUE(home.isValid());
    qputenv("KESTROVA_STANDIN_SILENT_METHODS", "geo.update");
    ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
  }

  std::unique_ptr<CoreService> makeService() {
    auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
    auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
    auto client = std::make_unique<CoreRpcClient>(*transport);
    return std::make_unique<CoreService>(CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
  }

  QTemporaryDir home;
};

TEST_F(CoreEndToEnd, InitSetupSelectDelayTrafficCrashAndRestart) {
  Recorder recorder;
  coreEventManager().addListener(&recorder);
  auto service = makeService();
  CoreController controller(*service, {}, kstest::coreAssetRoot(home.path()));

  // Start: the launched process connects over the pipe and its pid is checked.
  EXPECT_EQ(awaitFuture(service->start()).outcome, CoreLifecycleOutcome::applied);
  ASSERT_TRUE(service->isConnected());
  auto firstPid = service->lifecycle().livePid();
  ASSERT_TRUE(firstPid);

  // Init: data directory and geo files, then "core.init".
  EXPECT_FALSE(kstest::syncWait(service->isInit()));
  kstest::syncWait(controller.init(kstest::syncWait(hostlink::osMajorVersion())));
  EXPECT_TRUE(kstest::syncWait(service->isInit()));
  for (const auto& n : CoreController::geoFileNames())
    EXPECT_TRUE(QFile::exists(QDir(storage::appPath().homeDirPath()).filePath(n))) << n.toStdString();

  // Setup of a stored profile, with a pick for the group.
  quint16 mixedPort = freePort();
  QTcpServer alphaServer;  // the core measures delays: alpha's server must take connections
  ASSERT_TRUE(alphaServer.listen(QHostAddress::LocalHost, 0));
  QString yaml = QStringLiteral(
                     "mixed-port: %1\nmode: rule\nproxies:\n  - {name: alpha, type: ss, server: 127.0.0.1, port: %2}\n"
                     "  - {name: beta, type: ss, server: 127.0.0.1, port: 2}\nproxy-groups:\n"
                     "  - {name: Proxy, type: select, proxies: [alpha, beta, DIRECT]}\nrules:\n  - MATCH,Proxy\n")
                     .arg(mixedPort)
                     .arg(alphaServer.serverPort());
  QString profile = storage::appPath().getProfilePathForId(1);
  storage::writeEncryptedConfigFile(profile, yaml);
  SetupParams setup;
  setup.base = SetupBase{profile, QString()};
  setup.selectedMap.insert("Proxy", "beta");
  setup.options.testUrl = "http://www.gstatic.com/generate_204";
  kstest::syncWait(controller.setupConfig(setup));
  kstest::syncWait(service->startListener());

  // Selection.
  ProxiesData proxies = kstest::syncWait(service->getProxies());
  ASSERT_TRUE(proxies.proxies.contains("Proxy"));
  EXPECT_EQ(proxies.proxies.value("Proxy")["now"], "beta");
  EXPECT_TRUE(kstest::syncWait(service->changeProxy(ChangeProxyParams{"Proxy", "alpha"})).changed);
  EXPECT_EQ(kstest::syncWait(service->getProxies()).proxies.value("Proxy")["now"], "alpha");
  EXPECT_FALSE(kstest::syncWait(service->changeProxy(ChangeProxyParams{"Proxy", "gamma"})).message.isEmpty());

  // Rules, profile reads and the empty MITM store, as the real core answers them.
  RuleTable rules = kstest::syncWait(service->getRules());
  EXPECT_EQ(rules.size(), 1);
  EXPECT_TRUE(rules.holds(0, "MATCH", ""));
  EXPECT_EQ(kstest::syncWait(controller.getProfileMatchTarget(1)), std::optional<QString>("Proxy"));
  EXPECT_EQ(kstest::syncWait(controller.validateProfile(profile, QString())), std::nullopt);
  // With an address the core downloads the set under the name and compiles it.
  struct Compile {
    QByteArray body;
    RuleProviderBehavior behavior;
    RuleProviderFormat format;
  };
  ks::files::test::LocalHttpServer rulesServer;
  for (const auto& c : {Compile{"10.0.0.0/8\n", RuleProviderBehavior::ipcidr, RuleProviderFormat::text},
                        Compile{"payload:\n  - example.com\n", RuleProviderBehavior::domain, RuleProviderFormat::yaml}}) {
    rulesServer.push({200, {}, c.body});
    CompiledRuleSet r = kstest::syncWait(service->compileRuleSet("set", rulesServer.url("/set")));
    EXPECT_EQ(r.behavior, c.behavior) << c.body.toStdString();
    EXPECT_EQ(r.format, c.format) << c.body.toStdString();
  }
  MitmQueryPage page = kstest::syncWait(service->queryMitmExchanges(std::nullopt, std::nullopt, 64));
  EXPECT_TRUE(page.exchanges.isEmpty());
  EXPECT_FALSE(page.next.has_value());
  EXPECT_FALSE(kstest::syncWait(service->getMitmExchange(1)).has_value());
  EXPECT_FALSE(kstest::syncWait(service->getMitmBody(1, true)).has_value());

  // Delay test: the answer and the pushed event agree.
  Delay d = kstest::syncWait(service->testDelay(TestDelayParams{"alpha", setup.options.testUrl, 5000}));
  EXPECT_EQ(d.name, "alpha");
  ASSERT_TRUE(d.value);
  EXPECT_GT(*d.value, 0);
  ASSERT_TRUE(pumpUntil([&] { return !recorder.delays.isEmpty(); }));
  EXPECT_EQ(recorder.delays.first(), d);

  // Traffic through the mixed listener (HTTP CONNECT to a loopback echo server).
  QTcpServer echo;
  ASSERT_TRUE(echo.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&echo, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = echo.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, [s] { s->write(s->readAll()); });
  });
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, mixedPort);
  ASSERT_TRUE(pumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
  client.write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(echo.serverPort()).toLatin1());
  QByteArray got;
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
  ASSERT_TRUE(pumpUntil([&] { return got.contains("\r\n\r\n"); }));
  EXPECT_TRUE(got.startsWith("HTTP/1.1 200"));
  got.clear();
  QByteArray payload(4096, 'x');
  client.write(payload);
  ASSERT_TRUE(pumpUntil([&] { return got.size() >= payload.size(); }));

  auto connections = kstest::syncWait(service->getConnections());
  ASSERT_EQ(connections.size(), 1);
  EXPECT_EQ(connections[0].metadata.destinationPort, QString::number(echo.serverPort()));
  EXPECT_GE(connections[0].upload, payload.size());
  Traffic total = kstest::syncWait(service->getTotalTraffic(false));
  EXPECT_GE(total.upValue(), payload.size());
  EXPECT_GE(total.downValue(), payload.size());
  ASSERT_TRUE(pumpUntil([&] { return !recorder.requests.isEmpty(); }));
  EXPECT_EQ(recorder.requests.first().id, connections[0].id);

  // Kill the core while a call is outstanding: the call fails, the lifecycle reports the loss.
  std::exception_ptr outstanding;
  bool outstandingDone = false;
  [](CoreService* s, std::exception_ptr* out, bool* done) -> QCoro::Task<> {
    try {
      co_await s->updateGeoData("geoip");
    } catch (...) {
      *out = std::current_exception();
    }
    *done = true;
  }(service.get(), &outstanding, &outstandingDone);
  QList<DesktopCoreFailure> failures;
  service->lifecycle().failures().subscribe([&](const DesktopCoreFailure& f) { failures << f; });
  pumpUntil([] { return false; }, 100);
  ASSERT_EQ(::kill(pid_t(*firstPid), SIGKILL), 0);
  ASSERT_TRUE(pumpUntil([&] { return outstandingDone && !failures.isEmpty() && !recorder.crashes.isEmpty(); }));
  ASSERT_TRUE(outstanding);
  try {
    std::rethrow_exception(outstanding);
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.code(), "transport_disconnected");
    EXPECT_EQ(e.message(), "Core transport disconnected");
  }
  EXPECT_EQ(failures.first().code(), "unexpected_disconnect");
  EXPECT_EQ(service->lifecycle().state()->phase, DesktopCorePhase::failed);
  EXPECT_FALSE(service->isConnected());

  // Restart: a new process, a new pid, and a working session.
  EXPECT_EQ(awaitFuture(service->start()).outcome, CoreLifecycleOutcome::applied);
  ASSERT_TRUE(service->isConnected());
  auto secondPid = service->lifecycle().livePid();
  ASSERT_TRUE(secondPid);
  EXPECT_NE(*secondPid, *firstPid);
  EXPECT_FALSE(kstest::syncWait(service->isInit()));
  kstest::syncWait(controller.init(11));
  EXPECT_TRUE(kstest::syncWait(service->isInit()));

  EXPECT_EQ(awaitFuture(service->close()).outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(service->lifecycle().state()->phase, DesktopCorePhase::closed);
  coreEventManager().removeListener(&recorder);
}

TEST_F(CoreEndToEnd, SpilledRepliesAreReadAndDeleted) {
  qputenv("KESTROVA_STANDIN_SPILL_BYTES", "64");
  auto service = makeService();
  CoreController controller(*service, {}, kstest::coreAssetRoot(home.path()));
  awaitFuture(service->start());
  kstest::syncWait(controller.init(11));
  // proxy.list without a setup is larger than 64 bytes: it comes back through a spill file.
  ProxiesData proxies = kstest::syncWait(service->getProxies());
  EXPECT_TRUE(proxies.proxies.contains("GLOBAL"));
  pumpUntil([] { return false; }, 50);
  EXPECT_TRUE(QDir(storage::appPath().responsesDirPath()).entryList(QDir::Files).isEmpty());
  awaitFuture(service->close());
}

}  // namespace
