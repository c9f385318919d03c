/*
 * Checks the order in which SerialTaskScheduler and TaskPool start their tasks, with tasks that
 * stop at gates the test opens by hand. After each gate the test spins the Qt loop and compares
 * the log of starts, so no timing is involved. Failing tasks are included to show that the ones
 * behind them still run.
 */
#include "tests/support/qt_loop.h"
#include "verdane/common/storage/task_queue.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace ks::storage;

namespace {

using kstest::app;

// A future that the test completes by hand.
struct Gate {
  // Shared, because a QPromise cannot be copied: copies of a Gate open the same future.
  std::shared_ptr<QPromise<void>> p = std::make_shared<QPromise<void>>();
  Gate() { p->start(); }
  QFuture<void> future() const { return p->future(); }
  void open() { p->finish(); }
};

// One resumed coroutine can queue events for the next, hence several passes. The fixed count
// returns even while tasks still wait at a gate.
void spin() {
  for (int i = 0; i < 20; ++i) app().processEvents();
}

}  // namespace

TEST(SerialTaskScheduler, RunsInOrderAndSurvivesFailures) {
  app();
  SerialTaskScheduler s;
  QStringList log;
  Gate slow;
  auto f1 = s.run([&]() -> QCoro::Task<int> {
    log << "1 start";
    co_await slow.future();
    log << "1 end";
    co_return 1;
  });
  auto f2 = s.run([&]() -> QCoro::Task<int> {
    log << "2";
    throw std::runtime_error("boom");
    co_return 2;
  });
  auto f3 = s.run([&]() -> QCoro::Task<int> {
    log << "3";
    co_return 3;
  });
  bool idle = false;
  auto waitIdle = [&]() -> QCoro::Task<void> {
    co_await s.waitForIdle();
    idle = true;
  };
  auto waiter = waitIdle();
  spin();
  EXPECT_EQ(log, QStringList{"1 start"});
  // The running task counts as pending along with the two queued behind it.
  EXPECT_EQ(s.pending(), 3);
  EXPECT_FALSE(idle);
  slow.open();
  spin();
  EXPECT_EQ(log, (QStringList{"1 start", "1 end", "2", "3"}));
  EXPECT_EQ(f1.result(), 1);
  EXPECT_THROW(f2.result(), std::runtime_error);
  EXPECT_EQ(f3.result(), 3);
  EXPECT_TRUE(idle);
  EXPECT_EQ(s.pending(), 0);
}

TEST(TaskPool, BoundsAndHandsSlotsOverInArrivalOrder) {
  app();
  TaskPool pool(2);
  EXPECT_EQ(pool.idleSlots(), 2);
  QList<Gate> gates(5);
  QStringList started;
  std::vector<QCoro::Task<int>> tasks;
  for (int i = 0; i < 5; ++i)
    tasks.push_back(pool.run([&, i]() -> QCoro::Task<int> {
      started << QString::number(i);
      co_await gates[i].future();
      if (i == 0) throw std::runtime_error("first fails");
      co_return i;
    }));
  spin();
  EXPECT_EQ(started, (QStringList{"0", "1"}));
  EXPECT_EQ(pool.idleSlots(), 0);
  // Task 0 ends by throwing, yet its slot still passes to task 2.
  gates[0].open();
  spin();
  EXPECT_EQ(started, (QStringList{"0", "1", "2"}));
  gates[2].open();
  gates[1].open();
  spin();
  EXPECT_EQ(started, (QStringList{"0", "1", "2", "3", "4"}));
  gates[3].open();
  gates[4].open();
  spin();
  EXPECT_EQ(pool.running(), 0);
  EXPECT_EQ(pool.idleSlots(), 2);
  // Only completion is checked, since task 0 holds an exception instead of a value.
  for (const auto& t : tasks) EXPECT_TRUE(t.isReady());
}
