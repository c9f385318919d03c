#pragma once
// Where failures were thrown from: C++ failures carry no stack of their own, so while recording is
// on every throw notes the stack it was thrown from, and the failure screen and log lines show it.
#include <QString>
#include <exception>

namespace ks {

// Turns the recording on or off (start-up keeps it on until the app runs). Off costs a throw one
// check of a flag.
void recordThrowStacks(bool on);
// The stack `e` was thrown with, one frame a line, innermost first ("#0 ..."); empty when none was
// recorded (recording off, or a platform without it).
QString throwStackOf(const std::exception& e);
// The stack trace of a failure for a log line: where it was thrown when that was recorded, else
// the caller's stack (where the failure is met); empty only on a platform without stacks.
QString failureStackTrace(std::exception_ptr e);

}  // namespace ks
