// The helper's retained log: the last 100 lines, in memory only.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ks::helper {

class HelperLog {
 public:
  static constexpr size_t kCapacity = 100;
  void append(std::string line);
  std::vector<std::string> lines() const;  // oldest first

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace ks::helper
