// The frame stopwatch: read while painting, on the tester's virtual clock.
#include "platform/toolkit/scheduler/frame_stopwatch.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

// Paints one square per step until its stopwatch reads the budget, as a paint pass that leaves
// the rest of its work to a later frame does.
struct BudgetedPainter : CustomPainter {
  int steps = 40;
  Duration budget = Duration(3500);
  int painted = 0;
  std::vector<Duration> readings;
  void paint(Canvas& c, Size) override {
    FrameStopwatch frame;
    painted = 0;
    readings.clear();
    for (int i = 0; i < steps; ++i) {
      readings.push_back(frame.elapsed());
      if (frame.reached(budget)) break;
      c.drawRect(Rect::fromLTWH(i * 5.0, 0, 4, 4), Paint::fill(colors::blue));
      ++painted;
    }
  }
};

TEST(FrameStopwatch, APaintReadsTheVirtualClock) {
  Tester t({200, 20});
  struct Case {
    Duration costPerRead;
    int painted;
  };
  // Each paint step reads the clock twice (elapsed, then reached).
  const Case cases[] = {{Duration(0), 40}, {Duration(100), 17}, {Duration(1000), 1}, {Duration(4000), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.costPerRead.count());
    t.setFrameClockCostPerRead(c.costPerRead);
    auto painter = std::make_shared<BudgetedPainter>();  // a new painter paints again
    t.pumpView(mk<CustomPaint>(painter, ViewPtr{}, Size{200, 20}));
    EXPECT_EQ(painter->painted, c.painted);
    // The squares painted show; the first one left out does not.
    QImage img = t.renderToImage();
    if (c.painted > 0) {
      EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {(c.painted - 1) * 5.0 + 2, 2}), colors::blue));
    }
    if (c.painted < 40) { EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {c.painted * 5.0 + 2, 2}), colors::white)); }
    // What the paint read only grows, by the cost of each reading.
    for (size_t i = 1; i < painter->readings.size(); ++i) EXPECT_GE(painter->readings[i], painter->readings[i - 1]);
  }
  t.setFrameClockCostPerRead(Duration(0));
}

TEST(FrameStopwatch, TimeStandsStillInAPaintUntilTheTestMovesIt) {
  Tester t({20, 20});
  FrameStopwatch w;
  EXPECT_EQ(w.elapsed(), Duration(0));
  t.pump(ms(5));
  EXPECT_EQ(w.elapsed(), ms(5));
  EXPECT_TRUE(w.reached(ms(5)));
  EXPECT_FALSE(w.reached(ms(6)));
  w.restart();
  EXPECT_EQ(w.elapsed(), Duration(0));
}

TEST(FrameStopwatch, OutsideTheTesterTheSteadyClockRuns) {
  Duration before;
  {
    Tester t({20, 20});
    before = FrameClock::now();
  }
  // The tester restored the steady clock: far from the virtual time it showed, and monotonic.
  Duration a = FrameClock::now(), b = FrameClock::now();
  EXPECT_NE(a, before);
  EXPECT_GE(b, a);
}

}  // namespace
