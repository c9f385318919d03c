/*
 * Builds three small pills and the render box that centres their text by its capital letters. The
 * width helpers measure with the same caption style and the same padding the builds use, so a list
 * can reserve room before a chip exists; changing a style or an inset means changing both sides.
 * TonalChip passes its label through CapCentered, which hands font size, padding and decoration to
 * RenderCapCentered. That box shifts the text after normal padding layout and reports baselines
 * that include the shift.
 */
#include "tessel_ui/controls/chip.h"

#include "platform/base/time_text.h"

#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button_glyphs.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

namespace {

// Shared by chipLabelWidth and the chips that have a widthOf, which keeps measured and built text
// in the same style.
tk::TextStyle captionOf(tk::BuildContext& ctx) { return AppTextStyles::of(ctx, AppTextStyle::caption1, true); }

tk::ViewPtr oneLine(const QString& text, tk::TextStyle style) {
  auto t = tk::mk<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

class CapCentered : public tk::SingleChildRenderObjectView {
 public:
  CapCentered(double fontSize, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), fontSize(fontSize) {}
  double fontSize;
  tk::EdgeInsets padding;
  std::optional<tk::ShapeDecoration> decoration;
  // Creation goes through updateRenderObject, so a new property needs to be wired up in one place.
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderCapCentered>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& ro) const override {
    auto& r = static_cast<RenderCapCentered&>(ro);
    // Cap height is taken as 0.7 of the font size after text scaling: size 12 at scale 1 gives
    // 8.4, at scale 1.5 it gives 12.6.
    r.setCapHeight(tk::MediaQuery::textScalerOf(ctx).scale(fontSize) * 0.7);
    r.setPadding(padding);
    r.setDecoration(decoration);
  }
};

}  // namespace

double chipLabelWidth(tk::BuildContext& ctx, const QString& text) {
  return MeasureScope::of(ctx).computeTextSize({text, captionOf(ctx), 1, std::nullopt}).width;
}

// ---------------------------------------------------------------------------------------
// Chip

tk::ViewPtr Chip::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
  style.color = s.onSurface;
  auto close = tk::mk<GlyphIcon>(ButtonGlyphs::close());
  close->size = 16;
  close->color = s.onSurfaceVariant;
  // The loose fit lets a short label keep its own width, while a long one gives way to the close
  // mark and ends in an ellipsis.
  tk::Views children{tk::Flexible(oneLine(label, style), 1, tk::FlexFit::loose), close};
  if (tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl)
    std::reverse(children.begin(), children.end());  // rows lay out left to right
  auto row = tk::mk<tk::Row>(std::move(children));
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  row->spacing = 6;
  auto card = tk::mk<Card>(row);
  card->onPressed = onPressed;
  card->padding = tk::EdgeInsets{16, 0, 12, 0};  // left and right as such, whatever the direction
  card->shape = AppShape::all(1000);
  return tk::mk<tk::SizedBox>(-1, extentOf(TonalButtonSize::section), card);
}

// ---------------------------------------------------------------------------------------
// Tonal chip

double TonalChip::widthOf(tk::BuildContext& ctx, const QString& label) { return chipLabelWidth(ctx, label) + 12; }

tk::ViewPtr TonalChip::build(tk::BuildContext& ctx) const {
  tk::TextStyle style = captionOf(ctx);
  style.color = textColor;
  const tk::EdgeInsets inset = tk::EdgeInsets::symmetric(6, 1);
  // The unscaled size is passed on purpose; CapCentered applies the text scaler itself.
  auto centred = tk::mk<CapCentered>(style.sizeOr(), oneLine(label, style));
  if (!onPressed) {
    // One box around the text: rows of many tags build and lay out far fewer.
    tk::ShapeDecoration d;
    d.color = backgroundColor;
    d.shape = AppShape::all(8);
    centred->padding = inset;
    centred->decoration = d;
    return centred;
  }
  // Here the inset sits outside `centred`, whose own padding stays zero. Setting both would add
  // the 6 px sides twice and break widthOf.
  auto padded = tk::mk<tk::Padding>(inset, centred);
  auto surface = tk::mk<PressSurface>(padded);
  surface->color = backgroundColor;
  surface->customBorder = AppShape::all(8);
  surface->look = PressLook::ink;
  surface->inkColor = textColor;
  surface->ringStandsOff = false;
  surface->onPressed = onPressed;
  surface->reportsHover = false;
  surface->hoverFill = true;
  surface->childFills = true;
  surface->clipsChild = false;
  return surface;
}

// ---------------------------------------------------------------------------------------
// Expire chip

QString ExpireChip::textOf(const QDateTime& date) { return ks::DateTimeExtension::show(date); }

double ExpireChip::widthOf(tk::BuildContext& ctx, const QDateTime& date) { return chipLabelWidth(ctx, textOf(date)) + 16; }

tk::ViewPtr ExpireChip::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  // Compared at build time, so the colour turns with the first build after the date has passed.
  const Color tone = ks::DateTimeExtension::isBeforeNow(date) ? s.error : s.primary;
  tk::TextStyle style = captionOf(ctx);
  style.color = tone;
  auto text = tk::mk<tk::Text>(textOf(date), style);
  text->maxLines = 1;
  text->softWrap = false;
  tk::ShapeDecoration d;
  d.color = ColorExtension::opacity15(tone);
  d.shape = AppShape::all(1000);
  auto pill = tk::mk<tk::ShapeDecoratedBox>(d, tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 2), text));
  auto tip = tk::mk<Tooltip>(tooltip, pill);
  tip->preferBelow = true;
  tip->triggerMode = TooltipTrigger::longPress;
  return tip;
}

// ---------------------------------------------------------------------------------------
// Cap centring

void RenderCapCentered::setCapHeight(double v) {
  // Runs on every update of the view, so an equal value must not cost a layout. A new one needs
  // layout and not just paint, because the child's offset depends on it.
  if (v == capHeight_) return;
  capHeight_ = v;
  markNeedsLayout();
}

// A capital reaches from the baseline up by capHeight_, so its middle is at height / 2 when the
// baseline is at (height + capHeight_) / 2. With height 16, cap height 8.4 and baseline 12, the
// target is 12.2 and the shift 0.2. Without a baseline the child stays where the padding puts it.
double RenderCapCentered::shiftFor(tk::Size size, std::optional<double> baseline) const {
  return baseline ? (size.height + capHeight_) / 2 - *baseline : 0;
}

// The decoration does not affect size or offsets, so repainting is enough.
void RenderCapCentered::setDecoration(const std::optional<tk::ShapeDecoration>& d) {
  if (d == decoration_) return;
  decoration_ = d;
  markNeedsPaint();
}

void RenderCapCentered::performLayout() {
  // The base class lays out the child and sizes the box first; only then is there a child size and
  // baseline to derive the shift from. The shift moves the child inside the box and leaves the
  // box's size as it was.
  RenderPadding::performLayout();
  if (child_)
    setChildOffset(child_, {padding().left,
                            padding().top + shiftFor(child_->size, child_->getDistanceToBaseline(tk::TextBaseline::alphabetic))});
}

void RenderCapCentered::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (decoration_) tk::paintShapeDecoration(ctx.canvas(), *decoration_, tk::Rect::fromOffsetSize(offset, size));
  RenderProxyBox::paint(ctx, offset);
}

// Without a shape the box claims no hits of its own. With one, the path is built at the origin to
// match the local position, so a point in the cut-off corner of a rounded tag misses.
bool RenderCapCentered::hitTestSelf(tk::Offset p) {
  if (!decoration_ || !decoration_->shape) return false;
  return decoration_->shape->outerPath(tk::Rect::fromOffsetSize({}, size)).contains(p.qt());
}

// The child's real offset already holds both top padding and shift, so parents that align on
// baselines see the text where it is painted.
std::optional<double> RenderCapCentered::computeDistanceToActualBaseline(tk::TextBaseline b) {
  if (!child_) return std::nullopt;
  auto own = child_->getDistanceToBaseline(b, true);
  return own ? std::optional<double>(*own + childOffset(child_).dy) : std::nullopt;
}

std::optional<double> RenderCapCentered::computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) {
  if (!child_) return std::nullopt;
  const tk::BoxConstraints inner = c.deflate(padding());
  auto base = child_->getDryBaseline(inner, b);
  if (!base) return std::nullopt;
  // Predicts the result of performLayout without laying out, so the two must change together. The
  // shift comes from the alphabetic baseline whichever baseline was asked for. With top padding 1,
  // height 16 and cap height 8.4, the alphabetic answer is 1 + 12.2 = 13.2.
  return padding().top + *base + shiftFor(child_->getDryLayout(inner), child_->getDryBaseline(inner, tk::TextBaseline::alphabetic));
}

}  // namespace tessel
