#include "helper/service/hub/helper_log.h"

namespace ks::helper {

void HelperLog::append(std::string line) {
  std::lock_guard lock(mutex_);
  while (lines_.size() >= kCapacity) lines_.pop_front();
  lines_.push_back(std::move(line));
}

std::vector<std::string> HelperLog::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace ks::helper
