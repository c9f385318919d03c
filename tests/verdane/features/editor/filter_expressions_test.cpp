// Splitting and joining filter fields, and the verdict when nothing needs asking or the core
// cannot answer.
#include "verdane/features/editor/filter_expressions.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace ks::features;

namespace {

template <class T>
T run(QCoro::Task<T> task) {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return QCoro::waitFor(std::move(task));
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
