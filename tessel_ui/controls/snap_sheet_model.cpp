/*
 * Computes the height of a bottom sheet from its detents, the viewport, the keyboard and the
 * measured content, and moves it by finger or spring. One activity record says whether the sheet
 * rests, settles or is held, and height() turns it into a length above the keyboard through
 * stops(). A drag switches the record to holding, its release projects the fling and picks a stop
 * or a close, and tick() advances the settling spring frame by frame. Layout starts with
 * beginLayout(), which stores the sizes the geometry reads, and ends with endLayout(), which
 * publishes lift, open state and corners.
 */
#include "tessel_ui/controls/snap_sheet_model.h"

#include "platform/base/errors.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/controls/sheet_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel {

namespace {
constexpr double kEps = SheetModel::kEpsilon;
constexpr double kTopGap = 10;
constexpr double kStretchCap = 100;
constexpr double kKneeCap = 120;
constexpr double kRubber = 0.55;
constexpr double kDockingKeyboard = 120;
constexpr double kFloatingWidth = 16;
// Evaluates to 0.099, so a release at 1000 units per second is judged as if it had travelled 99
// units further.
constexpr double kFlingProjection = 0.99 / (1 - 0.99) / 1000;
const tk::Tolerance kSheetTolerance{0.5, 0.001, 10.0};

// max(x, 0) outside a knee of half-width w, joined smoothly inside it.
double soft(double x, double w) {
  if (x >= w) return x;
  // The parabola meets both branches: it gives w at x = w and 0 at x = -w. With w = 120, x = 0
  // gives 30. A w of 0 never reaches this division, because the two tests then cover x >= 0 and x
  // <= 0.
  if (x > -w) return (x + w) * (x + w) / (4 * w);
  return 0;
}
}  // namespace

tk::BorderRadius floatingSheetRadius(double display, double floating) {
  const bool round = display > 0;
  const double capped = std::min(std::max(display, 0.0), 38.0);
  const double topR = round ? capped : 28;
  // For a display radius of 20 and floating 0.5 this gives 20 + 18 * 0.5 = 29, while the top
  // corners stay at 20.
  const double bottomR = round ? capped + (38 - capped) * floating : 28 * floating;
  tk::BorderRadius r;
  r.topLeft = r.topRight = tk::Radius::circular(topR);
  r.bottomLeft = r.bottomRight = tk::Radius::circular(bottomR);
  return r;
}

tk::BorderRadius bottomSheetRadiusOf(tk::BuildContext& ctx) {
  return floatingSheetRadius(tk::MediaQuery::of(ctx).displayCornerRadius, 0);
}

// The spring.

double SheetSpring::omega() { return std::sqrt(1000.0 / 3.0); }

SheetSpring::SheetSpring(double end, double ratio, double start, double velocity, tk::Tolerance tol)
    : end_(end), ratio_(ratio), start_(start), velocity_(velocity) {
  tolerance = tol;
}

double SheetSpring::damped() const {
  // Read only for ratios below 1, where it is positive; the formulas that divide by it rely on
  // that.
  if (!damped_) damped_ = omega() * std::sqrt(std::max(0.0, 1 - ratio_ * ratio_));
  return *damped_;
}

double SheetSpring::displacement(double t) const {
  const double w = omega(), x0 = start_, v0 = velocity_;
  // Ratios above 1 take this critically damped form too, so they move exactly like a ratio of 1.
  if (ratio_ >= 1) return (x0 + (v0 + w * x0) * t) * std::exp(-w * t);
  const double wd = damped(), z = ratio_;
  return std::exp(-z * w * t) * (x0 * std::cos(wd * t) + (v0 + z * w * x0) / wd * std::sin(wd * t));
}

double SheetSpring::dx(double t) const {
  const double w = omega(), x0 = start_, v0 = velocity_;
  if (ratio_ >= 1) return (v0 - (x0 * w + v0) * w * t) * std::exp(-w * t);
  const double wd = damped(), z = ratio_;
  const double b = (v0 + z * w * x0) / wd;
  return std::exp(-z * w * t) * ((b * wd - z * w * x0) * std::cos(wd * t) - (x0 * wd + z * w * b) * std::sin(wd * t));
}

bool SheetSpring::isDone(double t) const {
  const double d = displacement(t), v = dx(t);
  // Both distance and speed must be small: an underdamped spring crosses its end at speed and must
  // not stop there.
  return (std::abs(d) < tolerance.distance || d == 0) && (std::abs(v) < tolerance.velocity || v == 0);
}

double SheetSpring::x(double t) const { return isDone(t) ? end_ : end_ + displacement(t); }

std::pair<double, double> sheetLaunch(bool bouncy, double distance, double velocity) {
  if (distance == 0 || velocity == 0 || (distance > 0) != (velocity > 0)) return {1.0, 0.0};
  const double w = SheetSpring::omega();
  // f is the launch speed relative to ω |distance|. For a distance of 100 and a velocity of 900 it
  // is about 0.49, so a bouncy launch gets ratio 0.8 and keeps 900, being under the 0.75 cap.
  const double f = std::abs(velocity) / (w * std::abs(distance));
  const double sign = velocity > 0 ? 1 : -1;
  if (bouncy) return {1 - 0.2 * std::min(f / 0.3, 1.0), sign * std::min(f, 0.75) * w * std::abs(distance)};
  // At ratio 1 a launch no faster than ω |distance| cannot pass the target, hence the cap.
  return {1.0, sign * std::min(f, 1.0) * w * std::abs(distance)};
}

// The model.

SheetModel::SheetModel(SheetPresentation& route, std::vector<double> detents, bool fitsContent, tk::TickerProvider* vsync)
    : route_(route), detents_(std::move(detents)), fitsContent_(fitsContent), contentLimit_(std::numeric_limits<double>::infinity()) {
  // The geometry reads the first and last detent unconditionally. It treats the first as the
  // smallest and the last as the largest, so the list must ascend.
  if (detents_.empty()) throw ks::ArgumentError(QStringLiteral("A sheet needs at least one detent."));
  auto onTick = [this](tk::Duration) { tick(); };
  ticker_ = vsync ? vsync->createTicker(onTick) : std::make_unique<tk::Ticker>(onTick, "sheet");
  if (tk::Animation* a = route_.presentation()) presentationToken_ = a->addListener([this] { syncLift(); });
}

SheetModel::~SheetModel() {
  if (!disposed_) dispose();
}

void SheetModel::dispose() {
  if (disposed_) return;
  // The shared flag is cleared along with this one, so post-frame callbacks that still hold a copy
  // return before touching the model.
  disposed_ = true;
  *alive_ = false;
  if (tk::Animation* a = route_.presentation(); a && presentationToken_) a->removeListener(presentationToken_);
  presentationToken_ = 0;
  if (ticker_) ticker_->dispose();
  settling.dispose();
  opened.dispose();
  lift.dispose();
  corners.dispose();
  ChangeNotifier::dispose();
}

double SheetModel::presentationValue() const {
  tk::Animation* a = route_.presentation();
  return a ? a->value() : 1.0;
}

bool SheetModel::closing() const {
  tk::Animation* a = route_.presentation();
  return a && a->status() == tk::AnimationStatus::reverse;
}

// Highest edge the sheet may reach, measured from the bottom of the viewport. Without a keyboard
// it is the last detent; a rising keyboard lifts it smoothly towards the viewport less the gap.
// With a viewport of 800 and a last detent of 0.9 it is 720 at keyboard 0, 772.5 at 70 and 790
// from 140 on.
double SheetModel::top() const {
  const double a = std::max(viewportHeight_ - kTopGap, 0.0);
  const double b = a - detents_.back() * viewportHeight_;
  const double w = std::clamp(b, 0.0, kKneeCap);
  return a - soft(b - keyboard_, w);
}

std::vector<double> SheetModel::stops() const {
  const double f = detents_.at(0) * viewportHeight_, limit = contentLimit_, k = keyboard_;
  const double t = top();
  std::vector<double> out;
  out.reserve(detents_.size());
  for (double d : detents_) {
    const double full = d * viewportHeight_;
    double h, excess;
    if (limit < f) {
      // Content shorter than the smallest detent collapses all stops to that detent and leaves
      // empty space below the limit.
      h = f;
      excess = f - limit;
    } else {
      h = std::min(full, limit);
      excess = 0;
    }
    // The keyboard uses up that empty space before it lifts the sheet. With a detent of 400, a
    // limit of 300 and enough room, a keyboard of 300 raises the sheet by 200, to 600, which
    // leaves a stop of 300 above the keyboard.
    const double raise = excess == 0 ? k : soft(k - excess, excess / 2);
    double s = std::min(h + raise, t);
    s = std::max(s, k);
    out.push_back(s - k);
  }
  return out;
}

double SheetModel::stretchExtent(double x) const {
  return std::clamp(std::max(viewportHeight_ - kTopGap, 0.0) - keyboard_ - x, 0.0, kStretchCap);
}

double SheetModel::rubberBand(double overdrag) const {
  const double e = stretchExtent(stops().back());
  if (overdrag <= 0 || e <= 0) return 0;
  // Approaches e but never reaches it: with e = 100, an overdrag of 100 shows as about 35.5.
  return (1 - 1 / (overdrag * kRubber / e + 1)) * e;
}

// Inverse of rubberBand(). The cap at 0.99 e keeps the divisor above zero; callers must first
// check that there is room to stretch.
double SheetModel::overdragFor(double stretch) const {
  const double e = stretchExtent(stops().back());
  const double s = std::min(stretch, 0.99 * e);
  return e / kRubber * s / (e - s);
}

double SheetModel::height() const {
  const std::vector<double> s = stops();
  switch (activity_.kind) {
    case Kind::resting: return s[activity_.stop];
    case Kind::settling: return s[activity_.stop] + activity_.offset;
    // The held height is clamped on each read because the stops may have moved since the drag, for
    // instance with the keyboard. The inner max keeps the bounds of std::clamp in order.
    case Kind::holding: return std::clamp(activity_.height, s.front(), std::max(s.front(), s.back())) + rubberBand(activity_.overdrag);
  }
  return 0;
}

double SheetModel::reach() const {
  const double f = detents_.front() * viewportHeight_, l = detents_.back() * viewportHeight_;
  const double h = height();
  if (l - f < kEps) return h >= l - kEps ? 1.0 : 0.0;
  return std::clamp((h - f) / (l - f), 0.0, 1.0);
}

double SheetModel::floating() const {
  return (1 - reach()) * (1 - std::clamp(keyboard_ / kDockingKeyboard, 0.0, 1.0));
}

double SheetModel::scale() const { return viewportWidth_ > 0 ? 1 - kFloatingWidth * floating() / viewportWidth_ : 1.0; }

bool SheetModel::isOpen() const {
  const std::vector<double> s = stops();
  // A settling sheet counts by the stop it aims at, so it is open as soon as it heads for the top.
  const double aim = activity_.kind == Kind::holding ? activity_.height : s[activity_.stop];
  return aim >= s.back() - kEps;
}

double SheetModel::fingerDown() {
  // Frozen at touch because the scale changes while the sheet grows under the finger; later deltas
  // are converted with this value.
  touchScale_ = scale();
  return *touchScale_;
}

double SheetModel::toContent(double delta) const { return delta * touchScale() / scale(); }

double SheetModel::dragBy(double delta, bool stretches) {
  const double s0 = touchScale();
  const double consumed = dragBy_(stretches, s0 * delta);
  const double s1 = scale();
  // The unused part is converted back at the scale after the move, and the result is the part of
  // delta that was used.
  return delta - (s0 * delta - consumed) / s1;
}

double SheetModel::dragBy_(bool stretches, double x) {
  // While the route closes, the drag is swallowed whole and moves nothing.
  if (closing()) return x;
  hold(true);
  std::vector<double> s = stops();
  Activity& a = activity_;
  a.height = std::clamp(a.height, s.front(), std::max(s.front(), s.back()));
  const double p = presentationValue();
  const double b = s.front() + keyboard_;
  double rest = 0;
  if (x > 0) {
    rest = x;
    // An upward drag first undoes a pull towards dismissal, then grows the sheet to its last stop,
    // and only then stretches it.
    if (p < 1 && b > 0) {
      const double d = std::min(x / b, 1 - p);
      route_.dragPresentation(p + d);
      rest = x - d * b;
    }
    const double grow = std::min(rest, std::max(s.back() - a.height, 0.0));
    a.height += grow;
    rest -= grow;
    if (stretches && stretchExtent(s.back()) > 0) {
      a.overdrag += rest;
      rest = 0;
    }
  } else if (x < 0) {
    // A downward drag runs the same stages in reverse. With a smallest stop of 300, no keyboard,
    // no overdrag and a height of 320, a drag of -50 takes 20 off the height and lowers the
    // presentation by 30 / 300 = 0.1.
    const double e = std::max(x, -a.overdrag);
    a.overdrag += e;
    rest = x - e;
    const double g = std::max(rest, std::min(s.front() - a.height, 0.0));
    a.height += g;
    rest -= g;
    if (rest < 0 && b > 0) {
      draggedToDismiss_ = true;
      route_.dragPresentation(std::max(p + rest / b, 0.0));
      rest = 0;
    }
  }
  changed();
  return x - rest;
}

void SheetModel::dragEnd(double velocity) { dragEnd_(velocity * touchScale()); }

void SheetModel::dragEnd_(double v) {
  if (!heldByUser()) return;
  if (closing()) {
    hold(false);
    return;
  }
  const std::vector<double> s = stops();
  const double p = presentationValue();
  const double travel = s.front() + keyboard_;
  const double on = p >= 1 ? keyboard_ + height() : travel * p;
  const double projected = on + v * kFlingProjection;
  int best = -1;
  // Closed, at position 0, is the first candidate, and a stop must be strictly nearer to win. With
  // stops 300 and 600 and a height of 400, a velocity of -2000 projects to 202 and picks 300;
  // -3000 projects to 103 and closes.
  double bestDistance = std::abs(projected);
  for (size_t i = 0; i < s.size(); ++i) {
    const double d = std::abs(projected - (s[i] + keyboard_));
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  if (best < 0) return closeAt(v, travel);
  if (p >= 1) return settleTo(best, v);
  // The sheet is still partly dismissed, so the route brings it back at the smallest stop,
  // whichever stop was nearest.
  rest(0);
  route_.restorePresentation(travel > 0 ? v / travel : 0);
}

void SheetModel::closeAt(double v, double travel) {
  if (presentationValue() >= 1 && height() > stops().front() + kEps) settleTo(0, 0);
  else rest(0);
  // Dividing by the travel turns the velocity into presentation units per second.
  route_.closeSheet(travel > 0 ? v / travel : 0);
}

void SheetModel::settleTo(int index, double velocity) {
  // The spring runs on the offset from the stop down to zero, not on the height, so the stop
  // itself may move meanwhile.
  const double offset = height() - stops()[index];
  if (std::abs(offset) < 0.5 && std::abs(velocity) < 10) return rest(index);
  auto [ratio, v] = sheetLaunch(true, -offset, velocity);
  activity_ = Activity{Kind::settling, index, offset, v, ratio};
  measureBeforeMoving();
  settling.setValue(true);
  // A running ticker keeps its last timestamp, so a new target does not lose the time since the
  // previous frame.
  if (!ticker_->isActive()) {
    lastTick_ = tk::Scheduler::instance().currentFrameTimeStamp();
    ticker_->start();
  }
  changed();
}

void SheetModel::tick() {
  if (activity_.kind != Kind::settling) {
    stopTicker();
    return;
  }
  const tk::Duration now = tk::Scheduler::instance().currentFrameTimeStamp();
  const double dt = lastTick_ ? std::max(0.0, tk::seconds(now - *lastTick_)) : 0.0;
  lastTick_ = now;
  // Each frame starts a new spring from the current offset and velocity and advances it by dt.
  // That is equivalent to one continuous spring, and lets keepSettlingFrom() replace the state
  // between frames.
  SheetSpring spring(0, activity_.ratio, activity_.offset, activity_.velocity, kSheetTolerance);
  if (spring.isDone(dt)) return rest(activity_.stop);
  activity_.offset = spring.x(dt);
  activity_.velocity = spring.dx(dt);
  changed();
}

void SheetModel::stopTicker() {
  if (ticker_->isActive()) ticker_->stop();
  lastTick_.reset();
  settling.setValue(false);
}

void SheetModel::rest(int index) {
  stopTicker();
  activity_ = Activity{Kind::resting, index};
  changed();
}

void SheetModel::hold(bool byUser) {
  if (activity_.kind == Kind::holding && activity_.byUser == byUser) return;
  // Height and last stop are read before the activity is replaced, since height() depends on it.
  const double h = height();
  const double last = stops().back();
  stopTicker();
  // Any height above the last stop is turned back into overdrag, so a sheet caught while
  // overshooting does not jump, up to the cap in overdragFor().
  const double over = h - last > 0 && stretchExtent(last) > 0 ? overdragFor(h - last) : 0;
  Activity a;
  a.kind = Kind::holding;
  a.height = std::min(h, last);
  a.overdrag = over;
  a.byUser = byUser;
  activity_ = a;
  if (byUser) measureBeforeMoving();
}

void SheetModel::keepSettlingFrom(double oldHeight) {
  if (activity_.kind != Kind::settling) return;
  // The old height is kept and the offset recomputed against the moved stop: a height of 350 whose
  // stop moves from 400 to 500 gets an offset of -150.
  const double offset = oldHeight - stops()[activity_.stop];
  auto [ratio, v] = sheetLaunch(true, -offset, activity_.velocity);
  activity_ = Activity{Kind::settling, activity_.stop, offset, v, ratio};
}

void SheetModel::settleTowards(double direction) {
  const std::vector<double> s = stops();
  const double h = height();
  // A direction of 0 goes to the smallest stop.
  int index = 0;
  if (direction > 0) {
    index = int(s.size()) - 1;
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] > h + kEps) {
        index = int(i);
        break;
      }
  } else if (direction < 0) {
    index = 0;
    for (size_t i = s.size(); i-- > 0;)
      if (s[i] < h - kEps) {
        index = int(i);
        break;
      }
  }
  // Compares heights, not indices, because several stops can coincide when the content is short.
  if (activity_.kind != Kind::holding && s[activity_.stop] == s[index]) return;
  settleTo(index, 0);
}

void SheetModel::stop() {
  if (activity_.kind != Kind::settling) return;
  // Freezes the sheet in mid-flight as held but not by the user, so a later dragEnd() ignores it
  // unless a drag takes over first.
  hold(false);
  changed();
}

// Layout protocol.

double SheetModel::tallestRoom() const { return std::min(detents_.back() * viewportHeight_, top() - keyboard_); }

double SheetModel::beginLayout(double viewportHeight, double viewportWidth, double keyboard) {
  viewportHeight_ = viewportHeight;
  viewportWidth_ = viewportWidth;
  keyboard_ = keyboard;
  const std::vector<double> s = stops();
  const double h = height();
  std::optional<int> index;
  if (h >= s.back() - kEps) index = int(s.size()) - 1;
  else if (activity_.kind == Kind::resting) index = activity_.stop;
  double request;
  if (!index || !fitsContent_) request = std::max(h, s.front());
  else request = std::max(std::min(detents_[*index] * viewportHeight_, top() - keyboard_), h);
  requestedLayout_ = request;
  // Content that did not fill the previous layout keeps that layout height; releaseLimit() adopts
  // the request once newly measured content fills it.
  if (fitsContent_ && contentHeight_ < std::min(request, layoutHeight_) - kEps) return layoutHeight_;
  layoutHeight_ = request;
  return layoutHeight_;
}

double SheetModel::slackFor(double x) const {
  const double r = reach();
  const double a = viewportWidth_ > 0 ? 1 - kFloatingWidth * (1 - r) / viewportWidth_ : 1.0;
  // Shrinking x by the scale a frees x * (1 - a); what exceeds 8 * (1 - r) is returned in unscaled
  // units. At width 400, reach 0 and x = 600 that is (24 - 8) / 0.96, about 16.7.
  return std::max((x * (1 - a) - 8 * (1 - r)) / a, 0.0);
}

void SheetModel::measured(double contentHeight, double trial) {
  if (contentHeight >= trial - kEps) {
    refit(std::numeric_limits<double>::infinity());
    // Must follow refit(), which resets this field whenever the limit changes.
    filledAt_ = trial;
  } else {
    refit(contentHeight);
  }
}

bool SheetModel::refit(double limit) {
  if (limit == contentLimit_) return false;
  filledAt_ = 0;
  // Taken before the limit changes, because the new limit moves the stops.
  const double old = height();
  contentLimit_ = limit;
  keepSettlingFrom(old);
  return true;
}

bool SheetModel::releaseLimit() {
  if (layoutHeight_ == requestedLayout_) return false;
  if (contentHeight_ >= std::min(layoutHeight_, requestedLayout_) - kEps) {
    layoutHeight_ = requestedLayout_;
    return true;
  }
  return false;
}

bool SheetModel::fitContent() {
  double limit;
  // Content that fills the layout only proves it is at least that tall. At a layout of 400, a
  // known limit of 500 stays, while one of 350 is disproved and becomes infinite.
  if (contentHeight_ >= layoutHeight_ - kEps)
    limit = contentLimit_ >= layoutHeight_ - kEps ? contentLimit_ : std::numeric_limits<double>::infinity();
  else
    limit = contentHeight_;
  return refit(limit);
}

void SheetModel::measureBeforeMoving() {
  const double t = tallestRoom();
  // Requests a trial at the tallest room while the limit is unknown, unless content already filled
  // that height, so short content can lower the stops early in the movement.
  if (fitsContent_ && std::isinf(contentLimit_) && layoutHeight_ < t - kEps && !(filledAt_ >= t - kEps)) measureAt_ = t;
}

void SheetModel::endLayout(double displayCorner) {
  syncLift();
  syncOpen();
  syncCorners(displayCorner);
}

// Published values.

void SheetModel::changed() {
  notifyListeners();
  syncOpen();
}

void SheetModel::syncOpen() {
  if (disposed_) return;
  // Listeners must not be notified during the layout phase, so the change waits until the frame
  // ends and isOpen() is read afresh then.
  if (tk::Scheduler::instance().phase() != tk::SchedulerPhase::persistentCallbacks) {
    opened.setValue(isOpen());
    return;
  }
  if (openSyncScheduled_ || opened.value() == isOpen()) return;
  openSyncScheduled_ = true;
  tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
    if (!*alive) return;
    openSyncScheduled_ = false;
    opened.setValue(isOpen());
  });
}

void SheetModel::syncCorners(double displayCorner) {
  if (cornersSyncScheduled_ || floatingSheetRadius(displayCorner, floating()) == corners.value()) return;
  cornersSyncScheduled_ = true;
  tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_, displayCorner](tk::Duration) {
    if (!*alive) return;
    cornersSyncScheduled_ = false;
    corners.setValue(floatingSheetRadius(displayCorner, floating()));
  });
}

void SheetModel::syncLift() {
  if (disposed_ || closing()) return;
  // Distance the sheet has been pulled below its smallest stop: a presentation of 0.9 over 300
  // gives 30.
  lift.setValue(draggedToDismiss_ ? (1 - presentationValue()) * (minHeight() + keyboard_) : 0.0);
}

}  // namespace tessel
