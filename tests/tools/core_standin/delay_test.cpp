// Delay tests of the stand-in core measure what they report: connections to servers of this
// test, and requests through the core's own mixed listener used as a proxy.
#include "hostlink/bridge.h"
#include "hostlink/platform.h"
#include "tests/tools/canned_server.h"
#include "tests/support/core_home.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_service.h"
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

using kstest::CannedServer;
using kstest::freePort;

TEST(StandinDelay, MeasuresConnectionsAndRequestsThroughProxies) {
  kstest::app();
  QTemporaryDir home;
  ASSERT_NO_FATAL_FAILURE(kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH));

  auto transport = std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId());
  auto resolver = std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
  // The lifecycle and the client keep working with the transport after it is moved into Parts:
  // moving a unique_ptr hands over ownership and leaves the object at its address. Both must be
  // built before that move empties the local pointer.
  auto lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, *transport);
  auto client = std::make_unique<CoreRpcClient>(*transport);
  CoreService service(CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
  CoreController controller(service, {}, kstest::coreAssetRoot(home.path()));
  kstest::syncWait(rt::toTask(service.start()));
  kstest::syncWait(controller.init(11));

  CannedServer web("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  CannedServer refusing("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
  QTcpServer silent;  // takes connections and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // `mixed` is opened later by the core's own listener, while nothing in this test listens on
  // `closed`, so dialling it fails.
  const quint16 mixed = freePort(), closed = freePort();
  // Each arg() call fills every place with the lowest number left. %1 therefore goes to the mixed
  // port and to both proxies that point back at it, and the calls must stay in the order of the
  // numbers.
  const QString yaml = QStringLiteral(
                           "mixed-port: %1\n"
                           "proxies:\n"
                           "  - {name: ss-open, type: ss, server: 127.0.0.1, port: %2, cipher: aes-128-gcm, password: x}\n"
                           "  - {name: ss-closed, type: ss, server: 127.0.0.1, port: %3, cipher: aes-128-gcm, password: x}\n"
                           "  - {name: http-mixed, type: http, server: 127.0.0.1, port: %1}\n"
                           "  - {name: socks-mixed, type: socks5, server: 127.0.0.1, port: %1}\n"
                           "  - {name: http-silent, type: http, server: 127.0.0.1, port: %2}\n"
                           "  - {name: http-refusing, type: http, server: 127.0.0.1, port: %4}\n"
                           "proxy-groups:\n"
                           "  - {name: Chosen, type: select, proxies: [socks-mixed, ss-closed]}\n"
                           "rules:\n  - MATCH,DIRECT\n")
                           .arg(mixed)
                           .arg(silent.serverPort())
                           .arg(closed)
                           .arg(refusing.port());
  const QString profile = storage::appPath().getProfilePathForId(1);
  // The file has to exist before setupConfig, which is given only its path. The listener comes
  // after that, because http-mixed and socks-mixed dial the port this configuration sets.
  storage::writeEncryptedConfigFile(profile, yaml);
  SetupParams setup;
  setup.base = SetupBase{profile, QString()};
  kstest::syncWait(controller.setupConfig(setup));
  kstest::syncWait(service.startListener());

  // Four probes reach this server: http-mixed, socks-mixed, DIRECT and Chosen, which picks its
  // first member socks-mixed. ss-open is measured as well but adds no request, as its server is
  // the silent one.
  const QString url = QStringLiteral("http://127.0.0.1:%1/generate_204").arg(web.port());
  // How a Delay's value is read: at least 1 is a measured time, 0 a failure and -1 a timeout.
  enum Expect { measured, failed, timedOut };
  struct Case {
    const char* name;
    int timeoutMs;
    Expect expect;
  };
  // Only http-silent gets a short limit, since it is meant to run into it; the wide 5000 ms keeps
  // a slow machine from turning the other results into timeouts. ss-open and http-silent share one
  // silent port: for the first a connection is enough, the second waits for an answer. An unknown
  // name is reported as a failure and does not throw.
  const Case cases[] = {
      {"ss-open", 5000, measured},        {"ss-closed", 5000, failed},      {"http-mixed", 5000, measured},
      {"socks-mixed", 5000, measured},    {"http-silent", 300, timedOut},   {"http-refusing", 5000, failed},
      {"DIRECT", 5000, measured},         {"Chosen", 5000, measured},       {"REJECT", 5000, failed},
      {"no such proxy", 5000, failed},
  };
  for (const auto& c : cases) {
    TestDelayParams params{c.name, url, c.timeoutMs};
    const Delay d = kstest::syncWait(service.testDelay(params));
    ASSERT_TRUE(d.value) << c.name;
    switch (c.expect) {
      case measured: EXPECT_GE(*d.value, 1) << c.name; break;
      case failed: EXPECT_EQ(*d.value, 0) << c.name; break;
      case timedOut: EXPECT_EQ(*d.value, -1) << c.name; break;
    }
  }
  // The URL itself was asked for: through both proxies, directly, and through the group's pick.
  EXPECT_EQ(web.requests, 4);
  kstest::syncWait(rt::toTask(service.close()));
}

}  // namespace
