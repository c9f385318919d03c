/*
 * Runs listener lists that may change while they are being called. Removal during a dispatch only
 * marks an entry dead, and the outermost dispatch erases the dead ones when it ends, so a removal
 * shifts no index under a running loop. The merged variant keeps no callbacks itself: it
 * subscribes the callback to each part and stores the parts' tokens under one of its own.
 */
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tk {

int ChangeNotifier::addListener(std::function<void()> l) {
  int t = nextToken_++;
  entries_.push_back({t, std::move(l), true});
  ++liveCount_;
  return t;
}

void ChangeNotifier::removeListener(int token) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].token == token && entries_[i].live) {
      --liveCount_;
      if (depth_ > 0) entries_[i].live = false;
      else entries_.erase(entries_.begin() + long(i));
      return;
    }
}

void ChangeNotifier::notifyListeners() {
  if (disposed_) return;
  ++depth_;
  size_t n = entries_.size();  // listeners added meanwhile wait for the next dispatch
  for (size_t i = 0; i < n; ++i) {
    if (!entries_[i].live) continue;
    auto fn = entries_[i].fn;  // the entry may move if the vector grows
    // A listener that throws is reported and the loop goes on to the next.
    guarded("foundation", "while dispatching notifications", fn);
  }
  if (--depth_ == 0)
    std::erase_if(entries_, [](const Entry& e) { return !e.live; });
}

void ChangeNotifier::dispose() {
  disposed_ = true;
  entries_.clear();
  liveCount_ = 0;
}

int MergedListenable::addListener(std::function<void()> l) {
  std::vector<int> ts;
  for (auto* p : parts_) ts.push_back(p->addListener(l));
  tokens_.push_back({next_, ts});
  return next_++;
}

void MergedListenable::removeListener(int token) {
  for (auto it = tokens_.begin(); it != tokens_.end(); ++it)
    if (it->first == token) {
      // Token i came from part i, so parts_ must keep its order and length.
      for (size_t i = 0; i < parts_.size(); ++i) parts_[i]->removeListener(it->second[i]);
      tokens_.erase(it);
      return;
    }
}

}  // namespace tk
