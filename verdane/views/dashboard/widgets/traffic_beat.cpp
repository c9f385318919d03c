/*
 * Routes the sample listener, the stop listener and the fallback timer into showPending, which
 * does nothing when no update is held, so the first to come shows it and the others find nothing.
 */
#include "verdane/views/dashboard/widgets/traffic_beat.h"

#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"

namespace ks::views {

TrafficBeat::TrafficBeat(sc::Container& container) : container_(container) {
  samples_ = container_.listen(trafficsProvider, [this](const auto&, const auto&) { showPending(); });
  stopped_ = container_.listen(sc::select(runTimeProvider, [](const std::optional<int64_t>& t) { return !t.has_value(); }),
                               [this](const auto&, bool stopped) {
                                 if (stopped) showPending();
                               });
}

TrafficBeat::~TrafficBeat() {
  timer_.reset();
  pending_ = nullptr;
}

void TrafficBeat::showOnBeat(std::function<void()> update) {
  if (hasShown_ && container_.read(runTimeProvider).has_value()) {
    pending_ = std::move(update);
    // A newer update replaces the held one but does not restart the timer, so frequent updates
    // cannot stretch the wait.
    if (!timer_) timer_.emplace(rt::Timer::once(kFallback, [this] { showPending(); }));
    return;
  }
  show(std::move(update));
}

void TrafficBeat::show(std::function<void()> update) {
  // Everything is cleared before the update runs, so the update may itself call showOnBeat.
  pending_ = nullptr;
  timer_.reset();
  hasShown_ = true;
  if (update) update();
}

void TrafficBeat::showPending() {
  if (!pending_) return;
  std::function<void()> update = std::move(pending_);
  show(std::move(update));
}

}  // namespace ks::views
