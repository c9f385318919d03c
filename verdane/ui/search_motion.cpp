/*
 * Works out what a search looks like at a given number of seconds into its opening or closing. A
 * SearchMove is a function of time, made of a starting frame, a growth spring and a delay;
 * opening() and closing() move each channel of the frame inside its own time window. SearchMotion
 * holds the current move and a controller whose value is the elapsed time, not a progress from 0
 * to 1. A new move is derived from the running one at its current time, so an interrupted search
 * goes on from where it stands. Views read frame(), or follow a single channel through drive(),
 * until dispose() freezes those channels.
 */
#include "verdane/ui/search_motion.h"

#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "tessel_ui/theme/motion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ks::ui {

namespace {

const tk::Cubic kEaseOut{0, 0, 0.58, 1};
const tk::Cubic kEaseInOut{0.42, 0, 0.58, 1};


// Progress through [a, a + d], clamped.
double progress(double t, double a, double d) { return std::clamp((t - a) / d, 0.0, 1.0); }

// Peaks at 1 when u = 1; 0 at and before 0.
double bump(double u, double k) { return u <= 0 ? 0 : std::pow(u, k) * std::exp(k * (1 - u)); }

// The reference droplet: one spring from 0 to 1 at rest.
double droplet(double t) {
  static const tk::SpringSimulation sim(tessel::dropletSpring, 0, 1, 0);
  return sim.x(t);
}

enum class Ease { linear, out, inOut };

double eased(Ease e, double r) {
  switch (e) {
    case Ease::out: return kEaseOut.transform(r);
    case Ease::inOut: return kEaseInOut.transform(r);
    case Ease::linear: break;
  }
  return r;
}

// "to v over [a, b]" from `start`.
double to(double t, double start, double v, double a, double b, Ease e = Ease::linear) {
  // Holds `start` up to a, and `v` from b on. From 0 to 1 over [0.08, 0.20], t = 0.12 gives 0.04 /
  // 0.12 = 0.33. The window's length is a divisor, so b has to lie after a.
  return tk::lerpDouble(start, v, eased(e, progress(t, a, b - a)));
}

// The time channel: position t, velocity 1, done when its move is.
class SearchClock : public tk::Simulation {
 public:
  explicit SearchClock(SearchMove move) : move_(std::move(move)) { tolerance = {0.001, 0.001, 0.001}; }
  double x(double t) const override { return t; }
  double dx(double) const override { return 1; }
  bool isDone(double t) const override { return move_.isDoneAt(t); }

 private:
  // The clock's own copy, so it goes on judging the move it was started for after SearchMotion has
  // replaced its own.
  SearchMove move_;
};

// Channels start from the frame the move took over, so t = 0 reproduces it without a jump. They
// end on the values of openRest(), and the last window closes at 0.29, the minimum time of an
// opening.
SearchFrame opening(const SearchMove& m, double t) {
  const SearchFrame& f = m.from;
  SearchFrame o;
  o.growth = m.growthAt(t);
  o.collapse = to(t, f.collapse, 1, 0, 0.08, Ease::out);
  o.layerOpacity = to(t, f.layerOpacity, 1, 0, 0.05);
  o.titleOpacity = to(t, f.titleOpacity, 0, 0, 0.08);
  o.actionsOpacity = to(t, f.actionsOpacity, 0, 0.02, 0.08);
  o.sideOpacity = to(t, f.sideOpacity, 1, 0.08, 0.20);
  o.fieldOpacity = to(t, f.fieldOpacity, 1, 0.07, 0.22);
  o.glyphOpacity = to(t, f.glyphOpacity, 0, 0, 0.03);
  o.returnSwell = to(t, f.returnSwell, 0, 0, 0.1);
  o.leadingOpacity = to(t, f.leadingOpacity, 0, 0, 0.02);
  o.homing = to(t, f.homing, 0, 0, 0.08);
  // Two moves in one: the inner call raises the lift to 1 by 0.12, the outer one takes it back to
  // 0 from 0.16 on. Between the two it stays at 1.
  o.lift = to(t, to(t, f.lift, 1, 0.02, 0.12, Ease::out), 0, 0.16, 0.29, Ease::inOut);
  o.leadOpacity = to(t, f.leadOpacity, 0, 0.02, 0.08);
  o.fieldGlyphOpacity = to(t, f.fieldGlyphOpacity, 0, 0, 0.03);
  o.fieldLift = to(t, f.fieldLift, 0, 0, 0.1);
  o.travel = to(t, f.travel, 0, 0, 0.05);
  o.buttonScale = to(t, f.buttonScale, 1, 0, 0.05);
  o.sideScale = to(t, f.sideScale, 1, 0, 0.05);
  return o;
}

SearchFrame closing(const SearchMove& m, double t) {
  const SearchFrame& f = m.from;
  const SearchReturn k = m.kind;
  const bool group = k == SearchReturn::group, morph = k == SearchReturn::morph, drop = k == SearchReturn::droplet,
             pinch = k == SearchReturn::pinch;
  SearchFrame o;
  o.growth = m.growthAt(t);
  o.collapse = to(t, f.collapse, 0, 0.17, 0.33, Ease::inOut);
  // In a morph the field itself shrinks into the button, so the layer begins to fade only at 0.62,
  // just when leadOpacity has reached 1. The other kinds are done with the layer by 0.29 at the
  // latest.
  o.layerOpacity = morph ? to(t, f.layerOpacity, 0, 0.62, 0.70)
                   : drop ? to(t, f.layerOpacity, 0, 0.02, 0.12)
                          : to(t, f.layerOpacity, 0, 0.19, 0.29);
  o.titleOpacity = to(t, f.titleOpacity, 1, 0.08, 0.19);
  o.actionsOpacity = to(t, f.actionsOpacity, 1, 0.18, 0.26);
  o.sideOpacity = group || morph ? to(t, f.sideOpacity, 0, 0.11, 0.20) : to(t, f.sideOpacity, 0, 0, 0.03);
  o.fieldOpacity = to(t, f.fieldOpacity, 0, 0, 0.04);
  o.glyphOpacity = group  ? to(t, f.glyphOpacity, 1, 0.30, 0.46)
                   : morph ? to(t, f.glyphOpacity, 1, 0, 0.02)
                   : drop  ? to(t, f.glyphOpacity, 1, 0.30, 0.50)
                           : to(t, f.glyphOpacity, 1, 0.14, 0.30);
  // A group swells to 1 by 0.36 and settles by 0.55. For a morph the bump is 0 up to t = 0.25 and
  // adds its full 0.8 at t = 0.51; the exponent of 18 keeps that peak narrow.
  if (group)
    o.returnSwell = to(t, to(t, f.returnSwell, 1, 0.27, 0.36, Ease::out), 0, 0.36, 0.55, Ease::inOut);
  else if (morph)
    o.returnSwell = to(t, f.returnSwell, 0, 0, 0.1) + 0.8 * bump((t - 0.25) / 0.26, 18);
  else
    o.returnSwell = to(t, f.returnSwell, 0, 0, 0.1);
  o.leadingOpacity = to(t, f.leadingOpacity, 1, 0.16, 0.19);
  // Held at 1 from 0.08 to 0.40 and then released within 0.01. Where the layer has faded by 0.29,
  // this sudden release is not seen.
  o.homing = to(t, to(t, f.homing, 1, 0, 0.08), 0, 0.40, 0.41);
  o.lift = group || pinch ? to(t, to(t, f.lift, 1, 0.06, 0.16, Ease::out), 0, 0.21, 0.32, Ease::inOut)
                          : to(t, f.lift, 0, 0, 0.1);
  o.leadOpacity = group   ? o.actionsOpacity
                  : morph ? to(t, f.leadOpacity, 1, 0.61, 0.62)
                          : to(t, f.leadOpacity, 1, 0, 0.02);
  o.fieldGlyphOpacity = morph ? to(t, f.fieldGlyphOpacity, 1, 0.33, 0.45) : to(t, f.fieldGlyphOpacity, 0, 0, 0.03);
  // Reads o.returnSwell and so has to stay below the branch that sets it. In a morph the field and
  // the button swell by the same amount.
  o.fieldLift = morph ? o.returnSwell : to(t, f.fieldLift, 0, 0, 0.1);
  if (drop) {
    // The button starts a quarter of the way to the field and settles at 0 with the spring. The
    // bump peaks at t = 0.19 and takes off up to 0.25 x 0.71 = 0.18 more. The scale below waits at
    // 0.25 until t = 0.31.
    o.travel = 0.25 * (1 - droplet(t) - 0.71 * bump(t / 0.19, 5.7));
    o.buttonScale = 0.25 + 0.75 * droplet(std::max(0.0, t - 0.31));
  } else if (pinch) {
    o.travel = 0.46 * (1 - droplet(t));
    o.buttonScale = droplet(t);
  } else {
    o.travel = to(t, f.travel, 0, 0, 0.05);
    o.buttonScale = to(t, f.buttonScale, 1, 0, 0.05);
  }
  o.sideScale = drop || pinch ? to(t, f.sideScale, 0, 0, 0.05) : to(t, f.sideScale, 1, 0, 0.05);
  return o;
}

}  // namespace

// A channel of the motion as an animation; follows the motion's clock until detached.
class SearchChannel : public tk::Animation {
 public:
  SearchChannel(SearchMotion* motion, std::function<double(const SearchFrame&)> channel)
      : motion_(motion), channel_(std::move(channel)) {
    token_ = motion_->clock().addListener([this] { notifyListeners(); });
    statusToken_ = motion_->clock().addStatusListener([this](tk::AnimationStatus s) { notifyStatusListeners(s); });
  }
  double value() const override { return motion_ ? channel_(motion_->frame()) : last_; }
  tk::AnimationStatus status() const override {
    return motion_ ? motion_->clock().status() : tk::AnimationStatus::completed;
  }
  // Needs the clock to be alive still. The last value is read before the pointer is cleared; from
  // then on value() returns it and status() reports completed. A second call does nothing.
  void detach() {
    if (!motion_) return;
    last_ = channel_(motion_->frame());
    motion_->clock().removeListener(token_);
    motion_->clock().removeStatusListener(statusToken_);
    motion_ = nullptr;
  }

 private:
  SearchMotion* motion_;
  std::function<double(const SearchFrame&)> channel_;
  int token_ = 0, statusToken_ = 0;
  double last_ = 0;
};

// Channels not set here keep their defaults. A channel that opening() ends elsewhere needs its
// value here too, or at() would jump on the last frame.
SearchFrame SearchFrame::openRest() {
  SearchFrame f;
  f.growth = 1;
  f.collapse = 1;
  f.layerOpacity = 1;
  f.titleOpacity = 0;
  f.actionsOpacity = 0;
  f.sideOpacity = 1;
  f.fieldOpacity = 1;
  f.glyphOpacity = 0;
  f.leadingOpacity = 0;
  f.leadOpacity = 0;
  return f;
}

double SearchMove::growthAt(double t) const {
  // A resting move has no spring and stands at its end value. With one, growth stays at the
  // spring's start until the delay is over.
  if (!spring) return opens ? 1 : 0;
  return spring->x(std::max(0.0, t - delay));
}

double SearchMove::growthVelocityAt(double t) const {
  if (!spring || t < delay) return 0;
  return spring->dx(t - delay);
}

bool SearchMove::growthSettledAt(double t) const { return !spring || spring->isDone(std::max(0.0, t - delay)); }

// Covers the windows of each kind, so at() does not cut one short. For a morph, whose last window
// ends at 0.70, it also lets the swell die down to about 0.006.
double SearchMove::minimumTime() const {
  if (opens) return 0.29;
  switch (kind) {
    case SearchReturn::group: return 0.55;
    case SearchReturn::morph: return 0.75;
    case SearchReturn::droplet: return 0.8;
    case SearchReturn::pinch: return 0.7;
  }
  return 0.55;
}

bool SearchMove::isDoneAt(double t) const { return t >= minimumTime() && growthSettledAt(t); }

SearchMove SearchMove::following(const SearchMove& current, double t0, bool open, SearchReturn kind) {
  tk::SpringDescription spring = kSearchOpenSpring;
  if (!open) {
    spring = kind == SearchReturn::morph     ? kSearchMorphSpring
             : kind == SearchReturn::droplet ? tessel::dropletSpring
                                             : kSearchCloseSpring;
  }
  // Takes over both value and velocity: a field that is closed at 0.6 while still growing first
  // slows down and then turns back.
  auto sim = std::make_shared<tk::SpringSimulation>(spring, current.growthAt(t0), open ? 1.0 : 0.0,
                                                    current.growthVelocityAt(t0), tk::Tolerance{}, true);
  // A delay is given only when growth was at rest. Added to an interrupted move, it would freeze a
  // field in motion.
  double delay = 0;
  if (current.growthSettledAt(t0)) {
    if (open) delay = 0.05;
    else if (kind == SearchReturn::group || kind == SearchReturn::pinch) delay = 0.04;
  }
  return SearchMove(open, kind, current.at(t0), std::move(sim), delay);
}

SearchMove SearchMove::resting(bool open) {
  // At time 0 a resting move does not count as done, so at() still goes through opening() or
  // closing(). The kind matters there: droplet or pinch would set the travel to 0.25 or 0.46
  // instead of leaving the button at rest.
  return SearchMove(open, SearchReturn::group, open ? SearchFrame::openRest() : SearchFrame::closedRest(), nullptr, 0);
}

SearchFrame SearchMove::at(double t) const {
  if (isDoneAt(t)) return opens ? SearchFrame::openRest() : SearchFrame::closedRest();
  return opens ? opening(*this, t) : closing(*this, t);
}

SearchMotion::SearchMotion(tk::TickerProvider* vsync)
    : controller_(tk::AnimationController::unbounded(vsync, 0)),
      move_(SearchMove::resting(false)) {}

SearchMotion::~SearchMotion() { dispose(); }

tk::Animation& SearchMotion::clock() { return *controller_; }

void SearchMotion::moveTo(bool open, SearchReturn kind) {
  if (disposed_) return;
  // Samples the running move at its elapsed time, so it has to come before the clock is set back
  // to 0.
  move_ = SearchMove::following(move_, controller_->value(), open, kind);
  ++moveId_;
  controller_->setValue(0);
  controller_->animateWith(std::make_shared<SearchClock>(move_));
}

void SearchMotion::jumpTo(bool open) {
  if (disposed_) return;
  move_ = SearchMove::resting(open);
  ++moveId_;
  controller_->setValue(0);
}

const SearchFrame& SearchMotion::frame() const {
  const double v = controller_->value();
  // Several views ask for the same frame within a tick, so it is computed once. The time alone is
  // no sufficient key, since two moves in a row can both stand at 0. The returned reference is
  // overwritten by the next recomputation.
  if (memoMove_ != moveId_ || memoValue_ != v) {
    memo_ = move_.at(v);
    memoMove_ = moveId_;
    memoValue_ = v;
  }
  return memo_;
}

bool SearchMotion::isAnimating() const { return controller_->isAnimatingNow(); }

tk::AnimationPtr SearchMotion::drive(std::function<double(const SearchFrame&)> channel) {
  auto a = std::make_shared<SearchChannel>(this, std::move(channel));
  // The motion holds its channels weakly, so their lifetime is up to the callers; entries that
  // have expired are dropped here.
  std::erase_if(channels_, [](const auto& w) { return w.expired(); });
  channels_.push_back(a);
  return a;
}

void SearchMotion::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Detaching reads frame() and removes listeners from the clock, so it has to happen before the
  // controller is disposed.
  for (auto& weak : channels_)
    if (auto a = weak.lock()) a->detach();
  channels_.clear();
  controller_->dispose();
}

}  // namespace ks::ui
