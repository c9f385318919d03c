#pragma once
// The app-wide database: one connection whose statements run one at a time in a background
// worker, detached reads on their own read-only connections, and clearing the app's data.
#include "database.h"
#include <QFuture>
#include <QThreadPool>
#include <memory>
#include <exception>
#include <mutex>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace ks::storage { class Preferences; }

namespace ks::db {

class AppDatabase {
 public:
  // The file opens on the first statement (created or upgraded then). modulesDir gives the
  // rewrite-module folder that the upgrade recording module consent reads.
  explicit AppDatabase(std::function<QString()> path, std::function<QString()> modulesDir = {});
  ~AppDatabase();

  // Runs fn(Database&) in the connection's worker, after every statement handed in earlier.
  template <class F, class T = std::invoke_result_t<F, Database&>>
  QFuture<T> run(F fn);

  // Runs read(Database&) on a fresh read-only connection in a short-lived worker, after the
  // app's connection has opened. Results must be plain values.
  template <class F, class T = std::invoke_result_t<F, Database&>>
  QCoro::Task<T> readApart(F read);

  // Change notification of the app's connection: TableWatch below.

  // Closes the connection for good (statements afterwards fail).
  QFuture<void> close();
  // The path, once the connection has opened.
  QString path() const;

 private:
  Database& open();  // in the worker
  std::function<QString()> pathOf_;
  std::function<QString()> modulesDir_;
  QThreadPool worker_;
  std::unique_ptr<Database> db_;
  std::exception_ptr openFailure_;  // the error of a failed open, given to every later statement
  QString path_;
  bool closed_ = false;
  mutable std::mutex mutex_;
};

// Wipes the preferences, the database file with its companions and the profiles folder;
// everything else of the data directory stays (scripts, provider caches, modules, geo files, the
// configuration file, the cipher settings and the lock). The database (none: start-up failed
// before it was made) is closed for good, so the app must end afterwards. A preference store
// that cannot be written or a deletion that fails throws.
QCoro::Task<void> clearAppData(storage::Preferences& prefs, AppDatabase* database, QString databasePath,
                               QString profilesPath);

// Committed writes to some tables, told to the thread that made the watch (which needs an event
// loop) as onChange calls. Made without waiting for the database to open: the subscription is
// taken in the connection's worker. Destroying the watch stops the calls at once (also those
// already on their way); the worker drops the subscription afterwards.
class TableWatch {
 public:
  TableWatch(AppDatabase& db, QSet<QString> tables, std::function<void()> onChange);
  ~TableWatch();
  TableWatch(const TableWatch&) = delete;
  TableWatch& operator=(const TableWatch&) = delete;

 private:
  // Shared with the worker's listener: the target of the calls, cleared when the watch goes.
  struct Relay {
    std::mutex mutex;
    QObject* context = nullptr;
  };
  AppDatabase* db_;
  std::function<void()> onChange_;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<Relay> relay_;
  std::shared_ptr<std::optional<int>> handle_;  // read and written in the worker only
};

// A watched detached read: reads once at once and again after every committed write to one
// of the tables; a burst of changes during a read causes exactly one more read, and a result
// overtaken by a newer change is dropped. Callbacks run on the thread that made the watch
// (which needs an event loop). Destroying the watch cancels it.
template <class T>
class ApartWatch {
 public:
  using Read = std::function<T(Database&)>;
  ApartWatch(AppDatabase& db, QSet<QString> tables, Read read, std::function<void(const T&)> onValue,
             std::function<void(const QString&)> onError = {});
  ~ApartWatch();
  ApartWatch(const ApartWatch&) = delete;
  ApartWatch& operator=(const ApartWatch&) = delete;

 private:
  struct State {
    AppDatabase* db;
    Read read;
    std::function<void(const T&)> onValue;
    std::function<void(const QString&)> onError;
    bool running = false, pending = false, cancelled = false;
  };
  static void fetch(const std::shared_ptr<State>& s);
  static QCoro::Task<void> loop(std::shared_ptr<State> s);
  std::shared_ptr<State> state_;
  std::unique_ptr<TableWatch> changes_;
};

// ---- template parts ----

template <class F, class T>
QFuture<T> AppDatabase::run(F fn) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> f = promise->future();
  worker_.start([this, promise, fn = std::move(fn)]() mutable {
    try {
      Database& db = open();
      if constexpr (std::is_void_v<T>) fn(db);
      else promise->addResult(fn(db));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return f;
}

template <class F, class T>
QCoro::Task<T> AppDatabase::readApart(F read) {
  const QString file = co_await run([](Database& db) { return db.path(); });
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> f = promise->future();
  QThreadPool::globalInstance()->start([promise, file, read = std::move(read)]() mutable {
    try {
      Database ro(file, Database::Options{true, {}});
      if constexpr (std::is_void_v<T>) read(ro);
      else promise->addResult(read(ro));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  if constexpr (std::is_void_v<T>) co_await f;
  else co_return co_await f;
}

template <class T>
ApartWatch<T>::ApartWatch(AppDatabase& db, QSet<QString> tables, Read read, std::function<void(const T&)> onValue,
                          std::function<void(const QString&)> onError)
    : state_(std::make_shared<State>()) {
  state_->db = &db;
  state_->read = std::move(read);
  state_->onValue = std::move(onValue);
  state_->onError = std::move(onError);
  std::weak_ptr<State> weak = state_;
  changes_ = std::make_unique<TableWatch>(db, std::move(tables), [weak] {
    if (auto s = weak.lock()) fetch(s);
  });
  fetch(state_);
}

template <class T>
ApartWatch<T>::~ApartWatch() {
  state_->cancelled = true;
  changes_.reset();
}

template <class T>
void ApartWatch<T>::fetch(const std::shared_ptr<State>& s) {
  if (s->cancelled) return;
  if (s->running) {
    s->pending = true;
    return;
  }
  loop(s);
}

template <class T>
QCoro::Task<void> ApartWatch<T>::loop(std::shared_ptr<State> s) {
  s->running = true;
  do {
    s->pending = false;
    std::optional<T> value;
    QString error;
    try {
      value = co_await s->db->readApart(s->read);
    } catch (const std::exception& e) {
      error = errorText(e);
    }
    if (s->pending || s->cancelled) continue;
    if (value) s->onValue(*value);
    else if (s->onError) s->onError(error);
  } while (s->pending && !s->cancelled);
  s->running = false;
}

}  // namespace ks::db
