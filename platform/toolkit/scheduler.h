/*
 * Turns frame time stamps into changing values that listeners can read. A frame runs the transient
 * callbacks, through which a Ticker reports elapsed time; AnimationController feeds that time to a
 * Simulation, keeps the clamped result and notifies its listeners. CurvedAnimation,
 * ReverseAnimation and ProxyAnimation listen to a parent, pass its notifications on and compute
 * their own value when asked, and a Tween maps such a value to the type needed. These wrappers
 * hold plain pointers, so a parent must stay alive until they have detached from it. Controllers
 * share the one Scheduler from instance(), whose animationsDisabled flag shortens their timed
 * runs.
 */
#pragma once
// The frame scheduler, tickers, curves, simulations and animation controllers. Time comes from
// the async runtime's clock (rt::Clock), virtual in tests.
#include "platform/toolkit/foundation.h"
#include <map>
#include <memory>

namespace tk {

// The enumerators stand in the order a frame passes through them, with idle for the time between
// frames.
enum class SchedulerPhase { idle, transientCallbacks, midFrameMicrotasks, persistentCallbacks, postFrameCallbacks };

class Scheduler {
 public:
  static Scheduler& instance();
  // The host asks its window for an update; tests pump frames themselves.
  std::function<void()> onScheduleFrame;
  void scheduleFrame();
  bool hasScheduledFrame() const { return scheduled_; }
  // Transient callbacks (tickers) receive the frame time stamp.
  int scheduleFrameCallback(std::function<void(Duration)> cb);
  void cancelFrameCallback(int id);
  int transientCallbackCount() const { return int(transient_.size()); }
  // There is no call that removes a single persistent callback, so whatever it captures must stay
  // valid for as long as frames are drawn.
  void addPersistentFrameCallback(std::function<void(Duration)> cb);
  // After the current or next frame; `scheduleFrame` asks for one.
  void addPostFrameCallback(std::function<void(Duration)> cb, bool scheduleNewFrame = false);
  Future<bool> endOfFrame();
  SchedulerPhase phase() const { return phase_; }
  Duration currentFrameTimeStamp() const { return frameTime_; }
  Duration now() const;
  Duration frameInterval() const { return frameInterval_; }
  // The interval is in whole microseconds, with the fraction cut off: 120 Hz gives 8333. Rates
  // below 1 are raised to 1, so zero or a negative rate gives one second instead of a division by
  // zero.
  void setRefreshRate(double hz) { frameInterval_ = Duration(int64_t(1e6 / std::max(1.0, hz))); }
  // One frame: transient callbacks, microtasks, persistent callbacks (build, layout, paint), post-frame.
  void handleBeginFrame(std::optional<Duration> rawTimeStamp = {});
  void handleDrawFrame();
  // Runs both halves of a frame back to back. A host that calls them separately has to keep this
  // order, because the time stamp is handed to the first half only.
  void drawFrame(std::optional<Duration> ts = {}) { handleBeginFrame(ts); handleDrawFrame(); }
  // Durations shrink to almost nothing while animations are disabled.
  bool animationsDisabled = false;
  double timeDilation = 1.0;
  int framesDrawn() const { return frames_; }
  void resetForTests();

 private:
  bool scheduled_ = false;
  SchedulerPhase phase_ = SchedulerPhase::idle;
  Duration frameTime_{0};
  // Microseconds, about 60 frames a second until setRefreshRate() is called.
  Duration frameInterval_{16667};
  // Keyed by the id that cancelFrameCallback() takes, so one callback can be dropped without
  // disturbing the ids of the others.
  std::map<int, std::function<void(Duration)>> transient_;
  int nextId_ = 1;
  std::vector<std::function<void(Duration)>> persistent_;
  std::vector<std::function<void(Duration)>> postFrame_;
  int frames_ = 0;
};

// Calls back once per frame while started; `elapsed` runs from the start.
class Ticker {
 public:
  explicit Ticker(std::function<void(Duration)> onTick, QString label = {});
  ~Ticker();
  Future<bool> start();  // completes true when stopped normally, false when cancelled
  // The flag decides what the future from start() yields. AnimationController passes false when a
  // simulation reaches its end and true, its own default, when a run is interrupted or replaced.
  void stop(bool canceled = false);
  bool isActive() const { return active_; }
  // A muted ticker can still be active: the run has not ended and its future is still open, but it
  // does not count as ticking.
  bool isTicking() const { return active_ && !muted_; }
  bool muted() const { return muted_; }
  void setMuted(bool m);
  Duration elapsed() const;
  void dispose();
  // Moves the start time of another ticker over (for handing off an animation).
  void absorbTicker(Ticker& other);

 private:
  void scheduleTick();
  void tick(Duration ts);
  std::function<void(Duration)> onTick_;
  QString label_;
  bool active_ = false, muted_ = false, disposed_ = false;
  std::optional<Duration> start_;
  int callbackId_ = 0;
  Future<bool> future_;
};

// Hands out tickers that the caller then owns. AnimationController asks for one on construction
// and on each resync(), and makes a plain Ticker itself when it has no provider.
class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(std::function<void(Duration)> onTick) = 0;
};

// ---------------------------------------------------------------- curves

class Curve {
 public:
  virtual ~Curve() = default;
  virtual double transformInternal(double t) const = 0;
  // Pins both ends, so a curve starts at exactly 0 and finishes at exactly 1 whatever its formula
  // yields there, and transformInternal() is not reached with t at or beyond either end. Between
  // the ends the result is not clamped, which lets a curve overshoot.
  double transform(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return transformInternal(t);
  }
};
using CurvePtr = std::shared_ptr<const Curve>;

class Cubic : public Curve {
 public:
  Cubic(double a, double b, double c, double d) : a(a), b(b), c(c), d(d) {}
  double transformInternal(double t) const override;
  double a, b, c, d;
};
class Interval : public Curve {
 public:
  Interval(double begin, double end, CurvePtr curve = {}) : begin(begin), end(end), curve(std::move(curve)) {}
  double transformInternal(double t) const override;
  double begin, end;
  CurvePtr curve;
};
class Threshold : public Curve {
 public:
  explicit Threshold(double at) : threshold(at) {}
  // The step belongs to the upper side: with a threshold of 0.5, t = 0.5 already gives 1.
  double transformInternal(double t) const override { return t < threshold ? 0 : 1; }
  double threshold;
};
class FlippedCurve : public Curve {
 public:
  explicit FlippedCurve(CurvePtr c) : curve(std::move(c)) {}
  // Mirrors the curve in both time and value, which turns an ease-in into an ease-out. If the
  // wrapped curve gives 0.04 at 0.2, this one gives 1 - 0.04 = 0.96 at 0.8. The wrapped curve must
  // not be null.
  double transformInternal(double t) const override { return 1 - curve->transform(1 - t); }
  CurvePtr curve;
};
class FunctionCurve : public Curve {
 public:
  explicit FunctionCurve(std::function<double(double)> f) : f(std::move(f)) {}
  double transformInternal(double t) const override { return f(t); }
  std::function<double(double)> f;
};
namespace curves {
extern const CurvePtr linear, ease, easeIn, easeOut, easeInOut, easeInCubic, easeOutCubic, easeInOutCubic,
    fastOutSlowIn, easeOutBack, decelerate, easeInToLinear, linearToEaseOut;
CurvePtr cubic(double a, double b, double c, double d);
CurvePtr flipped(CurvePtr c);
}  // namespace curves

// ---------------------------------------------------------------- simulations

struct Tolerance {
  double distance = 1e-3, time = 1e-3, velocity = 1e-3;
};

// Motion as a function of t, in seconds since the run started. The controller samples x() at
// whatever times frames arrive, so a result should depend on t alone and not on earlier calls. A
// run ends by itself only once isDone() returns true at a sampled time.
class Simulation {
 public:
  virtual ~Simulation() = default;
  virtual double x(double t) const = 0;
  virtual double dx(double t) const = 0;
  virtual bool isDone(double t) const = 0;
  Tolerance tolerance;
};
using SimulationPtr = std::shared_ptr<Simulation>;

struct SpringDescription {
  // The defaults describe a spring that overshoots: critical damping for mass 1 and stiffness 100
  // is 2 * sqrt(1 * 100) = 20, so a damping of 10 is a ratio of 0.5.
  double mass = 1, stiffness = 100, damping = 10;
  // From a perceptual duration (seconds) and bounce (-1..1).
  static SpringDescription withDurationAndBounce(double durationSeconds, double bounce = 0);
  static SpringDescription withDampingRatio(double mass, double stiffness, double ratio = 1.0);
};

// Closed-form damped spring: critically, under- and over-damped cases.
class SpringSimulation : public Simulation {
 public:
  SpringSimulation(SpringDescription spring, double start, double end, double velocity, Tolerance tol = {},
                   bool snapToEnd = false);
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  enum class Kind { critical, under, over };
  Kind kind() const { return kind_; }

 private:
  double end_;
  Kind kind_;
  double r1_ = 0, r2_ = 0, c1_ = 0, c2_ = 0, w_ = 0;
  bool snap_;
};

class FrictionSimulation : public Simulation {
 public:
  FrictionSimulation(double drag, double position, double velocity, Tolerance tol = {});
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override;
  double finalX() const;

 private:
  double drag_, dragLog_, x_, v_;
};

// Android-style fling that decelerates and stops at a distance that depends on the velocity.
class ClampingScrollSimulation : public Simulation {
 public:
  ClampingScrollSimulation(double position, double velocity, double friction = 0.015, Tolerance tol = {});
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override { return t >= duration_; }

 private:
  double start_, velocity_, duration_, distance_;
};

// Runs `curve` from `from` to `to` over `duration` seconds.
class InterpolationSimulation : public Simulation {
 public:
  // A null curve is replaced by the linear one here, so callers may pass an empty CurvePtr.
  InterpolationSimulation(double from, double to, double duration, CurvePtr curve)
      : from_(from), to_(to), duration_(duration), curve_(curve ? curve : curves::linear) {}
  double x(double t) const override;
  double dx(double t) const override;
  bool isDone(double t) const override { return t >= duration_; }

 private:
  double from_, to_, duration_;
  CurvePtr curve_;
};

// ---------------------------------------------------------------- animations

enum class AnimationStatus { dismissed, forward, reverse, completed };

class Animation : public ChangeNotifier {
 public:
  virtual double value() const = 0;
  virtual AnimationStatus status() const = 0;
  bool isCompleted() const { return status() == AnimationStatus::completed; }
  bool isDismissed() const { return status() == AnimationStatus::dismissed; }
  // Tells what the status says, not whether a ticker is running: a controller stopped halfway
  // keeps its forward or reverse status. Use AnimationController::isAnimatingNow() for the latter.
  bool isAnimating() const { return status() == AnimationStatus::forward || status() == AnimationStatus::reverse; }
  // Returns the token that removeStatusListener() needs. Tokens start at 1, so a field still
  // holding 0 matches no listener.
  int addStatusListener(std::function<void(AnimationStatus)> l);
  void removeStatusListener(int token);

 protected:
  void notifyStatusListeners(AnimationStatus s);

 private:
  std::vector<std::pair<int, std::function<void(AnimationStatus)>>> status_;
  int nextStatus_ = 1;
};
using AnimationPtr = std::shared_ptr<Animation>;

// Reports forward, so isAnimating() is true although the value stays fixed and nothing here ever
// notifies.
class AlwaysStoppedAnimation : public Animation {
 public:
  explicit AlwaysStoppedAnimation(double v) : v_(v) {}
  double value() const override { return v_; }
  AnimationStatus status() const override { return AnimationStatus::forward; }

 private:
  double v_;
};

enum class AnimationBehavior { normal, preserve };

// Drives a value between two bounds, one run at a time. Starting a run or setting the value
// cancels the run before it, whose future then completes false. The value is clamped to the bounds
// at each place it is stored, even when a simulation goes past them. Value listeners are told
// before status listeners when both change in the same step.
class AnimationController : public Animation {
 public:
  AnimationController(TickerProvider* vsync, Duration duration = ms(200), double lower = 0, double upper = 1,
                      std::optional<double> value = {}, AnimationBehavior behavior = AnimationBehavior::normal);
  // An unbounded controller (for physics).
  static std::unique_ptr<AnimationController> unbounded(TickerProvider* vsync, double value = 0);
  ~AnimationController() override;
  double value() const override { return value_; }
  AnimationStatus status() const override { return status_; }
  void setValue(double v);
  double velocity() const;
  double lowerBound() const { return lower_; }
  double upperBound() const { return upper_; }
  Duration duration;
  // Used by animateBack(), and so by reverse(), when no duration is passed; while empty,
  // `duration` serves both ways. repeat() does not look at it.
  std::optional<Duration> reverseDuration;
  Future<bool> forward(std::optional<double> from = {});
  Future<bool> reverse(std::optional<double> from = {});
  Future<bool> animateTo(double target, std::optional<Duration> d = {}, CurvePtr curve = curves::linear);
  Future<bool> animateBack(double target, std::optional<Duration> d = {}, CurvePtr curve = curves::linear);
  // Missing limits fall back to the controller's bounds, and a missing period to `duration`. The
  // run has no end of its own, so it goes on until it is stopped or replaced.
  Future<bool> repeat(std::optional<double> min = {}, std::optional<double> max = {}, bool reverse = false,
                      std::optional<Duration> period = {});
  Future<bool> fling(double velocity = 1.0, std::optional<SpringDescription> spring = {});
  Future<bool> animateWith(SimulationPtr sim);
  // The same, reporting the run as a reverse one (status reverse, then dismissed at the lower bound).
  Future<bool> animateBackWith(SimulationPtr sim);
  // Leaves the value and the status where they are and notifies nobody; only the ticker and the
  // simulation end.
  void stop(bool canceled = true);
  void reset() { setValue(lower_); }
  bool isAnimatingNow() const { return ticker_ && ticker_->isActive(); }
  void resync(TickerProvider* vsync);
  void dispose() override;

 private:
  Future<bool> startSimulation(SimulationPtr sim, AnimationStatus directionStatus);
  void tick(Duration elapsed);
  void checkStatus();
  std::unique_ptr<Ticker> ticker_;
  double value_, lower_, upper_;
  AnimationStatus status_ = AnimationStatus::dismissed;
  // The status last sent to listeners. Comparing against it lets several internal changes collapse
  // into one notification, or none if the status comes back to the same.
  AnimationStatus lastReported_ = AnimationStatus::dismissed;
  // The direction last asked for. It outlives the run, because setValue() needs it to name a
  // status for a value between the bounds.
  bool forwardDirection_ = true;
  SimulationPtr sim_;
  // Time of the latest tick, kept so that velocity() can be asked between frames.
  Duration lastElapsed_{0};
  AnimationBehavior behavior_;
};

// Applies a curve (and its own reverse curve while reversing) to a parent animation.
class CurvedAnimation : public Animation {
 public:
  CurvedAnimation(Animation* parent, CurvePtr curve, CurvePtr reverseCurve = {});
  ~CurvedAnimation() override;
  double value() const override;
  AnimationStatus status() const override { return parent_->status(); }
  void dispose() override;

 private:
  Animation* parent_;
  CurvePtr curve_, reverse_;
  int token_ = 0, statusToken_ = 0;
  // The direction of the current run as last announced by the parent, empty while the parent is at
  // rest or before it has announced anything.
  std::optional<AnimationStatus> curveDirection_;
};

class ReverseAnimation : public Animation {
 public:
  explicit ReverseAnimation(Animation* parent);
  ~ReverseAnimation() override;
  // Assumes a parent that runs from 0 to 1: 0.3 becomes 0.7.
  double value() const override { return 1.0 - parent_->value(); }
  AnimationStatus status() const override;

 private:
  Animation* parent_;
  int token_ = 0, statusToken_ = 0;
};

// An animation whose parent can be swapped.
class ProxyAnimation : public Animation {
 public:
  explicit ProxyAnimation(Animation* parent = nullptr);
  ~ProxyAnimation() override;
  void setParent(Animation* parent);
  Animation* parent() const { return parent_; }
  double value() const override { return parent_ ? parent_->value() : stopped_; }
  AnimationStatus status() const override { return parent_ ? parent_->status() : AnimationStatus::dismissed; }

 private:
  void attach();
  void detach();
  Animation* parent_ = nullptr;
  // The value of the last parent, kept when it is taken away so that value() does not jump. It is
  // 0 if there has never been a parent.
  double stopped_ = 0;
  int token_ = 0, statusToken_ = 0;
};

// ---------------------------------------------------------------- tweens

template <class T>
T lerpValue(const T& a, const T& b, double t) {
  // Integers are computed in double and then cut off toward zero: from 0 to 10 at t = 0.39 gives
  // 3.9, stored as 3. Any type that is not arithmetic must supply a static lerp(a, b, t).
  if constexpr (std::is_arithmetic_v<T>) return T(a + (b - a) * t);
  else return T::lerp(a, b, t);
}

template <class T>
struct Tween {
  T begin{}, end{};
  CurvePtr curve;
  // Without a curve t is used as it is, so values outside 0..1 extrapolate; a curve limits t to
  // that range first.
  T transform(double t) const { return lerpValue(begin, end, curve ? curve->transform(t) : t); }
  T evaluate(const Animation& a) const { return transform(a.value()); }
};

template <class T>
struct TweenSequence {
  struct Item {
    Tween<T> tween;
    double weight;
  };
  std::vector<Item> items;
  // Gives each item a share of 0..1 in proportion to its weight and rescales t within that share.
  // With weights 1 and 3 the shares are 0.25 and 0.75, so t = 0.5 falls in the second item at (0.5
  // - 0.25) / 0.75, about 0.33. An empty sequence gives a default T.
  T transform(double t) const {
    double total = 0;
    for (auto& i : items) total += i.weight;
    double at = 0;
    for (size_t k = 0; k < items.size(); ++k) {
      double span = items[k].weight / total;
      // A t exactly on a border belongs to the earlier item. The last item takes whatever is left,
      // so rounding in the summed shares cannot leave t without an item, and an item of zero width
      // yields its end value.
      if (t <= at + span || k + 1 == items.size()) return items[k].tween.transform(span > 0 ? (t - at) / span : 1.0);
      at += span;
    }
    return T{};
  }
};

}  // namespace tk
