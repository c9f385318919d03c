// "filter.validate" over the real pipe, through the controller: each backtick part compiled,
// patterns past the limits refused, good filters absent from the answer.
#include "tests/support/core_home.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/core/controller.h"
#include "verdane/features/form/filter_expressions.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

TEST(StandinFilterValidate, VerdictPerFilter) {
  kstest::app();
  kstest::StartedStandinCore started;
  auto& core = started.core;

  const QList<QString> filters{
      "HK|港",            // fine
      "(?i)jp`[",          // second part does not compile
      "",                  // empty: nothing to compile
      "a``b",              // empty parts between backticks are skipped
      "(a",                // does not compile
      "x`(a+)+$",          // backtracks past the limits on a long name
      "(?<=\\d)x",         // PCRE2 syntax
  };
  const QMap<int64_t, QString> verdict = kstest::syncWait(core.controller->validateFilters(filters));
  EXPECT_EQ(verdict.keys(), (QList<int64_t>{1, 4, 5}));
  EXPECT_TRUE(verdict.value(1).contains("`[`")) << verdict.value(1).toStdString();
  EXPECT_TRUE(verdict.value(5).contains("limits")) << verdict.value(5).toStdString();
  // An empty list is answered without asking.
  EXPECT_TRUE(kstest::syncWait(core.controller->validateFilters({})).isEmpty());
  // The editors' check gives the same verdict.
  EXPECT_EQ(kstest::syncWait(features::checkFilters(core.controller.get(), filters)), verdict);
}

TEST(StandinFilterValidate, UnknownWhenTheCoreIsNotConnected) {
  kstest::app();
  QTemporaryDir home;
  kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH);
  kstest::StandinCoreProcess core(home.path());  // never started
  EXPECT_EQ(kstest::syncWait(features::checkFilters(core.controller.get(), {"(a"})), std::nullopt);
}
