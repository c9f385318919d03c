#pragma once
// Pumps the Qt event loop until `done` or the limit in milliseconds: a wait for a process or a
// window to get somewhere, not a speed check.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kstest {

template <class F>
bool waitFor(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return done();
}

}  // namespace kstest
