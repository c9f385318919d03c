#pragma once
// Waits of the core code over the runtime's futures: the first of several to settle, with an
// optional limit on the runtime clock, and futures that are settled from the start.
#include "platform/runtime/runtime.h"
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ks::core {

// Any runtime future, seen only as settled or not; holds the future's shared state.
class Settling {
 public:
  template <class T>
  Settling(const rt::Future<T>& f)  // implicit, so that a list of futures reads plainly
      : isDone_([f] { return f.isDone(); }), onSettled_([f](std::function<void()> fn) { f.onSettled(std::move(fn)); }) {}
  bool isDone() const { return isDone_(); }
  void onSettled(std::function<void()> fn) const { onSettled_(std::move(fn)); }

 private:
  std::function<bool()> isDone_;
  std::function<void(std::function<void()>)> onSettled_;
};

// co_await on it gives the index of the first future to settle (one settled already wins at
// once, the earliest in the list), or -1 when the limit passed first. Keep it in a named local:
// g++ 12 miscompiles a braced temporary inside a co_await expression.
class FirstSettled {
 public:
  explicit FirstSettled(std::vector<Settling> futures, std::optional<std::chrono::milliseconds> limit = std::nullopt)
      : futures_(std::move(futures)), limit_(limit) {}
  bool await_ready();
  void await_suspend(std::coroutine_handle<> h);
  int await_resume() const { return ctl_ ? ctl_->result : result_; }

 private:
  struct Ctl {
    bool fired = false;
    int result = -1;
    rt::Timer timer;
  };
  std::vector<Settling> futures_;
  std::optional<std::chrono::milliseconds> limit_;
  int result_ = -1;
  std::shared_ptr<Ctl> ctl_;
};

template <class T>
rt::Future<T> settledFuture(T value) {
  rt::Completer<T> c;
  c.complete(std::move(value));
  return c.future();
}
inline rt::Future<void> settledFuture() {
  rt::Completer<void> c;
  c.complete();
  return c.future();
}
template <class T, class E>
rt::Future<T> failedFuture(E error) {
  rt::Completer<T> c;
  c.completeError(std::make_exception_ptr(std::move(error)));
  return c.future();
}

}  // namespace ks::core
