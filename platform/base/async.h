#pragma once
// Small async vocabulary below the state runtime: the value of a wait that carries none, the
// error of a wait that ran out of time, a posted call and a synchronous broadcast of values.
// Futures and promises are the runtime's (rt::Future / rt::Completer in platform/runtime/runtime.h).
#include "errors.h"
#include <QCoreApplication>
#include <functional>
#include <memory>
#include <vector>

namespace ks {

// The value of a result that carries none.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// A wait that ran out of time.
class TimeoutError : public AppException {
 public:
  explicit TimeoutError(QString message, Json details = nullptr)
      : AppException("timeout", std::move(message), std::move(details)) {}
};

// Runs fn on the application's thread in a later turn; callable from any thread.
inline void postToEventLoop(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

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
