/*
 * Builds the text shown beside a popup choice, animated whenever its value changes, and a label
 * that offers its content in a tooltip. In the animated text a switcher swaps old and new text,
 * its transition feeds one animation value into both opacity and blur, and a size animation around
 * it follows the width of the new text. The blur is a small render object that needs a compositing
 * layer only while its strength is above zero. Nothing here keeps state between builds: progress
 * lives in the toolkit's animated views.
 */
#include "tessel_ui/overlays/popup_value_text.h"

#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/animated_size.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/theme/motion_duration.h"

namespace tessel {

namespace {

// Blurs its child by `sigma` while it is above 0 (at 0: painted plainly).
class RenderBlur : public tk::RenderProxyBox {
 public:
  void setSigma(double s) {
    if (s == sigma_) return;
    const bool was = sigma_ > 0;
    sigma_ = s;
    // alwaysNeedsCompositing() depends on whether sigma is above 0, so the compositing bits go
    // stale only when that answer flips. Going from 4 to 3 needs just a repaint, going from 1 to 0
    // needs both.
    if (was != (s > 0)) markNeedsCompositingBitsUpdate();
    markNeedsPaint();
  }
  bool alwaysNeedsCompositing() const override { return child_ && sigma_ > 0; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    if (!(sigma_ > 0)) return ctx.paintChild(child_, offset);
    ctx.pushLayer(std::make_shared<tk::ImageFilterLayer>(sigma_), [this](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child_, o); },
                  offset);
  }

 private:
  double sigma_ = 0;
};

class Blur : public tk::SingleChildRenderObjectView {
 public:
  Blur(double sigma, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), sigma(sigma) {}
  double sigma;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderBlur>();
    r->setSigma(sigma);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderBlur&>(r).setSigma(sigma); }
};

}  // namespace

tk::ViewPtr PopupValueText::build(tk::BuildContext& ctx) const {
  // The text switch and the width change share this duration, so they start and finish together.
  const tk::Duration d = motionDurationOf(ctx, tk::ms(300));
  auto text = tk::mk<tk::Text>(value);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  // The key is the value itself, which is how the switcher tells a new text from a mere rebuild:
  // the same value again starts no transition.
  auto switcher = tk::mk<tk::AnimatedSwitcher>(tk::keyed(tk::valueKey(value), text), d);
  // At 300 ms the incoming text stays at zero for the first 90 ms. The outgoing curve is already
  // at zero once its progress has dropped to 0.6, so the two texts overlap only faintly.
  switcher->switchInCurve = std::make_shared<tk::Interval>(0.3, 1.0, tk::curves::easeOut);
  switcher->switchOutCurve = std::make_shared<tk::Interval>(0.6, 1.0, tk::curves::easeIn);
  switcher->transitionBuilder = [](tk::ViewPtr child, tk::Animation* a) -> tk::ViewPtr {
    return tk::mk<tk::AnimatedBuilder>(a, [a](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
      // Clamping keeps the opacity within its range and the blur from going negative. At 0.25 the
      // text has opacity 0.25 and sigma 3; at 1 the sigma is 0 and no filter layer is pushed.
      const double v = std::clamp(a->value(), 0.0, 1.0);
      return tk::mk<tk::Opacity>(v, tk::mk<Blur>((1 - v) * 4, c));
    }, child);
  };
  // Copied so that the layout builder doesn't capture this view, which may be replaced before the
  // builder runs again.
  const tk::Alignment align = alignment;
  // Only the incoming text takes room; outgoing ones overflow a box of no size.
  switcher->layoutBuilder = [align](tk::ViewPtr current, tk::Views outgoing) -> tk::ViewPtr {
    tk::Views layers;
    for (auto& o : outgoing) {
      auto overflow = tk::mk<tk::OverflowBox>(o);
      overflow->alignment = align;
      // Without limits the old text keeps its natural width instead of being cut to the empty box
      // around it. With an old text 80 wide and a new one 50 wide, the stack measures 50.
      overflow->maxWidth = tk::kInfinity;
      overflow->maxHeight = tk::kInfinity;
      layers.push_back(tk::mk<tk::SizedBox>(0, 0, overflow));
    }
    // Added last, so the incoming text paints above the outgoing ones; it may be null.
    if (current) layers.push_back(current);
    auto stack = tk::mk<tk::Stack>(layers);
    stack->alignment = align;
    stack->clip = tk::Clip::none;
    return stack;
  };
  auto size = tk::mk<tk::AnimatedSize>(switcher, d);
  size->alignment = alignment;
  size->curve = tk::curves::easeOutCubic;
  // The outgoing text blurs out beyond the shrinking box.
  size->clip = tk::Clip::none;
  return size;
}

tk::ViewPtr TooltipLabel::build(tk::BuildContext& ctx) const {
  tk::TextStyle s = tk::DefaultTextStyle::of(ctx).style;
  // Only the fields set in the label's own style override the surrounding default.
  if (style) s = s.merge(*style);
  auto t = tk::mk<tk::Text>(text);
  t->style = s;
  t->overflow = tk::TextOverflow::ellipsis;
  t->maxLines = maxLines;
  return tk::mk<TooltipText>(t);
}

}  // namespace tessel
