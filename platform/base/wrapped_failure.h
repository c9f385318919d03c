#pragma once
// A failure that wraps the one it came from (a lifecycle failure, its launcher's error). Failures
// inherit it beside their exception class; readers find it by a cast and look into the cause.
#include <exception>

namespace ks {

class WrapsFailure {
 public:
  virtual ~WrapsFailure() = default;
  // The wrapped failure; none when there is none.
  virtual std::exception_ptr wrappedFailure() const = 0;
};

}  // namespace ks
