#include "verdane/core/waits.h"

namespace ks::core {

bool FirstSettled::await_ready() {
  for (size_t i = 0; i < futures_.size(); ++i)
    if (futures_[i].isDone()) {
      result_ = int(i);
      return true;
    }
  if (limit_ && limit_->count() <= 0) {
    result_ = -1;
    return true;
  }
  return false;
}

void FirstSettled::await_suspend(std::coroutine_handle<> h) {
  auto ctl = std::make_shared<Ctl>();
  ctl_ = ctl;
  // Only the first of the callbacks resumes; the others find it fired and do nothing.
  auto fire = [h, ctl](int index) {
    if (ctl->fired) return;
    ctl->fired = true;
    ctl->result = index;
    ctl->timer.cancel();
    h.resume();
  };
  for (size_t i = 0; i < futures_.size(); ++i) futures_[i].onSettled([fire, i] { fire(int(i)); });
  if (limit_) ctl->timer = rt::Timer::once(limit_->count(), [fire] { fire(-1); });
}

}  // namespace ks::core
