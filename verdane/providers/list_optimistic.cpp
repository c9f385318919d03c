/*
 * Holds back database results while list writes are in flight and repeats queries when their
 * tables change. OptimisticWrites counts the writes and remembers a refused result, so that one
 * fresh read follows when the last write ends; RowWatch runs its reads one at a time. A failed
 * write that nobody awaits is logged and shown to the user, a failed read-back only logged.
 */
#include "verdane/providers/list_optimistic.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/state_global.h"
#include <QObject>

namespace ks {

// A refusal during a write sets missed_, which makes end() ask for a new read. With since 4 and
// started_ 5, a write began after the read did, so its rows may be stale; missed_ stays unset
// then, and the caller must read again itself.
bool OptimisticWrites::admit(std::optional<int64_t> since) {
  if (active_ > 0) {
    missed_ = true;
    return false;
  }
  return !since || *since == started_;
}

void OptimisticWrites::begin() {
  ++active_;
  ++started_;
}

void OptimisticWrites::end() {
  --active_;
  if (active_ == 0 && missed_) {
    // Cleared before the callback, so a refusal that happens inside it is not wiped out.
    missed_ = false;
    if (onSettled_) onSettled_();
  }
}

QCoro::Task<void> OptimisticWrites::track(std::function<QCoro::Task<void>()> write) {
  begin();
  std::exception_ptr failure;
  try {
    co_await write();
  } catch (...) {
    failure = std::current_exception();
  }
  // The counters settle before the failure is rethrown, so the caller never sees its own write as
  // active.
  end();
  if (failure) std::rethrow_exception(failure);
}

void reportOptimisticFailure(sc::Container& container, std::exception_ptr error) {
  commonPrint().log(QStringLiteral("Optimistic database write failed: ") + core::compactError(error) + QStringLiteral(", ") +
                        failureStackTrace(error),
                    LogLevel::warning);
  container.read(appDialogsProvider)->showBanner(currentAppLocalizations().databaseWriteFailedTip(), BannerLevel::error);
}

namespace {
QCoro::Task<void> reportingFailure(sc::Container* container, sc::Guard self, QCoro::Task<void> write) {
  std::exception_ptr failure;
  try {
    co_await std::move(write);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportOptimisticFailure(*container, failure);
  (void)self;
}
}  // namespace

void spawnReportingFailure(sc::Container& container, sc::Guard self, QCoro::Task<void> write, const QString& label) {
  rt::spawn(reportingFailure(&container, std::move(self), std::move(write)), label);
}

void reportReread(std::exception_ptr error) {
  commonPrint().log(QStringLiteral("Database read-back failed: ") + core::compactError(error) + QStringLiteral(", ") +
                        failureStackTrace(error),
                    LogLevel::warning);
}

struct RowWatch::State {
  std::function<QCoro::Task<Delivery>()> read;
  bool running = false;
  bool pending = false;
  bool cancelled = false;
};

RowWatch::RowWatch(db::AppDatabase& database, QSet<QString> tables, std::function<QCoro::Task<Delivery>()> read)
    : state_(std::make_shared<State>()) {
  state_->read = std::move(read);
  std::weak_ptr<State> weak = state_;
  auto fetch = [](const std::shared_ptr<State>& s) {
    if (s->cancelled) return;
    if (s->running) {
      s->pending = true;
      return;
    }
    rt::spawn(loop(s), QStringLiteral("row watch"));
  };
  changes_ = std::make_unique<db::TableWatch>(database, std::move(tables), [weak, fetch] {
    if (auto s = weak.lock()) fetch(s);
  });
  fetch(state_);
}

// A running loop shares the state and outlives this object; the flag makes it finish its current
// read without delivering or starting another.
RowWatch::~RowWatch() {
  state_->cancelled = true;
  changes_.reset();
}

QCoro::Task<void> RowWatch::loop(std::shared_ptr<State> s) {
  s->running = true;
  do {
    // Cleared before each read, so that finding it set afterwards means a change came meanwhile.
    // Three changes during one read still cause a single further read.
    s->pending = false;
    auto reading = s->read();
    Delivery deliver = co_await std::move(reading);
    // A change that came while this read ran may have committed after the rows were read: the
    // next read delivers instead.
    if (s->pending || s->cancelled) continue;
    if (deliver) deliver();
  } while (s->pending && !s->cancelled);
  s->running = false;
}

}  // namespace ks
