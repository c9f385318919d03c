#pragma once
// Ordering and bounding of asynchronous work on one event loop, without locks:
// SerialTaskScheduler runs tasks one after another in arrival order; TaskPool lets at most a
// fixed number run at once, the rest waiting in arrival order.
#include <QFuture>
#include <QPromise>
#include <deque>
#include <functional>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace ks::storage {

class SerialTaskScheduler {
 public:
  // Starts task() once every earlier task has finished; the future carries its value or error.
  template <class F, class T = typename std::invoke_result_t<F>::value_type>
  QFuture<T> run(F task) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    ++pending_;
    queue_.push_back([promise, task = std::move(task)]() mutable -> QCoro::Task<void> {
      try {
        if constexpr (std::is_void_v<T>) co_await task();
        else promise->addResult(co_await task());
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    if (!draining_) drain();
    return promise->future();
  }

  // Completes when no task is pending (at once on an idle scheduler).
  QCoro::Task<void> waitForIdle();
  int pending() const { return pending_; }

 private:
  QCoro::Task<void> drain();
  std::deque<std::function<QCoro::Task<void>()>> queue_;
  std::vector<std::shared_ptr<QPromise<void>>> idleWaiters_;
  int pending_ = 0;
  bool draining_ = false;
};

class TaskPool {
 public:
  explicit TaskPool(int capacity) : capacity_(capacity) {}

  template <class F, class T = typename std::invoke_result_t<F>::value_type>
  QCoro::Task<T> run(F task) {
    if (running_ < capacity_ && waiting_.empty()) {
      ++running_;
    } else {
      auto slot = std::make_shared<QPromise<void>>();
      slot->start();
      waiting_.push_back(slot);
      co_await slot->future();  // the slot is handed over by a finishing task
    }
    struct Release {
      TaskPool* pool;
      ~Release() { pool->release(); }
    } release{this};
    co_return co_await task();
  }

  int idleSlots() const { return waiting_.empty() ? capacity_ - running_ : 0; }
  int running() const { return running_; }

 private:
  void release();
  int capacity_;
  int running_ = 0;
  std::deque<std::shared_ptr<QPromise<void>>> waiting_;
};

}  // namespace ks::storage
