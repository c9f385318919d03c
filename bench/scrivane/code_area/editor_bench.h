#pragma once
// What the editor view's benchmarks share: the native library, a configuration-like YAML text and
// a plain theme.
#include "hostlink/bridge.h"
#include "platform/toolkit/testing/tester.h"
#include "scrivane/styling.h"
#include "tests/verdane/core/test_support.h"
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <qcoro/qcorotask.h>
#include "platform/runtime/runtime.h"

namespace scrivane::bench {

inline void loadNativeLibrary() {
  static bool loaded = [] {
    tk::test::ensureApplication();  // a GUI application: the tester needs one, not kstest::app()
    if (!ks::hostlink::HostLink::instance().isInitialized())
      kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
    return true;
  }();
  (void)loaded;
}

// A YAML text of `n` lines of proxies; under "root:" when `underRoot`, so that it all folds.
inline QString yaml(int n, bool underRoot = false) {
  const QString in = underRoot ? QStringLiteral("  ") : QString();
  QStringList lines;
  if (underRoot) lines << QStringLiteral("root:");
  lines.reserve(n);
  for (int i = 0; lines.size() < n; ++i) {
    lines << in + QStringLiteral("proxy-%1:").arg(i) << in + QStringLiteral("  type: vmess")
          << in + QStringLiteral("  server: host-%1.example.com").arg(i) << in + QStringLiteral("  port: %1").arg(443 + i % 1000)
          << in + QStringLiteral("  tags: [fast, \"region %1\"]").arg(i % 40);
  }
  while (lines.size() > n) lines.removeLast();
  return lines.join(u'\n');
}

// A task's result on the tester's loop: its workers and virtual clock run until the task ends.
template <class T>
T settle(tk::test::Tester& tester, QCoro::Task<T> task) {
  auto f = rt::toFuture(std::move(task));
  while (!f.isDone()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    tester.loop().checkpoint();
    tester.loop().waitForWorkers();
    tester.loop().runUntilIdle();
    if (!f.isDone()) QThread::usleep(200);
  }
  return f.get();
}

inline EditorThemePtr theme() {
  tk::TextStyle root;
  root.color = tk::Color::fromARGB32(0xFF383A42);
  root.backgroundColor = tk::Color::fromARGB32(0xFFFAFAFA);
  return std::make_shared<EditorTheme>(EditorTheme{{QStringLiteral("root"), root}});
}

}  // namespace scrivane::bench
