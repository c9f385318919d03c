// A process that drives the system proxy the way the proxy manager does, for tests that kill it:
// "hold" recovers, turns the proxy on with the marker, says "proxy on" and waits to be killed;
// "recover" only runs the start-up recovery and exits.
#include "hostlink/bridge.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/manager/proxy_manager.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  const QString mode = args[1], library = args[2], marker = args[3];
  try {
    kstest::syncWait(ks::hostlink::HostLink::instance().init(library));
    ks::SystemProxyPort port = ks::nativeSystemProxyPort(marker);
    kstest::syncWait(port.recoverFromAbnormalExit());
    if (mode == "recover") return 0;
    ks::ProxyState on;
    on.isStart = true;
    on.systemProxy = true;
    on.port = 7890;
    on.bassDomain = {"localhost", "127.*"};
    kstest::syncWait(port.apply(on));
    kstest::syncWait(port.markProxyActive());
    std::printf("proxy on\n");
    std::fflush(stdout);
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "proxy child failed: %s\n", e.what());
    return 1;
  }
}
