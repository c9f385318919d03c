// The production backend: Qt events, precise timers and checkpoints after every event.
#include "platform/runtime/runtime.h"
#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(StateQtBackend, CheckpointsDrainMicrotasksBetweenEvents) {
  static int argc = 1;
  static char name[] = "state_qt_backend_test";
  static char* argv[] = {name, nullptr};
  rt::CheckpointApplication<QCoreApplication> app(argc, argv);
  QStringList log;
  rt::microtask([&] { log << "queued before exec"; });
  rt::Timer timer;
  rt::post([&] {
    log << "event 1";
    rt::microtask([&] { log << "micro of event 1"; });
    rt::post([&] {
      log << "event 3";
      // Started only now: a busy machine may take longer than the delay to reach event 3.
      timer = rt::Timer::once(5, [&] {
        log << "timer";
        rt::microtask([&] {
          log << "micro of timer";
          QCoreApplication::quit();
        });
      });
    });
  });
  rt::post([&] { log << "event 2"; });
  app.exec();
  EXPECT_EQ(log, QStringList({"queued before exec", "event 1", "micro of event 1", "event 2", "event 3", "timer",
                              "micro of timer"}));
}

}  // namespace
