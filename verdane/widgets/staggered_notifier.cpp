/*
 * Queues callbacks as number tokens and runs them a few per frame, so that many listeners do not
 * all work in one frame. `pendingSet_` says what still has to run and `pending_` in which order; a
 * frame is requested while something waits. SecondClock feeds such a notifier from a timer, and
 * the state of TrackerClock switches that timer by visibility and app lifecycle and offers the
 * clock to the views below.
 */
#include "verdane/widgets/staggered_notifier.h"

#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/ticker_mode.h"

namespace ks::widgets {

int StaggeredNotifier::addListener(std::function<void()> l) {
  // One counter numbers listeners and one-time callbacks, so a token never names both. It is given
  // out even after disposal, when nothing is stored.
  const int token = next_++;
  if (!disposed_) listeners_.emplace(token, std::move(l));
  return token;
}

void StaggeredNotifier::removeListener(int token) {
  listeners_.erase(token);
  // The token stays in `pending_`; flush skips it there because it is gone from the set.
  pendingSet_.erase(token);
}

void StaggeredNotifier::notify() {
  if (disposed_) return;
  for (const auto& [token, fn] : listeners_)
    if (pendingSet_.insert(token).second) pending_.push_back(token);
  scheduleFrame();
}

void StaggeredNotifier::schedule(std::function<void()> callback) {
  if (disposed_) return;
  const int token = next_++;
  once_.emplace(token, std::move(callback));
  pendingSet_.insert(token);
  pending_.push_back(token);
  scheduleFrame();
}

void StaggeredNotifier::dispose() {
  disposed_ = true;
  *alive_ = false;
  listeners_.clear();
  once_.clear();
  pending_.clear();
  pendingSet_.clear();
}

void StaggeredNotifier::scheduleFrame() {
  if (scheduled_ || pendingSet_.empty() || disposed_) return;
  scheduled_ = true;
  auto& scheduler = tk::Scheduler::instance();
  scheduler.scheduleFrameCallback([this, alive = std::weak_ptr<bool>(alive_)](tk::Duration) {
    if (alive.expired() || !*alive.lock()) return;
    // Cleared before the flush, which could not ask for the next frame otherwise.
    scheduled_ = false;
    flush();
  });
  scheduler.scheduleFrame();
}

void StaggeredNotifier::flush() {
  // A callback may dispose or destroy this notifier, so the weak flag is tested before members are
  // touched again. Ten waiting callbacks run as 4, 4 and 2 over three frames.
  std::weak_ptr<bool> alive = alive_;
  for (int ran = 0; ran < kBatch;) {
    if (alive.expired() || disposed_ || pendingSet_.empty()) break;
    const int token = pending_.front();
    pending_.pop_front();
    if (!pendingSet_.erase(token)) continue;  // removed while waiting
    std::function<void()> fn;
    if (auto once = once_.find(token); once != once_.end()) {
      // Taken out before it runs, so it cannot run a second time.
      fn = std::move(once->second);
      once_.erase(once);
    } else if (auto l = listeners_.find(token); l != listeners_.end()) {
      // A copy, since a listener may remove itself while running and would destroy the function
      // being run.
      fn = l->second;
    } else {
      continue;
    }
    ++ran;
    tk::guarded(QStringLiteral("widgets"), QStringLiteral("while notifying StaggeredNotifier listeners"), fn);
  }
  if (!alive.expired() && *alive.lock()) scheduleFrame();
}

int SecondClock::addListener(std::function<void()> l) {
  const int token = ticker_.addListener(std::move(l));
  update();
  return token;
}

void SecondClock::removeListener(int token) {
  ticker_.removeListener(token);
  update();
}

void SecondClock::setShown(bool shown) {
  change([&] { shown_ = shown; });
}

void SecondClock::setResumed(bool resumed) {
  change([&] { resumed_ = resumed; });
}

void SecondClock::dispose() {
  timer_.cancel();
  ticker_.dispose();
}

void SecondClock::update() {
  if (ticker_.hasListeners() && shown_ && resumed_) {
    // A running timer is left alone, so that another listener does not put off the next tick.
    if (!timer_.isActive()) timer_ = rt::Timer::periodic(1000, [this] { ticker_.notify(); });
  } else {
    timer_.cancel();
    timer_ = rt::Timer();
  }
}

namespace {

class ClockScope : public tk::InheritedView {
 public:
  ClockScope(SecondClock* clock, tk::ViewPtr child) : tk::InheritedView(std::move(child)), clock(clock) {}
  // The clock pointer stays the same for the life of the state, so there is nothing to tell the
  // views below.
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  SecondClock* clock;
};

class TrackerClockState : public tk::State<TrackerClock>, public tk::PlatformObserver {
 public:
  void initState() override {
    if (auto* b = tk::Binding::instance()) {
      platform_ = &b->platform();
      platform_->addObserver(this);
      const auto state = platform_->lifecycleState();
      // An unknown lifecycle state counts as resumed; otherwise the clock would stand still until
      // the first change.
      clock_.setResumed(!state || *state == tk::AppLifecycleState::resumed);
    }
  }
  void didChangeDependencies() override { clock_.setShown(tk::TickerMode::of(context())); }
  void didChangeAppLifecycleState(tk::AppLifecycleState state) override {
    clock_.setResumed(state == tk::AppLifecycleState::resumed);
  }
  void dispose() override {
    if (platform_) platform_->removeObserver(this);
    platform_ = nullptr;
    clock_.dispose();
  }
  tk::ViewPtr build(tk::BuildContext&) override { return std::make_shared<ClockScope>(&clock_, view().child); }

 private:
  SecondClock clock_;
  tk::PlatformDispatcher* platform_ = nullptr;
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerClock::createState() const { return std::make_unique<TrackerClockState>(); }

SecondClock* TrackerClock::of(tk::BuildContext& ctx) {
  const auto* scope = ctx.find<ClockScope>();
  return scope ? scope->clock : nullptr;
}

}  // namespace ks::widgets
