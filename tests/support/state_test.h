#pragma once
// Shared fixture: virtual time and a recording uncaught-error sink.
#include "platform/runtime/runtime.h"
#include "platform/base/logger.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace kstest {

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop = std::make_unique<rt::TestLoop>();
    rt::setUncaughtErrorSink([this](const QString& label, std::exception_ptr e) {
      uncaught << label + QStringLiteral(": ") + rt::errorText(e);
    });
    ks::commonPrint().setConsoleLevel(ks::LogLevel::silent);
    ks::commonPrint().setSink([this](ks::LogLevel level, const QString& line) {
      if (level >= ks::LogLevel::warning) warnings << line;
    });
  }
  void TearDown() override {
    loop.reset();
    rt::setUncaughtErrorSink({});
    ks::commonPrint().setSink({});
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QStringLiteral("\n")).toStdString();
  }
  // Expected uncaught errors are taken out so TearDown does not fail on them.
  QStringList takeUncaught() {
    QStringList out = uncaught;
    uncaught.clear();
    return out;
  }

  std::unique_ptr<rt::TestLoop> loop;
  QStringList uncaught;
  QStringList warnings;
};

}  // namespace kstest
