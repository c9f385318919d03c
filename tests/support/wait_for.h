#pragma once
// Pumps the Qt event loop until `done` or the limit in milliseconds: a wait for a process or a
// window to get somewhere, not a speed check.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kstest {

// How long a road waits for what it expects to show: a guard against a hang, not a measure of
// speed, so it holds on a machine loaded with builds and other roads (the wait ends as soon as it
// shows).
inline constexpr int kGuardMs = 120000;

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
