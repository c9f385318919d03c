/*
 * Supplies text selection handles by platform and computes the loupe's place. The size, anchors
 * and painting of a touch handle all build on `kKnob` and the same 13.5 of extra height, so a
 * change to one of them has to be carried through the others. The painter knows only the upright
 * handle; the right one is that drawing turned by half a circle.
 */
#include "tessel_ui/loupe.h"

#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/theme.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

constexpr double kKnob = 8.25;

class HandlePainter : public tk::CustomPainter {
 public:
  explicit HandlePainter(Color color) : color(color) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    // Painted first and 2 lower than the knob, so the shadow shows below it and never over the
    // stem.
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
    // The round cap of a stroke 2 wide reaches 1 past the line's end, so stopping 1 short keeps it
    // inside the box.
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
  tk::Offset handleAnchor(SelectionHandleType type, double h) const override {
    switch (type) {
      case SelectionHandleType::left: return {kKnob, h + 13.5};
      case SelectionHandleType::right: return {kKnob, h};
      case SelectionHandleType::collapsed: return {kKnob, h + 6.75};
    }
    return {kKnob, h};
  }
  tk::ViewPtr buildHandle(SelectionHandleType type, double h) const override {
    // A collapsed selection paints nothing but keeps a box of the full handle size.
    if (type == SelectionHandleType::collapsed) return tk::mk<tk::SizedBox>(2 * kKnob, h + 13.5);
    return tk::mk<SelectionHandle>(type, h);
  }
};

}  // namespace

const TextSelectionControls& textSelectionControlsFor(TargetPlatform platform) {
  // Both objects are stateless and live until the program ends, so callers may hold on to the
  // returned reference.
  static const PointerControls pointer;
  static const TouchControls touch;
  const bool isTouch = platform == TargetPlatform::android || platform == TargetPlatform::iOS || platform == TargetPlatform::fuchsia;
  return isTouch ? static_cast<const TextSelectionControls&>(touch) : pointer;
}

tk::ViewPtr SelectionHandle::build(tk::BuildContext& ctx) const {
  auto paint = tk::mk<tk::CustomPaint>(std::make_shared<HandlePainter>(Theme::of(ctx)->colorScheme()->primary));
  tk::ViewPtr box = tk::mk<tk::SizedBox>(2 * kKnob, lineHeight + 13.5, paint);
  if (type == SelectionHandleType::right) box = tk::Transform::rotate(M_PI, box);
  return box;
}

namespace LoupeGeometry {

double targetX(double x, double viewWidth) {
  // In a view narrower than 131 the upper bound would drop below the lower one, which std::clamp
  // does not allow; the max makes both 65.5. A view 300 wide gives the range 65.5 to 234.5.
  const double lo = 65.5, hi = std::max(lo, viewWidth - 65.5);
  return std::clamp(x, lo, hi);
}

tk::Rect rectAt(double g, const tk::Rect& caret, double x) {
  // Position stops at 1 while the size follows `g` past it, so an overshoot swells the loupe in
  // place. For a caret of 2 x 20, `g` = 1.2 gives 137.6 x 98, with the centre still 75 above the
  // caret's.
  const double c = std::min(g, 1.0);
  const double w = caret.width() + (115 - caret.width()) * g;
  const double h = caret.height() + (85 - caret.height()) * g;
  const tk::Offset centre = caret.center();
  const double left = centre.dx + (x - centre.dx) * c - w / 2;
  const double top = centre.dy - 75 * c - h / 2;
  return tk::Rect::fromLTWH(left, top, w, h);
}

}  // namespace LoupeGeometry

}  // namespace tessel
