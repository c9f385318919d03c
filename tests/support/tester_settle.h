#pragma once
// Lets a tester's view and what it waits on get on: Qt's events, the virtual loop's workers and
// turns, the native library's replies and a 16 ms frame, round after round, until `done` holds;
// with a count, at most that many rounds, else up to 20 s of wall time.
#include "platform/toolkit/testing/tester.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <optional>

namespace kstest {

template <class Done>
bool settleTester(tk::test::Tester& t, Done done, std::optional<int> rounds = std::nullopt) {
  QElapsedTimer wall;
  wall.start();
  for (int i = 0; !done() && (rounds ? i < *rounds : wall.elapsed() < 20000); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    t.loop().waitForWorkers();
    t.loop().runUntilIdle();
    t.pump(tk::ms(16));
    if (!rounds && i >= 2000) QThread::usleep(500);  // a long wait yields to the threads it waits on
  }
  return done();
}

}  // namespace kstest
