/*
 * Builds the title row and decides, from measured text and chip widths, whether the expiry chip is
 * shown. A title without an expiry is built directly; one with an expiry goes through a
 * LayoutBuilder, because the choice needs the row's real width. Both paths end in chipRow, and
 * both measure with titleStyleOf, so the fit test and the line height use the same style.
 */
#include "verdane/widgets/chip_title.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"

namespace ks::widgets {

namespace {

tk::TextStyle titleStyleOf(tk::BuildContext& ctx, const std::optional<tk::TextStyle>& style) {
  tk::TextStyle s = tk::DefaultTextStyle::of(ctx).style;
  if (style) s = s.merge(*style);
  return s;
}

}  // namespace

bool ChipTitle::fitsExpire(tk::BuildContext& ctx, double width) const {
  if (!expire) return false;
  const double title = tessel::MeasureScope::of(ctx).computeTextSize({text, titleStyleOf(ctx, style), 1, {}}).width;
  const double chips = (chip ? tessel::TonalChip::widthOf(ctx, *chip) + 8 : 0) + tessel::ExpireChip::widthOf(ctx, *expire);
  // Both 8s are the gaps before the chips. In a row of 300 with a title of 200, a type chip of 60
  // and an expiry chip of 50, 300 - 126 = 174 is left; the title needs min(200, 150) = 150, so the
  // chip fits.
  return width - (chips + 8) >= std::min(title, width / 2);
}

namespace {

// The title, the type chip and, when shown, the expiry chip, in a row of the title's line height.
tk::ViewPtr chipRow(tk::BuildContext& ctx, const ChipTitle& v, bool showExpire) {
  const tk::TextStyle merged = titleStyleOf(ctx, v.style);
  auto title = tk::mk<tk::Text>(v.text, v.style.value_or(tk::TextStyle{}));
  title->maxLines = 1;
  title->softWrap = false;
  title->overflow = tk::TextOverflow::ellipsis;
  title->widthBasis = tk::TextWidthBasis::longestLine;
  // The line keeps the style's own height whatever the chips or a fallback glyph of the title
  // (an emoji, a ligature) measure, with chips or without.
  const double lineHeight = tessel::MeasureScope::of(ctx).computeTextSize({QStringLiteral("Hg"), merged, 1, {}}).height;
  // Tests `expire`, not `showExpire`: a title whose expiry chip was dropped still goes through the
  // row below, alone in its Flexible.
  if (!v.chip && !v.expire) return tk::mk<tk::SizedBox>(-1, lineHeight, title);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::Views parts{tk::Flexible(title)};
  if (v.chip) {
    parts.push_back(tk::mk<tk::SizedBox>(8, 0));
    parts.push_back(tk::mk<tessel::TonalChip>(*v.chip, tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme),
                                              scheme.onSurfaceVariant));
  }
  if (showExpire && v.expire) {
    parts.push_back(tk::mk<tk::SizedBox>(8, 0));
    parts.push_back(tk::mk<tessel::ExpireChip>(*v.expire, AppContextExtension::appLocalizations(ctx).expireTime()));
  }
  auto row = tk::mk<tk::Row>(parts);
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return tk::mk<tk::SizedBox>(-1, lineHeight, row);
}

}  // namespace

tk::ViewPtr ChipTitle::build(tk::BuildContext& ctx) const {
  if (!expire) return chipRow(ctx, *this, false);
  // The builder runs at layout, after this call has returned, so it holds the view by shared
  // pointer. The view must therefore be owned by a shared pointer itself.
  auto self = std::static_pointer_cast<const ChipTitle>(shared_from_this());
  return tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([self](tk::BuildContext& c, const tk::BoxConstraints& bc) {
    return chipRow(c, *self, self->fitsExpire(c, bc.maxWidth));
  }));
}

}  // namespace ks::widgets
