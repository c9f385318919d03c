// The failure app: what it shows, that every action is a labelled button, and that clearing the
// data asks first, exits only after a successful clear and shows a failed one.
#include "verdane/manager/init_error_app.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/color_scheme.h"
#include <QDir>
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;
namespace test = tk::test;

namespace {

struct Calls {
  int clears = 0;
  int exits = 0;
  bool clearFails = false;
};

InitFailure failure(Calls& run) {
  InitFailure f;
  f.error = QStringLiteral("Unable to open the database file");
  f.stack = QStringLiteral("#0 boot\n#1 main");
  f.clearData = [&run]() -> QCoro::Task<void> {
    ++run.clears;
    if (run.clearFails) throw std::runtime_error("disk is read-only");
    co_return;
  };
  f.exit = [&run] { ++run.exits; };
  return f;
}

void settle(Tester& t) {
  t.loop().runUntilIdle();
  t.pumpAndSettle();
}

}  // namespace

TEST(InitErrorApp, ShowsTheErrorFirstAndOffersLabelledActions) {
  Calls run;
  Tester t({680, 580});
  t.pumpView(buildInitErrorApp(failure(run)));
  settle(t);
  EXPECT_TRUE(t.exists(test::byText("Startup failed")));
  EXPECT_TRUE(t.exists(test::byText("Startup failed: Unable to open the database file")));
  EXPECT_TRUE(t.exists(test::byText("#0 boot\n#1 main")));
  for (const char* label : {"Copy", "Clear data", "Exit"}) EXPECT_TRUE(t.exists(test::bySemanticsLabel(label))) << label;
  const QString tree = t.dumpSemanticsTree();
  EXPECT_GE(tree.count("button"), 3) << tree.toStdString();

  const QImage shot = t.renderToImage();
  shot.save(QDir::temp().filePath("kestrova-init-error-app.png"));
  // The error sits on the error container of the light scheme seeded from the default accent.
  const auto scheme = tessel::seededColorScheme(tessel::Brightness::light, tk::Color::fromARGB32(0xFF007AFF));
  const tk::Rect details = t.globalRect(test::byText("Startup failed: Unable to open the database file"));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(shot, details.topLeft() + tk::Offset(-6, -6)), scheme->errorContainer));
  EXPECT_GT(test::fractionMatching(shot, tk::Rect::fromLTWH(0, 0, 680, 20), scheme->surface), 0.95);

  t.tap(test::bySemanticsLabel("Copy"));
  settle(t);
  const auto copied = tk::Clipboard::instance().getText();
  t.loop().runUntilIdle();
  ASSERT_TRUE(copied.isDone());
  EXPECT_EQ(copied.get().value_or(QString()),
            "=== ERROR ===\nUnable to open the database file\n\n=== STACK TRACE ===\n#0 boot\n#1 main");

  t.tap(test::bySemanticsLabel("Exit"));
  settle(t);
  EXPECT_EQ(run.exits, 1);
  EXPECT_EQ(run.clears, 0);
}

TEST(InitErrorApp, ClearingAsksFirstAndExitsOnlyAfterASuccessfulClear) {
  struct Case {
    bool clearFails;
    int exits;
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.clearFails ? "clear fails" : "clear succeeds");
    Calls run;
    run.clearFails = c.clearFails;
    Tester t({680, 580});
    t.pumpView(buildInitErrorApp(failure(run)));
    settle(t);
    t.tap(test::bySemanticsLabel("Clear data"));
    settle(t);
    EXPECT_EQ(run.clears, 0);
    EXPECT_TRUE(t.exists(test::byText("deletes all profiles", true)));
    t.renderToImage().save(QDir::temp().filePath("kestrova-init-error-confirm.png"));
    t.tap(test::bySemanticsLabel("Confirm"));
    settle(t);
    EXPECT_EQ(run.clears, 1);
    EXPECT_EQ(run.exits, c.exits);
    EXPECT_EQ(t.exists(test::byText("Couldn't clear the data: disk is read-only")), c.clearFails);
    if (c.clearFails) t.renderToImage().save(QDir::temp().filePath("kestrova-init-error-clear-failed.png"));
  }
}
