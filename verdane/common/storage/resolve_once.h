#pragma once
// A value computed once, on first demand, and shared by every reader: concurrent first readers
// share the one run of the producer, and a run that failed stays failed (no retry), so every
// later read reports the same error.
#include <QFuture>
#include <QPromise>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace ks::storage {

template <class T>
class ResolveOnce {
 public:
  using Producer = std::function<QFuture<T>()>;
  explicit ResolveOnce(Producer producer) : producer_(std::move(producer)) {}
  ResolveOnce(const ResolveOnce&) = delete;
  ResolveOnce& operator=(const ResolveOnce&) = delete;

  // The future of the one run; the first call starts it. Readers on other threads may call
  // this at the same time.
  QFuture<T> value() {
    std::lock_guard lock(mutex_);
    if (!started_) {
      started_ = true;
      pending_ = start();
    }
    return pending_;
  }
  // The resolved value, waiting for the run when it is still going; rethrows a failed run's error.
  T valueNow() { return value().result(); }
  bool started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // A producer that computes the value on the spot.
  template <class F>
  static Producer now(F fn) {
    return [fn = std::move(fn)]() -> QFuture<T> {
      QPromise<T> promise;
      QFuture<T> f = promise.future();
      promise.start();
      try {
        promise.addResult(fn());
      } catch (...) {
        promise.setException(std::current_exception());
      }
      promise.finish();
      return f;
    };
  }

 private:
  // A producer that throws instead of returning a future fails the run the same way.
  QFuture<T> start() {
    try {
      return producer_();
    } catch (...) {
      QPromise<T> promise;
      QFuture<T> f = promise.future();
      promise.start();
      promise.setException(std::current_exception());
      promise.finish();
      return f;
    }
  }

  Producer producer_;
  mutable std::mutex mutex_;
  bool started_ = false;
  QFuture<T> pending_;
};

}  // namespace ks::storage
