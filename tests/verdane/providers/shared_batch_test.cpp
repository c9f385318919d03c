/*
 * Runs batches of timed items against a test clock and checks how many run at once, in what order
 * they start and how their failures are shown and logged. The fixture turns each integer into a
 * task, and `drive` moves the clock until the batch ends. Meanwhile `started`, `peak`, the
 * recorded dialogs and the captured warnings collect what happened for the test to compare. The
 * global state needs its container before a batch runs, so `SetUp` links the two. A separate test
 * at the end checks the counter inside the panel refresh signal.
 */
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "tests/support/state_test.h"
#include "verdane/providers/shared_batch.h"
#include "verdane/providers/shared_panel.h"

using namespace ks;

namespace {

// Records what the batch asks to show. `showFailures` notes the labels and then calls the base
// version, so the banner chosen there comes back through `showBanner` and lands in `banners`,
// prefixed with its level.
class RecordingDialogs : public AppDialogs {
 public:
  QStringList banners;
  QStringList alerts;
  void showBanner(const QString& message, BannerLevel level) override {
    banners << enumName(level) + QStringLiteral(": ") + message;
  }
  void showAlert(const QString& title, const QString& text) override { alerts << title + QStringLiteral(": ") + text; }
  // The shell's dialogs get the whole list, so that the count banner can open it.
  QList<QStringList> reports;
  void showFailures(const QList<UpdatingMessage>& failures) override {
    QStringList labels;
    for (const auto& f : failures) labels << f.label + QStringLiteral(": ") + f.message;
    reports << labels;
    AppDialogs::showFailures(failures);
  }
};

class BatchRun : public kstest::StateTest {
 public:
  void SetUp() override {
    kstest::app();
    StateTest::SetUp();
    container = std::make_unique<sc::Container>(
        std::vector<sc::Override>{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
    global.setContainer(container.get());
  }
  // The container goes before the base teardown and while `dialogs` still exists, since its
  // override holds a plain pointer to that member.
  void TearDown() override {
    container.reset();
    StateTest::TearDown();
  }
  // Items are numbers; item n takes n*100 ms and fails when it is in `failing`.
  QCoro::Task<void> runItems(QList<int> items, QList<int> failing, std::optional<LoadingTag> tag = std::nullopt) {
    // An item reads `failing` and `this` through the closure after its sleep, so the std::function
    // has to live until the last item ends. The count drops before the throw, so a failing item
    // does not inflate `peak`.
    std::function<QCoro::Task<void>(int)> task = [this, failing](int n) -> QCoro::Task<void> {
      started << n;
      ++running;
      peak = std::max(peak, running);
      co_await rt::sleep(rt::Millis(n * 100));
      --running;
      if (failing.contains(n)) throw AppException(QStringLiteral("x"), QStringLiteral("item %1 broke").arg(n));
    };
    std::function<QString(const int&)> label = [](const int& n) { return QStringLiteral("item%1").arg(n); };
    auto run = batchRun<int>(global, std::move(items), std::move(task), std::move(label), tag);
    co_await std::move(run);
  }
  void drive(QCoro::Task<void> t, bool& done) {
    // The task and the pointer are passed as parameters, which the coroutine frame keeps. Captures
    // would vanish with the temporary lambda at the first suspension.
    rt::spawn([](QCoro::Task<void> t, bool* done) -> QCoro::Task<void> {
      co_await std::move(t);
      *done = true;
    }(std::move(t), &done));
    // The pool hands slots over through Qt futures, so Qt's events are pumped beside the clock.
    for (int i = 0; i < 200 && !done; ++i) {
      // At 100 ms a round the loop gives up after 20 s of test time, so a stuck batch leaves
      // `done` false and fails the caller's assertion instead of hanging.
      loop->advance(100);
      QCoreApplication::processEvents();
      loop->runUntilIdle();
    }
  }

  RecordingDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  GlobalState global;
  QList<int> started;
  int running = 0;
  int peak = 0;
};

}  // namespace

TEST_F(BatchRun, AtMostFourRunAndTheyStartInListOrder) {
  bool done = false;
  drive(runItems({5, 3, 8, 1, 2, 7, 4, 6, 9, 1}, {}), done);
  ASSERT_TRUE(done);
  // Items 5, 3, 8 and 1 start at once. Item 1 ends at 100 ms and lets 2 in, then 3 and 2 both end
  // at 300 ms and let 7 and 4 in, so four stay busy while items are waiting.
  EXPECT_EQ(peak, 4);
  EXPECT_EQ(started, (QList<int>{5, 3, 8, 1, 2, 7, 4, 6, 9, 1}));
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

TEST_F(BatchRun, FailuresAreReportedTogetherInItemOrder) {
  struct Case {
    QList<int> failing;
    QString banner;
    int warnings;
    QStringList reported;
  };
  const Case cases[] = {
      {{}, {}, 0, {}},
      {{4}, QStringLiteral("error: item4: item 4 broke"), 1, {"item4: item 4 broke"}},
      {{5, 2}, QStringLiteral("error: 2 items failed. Tap to view"), 2, {"item5: item 5 broke", "item2: item 2 broke"}},
  };
  for (const Case& c : cases) {
    dialogs.banners.clear();
    dialogs.reports.clear();
    warnings.clear();
    bool done = false;
    // With {5, 2} failing, item 2 breaks at 200 ms and item 5 at 500 ms. The log therefore gets
    // item2 first, while the report begins with item5, which stands first in the input.
    drive(runItems({5, 1, 2, 4, 3}, c.failing), done);
    ASSERT_TRUE(done);
    EXPECT_EQ(dialogs.banners, c.banner.isEmpty() ? QStringList{} : QStringList{c.banner});
    // One report is expected for each run, also when nothing failed: the first case expects a
    // single empty list and no banner.
    EXPECT_EQ(dialogs.reports, QList<QStringList>{c.reported});
    EXPECT_EQ(warnings.size(), c.warnings);
    if (c.warnings == 2) {
      // the 2 s item failed last but is logged as it happened; the report keeps item order
      const QString& line = warnings[0];
      EXPECT_TRUE(kstest::isHeadThenTrace(line.mid(line.indexOf(QStringLiteral("item2 ===> "))),
                                          QStringLiteral("item2 ===> item 2 broke, ")))
          << line.toStdString();
    }
  }
  EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(BatchRun, EmptyListStillShowsTheLoadingFlagForItsMinimumTime) {
  std::vector<bool> flags;
  auto sub = container->listen(loadingProvider(LoadingTag::ruleProviders),
                               [&](const auto&, const bool& on) { flags.push_back(on); });
  bool done = false;
  // Spawned directly, because `drive` would advance the clock by 100 ms before looking at `done`
  // again, and the 999 ms below have to count from the start.
  rt::spawn([](BatchRun* self, bool* done) -> QCoro::Task<void> {
    co_await self->runItems({}, {}, LoadingTag::ruleProviders);
    *done = true;
  }(this, &done));
  loop->runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_EQ(flags, (std::vector<bool>{true}));
  // The batch itself has already finished here. Only the flag lingers, until exactly 1000 ms have
  // passed.
  loop->advance(999);
  EXPECT_EQ(flags.size(), 1u);
  loop->advance(1);
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  EXPECT_TRUE(dialogs.banners.isEmpty());
}

TEST(PanelRefreshSignalTest, EverySignalRaisesTheTick) {
  rt::TestLoop loop;
  sc::Container c;
  EXPECT_EQ(c.read(panelRefreshSignalProvider), (PanelRefresh{PanelRefreshKind::login, 0}));
  int told = 0;
  auto sub = c.listen(panelRefreshSignalProvider, [&](const auto&, const auto&) { ++told; });
  auto* signal = c.notifier(panelRefreshSignalProvider).get();
  signal->notifyLoginSuccess();
  EXPECT_EQ(c.read(panelRefreshSignalProvider), (PanelRefresh{PanelRefreshKind::login, 1}));
  signal->notifyManualRefresh();
  EXPECT_EQ(c.read(panelRefreshSignalProvider), (PanelRefresh{PanelRefreshKind::manual, 2}));
  // The second manual refresh in a row has the same kind as the first, so only the raised tick
  // makes it a different value that listeners can notice.
  signal->notifyManualRefresh();
  signal->notifyStartupSessionReady();
  signal->notifyPaymentSuccess();
  signal->notifyNetworkRestored();
  EXPECT_EQ(c.read(panelRefreshSignalProvider), (PanelRefresh{PanelRefreshKind::networkRestored, 6}));
  EXPECT_EQ(told, 6);
}
