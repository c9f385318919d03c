/*
 * Sizes, paints and hit-tests a list row of four slots, and builds the themed view tree around it.
 * ListRow::build resolves colours, text styles, insets and defaults into Settings, which
 * ListRowLayout hands to RenderListRow through setSettings. Real layout, dry layout, dry baseline
 * and intrinsic height go through compute, so they agree with each other. The real pass leaves
 * offsets in the children's parent data, and painting, hit testing and the actual baseline read
 * them, so layout has to come first.
 */
#include "tessel_ui/controls/list_row.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/list_vocabulary.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include <algorithm>
#include <cmath>

namespace tessel {

// ListRow::build fills in fresh settings at each build, so the comparison keeps a rebuild with
// equal values from forcing a new layout.
void RenderListRow::setSettings(const Settings& s) {
  if (s == s_) return;
  s_ = s;
  markNeedsLayout();
}

// Works inside the padding and sizes the parts in a fixed order: leading, trailing, then the
// texts, because the texts get the width that the sides leave over. The row claims the full
// offered width, not the sum of its parts. Placing children stays behind the dry flag, since a dry
// call must not change them.
RenderListRow::Result RenderListRow::compute(const tk::BoxConstraints& c, bool dry) {
  auto lay = [dry](tk::RenderBox* b, const tk::BoxConstraints& bc) {
    if (dry) return b->getDryLayout(bc);
    b->layout(bc, true);
    return b->size;
  };
  const tk::EdgeInsets& p = s_.padding;
  tk::BoxConstraints deflated = c.deflate(p);
  tk::BoxConstraints inner = deflated.loosen();
  double w = inner.maxWidth;
  tk::BoxConstraints side{0, inner.maxWidth, 0, std::min(inner.maxHeight, 56.0)};
  tk::RenderBox *lead = childForSlot(leading), *ttl = childForSlot(title), *sub = childForSlot(subtitle),
                *trail = childForSlot(trailing);
  tk::Size ls, ts;
  double leadX = 0, trailX = 0;
  if (lead) {
    ls = lay(lead, side);
    // A 20 wide leading part still takes the 24 slot, so with a gap of 16 the texts start at 40,
    // as they do beside a 24 wide one.
    leadX = std::max(ls.width, 24.0) + s_.gap;
  }
  if (trail) {
    double available = w - leadX;
    double a = std::max(available - s_.gap, 0.0);
    double wanted = trail->getMaxIntrinsicWidth(side.maxHeight);
    double half = 0.5 * a;
    tk::BoxConstraints tc = side;
    // Beyond half the room, the trailing part is limited by the title's natural width. With w 360,
    // leadX 40 and gap 16, a is 304 and half is 152: a trailing part wanting 200 is offered 224
    // beside an 80 wide title, but 152 beside one of 250. NaN is tested by itself because a
    // comparison with it is false.
    if (std::isnan(wanted) || wanted > half) {
      tk::BoxConstraints probe = inner;
      probe.maxWidth = a;
      double titleWidth = ttl ? lay(ttl, probe).width : 0;
      tc.maxWidth = std::max(a - titleWidth, half);
    }
    ts = lay(trail, tc);
    // A trailing part that fills what it is offered (an alignment wrapper) keeps to its content,
    // as a row's unflexed child would, so the texts keep their width.
    if (!std::isnan(wanted) && wanted > 0 && ts.width > wanted + 0.5) {
      tc.maxWidth = wanted;
      const double tall = trail->getMaxIntrinsicHeight(wanted);
      // The height is capped too, so a wrapper that also fills vertically does not stretch the
      // row; a NaN or zero height leaves the limit as it was.
      if (!std::isnan(tall) && tall > 0) tc.maxHeight = std::min(tc.maxHeight, tall);
      ts = lay(trail, tc);
    }
    // At least 32 is reserved at the end, gap included: a 10 wide part with a gap of 16 takes 32,
    // not 26.
    trailX = std::max(ts.width + s_.gap, 32.0);
  }
  // Wide sides can push the remainder below zero, so it is clamped to the loosened minimum; the
  // inner max keeps the clamp's bounds in order.
  double tw = std::clamp(w - leadX - trailX, inner.minWidth, std::max(inner.minWidth, inner.maxWidth));
  tk::BoxConstraints t = inner.tighten(tw);
  tk::Size titleSize = ttl ? lay(ttl, t) : tk::Size{};
  tk::Size subSize = sub ? lay(sub, t) : tk::Size{};
  double text = titleSize.height + subSize.height;
  double block = std::max(s_.minHeight, text + 2 * s_.minVerticalPadding);
  auto sideExtent = [&](tk::RenderBox* b, tk::Size sz) {
    if (!b) return 0.0;
    return s_.alignment == ListRowAlignment::center ? sz.height : sz.height + 2 * s_.minVerticalPadding;
  };
  double row = std::max({block, sideExtent(lead, ls), sideExtent(trail, ts)});
  double h = deflated.constrainHeight(row);
  // The texts are centred as one block in both alignments; the alignment setting moves the sides
  // alone.
  double titleTop = (h - text) / 2;
  if (!dry) {
    bool ltr = s_.direction == tk::TextDirection::ltr;
    double x0 = ltr ? leadX : trailX;
    tk::Offset origin{p.left, p.top};
    auto yOf = [&](tk::Size sz) { return s_.alignment == ListRowAlignment::top ? s_.minVerticalPadding : (h - sz.height) / 2; };
    if (ttl) setChildOffset(ttl, origin + tk::Offset{x0, titleTop});
    if (sub) setChildOffset(sub, origin + tk::Offset{x0, titleTop + titleSize.height});
    if (lead) {
      double slot = std::max(ls.width, 24.0);
      // Right to left mirrors the slot: a 20 wide part in its 24 slot sits 2 in from whichever
      // edge is the start.
      double x = ltr ? (slot - ls.width) / 2 : w - ls.width - (slot - ls.width) / 2;
      setChildOffset(lead, origin + tk::Offset{x, yOf(ls)});
    }
    if (trail) setChildOffset(trail, origin + tk::Offset{ltr ? w - ts.width : 0, yOf(ts)});
  }
  tk::Size own = deflated.constrain({w, h});
  own = c.constrain({own.width + p.left + p.right, own.height + p.top + p.bottom});
  return {own, titleTop, t};
}

void RenderListRow::performLayout() {
  size = compute(constraints(), false).size;
  // hitTestSelf checks against this rectangle, so a touch on the padding is not a hit on the row
  // itself.
  content_ = s_.padding.deflateRect(tk::Rect::fromOffsetSize({}, size));
}

tk::Size RenderListRow::computeDryLayout(const tk::BoxConstraints& c) { return compute(c, true).size; }

// Measures the title with the very constraints compute chose, since its width decides where lines
// break. The result counts from the row's top edge, hence the added padding; a row without a title
// has no baseline.
std::optional<double> RenderListRow::computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) {
  tk::RenderBox* t = childForSlot(title);
  if (!t) return std::nullopt;
  Result r = compute(c, true);
  auto base = t->getDryBaseline(r.title, b);
  if (!base) return std::nullopt;
  return *base + r.titleTop + s_.padding.top;
}

double RenderListRow::computeMinIntrinsicHeight(double w) {
  return compute(tk::BoxConstraints{0, w, 0, tk::kInfinity}, true).size.height;
}

double RenderListRow::intrinsicWidth(double h, bool max) {
  const tk::EdgeInsets& p = s_.padding;
  double hh = std::max(h - p.top - p.bottom, 0.0);
  auto iw = [&](tk::RenderBox* b) { return !b ? 0.0 : max ? b->getMaxIntrinsicWidth(hh) : b->getMinIntrinsicWidth(hh); };
  tk::RenderBox* lead = childForSlot(leading);
  double l = lead ? std::max(iw(lead), 24.0) + s_.gap : 0;
  double text = std::max(iw(childForSlot(title)), iw(childForSlot(subtitle)));
  tk::RenderBox* trail = childForSlot(trailing);
  double t = trail ? trail->getMaxIntrinsicWidth(hh) : 0;
  return l + text + t + p.left + p.right;
}

// Needs a finished layout, because it reads the offset compute stored. That offset already
// contains the top padding, so nothing is added here, unlike in the dry version.
std::optional<double> RenderListRow::computeDistanceToActualBaseline(tk::TextBaseline b) {
  tk::RenderBox* t = childForSlot(title);
  if (!t) return std::nullopt;
  auto base = t->getDistanceToBaseline(b, true);
  if (!base) return std::nullopt;
  return *base + t->parentDataAs<tk::BoxParentData>()->offset.dy;
}

void RenderListRow::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  for (int s : {leading, title, subtitle, trailing})
    if (auto* c = childForSlot(s)) ctx.paintChild(c, offset + c->parentDataAs<tk::BoxParentData>()->offset);
}

bool RenderListRow::hitTestChildren(tk::HitTestResult& r, tk::Offset p) {
  for (int s : {leading, title, subtitle, trailing})
    if (auto* c = childForSlot(s)) {
      tk::Offset o = c->parentDataAs<tk::BoxParentData>()->offset;
      if (r.addWithPaintOffset(o, p, [c](tk::HitTestResult& rr, tk::Offset pp) { return c->hitTest(rr, pp); })) return true;
    }
  return false;
}

std::unique_ptr<tk::RenderObject> ListRowLayout::createRenderObject(tk::BuildContext&) const {
  auto r = std::make_unique<RenderListRow>();
  r->setSettings(settings);
  return r;
}

void ListRowLayout::updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const {
  static_cast<RenderListRow&>(r).setSettings(settings);
}

tk::ViewPtr ListRow::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  tk::TextDirection dir = tk::WidgetsLocalizations::of(ctx).textDirection;
  tk::EdgeInsets safe = tk::MediaQuery::of(ctx).padding;
  ListTextRoles roles = rolesOf(ListTextScope::of(ctx));
  tk::TextStyle titleStyle = AppTextStyles::of(ctx, roles.title);
  titleStyle.color = s.onSurface;
  tk::TextStyle subtitleStyle = AppTextStyles::of(ctx, roles.subtitle);
  subtitleStyle.color = s.onSurfaceVariant;
  tk::TextStyle sideStyle = AppTextStyles::of(ctx, AppTextStyle::caption2, true);
  sideStyle.color = s.onSurfaceVariant;

  // Start and end resolved for the direction; safe-area insets never cut into the content.
  bool ltr = dir == tk::TextDirection::ltr;
  tk::EdgeInsets p{ltr ? padding.left : padding.right, padding.top, ltr ? padding.right : padding.left, padding.bottom};
  // The larger inset wins and they are not summed: a padding of 16 beside a safe area of 44 gives
  // 44.
  p.left = std::max(safe.left, p.left);
  p.right = std::max(safe.right, p.right);
  p.top = std::max(p.top, 0.0);
  p.bottom = std::max(p.bottom, 0.0);

  auto styled = [](tk::ViewPtr v, const tk::TextStyle& st, bool oneLine) -> tk::ViewPtr {
    if (!v) return nullptr;
    auto d = tk::mk<tk::DefaultTextStyle>(st, v);
    if (oneLine) {
      d->overflow = tk::TextOverflow::ellipsis;
      d->maxLines = 1;
    }
    return d;
  };
  IconThemeData icons = IconThemeScope::of(ctx);
  icons.color = s.onSurfaceVariant;
  // Icon buttons in a row keep an ambient foreground of their own, else take the row's side colour.
  Color iconButtons = s.onSurfaceVariant;
  if (const auto& ambient = ButtonTheme::of(ctx).icon)
    if (auto fg = ambient->foregroundColor.resolve({})) iconButtons = *fg;
  ButtonStyleValues iconButtonValues;
  iconButtonValues.foregroundColor = iconButtons;
  ButtonThemeData buttons;
  buttons.icon = ButtonStyle::from(iconButtonValues);

  auto layout = tk::mk<ListRowLayout>();
  layout->parts[RenderListRow::leading] = styled(leading, sideStyle, false);
  layout->parts[RenderListRow::title] = styled(title, titleStyle, false);
  layout->parts[RenderListRow::subtitle] = styled(subtitle, subtitleStyle, false);
  layout->parts[RenderListRow::trailing] = styled(trailing, sideStyle, true);
  layout->settings.padding = p;
  layout->settings.direction = dir;
  layout->settings.gap = gap.value_or(16);
  layout->settings.minVerticalPadding = minVerticalPadding.value_or(subtitle ? 10 : 15.5);
  layout->settings.minHeight = minHeight ? *minHeight : listRowHeightOf(ctx);
  layout->settings.alignment = alignment;
  return tk::mk<IconThemeScope>(icons, ButtonTheme::merge(layout, std::move(buttons)));
}

}  // namespace tessel
