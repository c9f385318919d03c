// Wake-ups spread four per frame, and the one-second clock that runs only while wanted.
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "verdane/widgets/staggered_notifier.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
using tk::test::Tester;

namespace {

// Records which callbacks ran in which frame.
struct Runs {
  std::vector<int> order;
  std::vector<size_t> perFrame;
  // Counts by how much order grew during one pump, so a callback that does not write to order is
  // missing from perFrame.
  void frame(Tester& t) {
    const size_t before = order.size();
    t.pump();
    perFrame.push_back(order.size() - before);
  }
};

// Finds the clock above it when built.
class ClockProbe : public tk::StatelessView {
 public:
  explicit ClockProbe(SecondClock** out) : out(out) {}
  // Writes null when no TrackerClock is above, which the tests use to tell the two cases apart.
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    *out = TrackerClock::of(ctx);
    return tk::mk<tk::SizedBox>(10, 10);
  }
  SecondClock** out;
};

}  // namespace

TEST(StaggeredNotifier, FourPerFrameInOrderOnceEach) {
  Tester t({100, 100});
  StaggeredNotifier n;
  Runs runs;
  std::vector<int> tokens;
  // Each listener copies its number but refers to runs, so resetting runs later keeps the
  // listeners recording into it.
  for (int i = 0; i < 10; ++i) tokens.push_back(n.addListener([&runs, i] { runs.order.push_back(i); }));
  n.notify();
  n.notify();  // already waiting: still once each
  for (int f = 0; f < 4; ++f) runs.frame(t);
  EXPECT_EQ(runs.perFrame, (std::vector<size_t>{4, 4, 2, 0}));
  EXPECT_EQ(runs.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A listener removed while waiting does not run; a scheduled callback runs once.
  runs = {};
  n.notify();
  // Removed after notify and before any frame, so its wake-up is already waiting at this point.
  n.removeListener(tokens[1]);
  int once = 0;
  // Nine listeners and this callback make ten, which fit into the four frames pumped below.
  n.schedule([&] { ++once; });
  for (int f = 0; f < 4; ++f) runs.frame(t);
  EXPECT_EQ(runs.order, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(once, 1);
  n.notify();
  // Three frames have room for twelve callbacks and only nine listeners are left, so a scheduled
  // callback that had stayed would show up.
  for (int f = 0; f < 3; ++f) runs.frame(t);
  EXPECT_EQ(once, 1);
}

TEST(StaggeredNotifier, AThrowingCallbackIsReportedAndTheOthersRun) {
  Tester t({100, 100});
  std::vector<tk::ErrorDetails> reported;
  // The handler is shared by the whole program and this one refers to a local vector, so the
  // previous one is put back at the end.
  auto previous = tk::ErrorReporter::setHandler([&](const tk::ErrorDetails& d) { reported.push_back(d); });
  StaggeredNotifier n;
  std::vector<int> ran;
  n.addListener([&] { ran.push_back(0); });
  n.addListener([&] { throw std::runtime_error("boom"); });
  n.addListener([&] { ran.push_back(2); });
  n.addListener([&] { ran.push_back(3); });
  n.addListener([&] { ran.push_back(4); });
  n.notify();
  t.pump();
  // The throwing listener uses up one of the four places in this frame, which leaves listener 4
  // for the next.
  EXPECT_EQ(ran, (std::vector<int>{0, 2, 3}));
  t.pump();
  EXPECT_EQ(ran, (std::vector<int>{0, 2, 3, 4}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].context, QStringLiteral("while notifying StaggeredNotifier listeners"));
  tk::ErrorReporter::setHandler(previous);
}

TEST(StaggeredNotifier, NothingRunsAfterDispose) {
  Tester t({100, 100});
  int ran = 0;
  {
    StaggeredNotifier n;
    // Six listeners against four per frame leave two still waiting when dispose is called.
    for (int i = 0; i < 6; ++i) n.addListener([&] { ++ran; });
    n.notify();
    t.pump();
    EXPECT_EQ(ran, 4);
    n.dispose();
    // Both calls are accepted after dispose and have no effect.
    n.notify();
    n.schedule([&] { ++ran; });
    EXPECT_FALSE(n.hasListeners());
  }
  // The notifier is destroyed by now, so these frames also show that none of its leftover work is
  // run.
  t.pump();
  t.pump();
  EXPECT_EQ(ran, 4);
}

TEST(SecondClock, TicksOnlyWhileListenedShownAndResumed) {
  Tester t({100, 100});
  SecondClock clock;
  EXPECT_FALSE(clock.running());
  int ticks = 0;
  const int token = clock.addListener([&] { ++ticks; });
  EXPECT_TRUE(clock.running());
  t.pump(tk::ms(999));
  // This pump adds no time; it gives a tick that is due a frame in which to reach the listener.
  t.pump();
  EXPECT_EQ(ticks, 0);
  t.pump(tk::ms(1));
  t.pump();
  EXPECT_EQ(ticks, 1);

  // Background: stopped; back in front: woken at once, then every second again.
  clock.setResumed(false);
  EXPECT_FALSE(clock.running());
  t.pump(tk::ms(5000));
  t.pump();
  EXPECT_EQ(ticks, 1);
  clock.setResumed(true);
  EXPECT_TRUE(clock.running());
  // No time has passed since resuming, so the second tick comes from the return itself and not
  // from the timer.
  t.pump();
  EXPECT_EQ(ticks, 2);
  t.pump(tk::ms(1000));
  t.pump();
  EXPECT_EQ(ticks, 3);

  // Hidden, then the last listener gone: no timer.
  clock.setShown(false);
  EXPECT_FALSE(clock.running());
  clock.setShown(true);
  EXPECT_TRUE(clock.running());
  clock.removeListener(token);
  EXPECT_FALSE(clock.running());
  clock.dispose();
}

TEST(TrackerClock, OffersItsClockBelowAndFollowsTickerModeAndLifecycle) {
  Tester t({100, 100});
  // A marker that is never dereferenced: finding null afterwards proves that the probe overwrote
  // it.
  SecondClock* found = reinterpret_cast<SecondClock*>(1);
  t.pumpView(tk::mk<ClockProbe>(&found));
  EXPECT_EQ(found, nullptr);

  t.pumpView(tk::mk<tk::TickerMode>(true, tk::mk<TrackerClock>(tk::mk<ClockProbe>(&found))));
  ASSERT_NE(found, nullptr);
  int ticks = 0;
  found->addListener([&] { ++ticks; });
  EXPECT_TRUE(found->running());
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::paused);
  EXPECT_FALSE(found->running());
  t.binding().platform().setLifecycleState(tk::AppLifecycleState::resumed);
  EXPECT_TRUE(found->running());
  t.pump();
  // Again no second has passed; this is the wake-up on resuming.
  EXPECT_EQ(ticks, 1);
  // Only the ticker mode differs from the tree above and the app is still resumed, so neither the
  // lifecycle nor a missing TrackerClock explains the stop.
  t.pumpView(tk::mk<tk::TickerMode>(false, tk::mk<TrackerClock>(tk::mk<ClockProbe>(&found))));
  EXPECT_FALSE(found->running());
}
