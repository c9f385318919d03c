#pragma once
// The app-wide database: one connection whose statements run one at a time in a background
// worker, detached reads on their own read-only connections, and clearing the app's data.
#include "database.h"
#include <QFuture>
#include <QThreadPool>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace ks::storage { class Preferences; }

namespace ks::db {

class AppDatabase {
 public:
  // The file opens on the first statement (created or upgraded then).
  explicit AppDatabase(std::function<QString()> path);
  ~AppDatabase();

  // Runs fn(Database&) in the connection's worker, after every statement handed in earlier.
  template <class F, class T = std::invoke_result_t<F, Database&>>
  QFuture<T> run(F fn);

  // Runs read(Database&) on a fresh read-only connection in a short-lived worker, after the
  // app's connection has opened. Results must be plain values.
  template <class F, class T = std::invoke_result_t<F, Database&>>
  QCoro::Task<T> readApart(F read);

  // Closes the connection for good (statements afterwards fail).
  QFuture<void> close();
  // The path, once the connection has opened.
  QString path() const;

 private:
  Database& open();  // in the worker
  std::function<QString()> pathOf_;
  QThreadPool worker_;
  std::unique_ptr<Database> db_;
  QString path_;
  bool closed_ = false;
  mutable std::mutex mutex_;
};

// Wipes the preferences, the database file with its companions and the profiles folder;
// scripts, provider caches, modules and the configuration file stay. The database is closed
// for good, so the app must end afterwards.
QCoro::Task<void> clearAppData(storage::Preferences& prefs, AppDatabase& database, QString databasePath,
                               QString profilesPath);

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

}  // namespace ks::db
