/*
 * Draws a round check control and animates it between an empty ring and a filled disc with a mark.
 * The state owns one progress controller running from 0 (unchecked) to 1 (checked), and the
 * painter reads it on each paint. A press only reports the negated value. The drawing moves once
 * the parent passes that value back in and didUpdateView starts the animation, so a parent that
 * ignores the callback leaves the control as it was.
 */
#include "tessel_ui/controls/checkbox.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include <QPainterPath>
#include <cmath>

namespace tessel {

namespace {
class CheckPainter : public tk::CustomPainter {
 public:
  // Borrowed from the state, which owns the controller; null paints as unchecked.
  tk::AnimationController* progress = nullptr;
  Color fill, ring, mark;
  void paint(tk::Canvas& c, tk::Size size) override {
    double p = progress ? progress->value() : 0;
    double w = size.width;
    // The ring fades out while the disc fades in. Its rectangle is inset by 1, half the stroke
    // width, so the outer edge of the stroke meets the edge of the disc.
    if (p < 1) {
      tk::Paint rp;
      rp.style = tk::PaintingStyle::stroke;
      rp.strokeWidth = 2;
      rp.color = ring.withAlphaScaled(1 - p);
      c.drawOval(tk::Rect::fromLTWH(1, 1, w - 2, w - 2), rp);
    }
    if (p == 0) return;
    tk::Paint fp;
    fp.color = fill.withAlphaScaled(p);
    c.drawOval(tk::Rect::fromLTWH(0, 0, w, w), fp);
    // The mark from its short leg to the tip of its long leg, as far as the progress goes.
    tk::Offset pts[3] = {{0.22 * w, 0.52 * w}, {0.42 * w, 0.72 * w}, {0.78 * w, 0.30 * w}};
    double l1 = std::hypot(pts[1].dx - pts[0].dx, pts[1].dy - pts[0].dy);
    double l2 = std::hypot(pts[2].dx - pts[1].dx, pts[2].dy - pts[1].dy);
    // One pen length is spread over both legs, so the mark grows at an even pace round the corner.
    // At w = 18 the legs are about 5.09 and 9.96 long; p = 0.5 draws 7.52, which is the whole
    // short leg and about 24% of the long one.
    double drawn = p * (l1 + l2);
    QPainterPath path(QPointF(pts[0].dx, pts[0].dy));
    if (drawn <= l1) {
      tk::Offset e = tk::Offset::lerp(pts[0], pts[1], drawn / l1);
      path.lineTo(e.dx, e.dy);
    } else {
      path.lineTo(pts[1].dx, pts[1].dy);
      tk::Offset e = tk::Offset::lerp(pts[1], pts[2], (drawn - l1) / l2);
      path.lineTo(e.dx, e.dy);
    }
    tk::Paint mp;
    mp.style = tk::PaintingStyle::stroke;
    mp.strokeWidth = 2;
    mp.cap = Qt::SquareCap;
    mp.color = mark;
    c.drawPath(path, mp);
  }
  // Progress is not compared here because its ticks reach the painter through `repaint`; this
  // covers a change of colours.
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    auto* p = dynamic_cast<const CheckPainter*>(&o);
    return !p || !(p->fill == fill) || !(p->ring == ring) || !(p->mark == mark);
  }
};

class CheckboxState : public tk::TickerProviderState<Checkbox> {
 public:
  void initState() override {
    // Must exist before didChangeDependencies, which writes the duration through this pointer.
    progress_ = std::make_unique<tk::AnimationController>(this, tk::ms(150));
    progress_->setValue(view().value ? 1 : 0);  // shown for the first time: no animation
  }
  void didChangeDependencies() override {
    TickerProviderState<Checkbox>::didChangeDependencies();
    progress_->duration = motionDurationOf(context(), tk::ms(150));
  }
  void didUpdateView(const tk::View& old) override {
    // A parent rebuild with the same value must not restart the animation.
    if (static_cast<const Checkbox&>(old).value == view().value) return;
    // From wherever the mark stands, the whole duration with the ease-out curve either way.
    progress_->animateTo(view().value ? 1 : 0, progress_->duration, tk::curves::easeOut);
  }
  void dispose() override { progress_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Checkbox& v = view();
    const ColorScheme& s = *Theme::of(ctx)->colorScheme();
    auto painter = std::make_shared<CheckPainter>();
    painter->progress = progress_.get();
    painter->repaint = progress_.get();
    painter->fill = s.primary;
    painter->ring = s.onSurfaceVariant;
    painter->mark = s.onPrimary;
    auto check = tk::mk<tk::CustomPaint>(painter, tk::ViewPtr{}, tk::Size{18, 18});
    // Nested sizes: an 18 px drawing in a 40 px press area, centred in a 48 px box.
    auto region = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(40, 40, tk::mk<tk::Center>(check)));
    region->onTap = [this] { view().onChanged(!view().value); };
    region->shape = std::make_shared<tk::CircleBorder>();
    region->focusable = true;
    // The Semantics node below carries the tap action itself, so the region must not announce a
    // second one.
    region->excludeTapSemantics = true;
    region->overlay = tk::WidgetStateProperty<Color>::all(tk::colors::transparent);  // no highlight, only the cursor
    region->mouseCursor = tk::MouseCursor::click;

    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.isChecked = v.value;
    sc.isEnabled = v.enabled;
    sc.actions[tk::SemanticsAction::tap] = [this] { view().onChanged(!view().value); };
    return tk::mk<tk::Semantics>(sc, tk::mk<tk::SizedBox>(48, 48, tk::mk<tk::Center>(region)));
  }

 private:
  std::unique_ptr<tk::AnimationController> progress_;
};
}  // namespace

std::unique_ptr<tk::StateBase> Checkbox::createState() const { return std::make_unique<CheckboxState>(); }

}  // namespace tessel
