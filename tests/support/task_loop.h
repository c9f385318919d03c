#pragma once
// Runs a task on the real event loop until it settles (or the limit passes) and hands back its
// future, for tests that talk to processes or sockets.
#include "platform/runtime/runtime.h"
#include "tests/support/qt_loop.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace kstest {

template <class T>
rt::Future<T> finishOnLoop(QCoro::Task<T> task, int maxMs = 10000) {
  auto f = rt::toFuture(std::move(task));
  pumpUntil([&] { return f.isDone(); }, maxMs);
  return f;
}

// Runs `task` to its end through `runUntil` (turns of whatever loop drives it until the condition
// holds; false when it gave up) and hands back its value, or throws its error.
using RunUntil = std::function<bool(const std::function<bool()>&)>;

template <class T>
T finishThrough(QCoro::Task<T> task, const RunUntil& runUntil) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  [](QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) -> QCoro::Task<> {
    try {
      *value = co_await std::move(task);
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
  }(std::move(task), &value, &error, &done);
  if (!runUntil([&] { return done; })) throw std::runtime_error("the task did not finish in time");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void finishThrough(QCoro::Task<> task, const RunUntil& runUntil) {
  auto wrapped = [](QCoro::Task<> task) -> QCoro::Task<bool> {
    co_await std::move(task);
    co_return true;
  };
  finishThrough(wrapped(std::move(task)), runUntil);
}

}  // namespace kstest
