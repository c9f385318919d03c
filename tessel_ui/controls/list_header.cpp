#include "tessel_ui/controls/list_header.h"

#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

namespace {
bool isRtl(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl; }
}  // namespace

tk::ViewPtr ListHeader::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  const ListTextScale scale = ListTextScope::of(ctx);
  tk::TextStyle style = AppTextStyles::of(ctx, rolesOf(scale).header, true);
  style.color = s.onSurface;
  auto text = tk::mk<tk::Text>(title, style);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  tk::Views parts{tk::Expanded(text)};
  for (const auto& a : actions) parts.push_back(a);
  if (isRtl(ctx)) std::reverse(parts.begin(), parts.end());  // rows lay out left to right
  auto row = tk::mk<tk::Row>(std::move(parts));
  row->spacing = 8;
  tk::EdgeInsets p = ContextMetrics::listHeaderPaddingOf(ctx);
  if (atTop) p.top = 0;
  tk::SemanticsConfiguration c;
  c.isHeader = true;
  return tk::mk<tk::Semantics>(c, tk::mk<tk::Padding>(p, row));
}

tk::ViewPtr ListFooter::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  const ListInsets insets = listInsetsOf(ctx);
  const double scale = ContextMetrics::adaptiveScaleOf(ctx);
  tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::caption1);
  style.color = s.onSurfaceVariant;
  auto t = tk::mk<tk::Text>(text, style);
  t->textAlign = tk::TextAlign::start;
  const double side = insets.page + insets.item;
  return tk::mk<tk::Padding>(tk::EdgeInsets{side, 6.5 * std::min(scale, 1.0), side, last ? 0.0 : 18.67 * scale}, t);
}

}  // namespace tessel
