/*
 * Delays or rate-limits functions by key and turns their failures into one warning log line.
 * Debounced and throttled calls both end in runVariant, which picks the plain or the task form of
 * applyAndReport; exceptions stop there. Each pending call or open window is a map entry that owns
 * its timer, so erasing the entry also stops the timer.
 */
#include "platform/runtime/timing.h"
#include "platform/base/throw_stacks.h"
#include "platform/base/logger.h"

namespace rt {

namespace {
// Empty until setScheduledFailureText is called; reportScheduled then falls back to errorText.
std::function<QString(std::exception_ptr)>& failureText() {
  static std::function<QString(std::exception_ptr)> text;
  return text;
}

void reportScheduled(const AnyKey& key, std::exception_ptr e) {
  const QString text = failureText() ? failureText()(e) : errorText(e);
  ks::commonPrint().log(QStringLiteral("Scheduled task ") + key.text() + QStringLiteral(" failed: ") + text +
                            QStringLiteral(", ") + ks::failureStackTrace(e),
                        ks::LogLevel::warning);
}

// Takes key by value because the coroutine can still be suspended after the caller's reference is
// gone.
QCoro::Task<> watchTask(AnyKey key, QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportScheduled(key, std::current_exception());
  }
}
}  // namespace

void setScheduledFailureText(std::function<QString(std::exception_ptr)> text) { failureText() = std::move(text); }

void applyAndReport(const AnyKey& key, const ScheduledFn& fn) {
  try {
    if (fn) fn();
  } catch (...) {
    reportScheduled(key, std::current_exception());
  }
}

void applyAndReport(const AnyKey& key, const ScheduledTask& fn) {
  if (!fn) return;
  try {
    // The catch below covers a throw from fn() itself, before a task exists; failures of the task
    // are caught inside watchTask.
    watchTask(key, fn());
  } catch (...) {
    reportScheduled(key, std::current_exception());
  }
}

namespace {
void runVariant(const AnyKey& key, const std::variant<ScheduledFn, ScheduledTask>& fn) {
  std::visit([&](const auto& f) { applyAndReport(key, f); }, fn);
}
}  // namespace

// --- Debouncer --------------------------------------------------------------------------

void Debouncer::call(const AnyKey& key, ScheduledFn fn, Millis duration) { schedule(key, std::move(fn), duration); }
void Debouncer::call(const AnyKey& key, ScheduledTask fn, Millis duration) { schedule(key, std::move(fn), duration); }

void Debouncer::schedule(const AnyKey& key, std::variant<ScheduledFn, ScheduledTask> fn, Millis duration) {
  checkThread("rt::Debouncer");
  auto& p = pending_[key];
  // Restarts the wait: with 600 ms, calls at 0 and 400 lead to one run at 1000, using the second
  // function.
  p.timer.cancel();
  p.fn = std::move(fn);
  p.timer = Timer::once(duration, [this, key] {
    auto it = pending_.find(key);
    if (it == pending_.end()) return;
    auto f = std::move(it->second.fn);
    // The entry goes before the function runs, so the function can schedule the same key again
    // without losing that new call.
    pending_.erase(it);  // also drops the fired timer
    runVariant(key, f);
  });
}

void Debouncer::cancel(const AnyKey& key) {
  checkThread("rt::Debouncer");
  pending_.erase(key);
}

void Debouncer::flush(const AnyKey& key) {
  checkThread("rt::Debouncer");
  auto it = pending_.find(key);
  if (it == pending_.end()) return;
  // Read before the erase, which destroys the timer.
  bool armed = it->second.timer.isActive();
  auto f = std::move(it->second.fn);
  pending_.erase(it);
  if (armed) runVariant(key, f);
}

bool Debouncer::isPending(const AnyKey& key) const { return pending_.count(key) > 0; }

// --- Throttler --------------------------------------------------------------------------

bool Throttler::call(const AnyKey& key, ScheduledFn fn, Millis duration, bool fire) {
  return open(key, std::move(fn), duration, fire);
}
bool Throttler::call(const AnyKey& key, ScheduledTask fn, Millis duration, bool fire) {
  return open(key, std::move(fn), duration, fire);
}

bool Throttler::open(const AnyKey& key, std::variant<ScheduledFn, ScheduledTask> fn, Millis duration, bool fire) {
  checkThread("rt::Throttler");
  if (windows_.count(key)) return true;
  if (fire) {
    runVariant(key, fn);
    // The window is counted from when the function returns; a task may still be running then.
    windows_[key] = Timer::once(duration, [this, key] { windows_.erase(key); });
  } else {
    windows_[key] = Timer::once(duration, [this, key, fn = std::move(fn)] {
      auto keep = fn;
      // The window is still open here, so a call for the same key from inside the function is
      // dropped.
      runVariant(key, keep);
      windows_.erase(key);
    });
  }
  return false;
}

void Throttler::cancel(const AnyKey& key) {
  checkThread("rt::Throttler");
  // Also discards a trailing function that has not run yet.
  windows_.erase(key);
}

Debouncer& debouncer() {
  static Debouncer d;
  return d;
}

Throttler& throttler() {
  static Throttler t;
  return t;
}

}  // namespace rt
