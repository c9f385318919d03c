// Where failures were thrown from: the stack of a throw while recording is on, also of one carried
// over from another thread, and none while it is off or for a failure never thrown; a log line's
// trace falls back to where the failure is met.
#include "platform/base/throw_stacks.h"
#include "platform/base/errors.h"
#include <QStringList>
#include <exception>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

[[gnu::noinline]] void throwFromDeepInside(int depth) {
  if (depth == 0) throw ks::AppException("test", "failed deep inside");
  throwFromDeepInside(depth - 1);
  asm volatile("");  // no tail call: each level keeps its frame
}

QString stackOfThrow(int depth) {
  try {
    throwFromDeepInside(depth);
  } catch (const std::exception& e) {
    return ks::throwStackOf(e);
  }
  return QStringLiteral("<nothing thrown>");
}

struct RecordingOff {
  ~RecordingOff() { ks::recordThrowStacks(false); }
};

TEST(ThrowStacks, AFailureCarriesTheStackItWasThrownFromWhileRecording) {
  RecordingOff off;
  ks::recordThrowStacks(true);
  const QStringList frames = stackOfThrow(6).split('\n');
  ASSERT_GE(frames.size(), 8) << frames.join('\n').toStdString();  // six levels, the catch, the test
  for (int i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i].startsWith(QStringLiteral("#%1 ").arg(i))) << frames[i].toStdString();
  // Deeper throws give longer stacks: the frames are the throw's, not the catch's.
  EXPECT_EQ(stackOfThrow(10).split('\n').size(), frames.size() + 4);

  // Thrown on another thread and handled here, as a background step's failure is.
  std::exception_ptr carried;
  std::thread([&] {
    try {
      throwFromDeepInside(3);
    } catch (...) {
      carried = std::current_exception();
    }
  }).join();
  try {
    std::rethrow_exception(carried);
  } catch (const std::exception& e) {
    EXPECT_FALSE(ks::throwStackOf(e).isEmpty());
  }

  // A failure made but never thrown has none.
  const std::runtime_error made("never thrown");
  EXPECT_TRUE(ks::throwStackOf(made).isEmpty());

  ks::recordThrowStacks(false);
  EXPECT_TRUE(stackOfThrow(6).isEmpty());
}

std::exception_ptr failureOfThrow(int depth) {
  try {
    throwFromDeepInside(depth);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(ThrowStacks, ALogLineTakesTheThrowsStackElseWhereTheFailureIsMet) {
  RecordingOff off;
  ks::recordThrowStacks(true);
  const std::exception_ptr recorded = failureOfThrow(6);
  QString thrownStack;
  try {
    std::rethrow_exception(recorded);
  } catch (const std::exception& e) {
    thrownStack = ks::throwStackOf(e);
  }
  ASSERT_FALSE(thrownStack.isEmpty());
  EXPECT_EQ(ks::failureStackTrace(recorded), thrownStack);

  ks::recordThrowStacks(false);
  for (const std::exception_ptr& unrecorded : {failureOfThrow(6), std::exception_ptr(),
                                               std::make_exception_ptr(std::runtime_error("never thrown"))}) {
    const QStringList frames = ks::failureStackTrace(unrecorded).split('\n');
    ASSERT_GE(frames.size(), 2);
    for (int i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i].startsWith(QStringLiteral("#%1 ").arg(i)));
    // The caller's stack: this test, not the throw's deeper one.
    EXPECT_LT(frames.size(), thrownStack.split('\n').size());
  }
}

}  // namespace
