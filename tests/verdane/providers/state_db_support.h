/*
 * Gives tests a database file of their own and a container wired to it. `SetUp` only creates the
 * database object, and a test calls `start` itself, so that it can prepare rows through `onDb` or
 * failures through `refuse` beforehand and add its own overrides.
 */
#pragma once
// A state container over the real database in a temporary data directory, on the Qt loop,
// with dialogs that record what they show.
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/state_global.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kstest {

struct RecordingDialogs : ks::AppDialogs {
  QStringList banners;
  QList<std::pair<QString, QString>> alerts;
  void showBanner(const QString& message, ks::BannerLevel) override { banners << message; }
  void showAlert(const QString& title, const QString& text) override { alerts << std::pair{title, text}; }
  void popToFirstRoute() override { ++popsToFirstRoute; }
  int popsToFirstRoute = 0;
};

class StateDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<ks::db::AppDatabase>([file] { return file; });
  }
  // The container holds a plain pointer to the database, so it goes first. The loop then gets a
  // turn for work still queued, and only after that is the database closed, with a wait for the
  // end.
  void TearDown() override {
    container.reset();
    pump(30);
    database->close().waitForFinished();
  }
  void start(std::vector<sc::Override> more = {}) {
    std::vector<sc::Override> o{sc::overrideWithValue(ks::appDatabaseProvider, database.get()),
                                sc::overrideWithValue(ks::appDialogsProvider, static_cast<ks::AppDialogs*>(&dialogs))};
    for (auto& m : more) o.push_back(std::move(m));
    container = std::make_unique<sc::Container>(std::move(o));
  }
  template <class F>
  auto onDb(F fn) {
    // Blocks until the function has run, so the caller sees its effect on the next line.
    auto f = database->run(std::move(fn));
    f.waitForFinished();
    if constexpr (!std::is_void_v<std::invoke_result_t<F, ks::db::Database&>>) return f.result();
  }
  // Makes every insert or update of the table fail while `when` (an SQL condition on NEW) holds.
  void refuse(const QString& table, const QString& when) {
    onDb([table, when](ks::db::Database& d) {
      // For table `t` this creates refuse_t_INSERT and refuse_t_UPDATE. A second call for the same
      // table fails, because the names are taken. The three-argument `arg` fills all places in one
      // pass, so a percent sign in `when` stays as written.
      for (const char* op : {"INSERT", "UPDATE"})
        d.connection().execute(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 WHEN %3 BEGIN "
                                              "SELECT RAISE(ABORT, 'refused'); END")
                                   .arg(table, QLatin1String(op), when));
    });
  }

  // Declared first and so destroyed last: the directory is removed after the database object is
  // gone.
  QTemporaryDir dir;
  std::unique_ptr<ks::db::AppDatabase> database;
  RecordingDialogs dialogs;
  std::unique_ptr<sc::Container> container;
};

}  // namespace kstest
