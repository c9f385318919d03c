#pragma once
// Single-assignment futures for code on the UI thread's event loop, awaited with co_await.
// Waiters are always resumed in a later turn of the event loop, never inside complete(), so a
// completion can never re-enter the code that completed it.
#include "errors.h"
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ks {

// The value of a future that carries none.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// A wait that ran out of time.
class TimeoutError : public AppException {
 public:
  explicit TimeoutError(QString message, Json details = nullptr)
      : AppException("timeout", std::move(message), std::move(details)) {}
};

inline void postToEventLoop(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

struct FutureStateBase {
  bool done = false;
  std::exception_ptr error;
  std::vector<std::function<void()>> waiters;
  void addWaiter(std::function<void()> fn) {
    if (done) postToEventLoop(std::move(fn));
    else waiters.push_back(std::move(fn));
  }
  void settle() {
    done = true;
    auto w = std::move(waiters);
    waiters.clear();
    for (auto& f : w) postToEventLoop(std::move(f));
  }
};

template <class T>
struct FutureState : FutureStateBase {
  std::optional<T> value;
};

template <class T>
class Future {
 public:
  Future() = default;
  explicit Future(std::shared_ptr<FutureState<T>> s) : s_(std::move(s)) {}
  bool isValid() const { return bool(s_); }
  bool isCompleted() const { return s_ && s_->done; }
  bool hasError() const { return s_ && s_->done && s_->error; }
  std::exception_ptr error() const { return s_ ? s_->error : nullptr; }
  // The value, or the failure rethrown. Only on a completed future.
  T get() const {
    if (!s_ || !s_->done) throw StateError(QStringLiteral("Future is not complete"));
    if (s_->error) std::rethrow_exception(s_->error);
    return *s_->value;
  }
  std::shared_ptr<FutureStateBase> state() const { return s_; }
  void onComplete(std::function<void()> fn) const { s_->addWaiter(std::move(fn)); }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<FutureState<T>> s;
      bool await_ready() const noexcept { return s->done; }
      void await_suspend(std::coroutine_handle<> h) { s->addWaiter([h] { h.resume(); }); }
      T await_resume() {
        if (s->error) std::rethrow_exception(s->error);
        return *s->value;
      }
    };
    return Awaiter{s_};
  }

 private:
  std::shared_ptr<FutureState<T>> s_;
};

template <class T>
class Completer {
 public:
  Completer() : s_(std::make_shared<FutureState<T>>()) {}
  bool isCompleted() const { return s_->done; }
  // Later completions of a completed future are ignored; they report false.
  bool complete(T value) {
    if (s_->done) return false;
    s_->value = std::move(value);
    s_->settle();
    return true;
  }
  bool completeError(std::exception_ptr e) {
    if (s_->done) return false;
    s_->error = std::move(e);
    s_->settle();
    return true;
  }
  template <class E>
  bool fail(E e) { return completeError(std::make_exception_ptr(std::move(e))); }
  Future<T> future() const { return Future<T>(s_); }
  bool operator==(const Completer& o) const { return s_ == o.s_; }

 private:
  std::shared_ptr<FutureState<T>> s_;
};

template <class T>
Future<T> completedFuture(T v) {
  Completer<T> c;
  c.complete(std::move(v));
  return c.future();
}
template <class T, class E>
Future<T> failedFuture(E e) {
  Completer<T> c;
  c.fail(std::move(e));
  return c.future();
}

// Waits until the first of several futures completes, or the limit passes.
// Gives the index of that future, or -1 when the limit passed first.
class FirstOf {
 public:
  FirstOf(std::vector<std::shared_ptr<FutureStateBase>> states, std::optional<std::chrono::milliseconds> limit)
      : states_(std::move(states)), limit_(limit) {}
  bool await_ready() {
    for (size_t i = 0; i < states_.size(); ++i)
      if (states_[i] && states_[i]->done) { result_ = int(i); return true; }
    if (limit_ && limit_->count() <= 0) { result_ = -1; return true; }
    return false;
  }
  void await_suspend(std::coroutine_handle<> h) {
    ctl_ = std::make_shared<Ctl>();
    auto ctl = ctl_;
    auto fire = [h, ctl](int idx) {
      if (ctl->fired) return;
      ctl->fired = true;
      ctl->result = idx;
      if (ctl->timer) {
        ctl->timer->stop();
        ctl->timer->deleteLater();
        ctl->timer = nullptr;
      }
      h.resume();
    };
    for (size_t i = 0; i < states_.size(); ++i)
      if (states_[i]) states_[i]->addWaiter([fire, i] { fire(int(i)); });
    if (limit_) {
      ctl->timer = new QTimer();
      ctl->timer->setSingleShot(true);
      ctl->timer->setTimerType(Qt::PreciseTimer);
      QObject::connect(ctl->timer, &QTimer::timeout, [fire] { fire(-1); });
      ctl->timer->start(*limit_);
    }
  }
  int await_resume() const { return ctl_ ? ctl_->result : result_; }

 private:
  struct Ctl {
    bool fired = false;
    QTimer* timer = nullptr;
    int result = -1;
  };
  std::vector<std::shared_ptr<FutureStateBase>> states_;
  std::optional<std::chrono::milliseconds> limit_;
  int result_ = -1;
  std::shared_ptr<Ctl> ctl_;
};

// A synchronous multi-listener signal of values; listeners added or removed while a value is
// being delivered do not change who receives that value.
template <class T>
class Broadcast {
 public:
  using Listener = std::function<void(const T&)>;
  class Subscription {
   public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> active) : active_(std::move(active)) {}
    void cancel() {
      if (active_) *active_ = false;
      active_.reset();
    }
    bool isActive() const { return active_ && *active_; }

   private:
    std::shared_ptr<bool> active_;
  };

  Subscription subscribe(Listener fn, std::function<void()> onDone = {}) {
    auto entry = std::make_shared<Entry>();
    entry->fn = std::move(fn);
    entry->onDone = std::move(onDone);
    entry->active = std::make_shared<bool>(!closed_);
    entries_.push_back(entry);
    return Subscription(entry->active);
  }
  void publish(const T& value) {
    auto copy = entries_;
    for (auto& e : copy)
      if (*e->active) e->fn(value);
    prune();
  }
  // Ends the stream: every listener's done callback runs once.
  void close() {
    if (closed_) return;
    closed_ = true;
    auto copy = entries_;
    for (auto& e : copy)
      if (*e->active) {
        *e->active = false;
        if (e->onDone) e->onDone();
      }
    entries_.clear();
  }
  bool isClosed() const { return closed_; }
  size_t listenerCount() const {
    size_t n = 0;
    for (auto& e : entries_) n += *e->active ? 1 : 0;
    return n;
  }

 private:
  struct Entry {
    Listener fn;
    std::function<void()> onDone;
    std::shared_ptr<bool> active;
  };
  void prune() {
    std::erase_if(entries_, [](const auto& e) { return !*e->active; });
  }
  std::vector<std::shared_ptr<Entry>> entries_;
  bool closed_ = false;
};

}  // namespace ks
