#pragma once
// The scaffold search's motion: one clock per scaffold that yields, at every frame, the eighteen
// animated channels the bar search reads (field growth on a spring, fades, swells, the returning
// button's travel and scale). A move begun in mid-flight continues from the current frame and
// from the growth spring's velocity, so no channel jumps.
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/simulation.h"

#include <functional>
#include <memory>
#include <vector>

namespace tk {
class AnimationController;
class TickerProvider;
}  // namespace tk

namespace ks::ui {

class SearchChannel;

// One frame of the search motion; every channel is 0..1 unless its comment says otherwise.
struct SearchFrame {
  double growth = 0;         // field from its origin to its own rectangle (spring: may overshoot)
  double collapse = 0;       // the grouped search segment folding away
  double layerOpacity = 0;   // the bar search layer's surface
  double titleOpacity = 1;   // the title under the search
  double actionsOpacity = 1; // the bar actions under the search
  double sideOpacity = 0;    // views beside the field
  double fieldOpacity = 0;   // the field's content
  double glyphOpacity = 1;   // the glyph of the bar's search button
  double returnSwell = 0;    // extra swell of the returning search button
  double leadingOpacity = 1; // the leading button under the search
  double homing = 0;         // pull toward the leading button's place (compact bars)
  double lift = 0;           // lift of the field, side views and swelling items
  double leadOpacity = 1;    // the action item holding the search button
  double fieldGlyphOpacity = 0;  // the lens drawn over the closing field
  double fieldLift = 0;      // extra lift of the field alone
  double travel = 0;         // a single button's travel toward the field (fraction; may be negative)
  double buttonScale = 1;    // scale of a single search button
  double sideScale = 1;      // scale of the views beside the field

  static SearchFrame closedRest() { return {}; }
  static SearchFrame openRest();
  bool operator==(const SearchFrame&) const = default;
};

// How a closing search runs back to its button.
enum class SearchReturn {
  group,    // grouped search segment, or no measured origin
  morph,    // single button on a wide bar
  droplet,  // single button on a compact bar without a leading button
  pinch,    // single button on a compact bar with a leading button
};

// One move toward open or closed, as functions of the seconds since it began.
class SearchMove {
 public:
  SearchMove(bool opens, SearchReturn kind, SearchFrame from, std::shared_ptr<tk::SpringSimulation> spring,
             double delay)
      : opens(opens), kind(kind), from(from), spring(std::move(spring)), delay(delay) {}
  bool opens;
  SearchReturn kind;
  SearchFrame from;  // the frame the move began at
  std::shared_ptr<tk::SpringSimulation> spring;  // the growth spring; none: growth at its end
  double delay;      // seconds before the growth spring starts

  double growthAt(double t) const;
  double growthVelocityAt(double t) const;
  bool growthSettledAt(double t) const;
  // Past the move's minimum time with the growth settled.
  bool isDoneAt(double t) const;
  double minimumTime() const;
  SearchFrame at(double t) const;
  // The move that follows `current` when it is replaced `t0` seconds in: from its frame and
  // growth (position and velocity), waiting before the spring only when `current` had settled.
  static SearchMove following(const SearchMove& current, double t0, bool open, SearchReturn kind);
  // Resting open or closed.
  static SearchMove resting(bool open);
};

// The growth springs (mass, stiffness, damping).
inline constexpr tk::SpringDescription kSearchOpenSpring{1, 390, 29.622626487197245};
inline constexpr tk::SpringDescription kSearchCloseSpring{1, 600, 36.742346141747674};
inline constexpr tk::SpringDescription kSearchMorphSpring{1, 241, 23.907229032240437};

// The motion of one scaffold: an unbounded controller whose value is the time since the current
// move began. Created with the scaffold state's ticker provider, disposed with it.
class SearchMotion {
 public:
  explicit SearchMotion(tk::TickerProvider* vsync);
  ~SearchMotion();
  SearchMotion(const SearchMotion&) = delete;
  SearchMotion& operator=(const SearchMotion&) = delete;

  // Starts a move toward open or closed from the current frame and growth velocity.
  void moveTo(bool open, SearchReturn kind);
  // Rests at once, open or closed.
  void jumpTo(bool open);
  // The current frame, computed at most once per controller value and move.
  const SearchFrame& frame() const;
  const SearchMove& move() const { return move_; }
  bool isAnimating() const;
  // An animation whose value is `channel` of the current frame; it notifies on every tick.
  tk::AnimationPtr drive(std::function<double(const SearchFrame&)> channel);
  // The clock: listeners hear every tick, status listeners the end of a move.
  tk::Animation& clock();
  void dispose();

 private:
  std::unique_ptr<tk::AnimationController> controller_;
  SearchMove move_;
  mutable SearchFrame memo_;
  mutable double memoValue_ = -1;
  mutable int memoMove_ = -1;
  int moveId_ = 0;
  bool disposed_ = false;
  std::vector<std::weak_ptr<SearchChannel>> channels_;  // detached when the motion goes
};

}  // namespace ks::ui
