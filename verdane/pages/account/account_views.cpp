/*
 * Supplies the small shared pieces of the account views: localized texts, money strings, coloured
 * text styles, glyphs, one-line and wrapping text, and three decorated shapes. The helpers keep no
 * state and look up theme, texts and currency through the context at each call. The shapes build
 * on them or on the theme directly.
 */
#include "verdane/pages/account/account_views.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/money.h"
#include "verdane/pages/account/account_format.h"
#include "verdane/providers/account_state.h"
#include "verdane/widgets/app_context.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

const AppLocalizations& accountTexts(tk::BuildContext& ctx) { return widgets::AppContextExtension::appLocalizations(ctx); }

// Without a provider scope above the context the default symbol is used. The symbol is read, not
// watched, so a later change does not by itself rebuild the caller.
QString formatAccountMoney(tk::BuildContext& ctx, int64_t cents) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  return account::formatMoney(c ? c->read(currencySymbolProvider) : kDefaultCurrencySymbol, cents);
}

tk::TextStyle styleOf(tk::BuildContext& ctx, tessel::AppTextStyle role, tk::Color color, bool emphasized) {
  tk::TextStyle s = tessel::AppTextStyles::of(ctx, role, emphasized);
  s.color = color;
  return s;
}

ViewPtr glyphView(tessel::GlyphPtr glyph, double size, tk::Color color) {
  auto icon = mk<tessel::GlyphIcon>(std::move(glyph));
  icon->size = size;
  icon->color = color;
  return icon;
}

// All three settings work together: a long text stays on one line and ends in an ellipsis.
ViewPtr oneLine(const QString& text, tk::TextStyle style) {
  auto t = mk<tk::Text>(text, std::move(style));
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

ViewPtr wrapped(const QString& text, tk::TextStyle style) { return mk<tk::Text>(text, std::move(style)); }

// Without an explicit fill the circle is the accent at 14% opacity, behind the glyph in full
// accent. The 17 glyph centred in the 32 well leaves 7.5 on each side.
ViewPtr IconWell::build(tk::BuildContext&) const {
  tk::BoxDecoration d;
  d.color = fill.value_or(accent.withOpacity(0.14));
  d.shape = tk::BoxShape::circle;
  return mk<tk::SizedBox>(32, 32, mk<tk::DecoratedBox>(d, mk<tk::Center>(glyphView(glyph, 17, accent))));
}

ViewPtr Pill::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::ShapeDecoration d;
  d.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), scheme);
  // Fully rounded whatever the pill's height: the shape keeps its radius to half the height.
  d.shape = tessel::AppShape::all(1000);
  return mk<tk::ShapeDecoratedBox>(d, mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 3), child));
}

// An unset count gives a plain 6 by 6 dot. Zero is still a set count and takes the label path; if
// countBadgeText returns nothing for a number, the badge is drawn with an empty label.
ViewPtr CountBadge::build(tk::BuildContext& ctx) const {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::BoxDecoration d;
  d.color = scheme.error;
  if (!count) {
    d.shape = tk::BoxShape::circle;
    return mk<tk::SizedBox>(6, 6, mk<tk::DecoratedBox>(d));
  }
  // Radius 8 is half the minimum side of 16, so a narrow label sits in a circle and a wider one in
  // a capsule.
  d.borderRadius = tk::BorderRadius::circular(8);
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption2, true);
  style.color = scheme.onError;
  style.height = 1;
  auto label = mk<tk::Text>(countBadgeText(*count).value_or(QString()), style);
  auto centred = mk<tk::Center>(label);
  // Factors of 1 shrink the centring box to its label; otherwise it would expand to fill whatever
  // bounded space the parent offers.
  centred->widthFactor = 1;
  centred->heightFactor = 1;
  // Only minimums are set, so the badge never gets smaller than 16 by 16 by its own choice but can
  // grow with the label.
  return mk<tk::ConstrainedBox>(tk::BoxConstraints{16, tk::kInfinity, 16, tk::kInfinity},
                                mk<tk::DecoratedBox>(d, mk<tk::Padding>(tk::EdgeInsets::symmetric(4, 0), centred)));
}

}  // namespace ks::pages
