/*
 * Copies of a future share one state, so a result set through one copy reaches the waiters of all
 * of them. The first complete() or fail() wins and later calls do nothing. Waiters run
 * synchronously inside that call, in the order they were added.
 */
#pragma once
// A small single-assignment future.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// A single-assignment result that any number of callers may wait for, by callback or co_await.
template <class T>
class Future {
  struct Shared {
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> waiters;
    bool done = false;
  };

 public:
  Future() : s_(std::make_shared<Shared>()) {}
  bool isCompleted() const { return s_->done; }
  const std::optional<T>& value() const { return s_->value; }
  // A failed future never calls f; whenDone hears of both outcomes.
  void then(std::function<void(const T&)> f) const {
    auto s = s_;
    whenDone([s, f] { if (s->value) f(*s->value); });
  }
  void whenDone(std::function<void()> f) const {
    if (s_->done) f();
    else s_->waiters.push_back(std::move(f));
  }
  void complete(T v) const {
    if (s_->done) return;
    s_->value = std::move(v);
    finish();
  }
  void fail(std::exception_ptr e) const {
    if (s_->done) return;
    s_->error = e;
    finish();
  }
  bool await_ready() const { return s_->done; }
  void await_suspend(std::coroutine_handle<> h) const { s_->waiters.push_back([h] { h.resume(); }); }
  T await_resume() const {
    if (s_->error) std::rethrow_exception(s_->error);
    return *s_->value;
  }

 private:
  void finish() const {
    // Set before the waiters run, so a whenDone made from inside one runs at once instead of
    // joining the list.
    s_->done = true;
    auto w = std::move(s_->waiters);
    s_->waiters.clear();
    for (auto& f : w) f();
  }
  std::shared_ptr<Shared> s_;
};

}  // namespace tk
