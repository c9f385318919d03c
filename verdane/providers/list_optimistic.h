#pragma once
// The optimistic writes of the database-backed lists: a change shows at once and is written in
// the background; database results are held back while writes are in flight and read once
// more when they settle; a failed write puts the earlier list back and tells the user.
#include "platform/state/container.h"
#include "verdane/database/app_database.h"
#include "verdane/providers/core_state.h"
#include <functional>

namespace ks {

// Counts one notifier's writes in flight and decides which database results may become its
// state. `onSettled` runs when the last write ends after a result was refused meanwhile.
class OptimisticWrites {
 public:
  explicit OptimisticWrites(std::function<void()> onSettled) : onSettled_(std::move(onSettled)) {}
  int active() const { return active_; }
  int64_t started() const { return started_; }
  bool missed() const { return missed_; }
  // A result read since the write numbered `since` began (none: a watched emission) may be shown.
  bool admit(std::optional<int64_t> since = std::nullopt);
  // Runs one write; the counters follow it, also when it fails.
  QCoro::Task<void> track(std::function<QCoro::Task<void>()> write);

 private:
  void begin();
  void end();
  std::function<void()> onSettled_;
  int active_ = 0;
  int64_t started_ = 0;
  bool missed_ = false;
};

// Logs "Optimistic database write failed: ..." and shows databaseWriteFailedTip as an error banner.
void reportOptimisticFailure(sc::Container& container, std::exception_ptr error);
// Lets a started write run on while nobody awaits it; a failure is reported as above. `self`
// keeps the notifier's guard for as long as the write runs.
void spawnReportingFailure(sc::Container& container, sc::Guard self, QCoro::Task<void> write, const QString& label);
// Logs "Database read-back failed: ..." only.
void reportReread(std::exception_ptr error);

// A database change run on the app's connection, as an optimistic write's step.
template <class F>
std::function<QCoro::Task<void>()> onDatabase(db::AppDatabase* database, F change) {
  return [database, change]() -> QCoro::Task<void> {
    auto done = database->run(change);
    co_await std::move(done);
  };
}

// How a list follows its rows: the tables whose changes read it again, the query, and whether
// it runs on a connection of its own in a worker (apart) or on the app's connection.
template <class T>
struct RowSource {
  QSet<QString> tables;
  std::function<T(db::Database&)> query;
  bool apart = false;
};

// Follows a query: reads once now and again after every committed change of its tables; a
// burst during a read causes one more read, and a read that a newer change overtook is dropped
// (its rows may predate that change's commit). `read` runs the query and hands back the delivery
// of its result, which runs on the UI thread only when no change came while it read.
class RowWatch {
 public:
  using Delivery = std::function<void()>;
  RowWatch(db::AppDatabase& database, QSet<QString> tables, std::function<QCoro::Task<Delivery>()> read);
  ~RowWatch();
  RowWatch(const RowWatch&) = delete;
  RowWatch& operator=(const RowWatch&) = delete;

 private:
  struct State;
  static QCoro::Task<void> loop(std::shared_ptr<State> s);
  std::shared_ptr<State> state_;
  std::unique_ptr<db::TableWatch> changes_;
};

// Runs a query once in the given mode.
template <class T>
QCoro::Task<T> readRows(db::AppDatabase& database, const RowSource<T>& source) {
  if (source.apart) co_return co_await database.readApart(source.query);
  co_return co_await database.run(source.query);
}

// One optimistic write, as the lists and the profiles run it: `show` puts the new state up,
// `persist` writes it, and on failure `restore` runs when nothing else was shown since (the
// `applied` count unchanged). The failure reaches the caller after the counters settled.
template <class Show, class Restore>
QCoro::Task<void> trackedOptimisticWrite(OptimisticWrites& writes, const uint64_t& applied, sc::Guard self, Show show,
                                         Restore restore, std::function<QCoro::Task<void>()> persist) {
  std::function<QCoro::Task<void>()> step = [&applied, self, show = std::move(show), restore = std::move(restore),
                                             persist = std::move(persist)]() -> QCoro::Task<void> {
    show();
    const uint64_t mine = applied;
    std::exception_ptr error;
    try {
      auto written = persist();
      co_await std::move(written);
    } catch (...) {
      error = std::current_exception();
    }
    // The database posts a write's change notice, and the results of reads it ran before the
    // write, ahead of the write's completion; a completion taken at once (the worker finished
    // before it was awaited) would overtake them. The write ends only once they are handled, so
    // rows read before the write meet it in flight and are held back.
    co_await rt::nextTurn();
    if (!error) co_return;
    if (self && applied == mine) restore();
    std::rethrow_exception(error);
  };
  auto task = writes.track(std::move(step));
  co_await std::move(task);
}

// A notifier that mirrors database rows (a list, or a map) with optimistic writes. It shows
// Loading until the first admitted result; the rows it holds are its own copy.
template <class T>
class OptimisticNotifier : public sc::AsyncNotifier<T> {
 public:
  using Persist = std::function<QCoro::Task<void>()>;

  // The carried rows, or empty ones while none are carried.
  T value() const {
    const auto& s = this->state();
    return s.hasValue() ? *s.valueOrNone() : T{};
  }
  // Listeners hear only of rows that differ element by element, whatever the kind of state.
  bool updateShouldNotify(const sc::AsyncValue<T>& previous, const sc::AsyncValue<T>& next) const override {
    return sc::carriedListChanged(previous, next);
  }
  void setValue(T rows) override {
    ++applied_;
    sc::AsyncNotifier<T>::setValue(std::move(rows));
  }

  // Shows next at once and writes it; a failure rolls back (when next is still shown) and
  // fails the returned task after the counters settled.
  QCoro::Task<void> optimisticAsync(T next, Persist persist);
  // The same, not awaited: a failure is logged and shown as a banner.
  void optimistic(T next, Persist persist);

  const OptimisticWrites& writes() const { return writes_; }

 protected:
  // For build(): follows the rows and resolves with the first admitted result.
  QCoro::Task<T> settled(sc::Ref ref, RowSource<T> source);
  db::AppDatabase& database() const { return *this->ref().read(appDatabaseProvider); }

 private:
  void deliver(T rows);
  QCoro::Task<void> reread();
  OptimisticWrites writes_{[this] { rt::spawn(reread(), QStringLiteral("database read-back")); }};
  std::shared_ptr<RowSource<T>> source_;
  std::shared_ptr<RowWatch> watch_;
  std::optional<rt::Completer<T>> first_;
  uint64_t applied_ = 0;  // counts every state this notifier set, to tell whether next is still shown
  bool loaded_ = false;
};

// ---- template parts ----

template <class T>
QCoro::Task<T> OptimisticNotifier<T>::settled(sc::Ref ref, RowSource<T> source) {
  auto self = this->guard();
  db::AppDatabase* database = ref.read(appDatabaseProvider);
  source_ = std::make_shared<RowSource<T>>(std::move(source));
  first_.emplace();
  rt::Future<T> first = first_->future();
  auto src = source_;
  std::weak_ptr<sc::NotifierCore<sc::AsyncValue<T>>> weak = this->shared_from_this();
  watch_ = std::make_shared<RowWatch>(*database, src->tables, [database, src, weak]() -> QCoro::Task<RowWatch::Delivery> {
    std::optional<T> rows;
    std::exception_ptr failure;
    try {
      auto read = readRows<T>(*database, *src);
      rows.emplace(co_await std::move(read));
    } catch (...) {
      failure = std::current_exception();
    }
    RowWatch::Delivery delivery = [weak, rows = std::move(rows), failure]() mutable {
      auto me = std::static_pointer_cast<OptimisticNotifier<T>>(weak.lock());
      if (!me || !me->mounted()) return;
      if (failure) {
        if (me->first_ && !me->loaded_) {
          me->loaded_ = true;
          rt::Completer<T> first = std::move(*me->first_);
          me->first_.reset();
          first.completeError(failure);
        } else {
          me->setState(sc::AsyncValue<T>::error(failure, me->state().valueOrNone()));
        }
        return;
      }
      // Held back (and remembered) while writes run; their settling reads the rows once more.
      if (me->writes_.admit()) me->deliver(std::move(*rows));
    };
    co_return delivery;
  });
  auto watch = watch_;
  ref.onDispose([watch]() mutable { watch.reset(); });
  const uint64_t before = applied_;
  T rows = co_await first;
  // An optimistic write between the read and this turn keeps its list; the rows follow later.
  if (self && applied_ != before) co_return value();
  co_return rows;
}

template <class T>
void OptimisticNotifier<T>::deliver(T rows) {
  if (!loaded_ && first_) {
    loaded_ = true;
    // Let go once completed: the promise keeps its rows, a large icon set among them, as long as
    // it lives, whatever the list holds later.
    rt::Completer<T> first = std::move(*first_);
    first_.reset();
    if (applied_ == 0) {
      first.complete(std::move(rows));
      return;
    }
    // A write before the first load has shown its list: finish the load and show the rows.
    first.complete(rows);
  }
  setValue(std::move(rows));
}

template <class T>
QCoro::Task<void> OptimisticNotifier<T>::reread() {
  auto self = this->guard();
  if (!source_) co_return;
  const int64_t since = writes_.started();
  auto src = source_;
  db::AppDatabase* database = this->ref().read(appDatabaseProvider);
  std::optional<T> rows;
  try {
    auto read = readRows<T>(*database, *src);
    rows.emplace(co_await std::move(read));
  } catch (...) {
    if (self) reportReread(std::current_exception());
    co_return;
  }
  if (!self) co_return;
  if (writes_.admit(since)) {
    deliver(std::move(*rows));
    co_return;
  }
  if (writes_.active() == 0) co_await reread();
}

template <class T>
QCoro::Task<void> OptimisticNotifier<T>::optimisticAsync(T next, Persist persist) {
  auto self = this->guard();
  const sc::AsyncValue<T> before = this->state();
  auto show = [this, next = std::move(next)] { setValue(next); };
  auto restore = [this, before] {
    if (before.hasValue()) {
      setValue(*before.valueOrNone());
      return;
    }
    // Nothing was loaded yet: go back to loading rather than claim an empty list, and read the
    // rows once the writes settle.
    ++applied_;
    this->setState(before);
    writes_.admit();
  };
  auto write = trackedOptimisticWrite(writes_, applied_, self, std::move(show), std::move(restore), std::move(persist));
  co_await std::move(write);
}

template <class T>
void OptimisticNotifier<T>::optimistic(T next, Persist persist) {
  auto write = optimisticAsync(std::move(next), std::move(persist));
  spawnReportingFailure(this->ref().container(), this->guard(), std::move(write), QStringLiteral("optimistic write"));
}

}  // namespace ks
