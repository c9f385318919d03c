#include "platform/base/console_print.h"
#include <QStringList>
#include <gtest/gtest.h>

using namespace ks;
using namespace std::chrono_literals;

namespace {

struct Console {
  QStringList written;
  ConsolePrint print{[this](const QString& line) { written << line; }};
  ConsolePrint::TimePoint t0{};
};

// A line of n characters that names itself.
QString line(int index, int n = 1024) { return QString::number(index).leftJustified(n, u'.'); }

}  // namespace

TEST(ConsolePrint, WritesUpToTheBudgetAtOnceAndHoldsTheRestForAPause) {
  Console c;
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(c.print.print(line(i), c.t0)) << i;
  EXPECT_EQ(c.written.size(), 12);
  // The budget is spent: the next lines wait one second, in order.
  const auto due = c.print.print(line(12), c.t0 + 10ms);
  ASSERT_TRUE(due);
  EXPECT_EQ(*due, c.t0 + 10ms + ConsolePrint::kPause);
  for (int i = 13; i < 30; ++i) EXPECT_EQ(c.print.print(line(i), c.t0 + 20ms), due);
  EXPECT_EQ(c.written.size(), 12);
  EXPECT_EQ(c.print.pump(c.t0 + 500ms), due) << "nothing before the pause ends";
  EXPECT_EQ(c.written.size(), 12);
  const auto next = c.print.pump(*due);
  EXPECT_EQ(c.written.size(), 24);
  ASSERT_TRUE(next);
  EXPECT_FALSE(c.print.pump(*next));
  ASSERT_EQ(c.written.size(), 30) << "no line is dropped";
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(c.written[i].startsWith(QString::number(i) + u'.')) << i;
}

TEST(ConsolePrint, TheBudgetIsWholeAgainOnlyAfterASecondWithoutWaitingLines) {
  Console c;
  c.print.print(line(0, 8 * 1024), c.t0);
  c.print.print(line(1, 3 * 1024), c.t0 + 900ms);
  EXPECT_EQ(c.written.size(), 2);
  // 11 KiB within the second: one more line still fits, the one after waits.
  EXPECT_FALSE(c.print.print(line(2, 2 * 1024), c.t0 + 950ms));
  EXPECT_TRUE(c.print.print(line(3, 10), c.t0 + 960ms));
  EXPECT_EQ(c.written.size(), 3);

  Console idle;
  idle.print.print(line(0, 11 * 1024), idle.t0);
  idle.print.print(line(1, 2 * 1024), idle.t0 + 1100ms);  // more than a second later: a new budget
  EXPECT_FALSE(idle.print.print(line(2, 9 * 1024), idle.t0 + 1200ms));
  EXPECT_EQ(idle.written.size(), 3);
}

TEST(ConsolePrint, AFlushWritesEveryWaitingLineAtOnce) {
  Console c;
  for (int i = 0; i < 20; ++i) c.print.print(line(i), c.t0);
  ASSERT_EQ(c.written.size(), 12);
  ASSERT_EQ(c.print.waiting(), 8);
  c.print.flush();
  ASSERT_EQ(c.written.size(), 20);
  EXPECT_TRUE(c.written.last().startsWith(QStringLiteral("19.")));
  EXPECT_FALSE(c.print.pump(c.t0 + 2s)) << "nothing is left to write later";
}
