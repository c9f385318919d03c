/*
 * Keeps one connection on a single worker thread, forwards its change notices to watching threads,
 * and wipes stored data. The connection is made lazily: run() and close() both queue work on
 * worker_, and open() creates db_ at the first statement. Queue order matters throughout, because
 * a watch relies on its subscription running before its removal. mutex_ covers db_, path_ and
 * closed_, since path() may be called from another thread.
 */
#include "app_database.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/preferences.h"

namespace ks::db {

AppDatabase::AppDatabase(std::function<QString()> path, std::function<QString()> modulesDir)
    : pathOf_(std::move(path)), modulesDir_(std::move(modulesDir)) {
  // One thread that never expires means opening, statements and closing all happen on the same
  // thread, in the order queued.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
}

AppDatabase::~AppDatabase() {
  // Queued tasks hold this, so they must finish before the members go.
  worker_.waitForDone();
  db_.reset();
}

Database& AppDatabase::open() {
  std::lock_guard lock(mutex_);
  if (closed_) throw DatabaseError(QStringLiteral("The database is closed"));
  // A failed open is final: every later statement fails with the same error, so that a path or
  // file that went wrong once is never tried again half-way through the run.
  if (openFailure_) std::rethrow_exception(openFailure_);
  if (!db_) {
    try {
      const QString p = pathOf_();
      db_ = std::make_unique<Database>(p, Database::Options{false, modulesDir_});
      // Set only after the constructor succeeded, so path() stays empty when opening fails.
      path_ = p;
    } catch (...) {
      openFailure_ = std::current_exception();
      throw;
    }
  }
  return *db_;
}

QString AppDatabase::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

QFuture<void> AppDatabase::close() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> f = promise->future();
  // Statements queued earlier still complete. closed_ then makes open() throw, where an empty db_
  // alone would reopen the file.
  worker_.start([this, promise] {
    std::lock_guard lock(mutex_);
    db_.reset();
    closed_ = true;
    promise->finish();
  });
  return f;
}

TableWatch::TableWatch(AppDatabase& db, QSet<QString> tables, std::function<void()> onChange)
    : db_(&db), onChange_(std::move(onChange)), context_(std::make_unique<QObject>()),
      relay_(std::make_shared<Relay>()), handle_(std::make_shared<std::optional<int>>()) {
  relay_->context = context_.get();
  // The pointer to onChange_ holds because a watch can be neither copied nor assigned, and
  // destroying context_ drops pending calls.
  std::function<void()>* call = &onChange_;
  db.run([tables = std::move(tables), relay = relay_, handle = handle_, call](Database& d) {
    *handle = d.subscribe(tables, [relay, call](const QSet<QString>&) {
      // Under the lock the watch cannot go: a call posted now is dropped with its context.
      std::lock_guard lock(relay->mutex);
      if (relay->context) QMetaObject::invokeMethod(relay->context, [call] { (*call)(); }, Qt::QueuedConnection);
    });
  });
}

TableWatch::~TableWatch() {
  {
    // Clearing the pointer under the lock comes first, so the listener cannot post to an object
    // being destroyed.
    std::lock_guard lock(relay_->mutex);
    relay_->context = nullptr;
  }
  context_.reset();
  db_->run([handle = handle_](Database& d) {
    // The handle is empty when the subscription failed, for instance because the database did not
    // open.
    if (*handle) d.unsubscribe(**handle);
  });
}

QCoro::Task<void> clearAppData(storage::Preferences& prefs, AppDatabase* database, QString databasePath,
                               QString profilesPath) {
  const bool cleared = co_await prefs.clearPreferences();
  if (!cleared) throw StateError(QStringLiteral("The preferences could not be cleared: ") + prefs.path());
  if (database) {
    try {
      co_await database->close();
    } catch (const std::exception& e) {
      // A failed close is only logged, and the deletions still go ahead.
      commonPrint().log(QStringLiteral("close database failed: %1").arg(errorText(e)), LogLevel::warning);
    }
  }
  for (const QString& p : {databasePath, databasePath + QStringLiteral("-wal"), databasePath + QStringLiteral("-shm")}) {
    auto deleting = storage::safeDeleteAsync(p);
    co_await std::move(deleting);
  }
  auto deletingProfiles = storage::safeDeleteAsync(std::move(profilesPath), true);
  co_await std::move(deletingProfiles);
}

}  // namespace ks::db
