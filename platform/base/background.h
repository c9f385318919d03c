#pragma once
// Runs a function in a background worker of the global thread pool and hands back its
// result (or error, with its own type) as a future. The function must own copies of what it
// reads. QtConcurrent::run would turn any error not derived from QException into a bare
// QUnhandledException, losing its message.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>

namespace ks {

template <class F, class T = std::invoke_result_t<F>>
QFuture<T> runInBackground(F fn, QThreadPool* pool = QThreadPool::globalInstance()) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  pool->start([promise, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) fn();
      else promise->addResult(fn());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace ks
