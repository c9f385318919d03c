/*
 * Draws the busy indicators: a turning arc, a relay of three shapes, a thin bar with running
 * segments, and a linear progress bar. Each state object owns its animation controllers and hands
 * them to a painter made in build; a moving painter names an animation as its repaint source, so
 * ticks repaint without a rebuild. Arc and relay start at a phase taken from one process-wide
 * clock, which keeps indicators of equal loop length in step. With animations disabled, arc, relay
 * and loading bar pulse in opacity instead of moving. Painters share ownership of their animations
 * because they may outlive the state.
 */
#include "tessel_ui/surfaces/loading.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/surfaces/empty_illustration.h"
#include "tessel_ui/theme/motion.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// The process's phase clock: every indicator reads its phase from it.
rt::Millis clockStart() {
  // Fixed by the first call, so phases count from the first request and not from the start of the
  // process.
  static const rt::Millis start = rt::Clock::now();
  return start;
}

tk::Paint strokeOf(Color c, double w, bool round) {
  tk::Paint p = tk::Paint::stroke(c, w);
  if (round) p.cap = Qt::RoundCap;
  return p;
}

tk::RSuperellipse pill(const tk::Rect& r, double radius) { return {r, tk::BorderRadius::circular(radius)}; }

}  // namespace

// The remainder is taken in whole milliseconds before dividing: 4000 ms into a loop of 1800 gives
// 400 / 1800, about 0.22. loopMs must not be 0.
double ActivityIndicator::phaseOf(int loopMs) {
  const rt::Millis elapsed = rt::Clock::now() - clockStart();
  return double(elapsed % loopMs) / loopMs;
}

// Derives a one-time rise from a looping parent instead of running a controller of its own. The
// parent's current value is kept as the zero point, because the loop may begin in mid-phase. The
// parent is a raw pointer and must stay alive until the destructor has removed the listener.
RiseAnimation::RiseAnimation(tk::Animation* parent, int loopMs) : parent_(parent), loopMs_(loopMs), start_(parent->value()) {
  token_ = parent_->addListener([this] { notifyListeners(); });
}

RiseAnimation::~RiseAnimation() { parent_->removeListener(token_); }

double RiseAnimation::value() const {
  if (done_) return 1;
  // Distance from the start in turns, wrapped into 0..1. A start of 0.9 and a value of 0.1 give
  // -0.8, then 0.2; the added 1 and second fmod are needed because fmod keeps the sign.
  const double turn = std::fmod(std::fmod(parent_->value() - start_, 1.0) + 1.0, 1.0);
  const double elapsed = turn * loopMs_;
  // The rise takes 240 ms whatever the loop length. done_ then latches the end, since the next
  // turn of the parent would otherwise play the rise again.
  if (elapsed >= 240) {
    done_ = true;
    return 1;
  }
  static const tk::Cubic easeOutCubic(0.215, 0.61, 0.355, 1.0);
  return easeOutCubic.transform(elapsed / 240);
}

// The stroke is a ninth of the size, held within 1.5..4, and the ring's outer diameter is five
// sixths of the size. Size 24 gives a stroke of 2.67 and a radius of (20 - 2.67) / 2 = 8.67. Size
// 0 gives a radius of -0.75, which ArcPainter skips.
ArcGeometry arcGeometryOf(double s) {
  double w = s / 9;
  w = std::isnan(w) ? 4 : std::clamp(w, 1.5, 4.0);
  return {w, (s * 5.0 / 6.0 - w) / 2};
}

namespace {

class ArcPainter : public tk::CustomPainter {
 public:
  ArcPainter(std::shared_ptr<tk::Animation> progress, Color color, bool still)
      : progress(std::move(progress)), color(color), still(still) {
    // The parameter of the same name has been moved from, so this-> is required. The raw pointer
    // stays valid because the painter holds the shared one.
    repaint = this->progress.get();
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const double t = progress->value(), s = std::min(size.width, size.height);
    const ArcGeometry g = arcGeometryOf(s);
    if (g.radius <= 0) return;
    const tk::Offset centre{size.width / 2, size.height / 2};
    // Swings from 0 to 1 and back twice per loop.
    const double k = 0.5 - 0.5 * std::cos(4 * M_PI * t);
    c.drawCircle(centre, g.radius, strokeOf(color.withAlphaScaled(0.2), g.stroke, false));
    // Keeps a full ring in place and moves only its alpha, between 0.3 and 0.8.
    if (still) {
      c.drawCircle(centre, g.radius, strokeOf(color.withAlphaScaled(0.3 + 0.5 * k), g.stroke, false));
      return;
    }
    // The arc grows from 0.1 to 0.62 of a circle while its start makes three turns per loop. At t
    // = 0.25, k is 1 and the start is 0.75 + 0.14 = 0.89 turns. At t = 1, k is 0 again after whole
    // turns, so the loop closes without a jump.
    const double sweep = (0.1 + 0.52 * k) * 2 * M_PI, start = (3 * t + 0.14 * k) * 2 * M_PI;
    const tk::Rect box{centre.dx - g.radius, centre.dy - g.radius, centre.dx + g.radius, centre.dy + g.radius};
    c.drawArc(box, start, sweep, false, strokeOf(color, g.stroke, true));
  }
  // Ticks arrive through repaint, so this compares inputs only, and the animation by identity
  // rather than by value.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ArcPainter*>(&old);
    return !o || o->progress != progress || !(o->color == color) || o->still != still;
  }
  std::shared_ptr<tk::Animation> progress;
  Color color;
  bool still;
};

// The three relay outlines on a radius-1 grid, built once.
const std::array<QPainterPath, 3>& relayShapes() {
  // Each outline is a polygon of 96 points from a radius per angle: a circle, a circle with twelve
  // shallow waves of 8 points each, and a rounded square. The last has radius 0.92 on the axes and
  // about 1.12 on the diagonals.
  static const std::array<QPainterPath, 3> shapes = [] {
    std::array<QPainterPath, 3> out;
    const std::function<double(double)> radius[3] = {
        [](double) { return 1.0; },
        [](double th) { return 1 + 0.055 * std::cos(12 * th); },
        [](double th) { return 0.92 / std::pow(std::pow(std::abs(std::cos(th)), 4.5) + std::pow(std::abs(std::sin(th)), 4.5), 2.0 / 9); },
    };
    for (int s = 0; s < 3; ++s) {
      for (int i = 0; i < 96; ++i) {
        const double th = i / 96.0 * 2 * M_PI, r = radius[s](th);
        if (i == 0) out[s].moveTo(std::cos(th) * r, std::sin(th) * r);
        else out[s].lineTo(std::cos(th) * r, std::sin(th) * r);
      }
      out[s].closeSubpath();
    }
    return out;
  }();
  return shapes;
}

// Repaints on any of its animations, listening to them only while the render object listens:
// a borrowed animation (a switcher's) may be gone before the painter is.
std::unique_ptr<tk::MergedListenable> mergedOf(const std::vector<tk::Animation*>& parts) {
  return std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>(parts.begin(), parts.end()));
}

class RelayPainter : public tk::CustomPainter {
 public:
  RelayPainter(Color color, tk::AnimationPtr presence, std::shared_ptr<tk::Animation> progress, std::shared_ptr<tk::Animation> rise,
               bool still)
      : color(color), presence(std::move(presence)), progress(std::move(progress)), rise(std::move(rise)), still(still) {
    // The presence may be null and is then left out; paint treats it as fully present.
    std::vector<tk::Animation*> parts{this->progress.get(), this->rise.get()};
    if (this->presence) parts.push_back(this->presence.get());
    merged_ = mergedOf(parts);
    repaint = merged_.get();
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const double side = std::min(size.width, size.height);
    // The smaller of rise and presence drives both size and opacity, so an indicator can leave
    // before its rise has finished. At 0 nothing is drawn.
    const double v = std::min(rise->value(), presence ? presence->value() : 1.0);
    if (side <= 0 || v <= 0) return;
    // Opacity runs ahead of size and is full once v reaches a third.
    const double t = progress->value(), cv = std::min(3 * v, 1.0);
    const tk::Paint bar = tk::Paint::fill(color.withAlphaScaled(0.4 * cv));
    static const tk::Cubic lift(0.3, 0, 0.3, 1);
    c.save();
    c.translate(size.width / 2, size.height / 2);
    // Maps the shorter side to 160 units around the centre. The shapes sit at -52, 0 and 52, and
    // the bars below them reach 74 to either side.
    c.scale(side / 160 * v, side / 160 * v);
    for (int i = 0; i < 3; ++i) {
      // Each shape runs a sixth of a loop behind the one before. The wrap brings negative phases
      // back into 0..1: at t = 0 the second shape is at 5/6.
      const double p = std::fmod(std::fmod(t - i / 6.0, 1.0) + 1.0, 1.0);
      const double x = 52.0 * (i - 1);
      c.drawRSuperellipse(pill({x - 22, 38, x + 22, 44}, 3), bar);
      // In still mode the shapes stay down and pulse one after another, from 0.4 at p = 0 to 1 at
      // p = 0.5.
      const double m = still ? 0.4 + 0.6 * (0.5 - 0.5 * std::cos(2 * M_PI * p)) : 1.0;
      double l = 0;
      // Up in the first quarter, down in the second, at rest for the remaining half. At p = 0.25,
      // l is 1 and the centre is at 6 - 30 = -24.
      if (!still) l = p < 0.25 ? lift.transform(p / 0.25) : p < 0.5 ? 1 - lift.transform(p / 0.25 - 1) : 0;
      c.save();
      c.translate(x, 6 - 30 * l);
      c.scale(20, 20);
      c.drawPath(relayShapes()[i], tk::Paint::fill(color.withAlphaScaled(cv * m)));
      c.restore();
    }
    c.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const RelayPainter*>(&old);
    return !o || o->progress != progress || o->rise != rise || o->presence != presence || !(o->color == color) || o->still != still;
  }
  Color color;
  tk::AnimationPtr presence;
  // The order matters: rise is destroyed before progress, so its destructor can still take its
  // listener off the controller.
  std::shared_ptr<tk::Animation> progress, rise;
  bool still;

 private:
  // Declared last and therefore destroyed first, before the animations it points to.
  std::unique_ptr<tk::MergedListenable> merged_;
};

// Serves both looks, arc and relay, with one looping controller and a rise that is derived from it
// and used by the relay only.
class ActivityIndicatorState : public tk::TickerProviderState<ActivityIndicator> {
 public:
  void dispose() override {
    // The rise goes first: if this is its last reference, its destructor unregisters from
    // progress_, which must still exist.
    rise_.reset();
    if (progress_) progress_->dispose();
    tk::TickerProviderState<ActivityIndicator>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const Color color = v.color ? *v.color : Theme::of(ctx)->colorScheme()->primary;
    const bool still = tk::MediaQuery::disableAnimationsOf(ctx);
    const int loop = v.relay ? ActivityIndicator::kRelayLoopMs : ActivityIndicator::kArcLoopMs;
    // Must come before the painters are made, since they copy progress_ and rise_.
    ensureProgress(loop, still);
    std::shared_ptr<tk::CustomPaint> paint;
    if (v.relay) {
      const double side = 0.8 * EmptyIllustration::dimensionOf(ctx);
      paint = tk::mk<tk::CustomPaint>(std::make_shared<RelayPainter>(color, ActivityPresence::maybeOf(ctx), progress_, rise_, still),
                                      nullptr, tk::Size{side, side});
    } else {
      // An explicit size wins, then the size of the surrounding icon theme, then 24.
      const double side = v.size ? *v.size : IconThemeScope::of(ctx).size.value_or(24);
      paint = tk::mk<tk::CustomPaint>(std::make_shared<ArcPainter>(progress_, color, still), nullptr, tk::Size{side, side});
    }
    tk::SemanticsConfiguration sc;
    return tk::mk<tk::Semantics>(sc, tk::mk<tk::RepaintBoundary>(paint));
  }

 private:
  void ensureProgress(int loop, bool still) {
    // Rebuilds keep the running controller; a changed loop length replaces it together with the
    // rise that listens to it.
    if (progress_ && loop_ == loop) return;
    rise_.reset();
    if (progress_) progress_->dispose();
    loop_ = loop;
    // Starting at the shared phase puts a new indicator in step with those already running at this
    // loop length.
    progress_ = std::make_shared<tk::AnimationController>(this, tk::ms(loop), 0, 1, ActivityIndicator::phaseOf(loop));
    progress_->repeat();
    // With animations disabled the rise counts as complete from the start. The controller still
    // repeats, because the opacity pulse reads it.
    if (still) rise_ = std::make_shared<tk::AlwaysStoppedAnimation>(1.0);
    else rise_ = std::make_shared<RiseAnimation>(progress_.get(), loop);
  }
  std::shared_ptr<tk::AnimationController> progress_;
  std::shared_ptr<tk::Animation> rise_;
  int loop_ = 0;
};

class LoadingBarPainter : public tk::CustomPainter {
 public:
  LoadingBarPainter(std::shared_ptr<tk::Animation> height, std::shared_ptr<tk::Animation> loop, Color color, bool still)
      : height(std::move(height)), loop(std::move(loop)), color(color), still(still) {
    merged_ = mergedOf({this->height.get(), this->loop.get()});
    repaint = merged_.get();
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const double w = size.width, h = height->value(), t = loop->value();
    if (h <= 0 || w <= 0) return;
    // The bar unfolds downwards from its top edge and is fully opaque at a quarter of its height:
    // h = 0.1 gives alpha 0.4 and a tenth of the height.
    const double a = std::min(4 * h, 1.0), drawn = size.height * h;
    c.drawRect({0, 0, w, drawn}, tk::Paint::fill(color.withAlphaScaled(0.2 * a)));
    if (still) {
      c.drawRect({0, 0, w, drawn}, tk::Paint::fill(color.withAlphaScaled(a * (0.3 + 0.5 * (0.5 - 0.5 * std::cos(2 * M_PI * t))))));
      return;
    }
    static const tk::Cubic c1(0.65, 0.8, 0.35, 0.95), c2(0.15, 0.55, 0.5, 1.0);
    const tk::Paint paint = tk::Paint::fill(color.withAlphaScaled(a));
    // Takes the two ends as fractions of the width. Ends beyond the bar are cut to its edges, and
    // a segment wholly outside collapses and is skipped.
    auto segment = [&](double f, double g) {
      f = std::clamp(f, 0.0, 1.0) * w;
      g = std::clamp(g, 0.0, 1.0) * w;
      if (f >= g) return;
      c.drawRSuperellipse(pill({f, 0, g, drawn}, drawn / 2), paint);
    };
    // The first segment runs during 0..0.6 of the loop and the second during 0.45..1, so they
    // overlap for a while. At e1 = 0.5 the first covers 0.325 to 0.95 of the width. Both collapse
    // at their start and finish, so the loop's seam shows no jump.
    const double e1 = c1.transform(std::clamp(t / 0.6, 0.0, 1.0));
    segment(tk::lerpDouble(-0.35, 1, e1), tk::lerpDouble(0, 1.9, e1));
    const double e2 = c2.transform(std::clamp((t - 0.45) / 0.55, 0.0, 1.0));
    segment(tk::lerpDouble(-2, 1.07, e2), tk::lerpDouble(0, 1.08, e2));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LoadingBarPainter*>(&old);
    return !o || o->height != height || o->loop != loop || !(o->color == color) || o->still != still;
  }
  std::shared_ptr<tk::Animation> height, loop;
  Color color;
  bool still;

 private:
  std::unique_ptr<tk::MergedListenable> merged_;
};

// Two controllers divide the work: presence_ unfolds and folds the bar, loop_ moves the segments.
class LoadingBarState : public tk::TickerProviderState<LoadingBar> {
 public:
  void initState() override {
    // A bar that is active from the beginning starts fully unfolded instead of animating in.
    presence_ = std::make_shared<tk::AnimationController>(this, tk::ms(240), 0, 1, view().active ? 1.0 : 0.0);
    presence_->reverseDuration = tk::ms(200);
    // The painter holding the height may outlive this state: the curve keeps its controller.
    height_ = curveOwning(presence_, std::make_shared<tk::Cubic>(0.215, 0.61, 0.355, 1.0),
                          std::make_shared<tk::Cubic>(0.42, 0, 0.58, 1));
    loop_ = std::make_shared<tk::AnimationController>(this, tk::ms(1800));
    if (view().active) loop_->repeat();
    // The loop stops only when folding has finished, so the segments keep moving while the bar
    // shrinks. setState is needed to run build once more, which then puts the empty box in place
    // of the bar.
    presence_->addStatusListener([this](tk::AnimationStatus s) {
      if (s == tk::AnimationStatus::dismissed) {
        loop_->stop();
        if (mounted()) setState([] {});
      }
    });
  }
  void didUpdateView(const tk::View& oldView) override {
    const bool was = static_cast<const LoadingBar&>(oldView).active, is = view().active;
    if (was == is) return;
    if (is) {
      loop_->repeat();
      presence_->forward();
    } else {
      // loop_ is left running here; the status listener stops it once the bar is dismissed.
      presence_->reverse();
    }
  }
  void dispose() override {
    // Lets go of this state's share only; a painter may still hold the curve and, through it, the
    // controller.
    height_.reset();
    presence_->dispose();
    loop_->dispose();
    tk::TickerProviderState<LoadingBar>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    // Both conditions are needed: an inactive bar that is still folding away must go on being
    // drawn.
    if (!view().active && presence_->isDismissed()) return tk::mk<tk::SizedBox>(0, 0);
    const bool still = tk::MediaQuery::disableAnimationsOf(ctx);
    auto paint = tk::mk<tk::CustomPaint>(
        std::make_shared<LoadingBarPainter>(height_, loop_, Theme::of(ctx)->colorScheme()->primary, still), nullptr,
        tk::Size{tk::kInfinity, 3});
    return tk::mk<tk::IgnorePointer>(tk::mk<tk::RepaintBoundary>(tk::mk<tk::SizedBox>(-1, 3, paint)));
  }

 private:
  std::shared_ptr<tk::AnimationController> presence_, loop_;
  std::shared_ptr<tk::Animation> height_;
};

// A value draws one fixed pill from the start edge; no value means an unknown duration and draws
// two running segments.
class LinearProgressPainter : public tk::CustomPainter {
 public:
  LinearProgressPainter(Color track, Color color, std::optional<double> value, tk::TextDirection dir,
                        std::shared_ptr<tk::AnimationController> controller)
      : track(track), color(color), value(value), dir(dir), controller(std::move(controller)) {
    // With a value the picture does not depend on the controller, so the painter does not listen
    // to it.
    if (!value) repaint = this->controller.get();
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const double w = size.width;
    auto drawPill = [&](double a, double b, Color col) {
      if (b - a <= 0) return;
      // Mirrors the range for right-to-left text: 0.2..0.5 on a width of 100 becomes 50..80
      // instead of 20..50.
      const double x0 = dir == tk::TextDirection::ltr ? a * w : (1 - b) * w, x1 = dir == tk::TextDirection::ltr ? b * w : (1 - a) * w;
      c.drawRSuperellipse(pill({x0, 0, x1, size.height}, 1000), tk::Paint::fill(col));
    };
    drawPill(0, 1, track);
    if (value) {
      drawPill(0, *value, color);
      return;
    }
    const double t = controller->value();
    // Progress within the window b..e of the loop, held at 0 before it and at 1 after it.
    auto at = [t](double b, double e, const tk::Cubic& curve) { return curve.transform(std::clamp((t - b) / (e - b), 0.0, 1.0)); };
    static const tk::Cubic h1(0.4, 0, 1, 1), t1(0.2, 0, 0.8, 1), h2(0.1, 0, 0.45, 1), t2(0, 0, 0.65, 1);
    // The first argument is the tail, the second the head. Over 1800 ms the first head runs from 0
    // to 750 and its tail from 333 to 1083; the second head runs from 1000 to 1567 and its tail
    // from 1267 to 1800. Tail and head meet at the end, so drawPill skips both segments at the
    // seam.
    drawPill(at(0.185, 0.6016666666666667, h1), at(0, 0.4166666666666667, t1), color);
    drawPill(at(0.7038888888888889, 1.0, h2), at(0.5555555555555556, 0.8705555555555555, t2), color);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LinearProgressPainter*>(&old);
    // The controller is not compared because LinearProgressState creates it once and keeps it.
    return !o || !(o->track == track) || !(o->color == color) || o->value != value || o->dir != dir;
  }
  Color track, color;
  std::optional<double> value;
  tk::TextDirection dir;
  std::shared_ptr<tk::AnimationController> controller;
};

class LinearProgressState : public tk::TickerProviderState<LinearProgressIndicator> {
 public:
  void initState() override {
    // Created even when a value is given, so a later change to no value finds a controller ready
    // to start.
    controller_ = std::make_shared<tk::AnimationController>(this, tk::ms(1800));
    if (!view().value) controller_->repeat();
  }
  void didUpdateView(const tk::View&) override {
    // Looks at the controller's own state rather than the old view, so a rebuild without a value
    // leaves a running loop undisturbed.
    if (!view().value && !controller_->isAnimatingNow()) controller_->repeat();
    else if (view().value && controller_->isAnimatingNow()) controller_->stop();
  }
  void dispose() override {
    controller_->dispose();
    tk::TickerProviderState<LinearProgressIndicator>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    const auto& s = *Theme::of(ctx)->colorScheme();
    std::optional<double> value;
    // Limited once here, so the painted length and the announced percentage agree.
    if (v.value) value = std::clamp(*v.value, 0.0, 1.0);
    auto painter = std::make_shared<LinearProgressPainter>(v.trackColor.value_or(s.secondaryContainer), s.primary, value,
                                                           tk::WidgetsLocalizations::of(ctx).textDirection, controller_);
    tk::ViewPtr paint = tk::mk<tk::CustomPaint>(painter);
    // Keeps the running segments inside the track's rounded ends as they enter and leave.
    if (!value) paint = tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), paint);
    tk::ViewPtr box = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{tk::kInfinity, tk::kInfinity, v.minHeight, tk::kInfinity},
                                                 tk::mk<tk::RepaintBoundary>(paint));
    tk::SemanticsConfiguration sc;
    // Only a known value is announced, rounded to whole percent: 0.456 gives 46%.
    if (value) sc.value = QString::number(std::lround(*value * 100)) + "%";
    return tk::mk<tk::Semantics>(sc, box);
  }

 private:
  std::shared_ptr<tk::AnimationController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> ActivityIndicator::createState() const { return std::make_unique<ActivityIndicatorState>(); }
std::unique_ptr<tk::StateBase> LoadingBar::createState() const { return std::make_unique<LoadingBarState>(); }
std::unique_ptr<tk::StateBase> LinearProgressIndicator::createState() const { return std::make_unique<LinearProgressState>(); }

}  // namespace tessel
