#pragma once
// Runs a task on the real event loop until it settles (or the limit passes) and hands back its
// future, for tests that talk to processes or sockets.
#include "platform/runtime/runtime.h"
#include "tests/support/qt_loop.h"

namespace kstest {

template <class T>
rt::Future<T> finishOnLoop(QCoro::Task<T> task, int maxMs = 10000) {
  auto f = rt::toFuture(std::move(task));
  pumpUntil([&] { return f.isDone(); }, maxMs);
  return f;
}

}  // namespace kstest
