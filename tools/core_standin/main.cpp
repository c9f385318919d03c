// KestrovaCore stand-in: started with the app's pipe address as its only argument.
#include "tools/core_standin/standin_core.h"
#include "tools/core_standin/state_api.h"
#include "platform/base/redact.h"
#include <QCoreApplication>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  ks::installLogRedaction();
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: KestrovaCore <pipe address>\n");
    return 2;
  }
  // For tests: a core that dies as soon as it starts.
  if (qEnvironmentVariableIsSet("KESTROVA_STANDIN_EXIT_AT_START")) return 3;
  standin::StandinCore core(QString::fromLocal8Bit(argv[1]));
  core.connectToApp();
  // For tests: the core's state on a loopback port.
  std::unique_ptr<standin::StateApi> state;
  if (const quint16 port = quint16(qEnvironmentVariableIntValue("KESTROVA_STANDIN_STATE_PORT")))
    state = std::make_unique<standin::StateApi>(port, [&core] { return core.stateJson(); });
  return app.exec();
}
