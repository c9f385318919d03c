// Plays the app in a process of its own: starts the core directly, prints its pid, and waits to
// be killed.
#include "tests/verdane/core/test_support.h"
#include "verdane/core/desktop/launchers.h"
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kstest::app();
  ks::core::DirectCoreLauncher launcher(QString::fromLocal8Bit(argv[1]));
  auto lease = kstest::syncWait(
      launcher.start(QString::fromLocal8Bit(argv[2]), QStringLiteral("0123456789abcdef0123456789abcdef")));
  std::printf("%lld\n", static_cast<long long>(lease->pid()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}
