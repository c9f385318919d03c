#pragma once
// A latest-wins background computation: each run replaces the pending input, one drain at a
// time computes in a worker, and only the answer of the newest request reaches the receiver.
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include "platform/state/container.h"
#include <functional>

namespace ks {

template <class In, class Out>
class LatestCompute {
 public:
  // compute runs in a worker on its own copy of the input; receiver runs on the UI thread.
  LatestCompute(Out (*compute)(In), std::function<void(Out)> receiver) : s_(std::make_shared<State>()) {
    s_->compute = compute;
    s_->receiver = std::move(receiver);
  }
  // Dropping the object drops any answer still being computed.
  ~LatestCompute() { s_->alive = false; }
  LatestCompute(const LatestCompute&) = delete;
  LatestCompute& operator=(const LatestCompute&) = delete;

  void run(In input) {
    s_->pending = std::move(input);
    s_->generation.advance();
    if (!s_->draining) rt::spawn(drain(s_), QStringLiteral("latest compute"));
  }
  // Drops the pending input and the answer of a running computation.
  void cancel() {
    s_->pending.reset();
    s_->generation.advance();
  }
  bool isDraining() const { return s_->draining; }

 private:
  struct State {
    Out (*compute)(In) = nullptr;
    std::function<void(Out)> receiver;
    std::optional<In> pending;
    rt::Generation generation;
    bool draining = false;
    bool alive = true;
  };
  static QCoro::Task<void> drain(std::shared_ptr<State> s) {
    s->draining = true;
    while (s->alive && s->pending) {
      In input = std::move(*s->pending);
      s->pending.reset();
      const rt::Generation::Token token = s->generation.current();
      try {
        auto work = rt::inWorker(s->compute, std::move(input));
        Out out = co_await std::move(work);
        // A failing receiver must not end the drain: later runs would never be computed.
        if (s->alive && s->generation.isCurrent(token)) s->receiver(std::move(out));
      } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        commonPrint().log(QStringLiteral("Background compute failed: ") + rt::errorText(failure) + QStringLiteral(", ") +
                              failureStackTrace(failure),
                          LogLevel::warning);
      }
    }
    s->draining = false;
  }
  std::shared_ptr<State> s_;
};

// A computation whose answers become `owner`'s state while that instance is mounted; a rebuild or
// disposal of the cell drops the pending input and a running computation's answer. Call in build.
template <class In, class Out>
std::shared_ptr<LatestCompute<In, Out>> latestComputeOf(sc::NotifierCore<Out>& owner, sc::Ref& ref, Out (*compute)(In)) {
  std::weak_ptr<sc::NotifierCore<Out>> weak = owner.weak_from_this();
  auto made = std::make_shared<LatestCompute<In, Out>>(compute, [weak](Out next) {
    if (auto self = weak.lock(); self && self->mounted()) self->setState(std::move(next));
  });
  std::weak_ptr<LatestCompute<In, Out>> check = made;
  ref.onDispose([check] {
    if (auto c = check.lock()) c->cancel();
  });
  return made;
}

}  // namespace ks
