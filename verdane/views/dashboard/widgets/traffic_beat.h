#pragma once
// The traffic beat of a polled card: while the proxy runs, a card's newest update is held back
// until the next traffic sample (at most 1500 ms), so every card changes with the speed figures.
// The card's state owns one beat and destroys it when it is disposed.
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include <functional>
#include <optional>

namespace ks::views {

class TrafficBeat {
 public:
  static constexpr rt::Millis kFallback{1500};
  // Listens to `container` (not owned, outlives the beat) without rebuilding anything.
  explicit TrafficBeat(sc::Container& container);
  ~TrafficBeat();
  TrafficBeat(const TrafficBeat&) = delete;
  TrafficBeat& operator=(const TrafficBeat&) = delete;

  // Runs `update` at the next beat: at once before the first shown update or while the proxy is
  // stopped; else held (only the newest survives) until the next sample, the stop, or 1500 ms.
  void showOnBeat(std::function<void()> update);
  bool holding() const { return bool(pending_); }

 private:
  void show(std::function<void()> update);
  void showPending();
  sc::Container& container_;
  bool hasShown_ = false;
  std::function<void()> pending_;
  std::optional<rt::Timer> timer_;
  sc::Subscription samples_, stopped_;
};

}  // namespace ks::views
