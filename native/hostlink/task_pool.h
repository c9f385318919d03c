#pragma once
// A bounded set of worker threads that run queued tasks in order of arrival. Workers are made
// as the queue needs them, up to the bound, and then kept; the pool owns them and is never torn
// down, since the library may be unloaded at process exit while a task still runs.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hostlink {

class TaskPool {
 public:
  explicit TaskPool(size_t maxWorkers) : max_(maxWorkers) {}
  TaskPool(const TaskPool&) = delete;

  void run(std::function<void()> task) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(task));
    if (queue_.size() > idle_ && workers_ < max_) {
      ++workers_;
      std::thread([this] { work(); }).detach();
    }
    ready_.notify_one();
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  const size_t max_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  size_t workers_ = 0;
  size_t idle_ = 0;
};

// The workers of the library's asynchronous calls and of its deferred clean-ups.
inline constexpr size_t callWorkers = 8;
inline TaskPool& callPool() {
  static TaskPool* pool = new TaskPool(callWorkers);
  return *pool;
}

}  // namespace hostlink
