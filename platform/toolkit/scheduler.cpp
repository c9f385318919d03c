/*
 * Drives animation from frame callbacks. The Scheduler runs a frame in two halves,
 * handleBeginFrame for one-shot callbacks and handleDrawFrame for persistent and post-frame ones.
 * A Ticker re-registers a one-shot callback while it is active and unmuted, and reports the time
 * since its start. AnimationController feeds that time to a Simulation, clamps the result to its
 * bounds and tells value listeners before status listeners. Curves shape progress, and the curved,
 * reverse and proxy animations forward a parent's notifications, so a parent must outlive those
 * still attached to it.
 */
#include "platform/toolkit/scheduler.h"
#include "platform/state/runtime.h"

namespace tk {

// ---------------------------------------------------------------- scheduler

Scheduler& Scheduler::instance() {
  static Scheduler s;
  return s;
}

Duration Scheduler::now() const { return Duration(rt::Clock::now() * 1000); }

void Scheduler::scheduleFrame() {
  // Requests are folded together: until handleBeginFrame clears the flag, further calls do not
  // reach onScheduleFrame.
  if (scheduled_) return;
  scheduled_ = true;
  if (onScheduleFrame) onScheduleFrame();
}

int Scheduler::scheduleFrameCallback(std::function<void(Duration)> cb) {
  scheduleFrame();
  int id = nextId_++;
  transient_[id] = std::move(cb);
  return id;
}
void Scheduler::cancelFrameCallback(int id) { transient_.erase(id); }
void Scheduler::addPersistentFrameCallback(std::function<void(Duration)> cb) { persistent_.push_back(std::move(cb)); }
void Scheduler::addPostFrameCallback(std::function<void(Duration)> cb, bool scheduleNewFrame) {
  postFrame_.push_back(std::move(cb));
  if (scheduleNewFrame) scheduleFrame();
}

// Completes from a post-frame callback. When idle it must ask for a frame itself, or nothing would
// run that callback; during the earlier phases of a frame it completes at the end of that same
// frame.
Future<bool> Scheduler::endOfFrame() {
  Future<bool> f;
  if (phase_ == SchedulerPhase::idle) scheduleFrame();
  addPostFrameCallback([f](Duration) { f.complete(true); });
  return f;
}

void Scheduler::handleBeginFrame(std::optional<Duration> raw) {
  frameTime_ = raw ? *raw : now();
  // Cleared before the callbacks run, so that one of them, such as a ticker, can request the next
  // frame.
  scheduled_ = false;
  phase_ = SchedulerPhase::transientCallbacks;
  // Moved out first: a callback registered while these run lands in the emptied map and waits for
  // the next frame instead of extending this loop.
  auto callbacks = std::move(transient_);
  transient_.clear();
  for (auto& [id, cb] : callbacks) guarded("scheduler", "during a transient frame callback", [&] { cb(frameTime_); });
  phase_ = SchedulerPhase::midFrameMicrotasks;
  // Lets work queued by the transient callbacks finish before the persistent callbacks of the same
  // frame start.
  rt::drainMicrotasks();
}

void Scheduler::handleDrawFrame() {
  phase_ = SchedulerPhase::persistentCallbacks;
  // Indexed loop with a copy of each callback, because a callback may add another and make the
  // vector reallocate. One added this way still runs in the current frame.
  for (size_t i = 0; i < persistent_.size(); ++i) {
    auto cb = persistent_[i];
    guarded("scheduler", "during a persistent frame callback", [&] { cb(frameTime_); });
  }
  phase_ = SchedulerPhase::postFrameCallbacks;
  // Taken out as a batch, so a post-frame callback added by one of these waits for the next frame.
  auto post = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : post) guarded("scheduler", "during a post-frame callback", [&] { cb(frameTime_); });
  phase_ = SchedulerPhase::idle;
  ++frames_;
}

// Persistent callbacks, the frame count and the id counter are kept; pending one-shot work, the
// phase and the global animation settings go back to their starting state.
void Scheduler::resetForTests() {
  transient_.clear();
  postFrame_.clear();
  scheduled_ = false;
  phase_ = SchedulerPhase::idle;
  animationsDisabled = false;
  timeDilation = 1.0;
  onScheduleFrame = nullptr;
}

// ---------------------------------------------------------------- ticker

Ticker::Ticker(std::function<void(Duration)> onTick, QString label) : onTick_(std::move(onTick)), label_(std::move(label)) {}
Ticker::~Ticker() { dispose(); }

Future<bool> Ticker::start() {
  Q_ASSERT_X(!disposed_, "Ticker::start", "ticker used after dispose");
  // A restart completes the earlier run's future with false before a new future replaces it.
  if (active_) stop(true);
  active_ = true;
  future_ = Future<bool>();
  start_.reset();
  // Started while a frame is being built, the ticker counts from that frame's time, so the next
  // tick already shows progress. Started when idle or after the frame, start_ stays empty and the
  // first tick reports zero.
  if (Scheduler::instance().phase() != SchedulerPhase::idle &&
      Scheduler::instance().phase() != SchedulerPhase::postFrameCallbacks)
    start_ = Scheduler::instance().currentFrameTimeStamp();
  if (!muted_) scheduleTick();
  return future_;
}

void Ticker::stop(bool canceled) {
  if (!active_) return;
  active_ = false;
  start_.reset();
  if (callbackId_) Scheduler::instance().cancelFrameCallback(callbackId_);
  callbackId_ = 0;
  // The state is reset and the future copied before completing, so a start() made in response
  // would not be mixed up with the run that is ending. The future yields true for a natural end
  // and false for a cancelled one.
  auto f = future_;
  f.complete(!canceled);
}

// Muting drops the pending callback but keeps start_, so time goes on counting. A ticker muted at
// 1 s for 2 s reports about 3 s on its first tick afterwards.
void Ticker::setMuted(bool m) {
  if (m == muted_) return;
  muted_ = m;
  if (m) {
    if (callbackId_) Scheduler::instance().cancelFrameCallback(callbackId_);
    callbackId_ = 0;
  } else if (active_) {
    scheduleTick();
  }
}

Duration Ticker::elapsed() const {
  if (!start_) return Duration(0);
  return Scheduler::instance().currentFrameTimeStamp() - *start_;
}

void Ticker::scheduleTick() {
  // At most one callback is pending per ticker; this makes repeated calls harmless.
  if (callbackId_) return;
  callbackId_ = Scheduler::instance().scheduleFrameCallback([this](Duration ts) { tick(ts); });
}

void Ticker::tick(Duration ts) {
  // The callback has been used up. Clearing the id first lets onTick_ stop or restart the ticker,
  // and lets the next tick be scheduled below.
  callbackId_ = 0;
  if (!start_) start_ = ts;
  Duration e = ts - *start_;
  // A dilation of 2 turns 100 ms of frame time into 50 ms of reported time, so animations run at
  // half speed.
  if (Scheduler::instance().timeDilation != 1.0) e = Duration(int64_t(double(e.count()) / Scheduler::instance().timeDilation));
  onTick_(e);
  if (active_ && !muted_) scheduleTick();
}

// Takes over a running ticker's start time and future, so the animation goes on without a jump and
// whoever holds the future still gets its result. The other ticker is made inactive without
// completing that future; disposing it later therefore cancels nothing.
void Ticker::absorbTicker(Ticker& other) {
  if (other.active_) {
    start_ = other.start_;
    active_ = true;
    future_ = other.future_;
    other.active_ = false;
    if (other.callbackId_) Scheduler::instance().cancelFrameCallback(other.callbackId_);
    other.callbackId_ = 0;
    if (!muted_) scheduleTick();
  }
}

void Ticker::dispose() {
  if (disposed_) return;
  stop(true);
  disposed_ = true;
}

// ---------------------------------------------------------------- curves

double Cubic::transformInternal(double t) const {
  auto ev = [](double p1, double p2, double s) { return 3 * p1 * (1 - s) * (1 - s) * s + 3 * p2 * (1 - s) * s * s + s * s * s; };
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    double x = ev(a, c, mid);
    if (std::abs(t - x) < 1e-7) return ev(b, d, mid);
    if (x < t) lo = mid;
    else hi = mid;
  }
  return ev(b, d, (lo + hi) / 2);
}

// Squeezes the curve into part of the timeline: with begin 0.5 and end 1, t = 0.75 becomes 0.5.
// Earlier times give the curve's start and later ones its end.
double Interval::transformInternal(double t) const {
  double u = std::clamp((t - begin) / (end - begin), 0.0, 1.0);
  return curve ? curve->transform(u) : u;
}

namespace curves {
const CurvePtr linear = std::make_shared<FunctionCurve>([](double t) { return t; });
const CurvePtr ease = std::make_shared<Cubic>(0.25, 0.1, 0.25, 1.0);
const CurvePtr easeIn = std::make_shared<Cubic>(0.42, 0.0, 1.0, 1.0);
const CurvePtr easeOut = std::make_shared<Cubic>(0.0, 0.0, 0.58, 1.0);
const CurvePtr easeInOut = std::make_shared<Cubic>(0.42, 0.0, 0.58, 1.0);
const CurvePtr easeInCubic = std::make_shared<Cubic>(0.55, 0.055, 0.675, 0.19);
const CurvePtr easeOutCubic = std::make_shared<Cubic>(0.215, 0.61, 0.355, 1.0);
const CurvePtr easeInOutCubic = std::make_shared<Cubic>(0.645, 0.045, 0.355, 1.0);
const CurvePtr fastOutSlowIn = std::make_shared<Cubic>(0.4, 0.0, 0.2, 1.0);
// The y value 1.275 carries this curve above 1 before it settles. An AnimationController cuts the
// excess off at its bounds, while a CurvedAnimation passes it on.
const CurvePtr easeOutBack = std::make_shared<Cubic>(0.175, 0.885, 0.32, 1.275);
// Fast at first: t = 0.5 already gives 1 - 0.25 = 0.75.
const CurvePtr decelerate = std::make_shared<FunctionCurve>([](double t) { return 1.0 - (1.0 - t) * (1.0 - t); });
const CurvePtr easeInToLinear = std::make_shared<Cubic>(0.67, 0.03, 0.65, 0.09);
const CurvePtr linearToEaseOut = std::make_shared<Cubic>(0.35, 0.91, 0.33, 0.97);
CurvePtr cubic(double a, double b, double c, double d) { return std::make_shared<Cubic>(a, b, c, d); }
CurvePtr flipped(CurvePtr c) { return std::make_shared<FlippedCurve>(std::move(c)); }
}  // namespace curves

// ---------------------------------------------------------------- simulations

SpringDescription SpringDescription::withDurationAndBounce(double duration, double bounce) {
  SpringDescription s;
  s.mass = 1;
  s.stiffness = std::pow(2 * M_PI / duration, 2);
  s.damping = bounce >= 0 ? 4 * M_PI * (1 - bounce) / duration : 4 * M_PI / (duration * (1 + bounce));
  return s;
}
// A ratio of 1 is critical damping: mass 1 and stiffness 500 give 2 * sqrt(500), about 44.7. Below
// 1 the spring overshoots.
SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
  return {mass, stiffness, ratio * 2 * std::sqrt(mass * stiffness)};
}

// Solves the damped spring equation for the displacement from end. The sign of the discriminant
// picks the form of the solution, and c1_ and c2_ are chosen so that x(0) is start and dx(0) is v.
// Mass 1, stiffness 100 and damping 20 give discriminant 0 and r1_ = -10; going from 0 to 1 at
// rest, c1_ = -1 and c2_ = -10.
SpringSimulation::SpringSimulation(SpringDescription s, double start, double end, double v, Tolerance tol, bool snap)
    : end_(end), snap_(snap) {
  tolerance = tol;
  double x0 = start - end;
  double disc = s.damping * s.damping - 4 * s.mass * s.stiffness;
  // Compared with a small margin because rounding seldom leaves exactly zero, and the overdamped
  // form would divide by a near-zero r2_ - r1_.
  if (std::abs(disc) < 1e-9) {
    kind_ = Kind::critical;
    r1_ = -s.damping / (2 * s.mass);
    c1_ = x0;
    c2_ = v - r1_ * x0;
  } else if (disc > 0) {
    kind_ = Kind::over;
    r1_ = (-s.damping - std::sqrt(disc)) / (2 * s.mass);
    r2_ = (-s.damping + std::sqrt(disc)) / (2 * s.mass);
    c2_ = (v - r1_ * x0) / (r2_ - r1_);
    c1_ = x0 - c2_;
  } else {
    kind_ = Kind::under;
    w_ = std::sqrt(4 * s.mass * s.stiffness - s.damping * s.damping) / (2 * s.mass);
    r1_ = -s.damping / (2 * s.mass);
    c1_ = x0;
    c2_ = (v - r1_ * x0) / w_;
  }
}
double SpringSimulation::x(double t) const {
  // Without the snap the result would only approach end_, as the exponentials never quite vanish.
  if (snap_ && isDone(t)) return end_;
  switch (kind_) {
    case Kind::critical: return end_ + (c1_ + c2_ * t) * std::exp(r1_ * t);
    case Kind::over: return end_ + c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case Kind::under: return end_ + std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
  }
  return end_;
}
double SpringSimulation::dx(double t) const {
  switch (kind_) {
    case Kind::critical: {
      double p = std::exp(r1_ * t);
      return r1_ * (c1_ + c2_ * t) * p + c2_ * p;
    }
    case Kind::over: return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case Kind::under: {
      double p = std::exp(r1_ * t);
      return p * (c2_ * w_ * std::cos(w_ * t) - c1_ * w_ * std::sin(w_ * t)) +
             r1_ * p * (c2_ * std::sin(w_ * t) + c1_ * std::cos(w_ * t));
    }
  }
  return 0;
}
// Works out the displacement itself instead of calling x(), which calls isDone() when snapping and
// would recurse. Both distance and speed must be small, since an oscillating spring crosses the
// end at full speed.
bool SpringSimulation::isDone(double t) const {
  double xr;
  switch (kind_) {
    case Kind::critical: xr = (c1_ + c2_ * t) * std::exp(r1_ * t); break;
    case Kind::over: xr = c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t); break;
    default: xr = std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t)); break;
  }
  return std::abs(xr) < tolerance.distance && std::abs(dx(t)) < tolerance.velocity;
}

// Velocity decays as v * drag^t, so drag must lie between 0 and 1: its logarithm is a divisor, and
// at 1 it would be zero.
FrictionSimulation::FrictionSimulation(double drag, double x, double v, Tolerance tol)
    : drag_(drag), dragLog_(std::log(drag)), x_(x), v_(v) {
  tolerance = tol;
}
double FrictionSimulation::x(double t) const { return x_ + v_ * std::pow(drag_, t) / dragLog_ - v_ / dragLog_; }
double FrictionSimulation::dx(double t) const { return v_ * std::pow(drag_, t); }
bool FrictionSimulation::isDone(double t) const { return std::abs(dx(t)) < tolerance.velocity; }
// The limit of x(t) as drag^t goes to 0. With drag 0.5, x 0 and v 100 it is 100 / 0.693, about
// 144.
double FrictionSimulation::finalX() const { return x_ - v_ / dragLog_; }

ClampingScrollSimulation::ClampingScrollSimulation(double position, double velocity, double friction, Tolerance tol)
    : start_(position), velocity_(velocity) {
  tolerance = tol;
  // A decelerating cubic whose start velocity is `velocity`; faster flings run longer.
  duration_ = std::clamp(0.35 * std::log1p(std::abs(velocity) / 100.0) * (0.015 / std::max(1e-6, friction)), 0.05, 2.5);
  // The cubic in x() starts with slope 3 * distance / duration, so dividing by 3 makes the
  // starting speed equal velocity.
  distance_ = velocity * duration_ / 3.0;
}
double ClampingScrollSimulation::x(double t) const {
  double u = std::clamp(t / duration_, 0.0, 1.0);
  return start_ + distance_ * (1 - std::pow(1 - u, 3));
}
double ClampingScrollSimulation::dx(double t) const {
  double u = std::clamp(t / duration_, 0.0, 1.0);
  return distance_ * 3 * (1 - u) * (1 - u) / duration_;
}

double InterpolationSimulation::x(double t) const {
  // A duration of zero counts as finished, which avoids the division and gives the curve's end.
  double u = duration_ > 0 ? std::clamp(t / duration_, 0.0, 1.0) : 1.0;
  return from_ + (to_ - from_) * curve_->transform(u);
}
double InterpolationSimulation::dx(double t) const {
  // The slope is measured numerically, across one millisecond on either side of t, so a curve
  // needs no derivative of its own.
  double e = 1e-3;
  return (x(t + e) - x(t - e)) / (2 * e);
}

namespace {
class RepeatingSimulation : public Simulation {
 public:
  RepeatingSimulation(double initial, double mn, double mx, bool reverse, double period)
      : min_(mn), max_(mx), reverse_(reverse), period_(period) {
    // Starts the cycle at the current value instead of jumping to the minimum: initial 0.25 in 0
    // to 1 with a period of 2 s gives an offset of 0.5 s.
    offset_ = (mx > mn) ? (initial - mn) / (mx - mn) * period : 0;
  }
  double x(double t) const override {
    double tt = t + offset_;
    double u = std::fmod(tt / period_, 1.0);
    // Odd-numbered cycles run backwards. With that 2 s period and 0.5 s offset, t = 1.75 gives tt
    // = 2.25, cycle 1 and u = 0.125, hence 0.875 on the way down.
    bool back = reverse_ && (int(std::floor(tt / period_)) % 2 == 1);
    return back ? lerpDouble(max_, min_, u) : lerpDouble(min_, max_, u);
  }
  double dx(double) const override { return (max_ - min_) / period_; }
  bool isDone(double) const override { return false; }

 private:
  double min_, max_;
  bool reverse_;
  double period_, offset_ = 0;
};
}  // namespace

// ---------------------------------------------------------------- animations

int Animation::addStatusListener(std::function<void(AnimationStatus)> l) {
  status_.push_back({nextStatus_, std::move(l)});
  return nextStatus_++;
}
void Animation::removeStatusListener(int token) {
  std::erase_if(status_, [token](auto& p) { return p.first == token; });
}
void Animation::notifyStatusListeners(AnimationStatus s) {
  // Iterates over a copy so that a listener may add or remove listeners; one removed during the
  // pass is still called this time.
  auto copy = status_;
  for (auto& [t, f] : copy) guarded("animation", "while notifying status listeners", [&] { f(s); });
}

AnimationController::AnimationController(TickerProvider* vsync, Duration d, double lower, double upper,
                                         std::optional<double> v, AnimationBehavior behavior)
    : duration(d), value_(std::clamp(v.value_or(lower), lower, upper)), lower_(lower), upper_(upper), behavior_(behavior) {
  resync(vsync);
  status_ = value_ == upper_ && upper_ != lower_ ? AnimationStatus::completed : AnimationStatus::dismissed;
  // Marks the initial status as already reported, so listeners hear only of later changes.
  lastReported_ = status_;
}

std::unique_ptr<AnimationController> AnimationController::unbounded(TickerProvider* vsync, double value) {
  // With infinite bounds no clamping takes effect, and the preserve behavior keeps durations at
  // full length when animations are disabled.
  auto c = std::make_unique<AnimationController>(vsync, ms(200), -kInfinity, kInfinity, value, AnimationBehavior::preserve);
  return c;
}

AnimationController::~AnimationController() {
  if (ticker_) ticker_->dispose();
}

// Swaps the ticker under a running animation. The new one must absorb the old before the old is
// disposed, or disposing would cancel the animation's future.
void AnimationController::resync(TickerProvider* vsync) {
  auto make = [this](Duration e) { tick(e); };
  std::unique_ptr<Ticker> t = vsync ? vsync->createTicker(make) : std::make_unique<Ticker>(make);
  if (ticker_) {
    t->absorbTicker(*ticker_);
    ticker_->dispose();
  }
  ticker_ = std::move(t);
}

void AnimationController::setValue(double v) {
  stop();
  value_ = std::clamp(v, lower_, upper_);
  if (value_ == lower_) status_ = AnimationStatus::dismissed;
  else if (value_ == upper_) status_ = AnimationStatus::completed;
  else status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
  notifyListeners();
  checkStatus();
}

double AnimationController::velocity() const {
  if (!isAnimatingNow() || !sim_) return 0;
  return sim_->dx(seconds(lastElapsed_));
}

Future<bool> AnimationController::forward(std::optional<double> from) {
  // Set before setValue, which uses the direction to choose the status of a value between the
  // bounds.
  forwardDirection_ = true;
  if (from) setValue(*from);
  return animateTo(upper_);
}
Future<bool> AnimationController::reverse(std::optional<double> from) {
  forwardDirection_ = false;
  if (from) setValue(*from);
  return animateBack(lower_);
}

static Future<bool> completedFuture() {
  Future<bool> f;
  f.complete(true);
  return f;
}

Future<bool> AnimationController::animateTo(double target, std::optional<Duration> d, CurvePtr curve) {
  forwardDirection_ = true;
  double range = std::isfinite(upper_ - lower_) ? upper_ - lower_ : 1.0;
  // The duration covers the full range, so a partial run takes its share: 300 ms over 0 to 1,
  // going from 0.75 to 1, takes 75 ms. An explicit d is used whole, and an unbounded range counts
  // as 1.
  Duration full = d ? *d : Duration(int64_t(double(duration.count()) * std::abs(target - value_) / range));
  double secs = seconds(full);
  // Disabled animations are shortened to a twentieth, 300 ms becoming 15 ms, so they still tick
  // and complete.
  if (Scheduler::instance().animationsDisabled && behavior_ == AnimationBehavior::normal) secs *= 0.05;
  // Nothing to animate: the value jumps to the target, listeners are told and the returned future
  // is already complete.
  if (secs <= 0 || target == value_) {
    stop();
    value_ = std::clamp(target, lower_, upper_);
    status_ = value_ == lower_ ? AnimationStatus::dismissed : AnimationStatus::completed;
    notifyListeners();
    checkStatus();
    return completedFuture();
  }
  return startSimulation(std::make_shared<InterpolationSimulation>(value_, target, secs, curve), AnimationStatus::forward);
}

Future<bool> AnimationController::animateBack(double target, std::optional<Duration> d, CurvePtr curve) {
  forwardDirection_ = false;
  double range = std::isfinite(upper_ - lower_) ? upper_ - lower_ : 1.0;
  // Mirrors animateTo, but prefers reverseDuration where one is set.
  Duration base = reverseDuration.value_or(duration);
  Duration full = d ? *d : Duration(int64_t(double(base.count()) * std::abs(target - value_) / range));
  double secs = seconds(full);
  if (Scheduler::instance().animationsDisabled && behavior_ == AnimationBehavior::normal) secs *= 0.05;
  if (secs <= 0 || target == value_) {
    stop();
    value_ = std::clamp(target, lower_, upper_);
    status_ = value_ == upper_ ? AnimationStatus::completed : AnimationStatus::dismissed;
    notifyListeners();
    checkStatus();
    return completedFuture();
  }
  return startSimulation(std::make_shared<InterpolationSimulation>(value_, target, secs, curve), AnimationStatus::reverse);
}

// This simulation is never done, so the returned future completes only when something stops the
// ticker. On an unbounded controller both limits must be passed, as infinite ones cannot be
// interpolated.
Future<bool> AnimationController::repeat(std::optional<double> mn, std::optional<double> mx, bool rev,
                                         std::optional<Duration> period) {
  double a = mn.value_or(lower_), b = mx.value_or(upper_);
  double p = seconds(period.value_or(duration));
  return startSimulation(std::make_shared<RepeatingSimulation>(value_, a, b, rev, std::max(1e-3, p)), AnimationStatus::forward);
}

Future<bool> AnimationController::fling(double velocity, std::optional<SpringDescription> spring) {
  SpringDescription s = spring.value_or(SpringDescription::withDampingRatio(1, 500, 1));
  forwardDirection_ = velocity >= 0;
  // Aims slightly past the bound, 1.001 for an upper bound of 1, so the clamped value reaches the
  // bound itself instead of creeping towards it.
  double target = velocity < 0 ? lower_ - 1e-3 : upper_ + 1e-3;
  Tolerance tol;
  auto sim = std::make_shared<SpringSimulation>(s, value_, target, velocity, tol, true);
  return startSimulation(sim, forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse);
}

Future<bool> AnimationController::animateWith(SimulationPtr sim) {
  forwardDirection_ = true;
  return startSimulation(std::move(sim), AnimationStatus::forward);
}

Future<bool> AnimationController::animateBackWith(SimulationPtr sim) {
  forwardDirection_ = false;
  return startSimulation(std::move(sim), AnimationStatus::reverse);
}

// Shared entry for all simulated runs. Callers whose simulation can finish must set
// forwardDirection_ first, because tick() derives the final status from it. The first value is
// taken here, but value listeners hear nothing until the first tick.
Future<bool> AnimationController::startSimulation(SimulationPtr sim, AnimationStatus dir) {
  stop();
  sim_ = std::move(sim);
  lastElapsed_ = Duration(0);
  value_ = std::clamp(sim_->x(0), lower_, upper_);
  status_ = dir;
  auto f = ticker_->start();
  checkStatus();
  return f;
}

void AnimationController::tick(Duration elapsed) {
  if (!sim_) return;
  lastElapsed_ = elapsed;
  double t = seconds(elapsed);
  value_ = std::clamp(sim_->x(t), lower_, upper_);
  if (sim_->isDone(t)) {
    status_ = forwardDirection_ ? AnimationStatus::completed : AnimationStatus::dismissed;
    // The simulation and ticker are shut down before listeners are told, so a listener can start
    // the next animation without it being stopped here.
    sim_.reset();
    ticker_->stop(false);
  }
  notifyListeners();
  checkStatus();
}

void AnimationController::stop(bool canceled) {
  // The value and status stay where they were, and no listener is notified.
  sim_.reset();
  if (ticker_) ticker_->stop(canceled);
}

void AnimationController::checkStatus() {
  if (status_ != lastReported_) {
    // Recorded before notifying, so a listener that changes the status again causes its own report
    // and not a repeat of this one.
    lastReported_ = status_;
    notifyStatusListeners(status_);
  }
}

void AnimationController::dispose() {
  // The ticker object is kept; a second dispose from the destructor does nothing, as
  // Ticker::dispose returns early.
  if (ticker_) ticker_->dispose();
  ChangeNotifier::dispose();
}

CurvedAnimation::CurvedAnimation(Animation* parent, CurvePtr curve, CurvePtr reverseCurve)
    : parent_(parent), curve_(std::move(curve)), reverse_(std::move(reverseCurve)) {
  token_ = parent_->addListener([this] { notifyListeners(); });
  statusToken_ = parent_->addStatusListener([this](AnimationStatus s) {
    // Remembers the direction while the parent runs and forgets it at rest, so value() then falls
    // back on the parent's current status.
    if (s == AnimationStatus::forward || s == AnimationStatus::reverse) curveDirection_ = s;
    else curveDirection_.reset();
    notifyStatusListeners(s);
  });
}
CurvedAnimation::~CurvedAnimation() { dispose(); }
void CurvedAnimation::dispose() {
  if (parent_) {
    parent_->removeListener(token_);
    parent_->removeStatusListener(statusToken_);
    // Makes a second dispose skip the removal, so the destructor may follow an explicit call. From
    // then on value() is 0.
    parent_ = nullptr;
  }
  ChangeNotifier::dispose();
}
double CurvedAnimation::value() const {
  if (!parent_) return 0;
  double t = parent_->value();
  // The reverse curve applies only while running backwards; without one, the forward curve serves
  // both directions.
  bool rev = reverse_ && curveDirection_.value_or(parent_->status()) == AnimationStatus::reverse;
  const CurvePtr& c = rev ? reverse_ : curve_;
  return c ? c->transform(t) : t;
}

ReverseAnimation::ReverseAnimation(Animation* p) : parent_(p) {
  token_ = parent_->addListener([this] { notifyListeners(); });
  // The parent's status is ignored here because status() reads it again and returns the mirrored
  // one.
  statusToken_ = parent_->addStatusListener([this](AnimationStatus) { notifyStatusListeners(status()); });
}
ReverseAnimation::~ReverseAnimation() {
  parent_->removeListener(token_);
  parent_->removeStatusListener(statusToken_);
}
AnimationStatus ReverseAnimation::status() const {
  switch (parent_->status()) {
    case AnimationStatus::forward: return AnimationStatus::reverse;
    case AnimationStatus::reverse: return AnimationStatus::forward;
    case AnimationStatus::completed: return AnimationStatus::dismissed;
    case AnimationStatus::dismissed: return AnimationStatus::completed;
  }
  return AnimationStatus::dismissed;
}

ProxyAnimation::ProxyAnimation(Animation* p) : parent_(p) { attach(); }
ProxyAnimation::~ProxyAnimation() { detach(); }
void ProxyAnimation::attach() {
  if (!parent_) return;
  token_ = parent_->addListener([this] { notifyListeners(); });
  statusToken_ = parent_->addStatusListener([this](AnimationStatus s) { notifyStatusListeners(s); });
}
void ProxyAnimation::detach() {
  if (!parent_) return;
  parent_->removeListener(token_);
  parent_->removeStatusListener(statusToken_);
}
// Swaps the source and notifies only if the visible value or status differs afterwards. The old
// readings must be taken first, and detach() must run before parent_ changes, since the tokens
// belong to the old parent.
void ProxyAnimation::setParent(Animation* p) {
  if (p == parent_) return;
  double oldValue = value();
  AnimationStatus oldStatus = status();
  if (parent_) stopped_ = parent_->value();
  detach();
  parent_ = p;
  attach();
  if (value() != oldValue) notifyListeners();
  if (status() != oldStatus) notifyStatusListeners(status());
}

}  // namespace tk
