#pragma once
// A screen under test against a process that answers in real time: the tester's clock goes only
// as fast as real time, so that no time-out on it runs ahead of the process.
#include "platform/toolkit/testing/tester.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>

namespace kstest {

// Runs Qt's events, the tester's tasks and its clock until `done`; false after `ms` without it.
inline bool runInRealTime(tk::test::Tester& t, const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.loop().runUntilIdle();
    const qint64 now = clock.elapsed();
    t.pump(tk::Duration(std::chrono::milliseconds(now - last)));
    last = now;
  }
  return true;
}

}  // namespace kstest
