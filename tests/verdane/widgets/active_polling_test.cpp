// Polling only while mounted, in the foreground and on an active page, one poll at a time.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/widgets/active_polling.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
using tk::test::Tester;

namespace {

// What the polling view saw; owned by the test.
struct Log {
  // Counts polls that got past the failure switch; a poll that throws is not included.
  int started = 0;
  // One completer for each started poll, at the same index as its entry in current. Finished ones
  // stay in the list.
  std::vector<rt::Completer<void>> pending;
  // The callbacks are kept beyond their polls, so a test can ask later whether a given poll has
  // gone stale.
  std::vector<std::function<bool()>> current;
  bool fail = false;
  bool pollsCovered = false;  // the view asks to poll while another page covers it
};

// Holds a bare pointer to the log, so the tests declare the Log before the Tester and the log
// outlives the mounted view.
class Poller : public tk::StatefulView {
 public:
  explicit Poller(Log* log) : log(log) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  Log* log;
};

// The base class runs the schedule; this state supplies only the work, the interval and the answer
// for covered pages.
class PollerState : public ActivePollingState<Poller> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override { return tk::mk<tk::SizedBox>(10, 10); }

 protected:
  // Either throws before returning a future or hands out one that stays open until the test
  // completes it, so the test decides how long a poll lasts.
  rt::Future<void> poll(std::function<bool()> isCurrent) override {
    if (view().log->fail) throw std::runtime_error("offline");
    ++view().log->started;
    view().log->current.push_back(isCurrent);
    view().log->pending.emplace_back();
    return view().log->pending.back().future();
  }
  // The times pumped in the polling tests are worked out from this one second.
  rt::Millis pollInterval() const override { return 1000; }
  bool pollsWhileCovered() const override { return view().log->pollsCovered; }
};

std::unique_ptr<tk::StateBase> Poller::createState() const { return std::make_unique<PollerState>(); }

// Builds the same nesting for any flags, so pumping it again updates the mounted poller and keeps
// its state. Turning tickers off stands for being covered by another page; active is the page's
// own activity.
tk::ViewPtr page(Log* log, bool active = true, bool tickers = true) {
  return tk::mk<tk::TickerMode>(tickers, tk::mk<tessel::PageActivityScope>(active, tk::mk<Poller>(log)));
}

// Completes the polls still open, skipping finished ones because a completer can be completed only
// once. The checkpoint then lets the code waiting on them run, so the next interval is counted
// from here.
void finishAll(Tester& t, Log& log) {
  for (auto& c : log.pending)
    if (!c.isCompleted()) c.complete();
  t.loop().checkpoint();
}

}  // namespace

TEST(ActivePolling, PollsAfterTheFirstFrameThenEveryIntervalAfterThePreviousEnds) {
  Log log;
  Tester t({100, 100});
  t.pumpView(page(&log));
  t.pump();
  EXPECT_EQ(log.started, 1);
  // A slow poll stretches the period: nothing new while it runs.
  t.pump(tk::ms(3000));
  EXPECT_EQ(log.started, 1);
  finishAll(t, log);
  // The interval starts when the poll ends: it ran for 3000 ms, so the next is due 1000 ms later,
  // not at once for the periods missed. 999 ms is still too early.
  t.pump(tk::ms(999));
  EXPECT_EQ(log.started, 1);
  t.pump(tk::ms(1));
  EXPECT_EQ(log.started, 2);
}

TEST(ActivePolling, BackgroundStopsAtOnceAndMarksTheRunningPollStale) {
  Log log;
  Tester t({100, 100});
  t.pumpView(page(&log));
  t.pump();
  ASSERT_EQ(log.started, 1);
  EXPECT_TRUE(log.current[0]());
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::paused);
  // Read with no frame pumped in between, so the poll must turn stale in the lifecycle change
  // itself.
  EXPECT_FALSE(log.current[0]());
  // The stale poll now ends normally; its end must not schedule another one, though 5000 ms leave
  // room for several.
  finishAll(t, log);
  t.pump(tk::ms(5000));
  EXPECT_EQ(log.started, 1);
  // Resumed: a new chain starts at once, with a new generation.
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  t.pump();
  EXPECT_EQ(log.started, 2);
  // Being in the foreground again does not revive the old poll. Its late result must still count
  // as stale next to the new one.
  EXPECT_FALSE(log.current[0]());
  EXPECT_TRUE(log.current[1]());
}

TEST(ActivePolling, InsertedInTheBackgroundWaitsForResume) {
  Log log;
  Tester t({100, 100});
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::hidden);
  t.pumpView(page(&log));
  // Five intervals pass without a poll, so mounting in the background must not start a chain.
  t.pump(tk::ms(5000));
  EXPECT_EQ(log.started, 0);
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  t.pump();
  EXPECT_EQ(log.started, 1);
}

TEST(ActivePolling, InactiveOrCoveredPagesDoNotPollAndResumeAfterTheNextFrame) {
  for (bool viaTickers : {false, true}) {
    Log log;
    Tester t({100, 100});
    t.pumpView(page(&log));
    t.pump();
    ASSERT_EQ(log.started, 1);
    // Only one flag is turned off in each pass, so each condition is shown to stop polling by
    // itself.
    t.pumpView(viaTickers ? page(&log, true, false) : page(&log, false));
    EXPECT_FALSE(log.current[0]()) << viaTickers;
    finishAll(t, log);
    t.pump(tk::ms(5000));
    EXPECT_EQ(log.started, 1) << viaTickers;
    // Both flags are on again, and a single frame without any added time is enough for the next
    // poll.
    t.pumpView(page(&log));
    t.pump();
    EXPECT_EQ(log.started, 2) << viaTickers;
  }
}

// A view that asks to poll while covered goes on under another page, but not on an inactive one.
TEST(ActivePolling, ACoveredPageThatAsksKeepsPollingAnInactiveOneStops) {
  Log log;
  log.pollsCovered = true;
  Tester t({100, 100});
  t.pumpView(page(&log));
  t.pump();
  ASSERT_EQ(log.started, 1);
  t.pumpView(page(&log, true, false));
  // The running poll stays current when the page is covered, so the same chain goes on and its
  // next poll comes one interval after this one ends.
  EXPECT_TRUE(log.current[0]());
  finishAll(t, log);
  t.pump(tk::ms(1000));
  EXPECT_EQ(log.started, 2);
  // Now inactive as well as covered: the wish to poll while covered does not outweigh inactivity.
  t.pumpView(page(&log, false, false));
  EXPECT_FALSE(log.current[1]());
  finishAll(t, log);
  t.pump(tk::ms(5000));
  EXPECT_EQ(log.started, 2);
}

TEST(ActivePolling, StartingTwiceRunsOneChainAndAFailedPollKeepsTheSchedule) {
  Log log;
  Tester t({100, 100});
  t.pumpView(page(&log));
  t.pump();
  auto* s = t.state<PollerState>(tk::test::byType<Poller>());
  ASSERT_TRUE(s);
  // The first poll is still open, so both calls meet a running chain and must not add a second
  // poll.
  s->startPolling();
  s->startPolling();
  EXPECT_EQ(log.started, 1);
  // Here the returned future fails; further down poll itself throws. Both must leave the next poll
  // due one interval later.
  log.pending[0].completeError(std::make_exception_ptr(std::runtime_error("boom")));
  t.loop().checkpoint();
  t.pump(tk::ms(1000));
  EXPECT_EQ(log.started, 2);
  // Set before the second poll is finished, so the third attempt throws. It leaves started at 2,
  // and the attempt a second later brings it to 3.
  log.fail = true;
  finishAll(t, log);
  t.pump(tk::ms(1000));  // this poll throws
  log.fail = false;
  t.pump(tk::ms(1000));
  EXPECT_EQ(log.started, 3);
}

TEST(ActivePolling, DisposingStopsPolling) {
  Log log;
  Tester t({100, 100});
  t.pumpView(page(&log));
  t.pump();
  t.pumpView(tk::mk<tk::SizedBox>(10, 10));
  // The kept callback is called after its state has left the tree, so it has to answer without
  // relying on that state being alive.
  EXPECT_FALSE(log.current[0]());
  finishAll(t, log);
  t.pump(tk::ms(5000));
  EXPECT_EQ(log.started, 1);
}

TEST(TickBuilder, FirstTickAfterOneIntervalAndAtOnceBackInTheForeground) {
  Tester t({200, 50});
  t.pumpView(tk::mk<TickBuilder>(60000, [](tk::BuildContext&, int tick) {
    return tk::mk<tk::Text>("tick " + QString::number(tick));
  }));
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 0")));
  t.pump(tk::ms(59999));
  EXPECT_TRUE(t.exists(tk::test::byText("tick 0")));
  t.pump(tk::ms(1));
  // An extra frame, so the check does not depend on the new text being drawn in the same frame in
  // which the interval ran out.
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 1")));
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::paused);
  // Two full intervals pass in the background and are not made up for: the return adds one tick,
  // from 1 to 2.
  t.pump(tk::ms(120000));
  EXPECT_TRUE(t.exists(tk::test::byText("tick 1")));
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 2")));
}

// A new interval given to a ticking view takes effect when polling starts again, not mid-chain.
TEST(TickBuilder, ANewIntervalTakesEffectAtTheNextStart) {
  Tester t({200, 50});
  auto ticker = [](rt::Millis interval) {
    return tk::mk<TickBuilder>(interval, [](tk::BuildContext&, int tick) { return tk::mk<tk::Text>("tick " + QString::number(tick)); });
  };
  t.pumpView(ticker(60000));
  t.pump();
  // The chain is already waiting on 60000 ms. At 1000 ms the text is still "tick 0", and the first
  // tick comes at 1000 + 59000 = 60000 ms.
  t.pumpView(ticker(1000));
  t.pump(tk::ms(1000));
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 0")));
  t.pump(tk::ms(59000));
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 1")));
  // The chain keeps its old interval after a tick too, so one more second brings nothing.
  t.pump(tk::ms(1000));
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 1")));
  // Back from the background polling starts again, now every second.
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::paused);
  t.pump();
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 2")));
  // The return itself gave tick 2; one second later tick 3 shows that the new interval is in use.
  t.pump(tk::ms(1000));
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("tick 3")));
}
