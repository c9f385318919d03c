// The stand-in core's route watch and routed probes, over the real pipe: answers are stamped with
// the route that carried them, a newer route is pushed to watchers, and the probes fetch what the
// test serves (or fail honestly when nothing answers).
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "tests/support/core_home.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/tools/canned_server.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace ks;
using namespace ks::core;

namespace {

// Answers each path with its own status and body; 404 for the rest.
struct PathServer {
  // Port 0 lets the system choose a free port, which the tests read back from the server member.
  // The route map is captured by value, so each handler keeps its own copy after the constructor's
  // argument is gone.
  explicit PathServer(std::map<QByteArray, std::pair<int, QByteArray>> routes) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this, routes] {
      QTcpSocket* s = server.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, [s, routes] {
        const QByteArray head = s->readAll();
        if (!head.contains("\r\n\r\n")) return;
        // "GET /services/google HTTP/1.1" split at spaces has the path at index 1. With no such
        // field value(1) gives an empty array, which matches no route here and is answered with
        // 404.
        const QByteArray path = head.split(' ').value(1);
        const auto it = routes.find(path);
        const int status = it == routes.end() ? 404 : it->second.first;
        const QByteArray body = it == routes.end() ? QByteArray() : it->second.second;
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends what is still waiting to be written before it closes the socket, so the reply
        // is not cut short.
        s->disconnectFromHost();
      });
    });
  }
  QTcpServer server;
};

using Core = kstest::StandinCoreProcess;

// The first snapshot is the baseline. Probes made before the pick changes must carry its epoch and
// version, and their hits are kept so that they can be checked against the newer route.
TEST(StandinRoute, WatchCheckAndProbesFollowTheSelectedRoute) {
  kstest::app();
  QTemporaryDir home;
  ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
  PathServer web({{"/ip/ipinfo.io/json", {200, R"({"ip":"203.0.113.9","country":"NL"})"}},
                  {"/services/google", {200, R"({"status":"available","region":"NL"})"}},
                  {"/services/netflix", {500, "down"}}});
  // A process takes its environment when it is started, so the base address has to be set before
  // start().
  qputenv("KESTROVA_STANDIN_PROBE_BASE", QStringLiteral("http://127.0.0.1:%1").arg(web.server.serverPort()).toUtf8());
  Core core(home.path());
  kstest::syncWait(rt::toTask(core.service->start()));
  // The running core keeps its own copy. Removing the variable here keeps it from cores that later
  // tests start from this process.
  qunsetenv("KESTROVA_STANDIN_PROBE_BASE");
  kstest::syncWait(core.controller->init(11));
  // Before any pick the route follows the first member of each group: Proxy to Auto to a. Since b
  // is a direct member of Proxy, picking it shortens the chain to two names.
  const QString yaml = QStringLiteral(
      "mixed-port: %1\n"
      "proxies:\n"
      "  - {name: a, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
      "  - {name: b, type: ss, server: 127.0.0.1, port: 2, cipher: aes-128-gcm, password: x}\n"
      "proxy-groups:\n"
      "  - {name: Proxy, type: select, proxies: [Auto, b]}\n"
      "  - {name: Auto, type: select, proxies: [a]}\n"
      "rules:\n  - MATCH,Proxy\n").arg(kstest::freePort());
  const QString profile = storage::appPath().getProfilePathForId(1);
  storage::writeEncryptedConfigFile(profile, yaml);
  SetupParams setup;
  setup.base = SetupBase{profile, QString()};
  kstest::syncWait(core.controller->setupConfig(setup));

  const RouteSnapshot first = kstest::syncWait(core.service->watchRoute(true));
  EXPECT_GT(first.coreEpoch, 0);
  // The test never calls startListener(), so the probes below also have to work without a running
  // listener.
  EXPECT_FALSE(first.running);

  // An empty proxy name leaves the route to the rules: MATCH,Proxy leads through Auto to a. A
  // named proxy, as in the service check below, is used directly.
  const OutboundIpResult ip = kstest::syncWait(core.service->outboundIp(
      OutboundIpParams{QString(), {QStringLiteral("https://www.cloudflare.com/cdn-cgi/trace"), QStringLiteral("https://ipinfo.io/json")}, 3000}));
  EXPECT_FALSE(ip.error) << ip.error.value_or(QString()).toStdString();
  EXPECT_EQ(ip.url, "https://ipinfo.io/json") << "the first source has nothing: the second answers";
  EXPECT_TRUE(ip.body.contains("203.0.113.9"));
  EXPECT_EQ(ip.chains, (QList<QString>{"a", "Auto", "Proxy"})) << "node first";
  // Nothing changes the route between the snapshot and this probe, so both stamps must be equal.
  EXPECT_EQ(ip.coreEpoch, first.coreEpoch);
  EXPECT_EQ(ip.routeVersion, first.routeVersion);
  ASSERT_EQ(ip.hits.size(), 1);
  EXPECT_EQ(ip.hits[0].exit, "a");

  // Items come back in the order asked. Netflix is served with status 500 and spotify with 404,
  // and each failure stays in its own item without spoiling google's answer.
  const auto items = kstest::syncWait(core.service->serviceCheck(ServiceCheckParams{
      QStringLiteral("DIRECT"), {QStringLiteral("google"), QStringLiteral("netflix"), QStringLiteral("spotify")}, 3000}));
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].status, "available");
  EXPECT_EQ(items[0].region, "NL");
  EXPECT_GE(items[0].delay, 1) << "measured";
  EXPECT_EQ(items[0].chains, (QList<QString>{"DIRECT"}));
  EXPECT_EQ(items[1].status, "failed") << "a failing check fails";
  EXPECT_EQ(items[2].status, "failed") << "nothing served";

  // Another pick is a newer route: the old answer no longer holds, an empty route always does.
  ASSERT_TRUE(kstest::syncWait(core.service->changeProxy(ChangeProxyParams{"Proxy", "b"})).changed);
  // One answer comes back for each list of hits. The first list recorded exit a while Proxy now
  // leads to b, so it no longer holds; the empty list has no hit that could disagree.
  const RouteCheck check = kstest::syncWait(core.service->checkRoutes(CheckRoutesParams{{ip.hits, {}}}));
  EXPECT_GT(check.routeVersion, first.routeVersion);
  EXPECT_EQ(check.held, (QList<bool>{false, true}));
  const OutboundIpResult again = kstest::syncWait(
      core.service->outboundIp(OutboundIpParams{QString(), {QStringLiteral("https://ipinfo.io/json")}, 3000}));
  EXPECT_EQ(again.chains, (QList<QString>{"b", "Proxy"}));
  // Hits taken after the pick hold, which shows that the earlier false came from the changed route
  // and not from checking as such.
  EXPECT_EQ(kstest::syncWait(core.service->checkRoutes(CheckRoutesParams{{again.hits}})).held, (QList<bool>{true}));
  kstest::syncWait(rt::toTask(core.service->close()));
}

// No profile is set up here: both probes name DIRECT, so they need no groups or rules.
TEST(StandinRoute, ProbesWithNothingToReachFail) {
  kstest::app();
  QTemporaryDir home;
  ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));
  // The port is only picked, and nothing in this test listens on it, so a connection to it finds
  // no server.
  const quint16 closed = kstest::freePort();
  qputenv("KESTROVA_STANDIN_PROBE_BASE", QStringLiteral("http://127.0.0.1:%1").arg(closed).toUtf8());
  Core core(home.path());
  kstest::syncWait(rt::toTask(core.service->start()));
  qunsetenv("KESTROVA_STANDIN_PROBE_BASE");
  kstest::syncWait(core.controller->init(11));
  const OutboundIpResult ip = kstest::syncWait(
      core.service->outboundIp(OutboundIpParams{QStringLiteral("DIRECT"), {QStringLiteral("https://ipinfo.io/json")}, 2000}));
  // A failed IP probe still returns a result, with the error set and no body. The service check
  // below reports the same trouble as an item with status "failed".
  ASSERT_TRUE(ip.error);
  EXPECT_TRUE(ip.body.isEmpty());
  const auto items = kstest::syncWait(core.service->serviceCheck(ServiceCheckParams{QStringLiteral("DIRECT"), {QStringLiteral("google")}, 2000}));
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].status, "failed");
  kstest::syncWait(rt::toTask(core.service->close()));
}

}  // namespace
