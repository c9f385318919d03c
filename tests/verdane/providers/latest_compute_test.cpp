// The latest-wins background runner on the virtual clock: only the newest input's answer is
// delivered, a waiting input is replaced, cancel drops the answer in flight, and a failing
// computation or receiver is logged without stopping later runs.
#include "platform/base/logger.h"
#include "tests/support/log_capture.h"
#include "platform/runtime/runtime.h"
#include "verdane/providers/checks_latest.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace ks {
namespace {

// Workers wait here until the test lets their input through.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  std::set<int> open;
  std::vector<int> started;
};
Gate& gate() {
  static Gate g;
  return g;
}

int held(int x) {
  Gate& g = gate();
  std::unique_lock lock(g.m);
  g.started.push_back(x);
  g.cv.wait(lock, [&] { return g.open.count(x) > 0; });
  if (x < 0) throw std::runtime_error("boom");
  return x * 10;
}

class LatestComputeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gate& g = gate();
    std::lock_guard lock(g.m);
    g.open.clear();
    g.started.clear();
    commonPrint().setSink([this](LogLevel level, const QString& line) {
      if (level == LogLevel::warning) warnings << line;
    });
  }
  void TearDown() override { commonPrint().setSink({}); }
  void waitStarted(int x) {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard lock(gate().m);
        const auto& s = gate().started;
        if (std::find(s.begin(), s.end(), x) != s.end()) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "input " << x << " never started";
  }
  void release(int x) {
    {
      std::lock_guard lock(gate().m);
      gate().open.insert(x);
    }
    gate().cv.notify_all();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      loop.waitForWorkers();
      loop.runUntilIdle();
    }
  }
  std::vector<int> started() {
    std::lock_guard lock(gate().m);
    return gate().started;
  }

  rt::TestLoop loop;
  std::vector<int> delivered;
  QStringList warnings;
};

TEST_F(LatestComputeTest, RunsWhileOneComputesReplaceEachOtherAndOnlyTheNewestIsDelivered) {
  LatestCompute<int, int> c(&held, [this](int v) { delivered.push_back(v); });
  c.run(1);
  ASSERT_NO_FATAL_FAILURE(waitStarted(1));
  c.run(2);
  c.run(3);
  release(1);
  release(3);
  release(2);
  settle();
  ASSERT_NO_FATAL_FAILURE(waitStarted(3));
  settle();
  EXPECT_EQ(delivered, (std::vector<int>{30}));
  EXPECT_EQ(started(), (std::vector<int>{1, 3})) << "the replaced input is never computed";
  EXPECT_FALSE(c.isDraining());
}

TEST_F(LatestComputeTest, CancelDropsTheAnswerInFlightAndALaterRunStartsAfresh) {
  LatestCompute<int, int> c(&held, [this](int v) { delivered.push_back(v); });
  c.run(4);
  ASSERT_NO_FATAL_FAILURE(waitStarted(4));
  c.cancel();
  release(4);
  settle();
  EXPECT_TRUE(delivered.empty());
  c.run(5);
  release(5);
  settle();
  EXPECT_EQ(delivered, (std::vector<int>{50}));
}

TEST_F(LatestComputeTest, FailuresAreLoggedAndLaterRunsStillWork) {
  struct Case {
    const char* name;
    int input;
    bool receiverThrows;
    const char* error;
  } cases[] = {{"computation throws", -1, false, "boom"}, {"receiver throws", 6, true, "receiver"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    warnings.clear();
    delivered.clear();
    bool throwOnce = k.receiverThrows;
    LatestCompute<int, int> c(&held, [&](int v) {
      if (throwOnce) {
        throwOnce = false;
        throw std::runtime_error("receiver");
      }
      delivered.push_back(v);
    });
    c.run(k.input);
    release(k.input);
    settle();
    ASSERT_EQ(warnings.size(), 1);
    // The error, ", " and the trace of where it was thrown.
    const QString& line = warnings.first();
    const QString head = QStringLiteral("Background compute failed: ") + QLatin1String(k.error) + QStringLiteral(", ");
    EXPECT_TRUE(kstest::isHeadThenTrace(line.mid(line.indexOf(QStringLiteral("Background compute failed: "))), head))
        << line.toStdString();
    EXPECT_FALSE(c.isDraining());
    c.run(7);
    release(7);
    settle();
    EXPECT_EQ(delivered, (std::vector<int>{70}));
  }
}

}  // namespace
}  // namespace ks
