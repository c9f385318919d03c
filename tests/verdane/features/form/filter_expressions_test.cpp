// Splitting and joining filter fields, and the verdict when nothing needs asking or the core
// cannot answer.
#include "verdane/features/form/filter_expressions.h"
#include <stdexcept>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace ks::features;

namespace {

// The cases here answer without waiting, so the task has finished when it returns; no event
// loop of its own (this program's views make the GUI application).
template <class T>
QCoro::Task<void> store(QCoro::Task<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}
template <class T>
T run(QCoro::Task<T> task) {
  std::optional<T> out;
  auto running = store(std::move(task), &out);
  if (!out) throw std::logic_error("the verdict waited");
  return std::move(*out);
}

}  // namespace

TEST(FilterExpressions, PartsAndJoin) {
  EXPECT_EQ(filterParts(QString("a`b``c`")), (QList<QString>{"a", "b", "c"}));
  EXPECT_EQ(filterParts(std::nullopt), QList<QString>{});
  EXPECT_EQ(filterParts(QString("")), QList<QString>{});
  EXPECT_EQ(joinFilterParts({"a", "b"}), QString("a`b"));
  EXPECT_EQ(joinFilterParts({}), std::nullopt);
  EXPECT_EQ(joinFilterParts(filterParts(QString("x`y"))), QString("x`y"));
}

TEST(FilterExpressions, CheckWithoutTheCore) {
  // Only empty expressions: an empty verdict at once, without asking.
  const auto empty = run(checkFilters(nullptr, {"", ""}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
  // No core to ask: unknown, not an error.
  EXPECT_EQ(run(checkFilters(nullptr, {"(a"})), std::nullopt);
}
