#pragma once
// Keyed debouncer and throttler, bounded retry, and the failure report they share.
//
// Keys are any value (rt::AnyKey): an enumeration member such as
// FunctionTag::savePreferences, or a record of a tag and further values
// (changeProxy + group name), so unrelated callers never cancel each other.
// A debounced or throttled function that throws, or whose task fails, is logged at
// warning level as "Scheduled task <key> failed: <error>, <stack trace>"; the helpers go on working.
// The process-wide instances are rt::debouncer() and rt::throttler() (UI thread only).
#include "platform/runtime/any_key.h"
#include "platform/runtime/runtime.h"
#include <unordered_map>

namespace rt {

// A scheduled call: plain, or starting a task whose failure is reported as well.
using ScheduledFn = std::function<void()>;
using ScheduledTask = std::function<QCoro::Task<>()>;

// The short text of a failure in the report's log line; start-up gives the app's own (the
// default is the failure's plain text).
void setScheduledFailureText(std::function<QString(std::exception_ptr)> text);

// Runs fn now and reports a failure, synchronous or asynchronous.
void applyAndReport(const AnyKey& key, const ScheduledFn& fn);
void applyAndReport(const AnyKey& key, const ScheduledTask& fn);

inline constexpr Millis kDefaultDebounce = 600;

class Debouncer {
 public:
  // The last call per key wins; the wait restarts with every call.
  void call(const AnyKey& key, ScheduledFn fn, Millis duration = kDefaultDebounce);
  void call(const AnyKey& key, ScheduledTask fn, Millis duration = kDefaultDebounce);
  // Drops the pending call; it never runs.
  void cancel(const AnyKey& key);
  // Runs the key's pending call now (when both a timer and a call exist).
  void flush(const AnyKey& key);
  bool isPending(const AnyKey& key) const;

 private:
  struct Pending {
    Timer timer;
    std::variant<ScheduledFn, ScheduledTask> fn;
  };
  void schedule(const AnyKey& key, std::variant<ScheduledFn, ScheduledTask> fn, Millis duration);
  void runNow(const AnyKey& key, std::variant<ScheduledFn, ScheduledTask> fn);
  std::unordered_map<AnyKey, Pending, AnyKeyHash> pending_;
};

class Throttler {
 public:
  // True when the call was dropped because the key's window is open. Leading (fire):
  // runs now, then opens the window. Trailing: opens the window and runs this call's
  // function when it closes; calls dropped meanwhile are not remembered.
  bool call(const AnyKey& key, ScheduledFn fn, Millis duration, bool fire = false);
  bool call(const AnyKey& key, ScheduledTask fn, Millis duration, bool fire = false);
  void cancel(const AnyKey& key);
  bool isOpen(const AnyKey& key) const { return windows_.count(key) > 0; }

 private:
  bool open(const AnyKey& key, std::variant<ScheduledFn, ScheduledTask> fn, Millis duration, bool fire);
  std::unordered_map<AnyKey, Timer, AnyKeyHash> windows_;
};

Debouncer& debouncer();
Throttler& throttler();

inline constexpr Millis kRetryPause = 200;

// Awaits the task up to maxAttempts times, 200 ms apart, while retryIf(result) holds;
// returns the last result. A failure of the task is not caught. maxAttempts <= 0 fails
// with ks::AppException("timeout", "retry gave up after <n> attempts").
template <class T>
QCoro::Task<T> retry(std::function<QCoro::Task<T>()> task, std::function<bool(const T&)> retryIf, int maxAttempts) {
  if (maxAttempts <= 0)
    throw ks::AppException(QStringLiteral("timeout"),
                           QStringLiteral("retry gave up after %1 attempts").arg(maxAttempts));
  for (int attempt = 1;; ++attempt) {
    T result = co_await task();
    if (!retryIf(result) || attempt >= maxAttempts) co_return result;
    co_await sleep(kRetryPause);
  }
}

}  // namespace rt
