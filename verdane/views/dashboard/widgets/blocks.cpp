/*
 * Builds the shared parts of the dashboard: cards, headers, chips, blocks, switch rows, fitted
 * text, hints and icon buttons, plus the colours, text styles, shadows and number formats they
 * use. An inherited density scope steers the card radius, padding and header height, and colours
 * come from the theme's scheme at each build. Parts that must react to the width they get defer
 * the decision to a layout builder, which copies what it needs. The sums behind those decisions
 * are free or static functions without any view, such as fitTextModeOf, cappedTrailWidth and
 * iconFitsWidths. Several constants depend on each other across parts, for example the 52 wide
 * switch slot and the 24 wide hint that the icon fit test subtracts.
 */
#include "verdane/views/dashboard/widgets/blocks.h"

#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/colors/record_colors.h"
#include "verdane/models/app/num_ext.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/overflow_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shader_mask.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/shapes/shapes.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "platform/base/errors.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/widgets/app_context.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;

// One line of text measured with the kit's shared measurer, else with the font's metrics.
double measureLine(tk::BuildContext& ctx, const QString& text, const tk::TextStyle& style) {
  if (ctx.find<tessel::MeasureScope>()) {
    return tessel::MeasureScope::of(ctx).computeTextSize({text, style, 1, {}}).width;
  }
  // This path has to apply the user's text scale itself, by building the font at the scaled size;
  // otherwise enlarged text would be measured too narrow.
  const double scale = tk::MediaQuery::textScalerOf(ctx).textScaleFactor();
  return QFontMetricsF(style.toFont(scale)).horizontalAdvance(text);
}

namespace {

tk::TextStyle withColor(tk::TextStyle s, tk::Color c) {
  s.color = c;
  return s;
}

// Callers that shrink the text pass false for the ellipsis, so the line keeps its full natural
// width and can be scaled instead of cut.
std::shared_ptr<tk::Text> oneLine(QString text, tk::TextStyle style, bool ellipsis = true) {
  auto t = mk<tk::Text>(std::move(text), std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  if (ellipsis) t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// The child is only ever made smaller; when there is room it keeps its size and the alignment
// decides where it sits.
ViewPtr scaleDown(ViewPtr child, tk::Alignment alignment) {
  auto f = mk<tk::FittedBox>(tk::BoxFit::scaleDown, std::move(child));
  f->alignment = alignment;
  return f;
}

// Paints a card's shadows behind it, skipping the area an opaque card covers.
class CardShadowPainter : public tk::CustomPainter {
 public:
  CardShadowPainter(tk::ShapeBorderPtr shape, DashboardShadowList shadows, bool opaque)
      : shape_(std::move(shape)), shadows_(std::move(shadows)), opaque_(opaque) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    if (size.width <= 0 || size.height <= 0) return;
    const tk::ShapeBorderPtr& shape = shape_;
    c.save();
    // The covered area is a cross of two rectangles that stays clear of the rounded corners. For a
    // 300 by 150 card with s = 20 they are 260 by 148 at (20, 1) and 298 by 110 at (1, 20). The
    // inset of 1 lets the shadow reach slightly under the card's edge, so no gap shows there.
    // Since s is at most half the shorter side, 2 * s does not exceed either side.
    if (opaque_) {
      const double s = dashboardShadowStraightFrom(size, *shape_);
      QPainterPath keep;
      keep.addRect(QRectF(-1e5, -1e5, 2e5, 2e5));
      QPainterPath covered;
      covered.addRect(QRectF(s, 1, size.width - 2 * s, size.height - 2));
      covered.addRect(QRectF(1, s, size.width - 2, size.height - 2 * s));
      c.clipPath(keep.subtracted(covered.simplified()), false);
    }
    for (const DashboardShadow& sh : shadows_) {
      // The spread moves all four sides and y only shifts downwards. A spread of -6 with y = 12 on
      // a 300 by 150 card gives a rectangle at (6, 18) of 288 by 138.
      tk::Rect r = tk::Rect::fromLTWH(-sh.spread, sh.y - sh.spread, size.width + 2 * sh.spread, size.height + 2 * sh.spread);
      tk::Paint p = tk::Paint::fill(tk::Color(sh.alpha / 255.0, 0, 0, 0));
      p.maskBlurSigma = tk::Paint::radiusToSigma(sh.blurRadius());
      c.drawPath(shape->outerPath(r), p);
    }
    c.restore();
  }
  // A card makes a new painter at every build, so shapes are compared by content rather than by
  // pointer. The blurred shadows are then redrawn only when something visible has changed.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    auto& o = static_cast<const CardShadowPainter&>(old);
    return !tk::sameShape(o.shape_, shape_) || o.shadows_ != shadows_ || o.opaque_ != opaque_;
  }

 private:
  tk::ShapeBorderPtr shape_;
  DashboardShadowList shadows_;
  bool opaque_;
};
}  // namespace

// The strings from the view tree win; outside a tree that supplies them the application's current
// ones are used, so callers always have a valid reference.
const AppLocalizations& dashboardL10n(tk::BuildContext& ctx) {
  if (const auto* l = tk::Localizations::of<AppLocalizations>(ctx)) return *l;
  return currentAppLocalizations();
}

// ---- density

bool DashboardDensityScope::updateShouldNotify(const tk::InheritedView& old) const {
  // Both values must be compared: a change of scale alone alters the header height, and views
  // reading it have to rebuild.
  auto& o = static_cast<const DashboardDensityScope&>(old);
  return o.density != density || o.scale != scale;
}

// A part used without a density scope above it is laid out as on mobile, and scaleOf then gives
// 1.0.
DashboardDensity DashboardDensityScope::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<DashboardDensityScope>();
  return s ? s->density : DashboardDensity::mobile;
}

double DashboardDensityScope::scaleOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<DashboardDensityScope>();
  return s ? s->scale : 1.0;
}

double dashboardCardRadius(DashboardDensity density) { return density == DashboardDensity::mobile ? 34 : 32; }

tk::EdgeInsets dashboardCardPadding(DashboardDensity density) {
  switch (density) {
    case DashboardDensity::mobile: return tk::EdgeInsets::symmetric(22, 20);
    case DashboardDensity::compact: return tk::EdgeInsets::symmetric(20, 16);
    case DashboardDensity::standard: return tk::EdgeInsets::symmetric(20, 18);
  }
  // Reached only by a value outside the enum, which gets the mobile padding.
  return tk::EdgeInsets::symmetric(22, 20);
}

// ---- colours, text, shadows

DashboardColors DashboardColors::fromScheme(const tessel::ColorScheme& s) {
  namespace X = tessel::ColorSchemeExtension;
  DashboardColors c;
  c.page = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, s);
  c.card = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, s);
  c.block = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, s);
  c.inset = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::inset, s);
  // The upload colour is worked out against the card colour, so c.card has to be set before this
  // line.
  c.upload = TrafficDirectionColors::softPrimary(s, c.card);
  c.okContainer = X::successContainer(s);
  c.onOkContainer = X::onSuccessContainer(s);
  c.warning = X::warning(s);
  c.warnContainer = X::warningContainer(s);
  c.onWarnContainer = X::onWarningContainer(s);
  return c;
}

DashboardColors DashboardColors::of(tk::BuildContext& ctx) { return fromScheme(schemeOf(ctx)); }

namespace DashboardText {
tk::TextStyle cardTitle(tk::BuildContext& ctx) {
  return withColor(Styles::of(ctx, AppTextStyle::footnote, true), schemeOf(ctx).onSurfaceVariant);
}
tk::TextStyle mobileCardTitle(tk::BuildContext& ctx) { return Styles::of(ctx, AppTextStyle::subheadline, true); }
tk::TextStyle label(tk::BuildContext& ctx) {
  return withColor(tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::caption1)), schemeOf(ctx).onSurfaceVariant);
}
// The size comes from the given style, but the weight is the emphasized headline weight whatever
// that style has. Tabular digits keep a changing number from jittering in width.
tk::TextStyle figure(tk::BuildContext& ctx, const tk::TextStyle& style, std::optional<tk::Color> color) {
  tk::TextStyle s = tessel::TextStyleExtension::toTabular(style);
  s.fontWeight = tessel::AppTextStyles::metricsOf(AppTextStyle::headline).emphasizedWeight;
  if (color) s.color = *color;
  // The spacing follows the font size, so large figures are tightened more: size 30 gives -0.6. It
  // has to be worked out from the final size.
  s.letterSpacing = -0.02 * s.sizeOr();
  return s;
}
// A given style supplies the size and family; its weight and colour are overwritten, so units look
// alike beside different figures.
tk::TextStyle unit(tk::BuildContext& ctx, std::optional<tk::TextStyle> style) {
  tk::TextStyle s = style ? *style : Styles::of(ctx, AppTextStyle::subheadline);
  s.fontWeight = tessel::AppTextStyles::metricsOf(AppTextStyle::subheadline).emphasizedWeight;
  s.color = schemeOf(ctx).onSurfaceVariant;
  return s;
}
}  // namespace DashboardText

// A blur of 32 gives (16 - 0.5) / 0.57735, about 26.8. At a blur of 1 the formula reaches 0 and
// below it would turn negative, which is why those values are answered with 0.
double DashboardShadow::blurRadius() const { return blur <= 1 ? 0 : (blur / 2 - 0.5) / 0.57735; }

namespace DashboardShadows {
// Both lists are built once and live until the process ends, so the reference stays valid for a
// card that holds it during a build. The same goes for e2.
const DashboardShadowList& e1(bool dark) {
  static const DashboardShadowList light{{13, 0.5, 1}, {10, 2, 6}, {23, 12, 32, -6}};
  static const DashboardShadowList darkList{{128, 1, 2}, {140, 10, 28, -6}};
  return dark ? darkList : light;
}
const DashboardShadowList& e2(bool dark) {
  static const DashboardShadowList light{{15, 1, 3}, {20, 10, 24}, {56, 32, 64, -12}};
  static const DashboardShadowList darkList{{128, 2, 6}, {179, 32, 64, -12}};
  return dark ? darkList : light;
}
const DashboardShadowList& e1(tk::BuildContext& ctx) { return e1(schemeOf(ctx).isDark()); }
const DashboardShadowList& e2(tk::BuildContext& ctx) { return e2(schemeOf(ctx).isDark()); }
}  // namespace DashboardShadows

double dashboardShadowStraightFrom(const tk::Size& size, double radius) {
  return dashboardShadowStraightFrom(size, *tessel::AppShape::all(radius));
}

// Finds how far from a corner the outline runs straight, by halving the range along the line y = 1
// until it is at most 0.25 wide. Only the top left corner is probed, while the painter uses the
// result on all sides, so the outline has to have equal corners.
double dashboardShadowStraightFrom(const tk::Size& size, const tk::ShapeBorder& outline) {
  const double half = std::min(size.width, size.height) / 2;
  const QPainterPath shape = outline.outerPath(tk::Rect::fromLTWH(0, 0, size.width, size.height));
  // When even the middle of the range is outside the outline there is no straight part to find.
  // Returning half then reduces one arm of the painter's cross to zero thickness.
  if (!shape.contains(QPointF(half, 1))) return half;
  double lo = 0, hi = half;
  // hi is inside the outline at every step and lo is the side not yet known to be inside. For half
  // = 75 it takes 9 halvings, down to about 0.15.
  while (hi - lo > 0.25) {
    const double mid = (lo + hi) / 2;
    if (shape.contains(QPointF(mid, 1))) hi = mid;
    else lo = mid;
  }
  // One more unit keeps the result clear of the curve: an edge that starts at 20 gives about 21.
  // The cap at half keeps the painter's rectangles from getting a negative size.
  const double s = hi + 1;
  return s < half ? s : half;
}

// ---- card

ViewPtr DashboardCard::build(tk::BuildContext& ctx) const {
  // The card is assembled from the inside out: content with its surface level, padding with touch
  // or semantics, optional clip, fill, border line, and last the shadow painter behind it all. One
  // shape object serves every layer, so their edges coincide.
  const DashboardDensity density = DashboardDensityScope::of(ctx);
  // A stadium's circular ends stay round at any height; a card has the superellipse corners.
  using Outline = std::shared_ptr<const tk::OutlinedBorder>;
  const Outline shape =
      stadium ? Outline(std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(1000)))
              : Outline(tessel::AppShape::all(dashboardCardRadius(density)));
  const DashboardColors colors = DashboardColors::of(ctx);
  const tk::Color fill = color.value_or(colors.card);
  const tk::EdgeInsets pad = padding.value_or(dashboardCardPadding(density));
  // Cards sit on the card level, so the blocks inside them take their own fill; the plain
  // surface gives text its default style.
  ViewPtr content = mk<tessel::SurfaceScope>(tessel::SurfaceLevel::card, mk<tessel::Surface>(child));
  // The press surface takes the padding itself, so the ink reaches the card's edge and a tap on
  // the padding counts. It is transparent because the fill is drawn by the decorated box further
  // out.
  if (onTap) {
    auto press = mk<tessel::PressSurface>(content);
    press->color = tk::colors::transparent;
    press->customBorder = shape;
    press->look = tessel::PressLook::ink;
    press->padding = pad;
    press->onPressed = onTap;
    press->childFills = true;
    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.explicitChildNodes = true;
    sc.label = semanticLabel;
    content = mk<tk::Semantics>(sc, press);
  } else {
    // One group named by the card's heading; its parts stay nodes of their own.
    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.explicitChildNodes = true;
    sc.label = semanticLabel;
    content = mk<tk::Semantics>(sc, mk<tk::Padding>(pad, content));
  }
  // The clip encloses the content only, so the border line and the shadow, which are added later,
  // are not cut. The path is made for the size the card is laid out with, and the closure shares
  // ownership of the shape.
  if (clip) {
    auto c = mk<tk::ClipView>(tk::ClipShape::path, content);
    c->clipper = [shape](tk::Size s) { return shape->outerPath(tk::Rect::fromLTWH(0, 0, s.width, s.height)); };
    content = c;
  }
  tk::ShapeDecoration deco;
  deco.color = fill;
  deco.shape = shape;
  ViewPtr card = mk<tk::ShapeDecoratedBox>(deco, content);
  // The line is a separate layer above the content, so content reaching the edge cannot cover it.
  // Pointer events must be ignored there, or this layer could take the taps meant for the card.
  if (side && side->style != tk::BorderStyle::none) {
    tk::ShapeDecoration line;
    line.shape = shape->withSide(*side);
    auto stack = mk<tk::Stack>(tk::Views{card, tk::PositionedFill(mk<tk::IgnorePointer>(mk<tk::ShapeDecoratedBox>(line)))});
    card = stack;
  }
  // A list that is set but empty means no shadow, and only an unset one takes e1. The area under
  // the card is left out only for a fully opaque fill, because a translucent one would reveal the
  // missing part.
  const DashboardShadowList& list = shadows ? *shadows : DashboardShadows::e1(ctx);
  return mk<tk::CustomPaint>(std::make_shared<CardShadowPainter>(shape, list, fill.a >= 1.0), card);
}

// ---- header

ViewPtr dashboardHeading(const QString& title, ViewPtr text) {
  // The title is announced as a header from the label, and the visible text is excluded. A title
  // cut with an ellipsis is therefore still read out whole, and only once.
  tk::SemanticsConfiguration sc;
  sc.isSemanticBoundary = true;
  sc.isHeader = true;
  sc.label = title;
  sc.excludeChildren = true;
  return mk<tk::Semantics>(sc, std::move(text));
}

ViewPtr DashboardCardHeader::build(tk::BuildContext& ctx) const {
  const DashboardDensity density = DashboardDensityScope::of(ctx);
  const double scale = DashboardDensityScope::scaleOf(ctx);
  const tk::Color muted = schemeOf(ctx).onSurfaceVariant;
  const tk::TextStyle titleStyle =
      density == DashboardDensity::mobile ? DashboardText::mobileCardTitle(ctx) : DashboardText::cardTitle(ctx);

  // The title and the extras share the row: each extra gets an equal share at most, or more of
  // what a short title leaves; the title keeps what the extras do not use, so a small chip does
  // not cut it.
  const ViewPtr titleText = tk::Flexible(dashboardHeading(title, oneLine(title, titleStyle)));
  const tk::Views ex = extras;
  // The title's width matters only for sharing room with extras, so it is not measured when there
  // are none.
  const double titleWidth = extras.empty() ? 0 : measureLine(ctx, title, titleStyle);
  auto titleRow = mk<tk::LayoutBuilder>([titleText, ex, titleWidth](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    tk::Views items{titleText};
    const double n = std::max<double>(1, ex.size());
    // Each extra adds one gap of 8, which must match the row's spacing. With 300 available and 2
    // extras the room is 284 and an equal share about 94.7. A title 60 wide raises the share to
    // 112, while one 200 wide leaves it at 94.7. Counting at least one extra avoids a division by
    // zero.
    const double room = std::max(0.0, bc.maxWidth - 8 * n);
    const double share = std::isfinite(bc.maxWidth) ? std::max(room / (n + 1), (room - titleWidth) / n) : tk::kInfinity;
    for (const ViewPtr& e : ex)
      items.push_back(mk<tk::ConstrainedBox>(tk::BoxConstraints(0, share, 0, tk::kInfinity),
                                             scaleDown(e, tk::Alignment::centerLeft())));
    auto row = mk<tk::Row>(items);
    row->spacing = 8;
    row->mainAxisSize = tk::MainAxisSize::max;
    return row;
  });

  tk::Views trail = trailing;
  if (chevron) {
    auto g = mk<tessel::GlyphIcon>(DashboardGlyphs::chevronRight());
    g->size = 18;
    g->color = muted;
    trail.push_back(g);
  }
  ViewPtr titlePart = titleRow;
  // The capped row is used only when something trails; otherwise its gap would take width from the
  // title for nothing.
  if (!trail.empty()) {
    auto trailRow = mk<tk::Row>(trail);
    trailRow->spacing = 8;
    trailRow->mainAxisSize = tk::MainAxisSize::min;
    titlePart = mk<DashboardCappedRow>(titleRow, trailRow);
  }
  auto icon = mk<tessel::GlyphIcon>(glyph);
  icon->size = 18;
  icon->color = muted;
  auto row = mk<tk::Row>(tk::Views{icon, tk::Expanded(titlePart)});
  row->spacing = 8;
  const double height = (density == DashboardDensity::mobile ? 26 : 24) * scale;
  return mk<tk::SizedBox>(tk::kInfinity, height, row);
}

// ---- chip

ViewPtr DashboardChip::build(tk::BuildContext& ctx) const {
  // Fill and ink are chosen as a pair so that text stays readable on its tone; a tone other than
  // ok or warn keeps the neutral pair. The dot takes the ink colour too.
  const DashboardColors c = DashboardColors::of(ctx);
  tk::Color fill = c.block, ink = schemeOf(ctx).onSurfaceVariant;
  if (tone == DashboardChipTone::ok) fill = c.okContainer, ink = c.onOkContainer;
  if (tone == DashboardChipTone::warn) fill = c.warnContainer, ink = c.onWarnContainer;
  tk::TextStyle style = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::caption1, true));
  style.color = ink;
  tk::Views items;
  if (dot) {
    tk::ShapeDecoration d;
    d.color = ink;
    d.shape = std::make_shared<tk::CircleBorder>();
    items.push_back(mk<tk::SizedBox>(6, 6, mk<tk::ShapeDecoratedBox>(d)));
  }
  // Being flexible, the label gives way and ends in an ellipsis in a narrow chip, while the dot
  // keeps its size.
  items.push_back(tk::Flexible(oneLine(label, style)));
  auto row = mk<tk::Row>(items);
  row->spacing = 6;
  row->mainAxisSize = tk::MainAxisSize::min;
  tk::ShapeDecoration pill;
  pill.color = fill;
  // The radius is half the height of 24, so the chip's ends are curved over their full height. The
  // two have to change together.
  pill.shape = tessel::AppShape::all(12);
  return mk<tk::SizedBox>(-1, 24,
                          mk<tk::ShapeDecoratedBox>(pill, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 0), row)));
}

// ---- block

ViewPtr DashboardBlock::build(tk::BuildContext& ctx) const {
  const tk::Color fill = color.value_or(DashboardColors::of(ctx).block);
  const auto shape = tessel::AppShape::all(radius);
  ViewPtr content = mk<tessel::SurfaceScope>(tessel::SurfaceLevel::block, child);
  // Unlike the card, a tappable block lets the press surface draw the fill as well, so no
  // decorated box is needed. The semantic label is used in this form only.
  if (onTap) {
    auto press = mk<tessel::PressSurface>(content);
    press->color = fill;
    press->customBorder = shape;
    press->look = tessel::PressLook::ink;
    press->padding = padding;
    press->onPressed = onTap;
    press->childFills = true;
    tk::SemanticsConfiguration sc;
    sc.label = semanticLabel;
    return mk<tk::Semantics>(sc, press);
  }
  tk::ShapeDecoration deco;
  deco.color = fill;
  deco.shape = shape;
  return mk<tk::ShapeDecoratedBox>(deco, mk<tk::Padding>(padding, content));
}

// ---- switch and switch row

ViewPtr DashboardSwitch::build(tk::BuildContext&) const {
  auto sw = mk<tessel::Switch>(value);
  sw->onChanged = onChanged;
  sw->semanticLabel = semanticLabel;
  // The switch is laid out without limits and takes its natural size, while the row sees a slot of
  // exactly 52 by 32. iconFitsWidths counts on that width.
  auto free = mk<tk::OverflowBox>(sw);
  free->minWidth = 0, free->minHeight = 0;
  free->maxWidth = tk::kInfinity, free->maxHeight = tk::kInfinity;
  return mk<tk::SizedBox>(52, 32, free);
}

ViewPtr DashboardSwitchRow::build(tk::BuildContext& ctx) const {
  const auto& scheme = schemeOf(ctx);
  tk::Views items;
  if (showIcon) {
    auto icon = mk<tessel::GlyphIcon>(glyph);
    icon->size = iconSize / 2;
    icon->color = value ? scheme.onPrimary : scheme.onSurfaceVariant;
    auto badge = mk<tessel::ShapeBadge>(value ? tessel::MaterialShapes::cookie6Sided() : tessel::MaterialShapes::circle(),
                                        value ? scheme.primary : DashboardColors::of(ctx).card, iconSize);
    badge->child = icon;
    // The key differs between on and off, so the switcher sees a new child and fades between the
    // two. Without it both badges would have the same type and be updated in place.
    auto keyedBadge = mk<tk::KeyedSubtree>(tk::valueKey(QString(value ? "on" : "off")), badge);
    auto fade = mk<tk::AnimatedSwitcher>(keyedBadge, tessel::motionDurationOf(ctx, tk::ms(300)));
    items.push_back(mk<tk::SizedBox>(iconSize, iconSize, fade));
  }
  tk::Views titleRow{tk::Flexible(oneLine(title, DashboardText::mobileCardTitle(ctx)))};
  // The hint stands outside the flexible part, so a long title is shortened and the hint stays
  // visible beside it.
  if (hint) titleRow.push_back(mk<DashboardHint>(*hint));
  auto tr = mk<tk::Row>(titleRow);
  tr->mainAxisSize = tk::MainAxisSize::min;
  tk::Views col{tr};
  if (subtitle) col.push_back(oneLine(*subtitle, DashboardText::label(ctx)));
  auto column = mk<tk::Column>(col);
  column->crossAxisAlignment = tk::CrossAxisAlignment::start;
  column->mainAxisSize = tk::MainAxisSize::min;
  items.push_back(tk::Expanded(column));
  // The switch carries the title as its own label, because it is operated separately from the row:
  // it calls onChanged, while a tap elsewhere on the block calls onTap.
  items.push_back(mk<DashboardSwitch>(value, onChanged, title));
  auto row = mk<tk::Row>(items);
  row->spacing = 12;
  auto block = mk<DashboardBlock>(row);
  block->radius = radius;
  block->color = color;
  block->padding = padding;
  block->onTap = onTap;
  block->semanticLabel = title;
  return block;
}

// Tells whether every title fits uncut beside an icon. One title that is too wide settles it for
// the whole group, so its rows can all show or all drop the icon. An empty list fits.
bool DashboardSwitchRow::iconFitsWidths(const tk::EdgeInsets& padding, const std::vector<std::pair<double, bool>>& titles,
                                        double iconSize, double width) {
  // The 24 is the two gaps of 12 around the text and the 52 is the switch slot. A width of 300
  // with 32 of padding and an icon of 40 leaves 152.
  const double room = width - padding.horizontal() - iconSize - 24 - 52;
  for (const auto& [w, hinted] : titles) {
    // A hint takes 24, a 16 glyph with 4 of padding on both sides. With 152 left, a title of 130
    // fits alone but not with a hint, as that makes 154.
    if (w + (hinted ? 24 : 0) > room) return false;
  }
  return true;
}

bool DashboardSwitchRow::iconFits(tk::BuildContext& ctx, const tk::EdgeInsets& padding, const QStringList& titles,
                                  double iconSize, double width, const QSet<QString>& hinted) {
  // This must be the style in which build draws the title, or the measured widths would not match
  // what is shown.
  const tk::TextStyle style = DashboardText::mobileCardTitle(ctx);
  std::vector<std::pair<double, bool>> widths;
  for (const QString& t : titles) widths.emplace_back(measureLine(ctx, t, style), hinted.contains(t));
  return iconFitsWidths(padding, widths, iconSize, width);
}

// ---- fit text

FitTextMode fitTextModeOf(double measured, double available) {
  // Text is shrunk down to three quarters of its size and cut beyond that. A text 200 wide is
  // still scaled into 150, but is cut at 149.
  return measured * 0.75 > available ? FitTextMode::cut : FitTextMode::scale;
}

ViewPtr DashboardFitText::build(tk::BuildContext& ctx) const {
  const QString t = text;
  const tk::TextStyle s = style;
  return mk<tk::LayoutBuilder>([t, s](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
    const double measured = measureLine(c, t, s);
    // With unlimited width there is nothing to fit into, so the text goes to the scaling branch,
    // which leaves it at its natural size.
    if (std::isfinite(bc.maxWidth) && fitTextModeOf(measured, bc.maxWidth) == FitTextMode::cut) {
      tk::SemanticsConfiguration sc;
      sc.tooltip = t;
      // The kit's tooltip text offers the whole text on a long press while it is cut.
      return mk<tk::Semantics>(sc, mk<tessel::TooltipText>(oneLine(t, s)));
    }
    return scaleDown(oneLine(t, s, false), tk::Alignment::centerLeft());
  });
}

// ---- capped row

double cappedTrailWidth(double available, double gap, double fraction) {
  // With 308 available, a gap of 8 and a fraction of 0.5 the trail gets at most 150. When the gap
  // alone exceeds the width, the cap is 0 and not negative.
  return std::max(0.0, available - gap) * fraction;
}

ViewPtr DashboardCappedRow::build(tk::BuildContext&) const {
  const ViewPtr l = lead, t = trail;
  const double g = gap, f = maxTrailFraction;
  return mk<tk::LayoutBuilder>([l, t, g, f](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    // The trail takes its natural width up to the cap and is scaled down beyond it; the lead fills
    // what remains. Without a finite width no cap can be worked out, so none is set.
    const double cap = std::isfinite(bc.maxWidth) ? cappedTrailWidth(bc.maxWidth, g, f) : tk::kInfinity;
    tk::BoxConstraints tc(0, cap, 0, tk::kInfinity);
    // A known row height is forced on the trail, so a trail that is too tall is scaled down as
    // well and a lower one is centred in the row.
    if (std::isfinite(bc.maxHeight)) tc.minHeight = tc.maxHeight = bc.maxHeight;
    auto capped = mk<tk::ConstrainedBox>(tc, scaleDown(t, tk::Alignment::centerRight()));
    auto row = mk<tk::Row>(tk::Views{tk::Expanded(l), capped});
    row->spacing = g;
    return row;
  });
}

// ---- fade-out

double fadeOutStop(double height) {
  // The fade covers the last 44 units: a height of 440 gives 0.9. A view lower than 44 fades over
  // its whole height, and an empty one gives 1, which avoids dividing by zero.
  if (height <= 0) return 1;
  return std::clamp((height - 44) / height, 0.0, 1.0);
}

ViewPtr DashboardFadeOut::build(tk::BuildContext& ctx) const {
  tk::ScrollBehavior behavior = tk::ScrollConfiguration::of(ctx);
  // Only the scrollbar builder is cleared on this copy; the other inherited scroll settings still
  // apply to the lists inside.
  behavior.buildScrollbar = {};
  auto noBars = mk<tk::ScrollConfiguration>(behavior, child);
  return mk<tk::ShaderMask>(
      [](tk::Rect r) {
        // The stop is worked out from the rectangle being painted, so the fade stays 44 high when
        // the view is resized.
        const double s = fadeOutStop(r.height());
        return tk::Gradient::linear(r.topLeft(), {r.left, r.bottom}, {tk::colors::black, tk::colors::black, tk::colors::transparent},
                                    {0.0, s, 1.0});
      },
      noBars);
}

// ---- hint

namespace {
// The kit's tooltip, opened by a tap, around the alert mark.
class DashboardHintState : public tk::State<DashboardHint> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    const auto& scheme = schemeOf(ctx);
    auto icon = mk<tessel::GlyphIcon>(DashboardGlyphs::alert());
    icon->size = 16;
    icon->color = view().color.value_or(scheme.onSurfaceVariant);
    // The padding enlarges the tap area around the 16 glyph to 24, the width that iconFitsWidths
    // reserves for a hint.
    auto tip = mk<tessel::Tooltip>(view().text, mk<tk::Padding>(tk::EdgeInsets::all(4), icon));
    tip->triggerMode = tessel::TooltipTrigger::tap;
    tk::SemanticsConfiguration sc;
    sc.isButton = true;
    sc.tooltip = view().text;
    sc.label = view().text;
    // The mark is offered as one button that already carries the full text, so the tooltip's inner
    // nodes are left out to avoid reading it twice.
    sc.excludeChildren = true;
    return mk<tk::Semantics>(sc, tip);
  }
};
}  // namespace

std::unique_ptr<tk::StateBase> DashboardHint::createState() const { return std::make_unique<DashboardHintState>(); }

// ---- skeleton text

// ---- icon button

ViewPtr DashboardIconButton::build(tk::BuildContext& ctx) const {
  const auto& scheme = schemeOf(ctx);
  auto icon = mk<tessel::GlyphIcon>(glyph);
  icon->size = 18;
  auto button = mk<tessel::IconButton>(icon, onTap);
  button->tooltip = tooltip;
  tessel::ButtonStyleValues look;
  look.foregroundColor = scheme.onSurfaceVariant;
  look.disabledForegroundColor = tessel::ColorExtension::opacity38(scheme.onSurface);
  look.iconSize = 18;
  look.padding = tessel::ButtonPadding(tk::EdgeInsets::all(0));
  // Fixed and minimum size are both set, and the tap target is shrunk to them, so that no default
  // minimum makes the button larger than the 32 square around it.
  look.fixedSize = tk::Size{32, 32};
  look.minimumSize = tk::Size{32, 32};
  look.tapTargetSize = tessel::TapTargetSize::shrinkWrap;
  look.shape = std::make_shared<tk::CircleBorder>();
  button->style = tessel::ButtonStyle::from(look);
  tk::SemanticsConfiguration sc;
  sc.isButton = true;
  sc.label = tooltip;
  sc.tooltip = tooltip;
  // A missing handler means a disabled button, and that has to be stated here because the button's
  // own semantics are excluded.
  sc.isEnabled = bool(onTap);
  sc.isSemanticBoundary = true;
  sc.excludeChildren = true;
  ViewPtr boxed = mk<tk::Semantics>(sc, mk<tk::SizedBox>(32, 32, button));
  // Exactly 32 high whatever the row offers; it may overflow a lower row.
  return mk<tk::SizedBox>(32, -1, mk<tk::LayoutBuilder>([boxed](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    // With unlimited height the inner box already gives 32. A finite height, such as the 24 of a
    // header row, would squeeze the button, so the overflow box restores 32 and lets it stick out
    // by 8.
    if (!std::isfinite(bc.maxHeight)) return boxed;
    auto free = mk<tk::OverflowBox>(boxed);
    free->minHeight = 32, free->maxHeight = 32;
    return free;
  }));
}

// ---- formats

QString dashboardFailureText(const AppLocalizations& l10n, const std::exception_ptr& error) {
  // The error is thrown again to find out its type. AppException comes first so that its own
  // message() is used and not what(). A null pointer throws nothing and leaves the text empty.
  QString text;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AppException& e) {
    text = e.message();
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = l10n.unknown();
  }
  // Network failures are recognised by a name inside the text, since the type is no longer known
  // here. A text containing both names is reported as a timeout, because that test comes first.
  if (text.contains(QLatin1String("TimeoutException"))) return l10n.networkConnectionTimeout();
  if (text.contains(QLatin1String("SocketException"))) return l10n.networkConnectionFailed();
  return stripExceptionPrefix(text);
}

QString dashboardCount(qint64 n) {
  // 99999 is still written out with grouping, and 100000 is the first value in the compact form.
  if (n > 99999) return NumExt::compact(n);
  return NumExt::grouped(n);
}

QString dashboardTraffic(qint64 bytes) {
  const TrafficShow s = trafficShowOf(double(bytes));
  return s.value + ' ' + s.unit;
}

std::shared_ptr<tk::CustomScrollView> sheetPageSlivers(tk::BuildContext& ctx, tk::Views slivers) {
  const tessel::ListInsets insets = tessel::listInsetsOf(ctx);
  // The slivers are grouped so that the padding surrounds them as a whole instead of being
  // repeated for each one. The bottom gets 20 more than the inset, so the last item does not touch
  // the edge.
  return mk<tk::CustomScrollView>(tk::Views{mk<tk::SliverPadding>(
      tk::EdgeInsets::only(insets.page, tessel::BuildContextExtension::contentTopPadding(ctx), insets.page,
                           tessel::BuildContextExtension::bottomInset(ctx) + 20),
      mk<tk::SliverMainAxisGroup>(std::move(slivers)))});
}

std::shared_ptr<tk::CustomScrollView> sheetPageList(tk::BuildContext& ctx, tk::ViewPtr content) {
  const tessel::ListInsets insets = tessel::listInsetsOf(ctx);
  // The insets are the same as in sheetPageSlivers and have to be changed with them, so that both
  // kinds of sheet page line up.
  return tk::ListView::children({mk<tk::Padding>(
      tk::EdgeInsets::only(insets.page, tessel::BuildContextExtension::contentTopPadding(ctx), insets.page,
                           tessel::BuildContextExtension::bottomInset(ctx) + 20),
      std::move(content))});
}

}  // namespace ks::views
