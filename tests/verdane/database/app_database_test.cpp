#include "tests/support/qt_loop.h"
#include "test_support.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>

using namespace ks;
using namespace ks::db;
using namespace ks::db::test;

namespace {
using kstest::app;
}  // namespace

TEST(AppDatabase, SerialStatementsDetachedReadsAndClearingData) {
  app();
  TempDb t;
  AppDatabase database([&] { return t.path(); });
  database.run([](Database& db) {
    Profile p;
    p.id = 3;
    p.label = "x";
    db.profilesDao().put(p);
  });
  auto count = database.run([](Database& db) { return db.profilesDao().ids().size(); });
  EXPECT_EQ(count.result(), 1);
  auto labels = [&]() -> QCoro::Task<QStringList> {
    QStringList out;
    for (const auto& p : co_await database.readApart([](Database& db) { return db.profilesDao().query(); })) out << p.label;
    co_return out;
  };
  EXPECT_EQ(QCoro::waitFor(labels()), QStringList{"x"});
  // A detached read cannot write.
  // (errors are caught inside: a throwing task never ends QCoro::waitFor's loop)
  auto write = [&]() -> QCoro::Task<QString> {
    try {
      co_await database.readApart([](Database& db) { db.connection().execute("DELETE FROM profiles"); });
      co_return QString();
    } catch (const DatabaseError& e) {
      co_return e.message();
    }
  };
  EXPECT_TRUE(QCoro::waitFor(write()).contains("readonly")) ;

  // Clearing: preferences, database files and profiles go; scripts stay.
  storage::Preferences prefs(t.dir.filePath("shared_preferences.json"));
  prefs.setString("k", "v");
  QDir().mkpath(t.dir.filePath("profiles/providers"));
  QDir().mkpath(t.dir.filePath("scripts"));
  { QFile f(t.dir.filePath("scripts/1.js")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
  QCoro::waitFor(clearAppData(prefs, &database, t.path(), t.dir.filePath("profiles")));
  EXPECT_FALSE(QFileInfo::exists(t.path()));
  EXPECT_FALSE(QFileInfo::exists(t.path() + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(t.dir.filePath("profiles")));
  EXPECT_TRUE(QFileInfo::exists(t.dir.filePath("scripts/1.js")));
  EXPECT_FALSE(prefs.getString("k"));
  EXPECT_THROW(database.run([](Database& db) { return db.profilesDao().ids(); }).result(), DatabaseError);
}

// A failed open is not tried again: the path is resolved once, and that statement and every
// later one, detached reads included, fail with the same error.
TEST(AppDatabase, AFailedOpenFailsEveryLaterStatementTheSameWay) {
  app();
  TempDb t;
  int resolutions = 0;
  AppDatabase database([&] {
    ++resolutions;
    if (resolutions == 1) throw StateError(QStringLiteral("no data directory"));
    return t.path();
  });
  auto first = database.run([](Database& db) { return db.profilesDao().ids().size(); });
  EXPECT_THROW(first.result(), StateError);
  auto second = database.run([](Database& db) { return db.profilesDao().ids().size(); });
  try {
    second.result();
    ADD_FAILURE() << "a later statement opened the file";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("no data directory"));
  }
  auto apart = [&]() -> QCoro::Task<bool> {
    try {
      co_await database.readApart([](Database& db) { return db.profilesDao().ids().size(); });
      co_return false;
    } catch (const StateError&) {
      co_return true;
    }
  };
  EXPECT_TRUE(QCoro::waitFor(apart()));
  EXPECT_EQ(resolutions, 1);
}

TEST(AppDatabase, WatchedDetachedReads) {
  app();
  TempDb t;
  AppDatabase database([&] { return t.path(); });
  QList<int> seen;
  auto spinUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      app().processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
  };
  {
    ApartWatch<int> watch(database, {"profiles"}, [](Database& db) { return int(db.profilesDao().ids().size()); },
                          [&](const int& n) { seen << n; });
    spinUntil([&] { return !seen.isEmpty(); });
    EXPECT_EQ(seen, QList<int>{0});
    for (int64_t id = 1; id <= 3; ++id)
      database.run([id](Database& db) {
        Profile p;
        p.id = id;
        p.label = "p";
        db.profilesDao().put(p);
      });
    spinUntil([&] { return seen.last() == 3; });
    EXPECT_EQ(seen.last(), 3);
    EXPECT_LE(seen.size(), 4);
    // A write to another table does not read again.
    const auto before = seen.size();
    database.run([](Database& db) { db.iconRecordsDao().put("u", 1); }).waitForFinished();
    for (int i = 0; i < 50; ++i) app().processEvents(QEventLoop::AllEvents, 2);
    EXPECT_EQ(seen.size(), before);
  }
  // After the watch is gone, writes deliver nothing.
  const auto after = seen.size();
  database.run([](Database& db) { db.deleteProfile(1); }).waitForFinished();
  for (int i = 0; i < 50; ++i) app().processEvents(QEventLoop::AllEvents, 2);
  EXPECT_EQ(seen.size(), after);
}

// A watch made while the connection's worker is busy (its first open, an upgrade) is made at once,
// and a change that commits after the watch has gone reaches nothing: its notice is neither run
// nor posted to the gone watch (the sanitizer build reads freed memory otherwise).
TEST(AppDatabase, AWatchNeitherWaitsForTheWorkerNorOutlivesItself) {
  app();
  TempDb t;
  AppDatabase database([&] { return t.path(); });
  auto spinUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      app().processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
  };
  auto released = std::make_shared<std::atomic<bool>>(false);
  auto heldOut = std::make_shared<std::atomic<bool>>(false);
  auto hold = [released, heldOut](Database&) {
    for (int i = 0; i < 1000 && !*released; ++i) QThread::msleep(10);
    *heldOut = !*released;
  };
  QList<int> seen;
  auto count = [](Database& db) { return int(db.profilesDao().ids().size()); };
  {
    database.run(hold);
    ApartWatch<int> watch(database, {"profiles"}, count, [&](const int& n) { seen << n; });
    *released = true;
    spinUntil([&] { return !seen.isEmpty(); });
    EXPECT_FALSE(*heldOut) << "the watch waited for the busy worker";
    EXPECT_EQ(seen, QList<int>{0});
    database.run([](Database& db) {
      Profile p;
      p.id = 1;
      p.label = "p";
      db.profilesDao().put(p);
    });
    spinUntil([&] { return seen.last() == 1; });
    EXPECT_EQ(seen.last(), 1);

    // A write that commits only once the watch below has gone, before its unsubscription runs.
    *released = false;
    database.run([released](Database& db) {
      for (int i = 0; i < 1000 && !*released; ++i) QThread::msleep(1);
      Profile p;
      p.id = 2;
      p.label = "q";
      db.profilesDao().put(p);
    });
  }
  *released = true;
  const auto after = seen.size();
  database.run([](Database& db) { return db.profilesDao().ids().size(); }).waitForFinished();
  for (int i = 0; i < 50; ++i) app().processEvents(QEventLoop::AllEvents, 2);
  EXPECT_EQ(seen.size(), after);
}
