#include "task_queue.h"

namespace ks::storage {

QCoro::Task<void> SerialTaskScheduler::drain() {
  draining_ = true;
  while (!queue_.empty()) {
    auto job = std::move(queue_.front());
    queue_.pop_front();
    co_await job();  // never throws: each job settles its own promise
    --pending_;
  }
  draining_ = false;
  auto waiters = std::move(idleWaiters_);
  idleWaiters_.clear();
  for (auto& w : waiters) w->finish();
}

QCoro::Task<void> SerialTaskScheduler::waitForIdle() {
  while (pending_ > 0) {
    auto w = std::make_shared<QPromise<void>>();
    w->start();
    idleWaiters_.push_back(w);
    co_await w->future();
  }
}

void TaskPool::release() {
  if (!waiting_.empty()) {
    auto next = waiting_.front();
    waiting_.pop_front();
    next->finish();  // the slot passes on; running stays the same
  } else {
    --running_;
  }
}

}  // namespace ks::storage
