/*
 * Checks the debouncer, throttler and retry helper of rt against exact clock readings. The tests
 * schedule work, move the fixture's loop forward with advance() and compare what ran, and when,
 * with fixed lists. Failures of scheduled work are read back from the fixture's warnings list. The
 * retry test counts its attempts in file-level variables, which have to be reset before each case.
 */
#include "platform/runtime/timing.h"
#include "tests/support/state_test.h"
#include "tests/support/log_capture.h"
#include "platform/base/record.h"

namespace {

using kstest::StateTest;

enum class FunctionTag { savePreferences, applyProfile, changeProxy, logs };
KS_ENUM(FunctionTag, KS_E(savePreferences), KS_E(applyProfile), KS_E(changeProxy), KS_E(logs))

struct GroupKey {
  FunctionTag tag;
  QString group;
  KS_RECORD(GroupKey, KS_F(tag), KS_F(group))
};

TEST_F(StateTest, DebouncerRunsTheLastCallOnceAfterTheQuietTime) {
  rt::Debouncer d;
  QStringList runs;
  for (int i = 1; i <= 3; ++i) {
    // The calls come at 0, 100 and 200, each replacing the one before. The last runs at 800, so
    // the default quiet time is 600 ms, counted from the last call.
    d.call(FunctionTag::savePreferences, [&runs, i] { runs << QStringLiteral("save %1 at %2").arg(i).arg(rt::Clock::now()); });
    loop->advance(100);
  }
  loop->advance(1000);
  EXPECT_EQ(runs, QStringList({"save 3 at 800"}));

  // Record keys keep groups apart; cancel drops a call; flush runs one at once.
  runs.clear();
  d.call(GroupKey{FunctionTag::changeProxy, "A"}, [&] { runs << "A"; });
  d.call(GroupKey{FunctionTag::changeProxy, "B"}, [&] { runs << "B"; });
  d.call(GroupKey{FunctionTag::changeProxy, "B"}, [&] { runs << "B again"; });
  d.call(FunctionTag::savePreferences, [&] { runs << "cancelled"; });
  d.cancel(FunctionTag::savePreferences);
  d.call(FunctionTag::applyProfile, [&] { runs << "flushed"; }, 5000);
  EXPECT_TRUE(d.isPending(FunctionTag::applyProfile));
  d.flush(FunctionTag::applyProfile);
  EXPECT_EQ(runs, QStringList({"flushed"}));
  EXPECT_FALSE(d.isPending(FunctionTag::applyProfile));
  // Goes past the 5000 ms asked for applyProfile: flush has used that call up, so it does not run
  // a second time.
  loop->advance(6000);
  EXPECT_EQ(runs, QStringList({"flushed", "A", "B again"}));
}

QCoro::Task<> failingTask() {
  co_await rt::sleep(10);
  throw ks::AppException("io", "disk full");
}

TEST_F(StateTest, FailuresOfScheduledCallsAreLoggedOnce) {
  struct Case {
    const char* what;
    std::function<void()> schedule;
    const char* warning;
  };
  const Case cases[] = {
      {"throwing debounced call",
       [] { rt::debouncer().call(FunctionTag::savePreferences, rt::ScheduledFn([] { throw ks::AppException("io", "disk full"); })); },
       "[APP] Scheduled task FunctionTag.savePreferences failed: disk full, "},
      {"failing debounced task", [] { rt::debouncer().call(FunctionTag::savePreferences, rt::ScheduledTask(&failingTask)); },
       "[APP] Scheduled task FunctionTag.savePreferences failed: disk full, "},
      {"failing throttled task", [] { rt::throttler().call(FunctionTag::logs, rt::ScheduledTask(&failingTask), 300, true); },
       "[APP] Scheduled task FunctionTag.logs failed: disk full, "},
  };
  for (const auto& tc : cases) {
    warnings.clear();
    tc.schedule();
    // Long enough for the 600 ms quiet time plus the 10 ms that failingTask sleeps before it
    // throws.
    loop->advance(5000);
    ASSERT_EQ(warnings.size(), 1) << tc.what;
    EXPECT_TRUE(kstest::isHeadThenTrace(warnings[0], QString::fromUtf8(tc.warning))) << tc.what << ": " << warnings[0].toStdString();
  }
  // The app's own short text of a failure, once start-up has given it.
  rt::setScheduledFailureText([](std::exception_ptr) { return QStringLiteral("io: disk full"); });
  warnings.clear();
  rt::debouncer().call(FunctionTag::savePreferences, rt::ScheduledTask(&failingTask));
  loop->advance(5000);
  // The text hook outlives this test, so it is taken out before the ASSERT, which returns early on
  // failure and would leave it set for later tests.
  rt::setScheduledFailureText({});
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(kstest::isHeadThenTrace(warnings[0], "[APP] Scheduled task FunctionTag.savePreferences failed: io: disk full, "))
      << warnings[0].toStdString();
}

TEST_F(StateTest, ThrottlerLeadingAndTrailing) {
  rt::Throttler t;
  QList<rt::Millis> leading;
  struct At {
    rt::Millis at;
    bool dropped;
  };
  // The call at 0 opens a 3000 ms window. The one at 1000 falls inside it and is dropped, which
  // call() reports as true; 3500 lies past it and runs at once.
  const At calls[] = {{0, false}, {1000, true}, {3500, false}};
  rt::Millis now = 0;
  for (const auto& c : calls) {
    loop->advance(c.at - now);
    now = c.at;
    EXPECT_EQ(t.call(FunctionTag::logs, [&] { leading << rt::Clock::now(); }, 3000, true), c.dropped) << c.at;
  }
  EXPECT_EQ(leading, QList<rt::Millis>({0, 3500}));

  QStringList trailing;
  loop->advance(10000);
  const rt::Millis start = rt::Clock::now();
  // Without the leading flag the accepted call waits for the end of its 300 ms window. The call at
  // 100 is dropped, not queued, so "second" is not written.
  EXPECT_FALSE(t.call("connections", [&] { trailing << QStringLiteral("first at %1").arg(rt::Clock::now() - start); }, 300));
  loop->advance(100);
  EXPECT_TRUE(t.call("connections", [&] { trailing << "second"; }, 300));
  loop->advance(1000);
  EXPECT_EQ(trailing, QStringList({"first at 300"}));
}

int tries = 0;
QList<rt::Millis> tryTimes;
QCoro::Task<int> attempt() {
  tryTimes << rt::Clock::now();
  co_return ++tries;
}

QCoro::Task<> runRetry(int max, QString& out) {
  try {
    // True asks for another try whatever the result, so the attempt limit ends the loop and the
    // last result comes back: max 3 gives "3".
    std::function<bool(const int&)> always = [](const int&) { return true; };
    auto task = rt::retry<int>(&attempt, std::move(always), max);
    int r = co_await std::move(task);
    out = QString::number(r);
  } catch (const ks::AppException& e) {
    out = e.message();
  }
}

TEST_F(StateTest, RetryReturnsTheLastResult) {
  struct Case {
    int max;
    const char* result;
    QList<rt::Millis> times;
  };
  const Case cases[] = {
      {3, "3", {0, 200, 400}},
      {1, "1", {0}},
      {0, "retry gave up after 0 attempts", {}},
  };
  for (const auto& tc : cases) {
    tries = 0;
    tryTimes.clear();
    const rt::Millis start = rt::Clock::now();
    QString out;
    auto t = runRetry(tc.max, out);
    loop->advance(2000);
    // The clock runs on from case to case, so the times are made relative to this case's start.
    for (auto& x : tryTimes) x -= start;
    EXPECT_EQ(out, QString::fromUtf8(tc.result));
    EXPECT_EQ(tryTimes, tc.times);
  }
}

}  // namespace
