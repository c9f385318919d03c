/*
 * Supplies the text selection handles and a magnifying loupe that floats above the caret. The
 * handle set is picked by platform, and SelectionHandle draws the touch one. TextLoupe's state
 * runs two springs, one for growth and one for horizontal position; a listener on the info
 * notifier retargets them, and build turns their values into a rectangle and a LensPainter. The
 * first follow waits for didChangeDependencies because it reads the media width, which belongs to
 * the context.
 */
#include "tessel_ui/controls/loupe.h"

#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/widgets/backdrop_filter.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/theme/theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

constexpr double kKnob = 8.25;

class HandlePainter : public tk::CustomPainter {
 public:
  explicit HandlePainter(Color color) : color(color) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    tk::Paint shadow;
    shadow.color = Color::fromARGB32(0x4D000000);
    shadow.maskBlurSigma = 4;
    QPainterPath disc;
    disc.addEllipse(QPointF(kKnob, kKnob + 2), kKnob, kKnob);
    c.drawPath(disc, shadow);
    tk::Paint stem;
    stem.color = color;
    stem.style = tk::PaintingStyle::stroke;
    stem.strokeWidth = 2;
    stem.cap = Qt::RoundCap;
    QPainterPath line;
    line.moveTo(kKnob, kKnob);
    // The round cap adds 1 beyond the line's end, so the 2 wide stem finishes exactly at the box's
    // bottom edge.
    line.lineTo(kKnob, size.height - 1);
    c.drawPath(line, stem);
    tk::Paint knob;
    knob.color = color;
    QPainterPath k;
    k.addEllipse(QPointF(kKnob, kKnob), kKnob, kKnob);
    c.drawPath(k, knob);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const HandlePainter*>(&old);
    return !o || !(o->color == color);
  }
  Color color;
};

class PointerControls : public TextSelectionControls {
 public:
  tk::Size handleSize(double) const override { return {0, 0}; }
  tk::Offset handleAnchor(SelectionHandleType, double) const override { return {0, 0}; }
  tk::ViewPtr buildHandle(SelectionHandleType, double) const override { return tk::mk<tk::SizedBox>(0, 0); }
};

class TouchControls : public TextSelectionControls {
 public:
  tk::Size handleSize(double h) const override { return {2 * kKnob, h + 13.5}; }
  // Gives a point within the handle's box. For a 20 high line the left anchor is at 33.5, where
  // the stem ends at the bottom; the right handle is turned over with its knob below, and its
  // anchor at 20 leaves 13.5 beneath.
  tk::Offset handleAnchor(SelectionHandleType type, double h) const override {
    switch (type) {
      case SelectionHandleType::left: return {kKnob, h + 13.5};
      case SelectionHandleType::right: return {kKnob, h};
      case SelectionHandleType::collapsed: return {kKnob, h + 6.75};
    }
    return {kKnob, h};
  }
  tk::ViewPtr buildHandle(SelectionHandleType type, double h) const override {
    if (type == SelectionHandleType::collapsed) return tk::mk<tk::SizedBox>(2 * kKnob, h + 13.5);
    return tk::mk<SelectionHandle>(type, h);
  }
};

}  // namespace

std::shared_ptr<const TextSelectionControls> sharedTextSelectionControlsFor(TargetPlatform platform) {
  static const auto pointer = std::make_shared<const PointerControls>();
  static const auto touch = std::make_shared<const TouchControls>();
  const bool isTouch = platform == TargetPlatform::android || platform == TargetPlatform::iOS || platform == TargetPlatform::fuchsia;
  if (isTouch) return touch;
  return pointer;
}

const TextSelectionControls& textSelectionControlsFor(TargetPlatform platform) {
  // The reference outlives the temporary pointer because the function's statics own both objects
  // until the program exits.
  return *sharedTextSelectionControlsFor(platform);
}

tk::ViewPtr SelectionHandle::build(tk::BuildContext& ctx) const {
  auto paint = tk::mk<tk::CustomPaint>(std::make_shared<HandlePainter>(Theme::of(ctx)->colorScheme()->primary));
  tk::ViewPtr box = tk::mk<tk::SizedBox>(2 * kKnob, lineHeight + 13.5, paint);
  if (type == SelectionHandleType::right) box = tk::Transform::rotate(M_PI, box);
  return box;
}

namespace LoupeGeometry {

// 65.5 is half the 115 wide loupe plus 8, so a full-size loupe keeps 8 from either edge: in a 400
// wide view x stays within 65.5 and 334.5. A view narrower than 131 would cross the bounds, so hi
// is raised to lo and the result is 65.5.
double targetX(double x, double viewWidth) {
  const double lo = 65.5, hi = std::max(lo, viewWidth - 65.5);
  return std::clamp(x, lo, hi);
}

// Goes from the caret's own rectangle at g 0 to 115 by 85, centred 75 above the caret, at g 1. The
// size follows g past 1 while the offset uses the capped c, so an overshoot swells the loupe
// without moving its centre. A 2 by 20 caret centred at (100, 300) with x 100 gives left 42.5 and
// top 182.5 at g 1, and a width of 137.6 at g 1.2.
tk::Rect rectAt(double g, const tk::Rect& caret, double x) {
  const double c = std::min(g, 1.0);
  const double w = caret.width() + (115 - caret.width()) * g;
  const double h = caret.height() + (85 - caret.height()) * g;
  const tk::Offset centre = caret.center();
  const double left = centre.dx + (x - centre.dx) * c - w / 2;
  const double top = centre.dy - 75 * c - h / 2;
  return tk::Rect::fromLTWH(left, top, w, h);
}

}  // namespace LoupeGeometry

namespace {

const tk::SpringDescription kGrowSpring{1, 70, 10};
const tk::SpringDescription kFollowSpring{1, 506, 37.8};
constexpr double kMagnification = 1.25;

// The lens: what lies under the focal point, magnified, tinted and framed as a pill.
class LensPainter : public tk::CustomPainter {
 public:
  LensPainter(tk::Offset focalShift, Color side) : focalShift(focalShift), side(side) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const tk::Rect r = tk::Rect::fromOffsetSize({}, size);
    const QPainterPath pill = tk::superellipsePath(tk::RSuperellipse{r, tk::BorderRadius::circular(1000)});
    // Drawn before the clip, which would cut away the shadow outside the pill.
    c.drawBoxShadow(pill, Color::fromARGB32(0x0F000000), {}, 12, 0);
    c.save();
    c.clipPath(pill);
    const tk::Offset centre = r.center();
    const tk::Offset focal = centre + focalShift;
    c.drawBackdropShaded(
        [centre, focal](const QImage& backdrop, const QTransform& toBackdrop) {
          QImage out = backdrop;
          QPainter p(&out);
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          const QPointF cb = toBackdrop.map(QPointF(centre.dx, centre.dy));
          const QPointF fb = toBackdrop.map(QPointF(focal.dx, focal.dy));
          // The transforms apply from the last up: the focal point moves to the origin, is scaled
          // there and lands on the lens centre, so a pixel 10 right of the focal point shows 12.5
          // right of the centre. The result goes into a copy because the source is still being
          // read.
          p.translate(cb);
          p.scale(kMagnification, kMagnification);
          p.translate(-fb);
          p.drawImage(0, 0, backdrop);
          return out;
        },
        std::abs(focalShift.dy) + std::max(size.width, size.height));
    c.drawRect(r, tk::Paint::fill(Color::fromARGB32(0x0AFFFFFF)));
    c.restore();
    // Inset by half the stroke so the 1 wide border stays inside the box.
    const QPainterPath inner = tk::superellipsePath(tk::RSuperellipse{r.deflate(0.5), tk::BorderRadius::circular(1000)});
    c.drawPath(inner, tk::Paint::stroke(side, 1));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LensPainter*>(&old);
    return !o || !(o->focalShift == focalShift) || !(o->side == side);
  }
  tk::Offset focalShift;
  Color side;
};

class TextLoupeState : public tk::TickerProviderState<TextLoupe> {
 public:
  void initState() override {
    grow_ = std::make_unique<tk::AnimationController>(this, tk::ms(276), 0, 1.2);
    grow_->reverseDuration = tk::ms(276);
    grow_->setValue(0);
    x_ = tk::AnimationController::unbounded(this, 0);
    growIn();
    view().controller->animation = grow_.get();
    infoToken_ = view().info->addListener([this] { onInfoChanged(); });
    changes_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{grow_.get(), x_.get()});
  }
  void didChangeDependencies() override {
    tk::TickerProviderState<TextLoupe>::didChangeDependencies();
    follow();
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const TextLoupe&>(oldView);
    if (old.info == view().info) return;
    // The token belongs to the old notifier, so it has to be used there before it is overwritten.
    old.info->removeListener(infoToken_);
    infoToken_ = view().info->addListener([this] { onInfoChanged(); });
    follow();
  }
  void dispose() override {
    view().info->removeListener(infoToken_);
    // Cleared only while it still points here, so another loupe that has since registered its
    // animation keeps it.
    if (view().controller->animation == grow_.get()) view().controller->animation = nullptr;
    grow_->dispose();
    x_->dispose();
    tk::TickerProviderState<TextLoupe>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Color side = Theme::of(ctx)->colorScheme()->onSurface.withOpacity(0.08);
    return tk::mk<tk::ListenableBuilder>(changes_.get(), [this, side](tk::BuildContext& c, const tk::ViewPtr&) -> tk::ViewPtr {
      const double g = grow_->value(), cl = std::min(g, 1.0);
      const tk::MagnifierInfo info = view().info->value();
      // The info is in global coordinates while the Stack positions within the overlay, so the
      // overlay's corner is subtracted; without an attached box the origin stays zero.
      tk::Offset origin;
      if (tk::OverlayState* o = tk::Overlay::of(c))
        if (auto* b = dynamic_cast<tk::RenderBox*>(o->context().findRenderObject()); b && b->attached()) origin = b->localToGlobal({0, 0});
      const tk::Rect caret = info.caretRect.shift({-origin.dx, -origin.dy});
      const tk::Rect at = LoupeGeometry::rectAt(g, caret, x_->value() - origin.dx);
      // The shift matches the 75 by which rectAt lifts the lens, with the same cap, so the focal
      // point stays level with the caret's centre throughout the growth.
      auto lens = tk::mk<tk::CustomPaint>(std::make_shared<LensPainter>(tk::Offset{0, 75 * cl}, side), nullptr, at.size());
      auto faded = tk::mk<tk::Opacity>(std::min(2 * g, 1.0), tk::mk<tk::BackdropFilter>(0, lens));
      auto placed = tk::Positioned({at.left, at.top, {}, {}, at.width(), at.height()}, tk::mk<tk::IgnorePointer>(faded));
      return tk::mk<tk::Stack>(tk::Views{placed});
    });
  }

 private:
  // Starts from the current value and speed, so a loupe shown again while it shrinks turns round
  // without a jump.
  void growIn() {
    auto sim = std::make_shared<tk::SpringSimulation>(kGrowSpring, grow_->value(), 1, grow_->isAnimatingNow() ? grow_->velocity() : 0);
    auto run = grow_->animateWith(sim);
    (void)run;
  }
  void onInfoChanged() {
    if (!view().controller->shown()) growIn();
    follow();
    if (mounted()) setState();
  }
  // The first target is taken at once, so the loupe does not slide in from 0. Later ones start a
  // spring only on a change: in a 400 wide view, a finger moving from 10 to 30 keeps the target at
  // 65.5 and leaves the running motion alone.
  void follow() {
    if (!mounted()) return;
    const double width = tk::MediaQuery::of(context()).size.width;
    const double target = LoupeGeometry::targetX(view().info->value().globalGesturePosition.dx, width);
    if (!lastTarget_) {
      x_->setValue(target);
    } else if (*lastTarget_ != target) {
      auto sim = std::make_shared<tk::SpringSimulation>(kFollowSpring, x_->value(), target, x_->isAnimatingNow() ? x_->velocity() : 0);
      auto run = x_->animateWith(sim);
      (void)run;
    }
    lastTarget_ = target;
  }
  std::unique_ptr<tk::AnimationController> grow_, x_;
  // Holds raw pointers to both controllers; being declared after them, it is destroyed first.
  std::unique_ptr<tk::MergedListenable> changes_;
  std::optional<double> lastTarget_;
  int infoToken_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> TextLoupe::createState() const { return std::make_unique<TextLoupeState>(); }

// Desktop platforms get a null view and so no loupe. The view keeps the addresses of c and info,
// so both must outlive it.
tk::MagnifierBuilder textLoupeBuilder() {
  return [](tk::BuildContext& ctx, tk::MagnifierController& c, tk::ValueNotifier<tk::MagnifierInfo>& info) -> tk::ViewPtr {
    if (isDesktopPlatform(Theme::of(ctx)->platform())) return nullptr;
    return tk::mk<TextLoupe>(&c, &info);
  };
}

}  // namespace tessel
