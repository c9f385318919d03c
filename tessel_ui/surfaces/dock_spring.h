#pragma once
// A value that moves toward a target on a damped spring, frame by frame, notifying its listeners
// on every change; the named springs of the dock and of press feedback; the rubber band.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/scheduler/ticker.h"

#include <memory>
#include <optional>

namespace tessel {

// One animated quantity. Owned and disposed by the view state whose ticker provider drives it.
class DockSpring : public tk::ChangeNotifier {
 public:
  DockSpring(tk::TickerProvider* vsync, double value, double rest = 0.001);
  ~DockSpring() override;
  // Starts (or redirects) a simulation from the current value and velocity toward `target`.
  void springTo(const tk::SpringDescription& description, double target);
  // Stops any simulation and sets the value at once.
  void jumpTo(double value);
  double value() const { return value_; }
  // The target while moving, else the value.
  double goal() const { return simulation_ ? target_ : value_; }
  bool isMoving() const { return simulation_ != nullptr; }
  double velocity() const;      // units per second
  double acceleration() const;  // units per second squared
  void dispose() override;

 private:
  void tick(tk::Duration elapsed);
  double value_, target_ = 0, rest_;
  std::shared_ptr<tk::SpringSimulation> simulation_;
  std::optional<tk::SpringDescription> description_;
  double elapsed_ = 0, origin_ = 0;
  std::unique_ptr<tk::Ticker> ticker_;
};

// The named springs (made once).
namespace DockSprings {
const tk::SpringDescription& press();   // 311 stiffness, ratio 0.593
const tk::SpringDescription& track();   // 120 ms, no bounce
const tk::SpringDescription& hover();   // 260 ms, bounce 0.18
const tk::SpringDescription& lift();    // 250 ms, no bounce
const tk::SpringDescription& jelly();   // 100 stiffness, damping 8
const tk::SpringDescription& settle();  // 500 ms, bounce 0.32
const tk::SpringDescription& travel();  // 400 ms, bounce 0.15
const tk::SpringDescription& fade();    // 200 ms, no bounce
const tk::SpringDescription& glowOut(); // 500 ms, no bounce
const tk::SpringDescription& follow();  // 1024 stiffness, damping 57.6
const tk::SpringDescription& glowIn();  // 100 ms, no bounce
}  // namespace DockSprings

// Grows like 0.55·x near zero and approaches `limit` for large |x|, odd in x.
double rubberBand(double x, double limit);

}  // namespace tessel
