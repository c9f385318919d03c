#pragma once
// One QCoreApplication for a test program, and pumping its event loop until a condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace kstest {

// Created on first use and never destroyed, so nothing outlives it at exit.
inline QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = new QCoreApplication(argc, argv);
  return *a;
}

template <class F>
inline bool pumpUntil(F done, int maxMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

inline void pump(int ms = 20) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace kstest
