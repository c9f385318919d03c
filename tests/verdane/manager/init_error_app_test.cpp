// The start-up error screen: what it shows and where (pictures in both themes), the copy with its
// notice, clearing the data behind a confirmation (cancelled, failed, succeeded, in progress), and
// a long stack trace that scrolls while the action bar stays.
#include "verdane/manager/init_error_app.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/services/clipboard.h"
#include "tests/support/log_capture.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/scheme_cache.h"
#include "tests/verdane/ui/app_harness.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;
namespace test = tk::test;

namespace {

// The copy test spells this text out again in its expected clipboard content, so a change here
// needs one there.
constexpr const char* kError = "Unable to open the database file";

// What the screen's callbacks did, and how the clear should behave. The callbacks hold a reference
// to it, so it is declared before the Tester and outlives the screen; the switches are read when
// the clear runs, not when the screen is built.
struct Calls {
  int clears = 0;
  int exits = 0;
  bool clearFails = false;
  std::string failText = "disk is read-only";
  bool clearHangs = false;
  // Awaited only when clearHangs is set; completing it lets the clear go on.
  rt::Completer<void> release;
};

InitFailure failure(Calls& run, QString stack = QStringLiteral("#0 boot\n#1 main")) {
  InitFailure f;
  f.error = kError;
  f.stack = std::move(stack);
  f.clearData = [&run]() -> QCoro::Task<void> {
    // Counted before the wait and the throw, so a clear that hangs or fails counts as started too.
    ++run.clears;
    if (run.clearHangs) co_await run.release.future();
    if (run.clearFails) throw std::runtime_error(run.failText);
  };
  f.exit = [&run] { ++run.exits; };
  return f;
}

// A finished task can ask for a frame and a frame can start a task, so both are drained three
// times over. Pumping may also move the virtual clock, which matters to tests that time something.
void settle(Tester& t) {
  for (int i = 0; i < 3; ++i) {
    t.loop().runUntilIdle();
    t.pumpAndSettle();
  }
}

// The arguments have to match the ones the screen uses: the first test compares this scheme with
// the theme's, and the pixel checks take their colours from it.
tessel::ColorSchemePtr seeded(tessel::Brightness b) {
  return tessel::cachedColorScheme({0xFF007AFF, b, tessel::ColorStyle::vivid, false});
}

// A selectable text block showing exactly `text`.
test::Finder bySelectable(const QString& text) {
  // The match is exact and on the view's type, so the same words in an ordinary text don't count.
  // The pixel checks also use it to locate the box around a block.
  return test::byPredicate(
      [text](tk::Element* e) {
        const auto* v = dynamic_cast<const tessel::SelectableText*>(&e->view());
        return v && v->plainText() == text;
      },
      "selectable " + text);
}

// The notice as assistive technology hears it: a live region with its text while shown.
bool noticeAnnounced(Tester& t, const QString& text) {
  // Needs the live region flag and the exact label on the same view; text that is merely visible
  // doesn't pass.
  return t.exists(test::byPredicate(
      [text](tk::Element* e) {
        const auto* v = dynamic_cast<const tk::Semantics*>(&e->view());
        return v && v->config.isLiveRegion && v->config.label == text;
      },
      "live region " + text));
}

}  // namespace

TEST(InitErrorApp, ShowsTheBadgeTheErrorAndTheStackWithLabelledActionsInBothThemes) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    Calls run;
    Tester t({680, 580});
    // Set before the first pump, so the screen is built in this brightness from its first frame.
    t.setBrightness(dark ? tk::MediaQueryData::Brightness::dark : tk::MediaQueryData::Brightness::light);
    const tk::ViewPtr app = buildInitErrorApp(failure(run));
    const auto* root = dynamic_cast<const tessel::TesselApp*>(app.get());
    ASSERT_TRUE(root);
    EXPECT_EQ((dark ? root->settings.darkTheme : root->settings.theme)->colorScheme(), seeded(b))
        << "the scheme cache's own scheme";
    t.pumpView(app);
    settle(t);
    for (const char* text : {"Startup failed", "Error details", "Stack trace"}) EXPECT_TRUE(t.exists(test::byText(text))) << text;
    EXPECT_TRUE(t.exists(bySelectable(kError)));
    EXPECT_TRUE(t.exists(bySelectable("#0 boot\n#1 main")));
    EXPECT_TRUE(t.exists(test::byText("clearing the data usually lets the app start again", true)));
    for (const char* label : {"Copy", "Clear data", "Exit"}) EXPECT_TRUE(t.exists(test::bySemanticsLabel(label))) << label;
    const QString tree = t.dumpSemanticsTree();
    // Counts the word in the whole dump, so it is a lower bound: one for each of the three
    // actions.
    EXPECT_GE(tree.count("button"), 3) << tree.toStdString();
    EXPECT_TRUE(tree.contains("header")) << tree.toStdString();

    const QImage shot = t.renderToImage();
    ks::testing::saveToGallery(shot, dark ? "init-error-dark" : "init-error-light");
    const auto scheme = seeded(b);
    // The badge: a 56 pill on errorContainer at the content's top left (16, 32).
    EXPECT_GT(test::fractionMatching(shot, tk::Rect::fromLTWH(16 + 14, 32 + 4, 28, 6), scheme->errorContainer), 0.9);
    // The error's box is errorContainer around its text; the page is the surface.
    const tk::Rect details = t.globalRect(bySelectable(kError));
    // Eight pixels up and left of the text lies in the box's padding, clear of any glyph.
    EXPECT_TRUE(test::colorsClose(test::pixelAt(shot, details.topLeft() + tk::Offset(-8, -8)), scheme->errorContainer));
    const tk::Color page = test::pixelAt(shot, {670, 10});
    EXPECT_GT(test::fractionMatching(shot, tk::Rect::fromLTWH(300, 0, 380, 24), page), 0.99);
    // Channels run from 0 to 1, so the sum runs from 0 to 3: a dark grey of 0.1 gives 0.3, a near
    // white of 0.97 gives 2.91. Comparing with `dark` checks both themes.
    EXPECT_EQ(page.r + page.g + page.b < 1.0, dark) << "the page follows the system brightness";
    // The stack trace's box stands out of the page (the raised level).
    const tk::Rect stack = t.globalRect(bySelectable("#0 boot\n#1 main"));
    // The narrow tolerance lets even a small step in tone count as standing out.
    EXPECT_FALSE(test::colorsClose(test::pixelAt(shot, stack.topLeft() + tk::Offset(-8, -8)), page, 0.02));
    // The actions sit at the bottom right, the exit last and filled with the primary colour.
    const tk::Rect exit = t.globalRect(test::bySemanticsLabel("Exit"));
    const tk::Rect copy = t.globalRect(test::bySemanticsLabel("Copy"));
    const tk::Rect clear = t.globalRect(test::bySemanticsLabel("Clear data"));
    EXPECT_NEAR(exit.right, 680 - 16, 1);
    EXPECT_GT(exit.top, 580 - 80);
    EXPECT_LT(clear.right, copy.left);
    EXPECT_LT(copy.right, exit.left);
    EXPECT_NEAR(exit.left - copy.right, 8, 1);
    // A patch 6 by 4 just inside the button's left edge at mid height, ahead of the label, so that
    // it samples the fill.
    EXPECT_GT(test::fractionMatching(shot, tk::Rect::fromLTWH(exit.left + 4, exit.center().dy - 2, 6, 4), scheme->primary), 0.8);
  }
}

TEST(InitErrorApp, CopyPutsBothOnTheClipboardAndTheNoticeStaysFourSecondsAfterTheLast) {
  Calls run;
  Tester t({680, 580});
  t.pumpView(buildInitErrorApp(failure(run)));
  settle(t);
  t.tap(test::bySemanticsLabel("Copy"));
  settle(t);
  const auto copied = tk::Clipboard::instance().getText();
  // The read is a future and is done only after the loop has run.
  t.loop().runUntilIdle();
  ASSERT_TRUE(copied.isDone());
  EXPECT_EQ(copied.get().value_or(QString()),
            "=== ERROR ===\nUnable to open the database file\n\n=== STACK TRACE ===\n#0 boot\n#1 main");
  EXPECT_TRUE(noticeAnnounced(t, "Copied successfully")) << t.dumpSemanticsTree().toStdString();
  const QImage shot = t.renderToImage();
  ks::testing::saveToGallery(shot, "init-error-copied");
  // The pill on the inverse surface, above the action bar.
  const tk::Rect pill = t.globalRect(test::byText("Copied successfully"));
  const auto scheme = seeded(tessel::Brightness::light);
  EXPECT_TRUE(test::colorsClose(test::pixelAt(shot, pill.topLeft() + tk::Offset(-6, -4)), scheme->inverseSurface, 0.08));
  EXPECT_LT(pill.bottom, t.globalRect(test::bySemanticsLabel("Copy")).top);

  // A second copy 3 s later replaces the notice and keeps it a full 4 s from then.
  // Settling the buttons' press springs moves the virtual clock too: time from the second copy.
  t.loop().advance(3000);
  settle(t);
  t.tap(test::bySemanticsLabel("Copy"));
  const rt::Millis secondCopy = t.loop().now();
  settle(t);
  // Advances only by what settling has left over: if it took 300 ms, this adds 3200. The first
  // copy's notice would have ended about 1 s after the second copy, so seeing it at 3.5 s shows
  // that the time started afresh.
  t.loop().advance(secondCopy + 3500 - t.loop().now());
  // One frame rather than settle(), which could push the clock on towards the 4 s limit.
  t.pump();
  EXPECT_TRUE(noticeAnnounced(t, "Copied successfully")) << "still shown 3.5 s after the second copy";
  // Brings the time since the second copy to at least 4.1 s.
  t.loop().advance(600);
  settle(t);
  EXPECT_FALSE(noticeAnnounced(t, "Copied successfully"));
  EXPECT_EQ(run.exits, 0);
  EXPECT_EQ(run.clears, 0);
}

TEST(InitErrorApp, ACopyTheSystemRefusesIsNotToldAsCopied) {
  auto clip = std::make_shared<tk::FakeClipboard>();
  // Refuses a single write, so the second tap below succeeds on the same screen.
  clip->failNext = true;
  tk::Clipboard::install(clip);
  Calls run;
  Tester t({680, 580});
  t.pumpView(buildInitErrorApp(failure(run)));
  settle(t);
  t.tap(test::bySemanticsLabel("Copy"));
  settle(t);
  EXPECT_FALSE(noticeAnnounced(t, "Copied successfully"));
  EXPECT_FALSE(t.exists(test::byText("Copied successfully")));
  // The next write goes through and is told.
  t.tap(test::bySemanticsLabel("Copy"));
  settle(t);
  EXPECT_TRUE(noticeAnnounced(t, "Copied successfully"));
  // The installed clipboard is shared by the whole process, so the fake must not stay in place for
  // later tests.
  tk::Clipboard::install(nullptr);
}

// Filled by position in the list below, so the order of the fields matters. `clears` and `exits`
// are the counts expected once the dialog has been answered.
struct ClearCase {
  const char* name;
  const char* answer;  // the dialog's button, or none: dismissed by the barrier
  bool clearFails;
  int clears, exits;
  const char* failText = "disk is read-only";  // the failure's own words, shown as they are
};

// One case a test (and so a process): each builds the screen once.
class InitErrorClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(InitErrorClear, AsksFirstAndExitsOnlyAfterASuccessfulClear) {
  const ClearCase c = GetParam();
  Calls run;
  run.clearFails = c.clearFails;
  run.failText = c.failText;
  Tester t({680, 580});
  t.pumpView(buildInitErrorApp(failure(run)));
  settle(t);
  t.tap(test::bySemanticsLabel("Clear data"));
  settle(t);
  // With the dialog still open nothing may have been deleted yet.
  EXPECT_EQ(run.clears, 0);
  ASSERT_TRUE(t.exists(test::byText("deletes all profiles", true)));
  // Matches one case exactly, so the others don't overwrite the picture.
  if (std::string(c.name) == "confirmed") ks::testing::saveToGallery(t.renderToImage(), "init-error-confirm");
  // Without an answer the tap lands near the window's corner, outside the dialog and so on its
  // barrier.
  if (c.answer) t.tap(test::byText(c.answer));
  else t.tapAt({20, 20});
  settle(t);
  EXPECT_FALSE(t.exists(test::byText("deletes all profiles", true)));
  EXPECT_EQ(run.clears, c.clears);
  EXPECT_EQ(run.exits, c.exits);
  // Checks both ways: the notice appears when the clear failed and is absent otherwise. With an
  // empty failure text the label is just the prefix with its trailing space.
  EXPECT_EQ(noticeAnnounced(t, QStringLiteral("Couldn't clear the data: ") + QString::fromUtf8(c.failText)), c.clearFails);
  if (c.clearFails) {
    ks::testing::saveToGallery(t.renderToImage(), "init-error-clear-failed");
    // The buttons work again.
    t.tap(test::bySemanticsLabel("Exit"));
    settle(t);
    // The failing cases had no exit so far, so the one counted here comes from this tap.
    EXPECT_EQ(run.exits, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InitErrorClear,
                         ::testing::Values(ClearCase{"confirmed", "Confirm", false, 1, 1},
                                           ClearCase{"confirmed, clear fails", "Confirm", true, 1, 0},
                                           ClearCase{"confirmed, clear fails without words", "Confirm", true, 1, 0, ""},
                                           ClearCase{"cancelled", "Cancel", false, 0, 0},
                                           ClearCase{"dismissed", nullptr, false, 0, 0}),
                         [](const ::testing::TestParamInfo<ClearCase>& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // stay unique: "confirmed, clear fails" becomes
                           // "confirmed__clear_fails".
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(InitErrorApp, WhileClearingOnlyCopyWorks) {
  Calls run;
  run.clearHangs = true;
  Tester t({680, 580});
  t.pumpView(buildInitErrorApp(failure(run)));
  settle(t);
  t.tap(test::bySemanticsLabel("Clear data"));
  settle(t);
  t.tap(test::byText("Confirm"));
  settle(t);
  // From here until release.complete() the clear is pending; the taps in between meet a busy
  // screen.
  ASSERT_EQ(run.clears, 1);
  t.tap(test::bySemanticsLabel("Exit"));
  t.tap(test::bySemanticsLabel("Clear data"));
  settle(t);
  EXPECT_EQ(run.exits, 0);
  EXPECT_FALSE(t.exists(test::byText("deletes all profiles", true))) << "no second confirmation";
  t.tap(test::bySemanticsLabel("Copy"));
  settle(t);
  EXPECT_TRUE(noticeAnnounced(t, "Copied successfully"));
  // The clear now returns normally, and the exit that follows is the screen's own: the earlier tap
  // on Exit was not counted.
  run.release.complete();
  settle(t);
  EXPECT_EQ(run.clears, 1);
  EXPECT_EQ(run.exits, 1);
}

TEST(InitErrorApp, ALongStackTraceScrollsWithThePageAndTheActionBarStays) {
  Calls run;
  QStringList frames;
  // arg() replaces every %1, so frame 7 reads "#7 frame_7 at boot.cpp:7". With 120 such lines the
  // page is far taller than the 580 window.
  for (int i = 0; i < 120; ++i) frames << QStringLiteral("#%1 frame_%1 at boot.cpp:%1").arg(i);
  Tester t({680, 580});
  t.pumpView(buildInitErrorApp(failure(run, frames.join('\n'))));
  settle(t);
  const tk::Rect exitBefore = t.globalRect(test::bySemanticsLabel("Exit"));
  const tk::Rect titleBefore = t.globalRect(test::byText("Startup failed"));
  t.scroll({340, 300}, {0, 900});
  settle(t);
  ks::testing::saveToGallery(t.renderToImage(), "init-error-long-stack");
  EXPECT_LT(t.globalRect(test::byText("Startup failed")).top, titleBefore.top - 400);
  const tk::Rect exitAfter = t.globalRect(test::bySemanticsLabel("Exit"));
  // Compared exactly: the bar must not move by even a fraction while the title moves by more than
  // 400.
  EXPECT_EQ(exitAfter.top, exitBefore.top);
  EXPECT_EQ(exitAfter.left, exitBefore.left);
}

// The toolkit's failures reach the log as warnings, one turn of the event loop after the report.
TEST(ToolkitErrorLog, AReportedFailureIsLoggedAsAWarningOnTheNextTurn) {
  rt::TestLoop loop;
  kstest::LogCapture warnings(LogLevel::warning);
  // Takes the current handler out and keeps it, to be put back at the end.
  const tk::ErrorReporter::Handler previous = tk::ErrorReporter::setHandler({});
  installToolkitErrorLog();
  // A plain report, a failure the toolkit caught and a task's failure nobody awaited: each ends
  // with a stack trace.
  tk::ErrorReporter::report({QStringLiteral("rendering"), QStringLiteral("during layout"), QStringLiteral("overflow")});
  tk::guarded(QStringLiteral("widgets"), QStringLiteral("in a callback"), [] { throw StateError(QStringLiteral("gone")); });
  rt::spawn([]() -> QCoro::Task<> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine; the
    // exception therefore ends up in the task instead of leaving the call.
    throw StateError(QStringLiteral("lost"));
    co_return;
  }(), QStringLiteral("a button's window call"));
  EXPECT_TRUE(warnings.lines.isEmpty()) << "not while the toolkit is still reporting";
  loop.runUntilIdle();
  // Stops here on a wrong count, as the loop below indexes three lines.
  ASSERT_EQ(warnings.lines.size(), 3) << warnings.lines.join('\n').toStdString();
  const QString heads[] = {QStringLiteral("[APP] exception: overflow stack: "), QStringLiteral("[APP] exception: gone stack: "),
                           QStringLiteral("[APP] exception: lost stack: ")};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(kstest::isHeadThenTrace(warnings.lines[i], heads[i])) << warnings.lines[i].toStdString();
  // The handler and the sink are process-wide, so both are reset before this test's loop and log
  // capture go away.
  tk::ErrorReporter::setHandler(previous);
  rt::setUncaughtErrorSink({});
}
