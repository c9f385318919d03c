/*
 * Builds the account page's summary card from a few private helpers for rows, bars and rounded
 * blocks. The build method reduces the subscription to one CardFigures at the given `now`, then
 * stacks a header, a wallet strip, a usage block and the store buttons in one column; the strip
 * and the buttons appear only when their conditions hold. The card changes no data itself: taps
 * leave through the callbacks it was given, and a new value shows once the owner builds another
 * card with it.
 */
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/shop.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/pages/account/account_format.h"
#include "verdane/pages/account/account_glyphs.h"
#include "verdane/pages/account/account_page.h"
#include "verdane/pages/account/account_views.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/widgets/glyphs.h"

#include <cmath>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace AppTextStyles = tessel::AppTextStyles;

namespace {

// Blocks lie on the card and insets lie on blocks. Taking both from the theme's surface levels
// keeps the layers in step with the colour scheme.
tk::Color blockFill(const tessel::ColorScheme& scheme) { return tessel::surfaceLevelColorOf(tessel::SurfaceLevel::block, scheme); }
tk::Color insetFill(const tessel::ColorScheme& scheme) { return tessel::surfaceLevelColorOf(tessel::SurfaceLevel::inset, scheme); }

// The padding sits inside the decoration, so the colour also covers the padded margin around the
// child.
ViewPtr rounded(tk::Color color, double radius, tk::EdgeInsets padding, ViewPtr child) {
  tk::BoxDecoration d;
  d.color = color;
  d.borderRadius = tk::BorderRadius::circular(radius);
  return mk<tk::DecoratedBox>(d, mk<tk::Padding>(padding, std::move(child)));
}

// A glyph, a label taking the free width, and the value at the end.
ViewPtr statLine(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& label, const QString& value, tk::Color valueColor) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  // Tabular figures give every digit the same width, so the value does not jiggle sideways when
  // its digits change.
  tk::TextStyle v = styleOf(ctx, AppTextStyle::footnote, valueColor, true);
  v.tabularFigures = true;
  auto row = mk<tk::Row>(tk::Views{glyphView(std::move(glyph), 16, scheme.onSurfaceVariant),
                                    tk::Expanded(oneLine(label, styleOf(ctx, AppTextStyle::caption1, scheme.onSurfaceVariant))),
                                    oneLine(value, v)});
  row->spacing = 6;
  // The row is announced as one phrase, label then value. The children are excluded because they
  // would otherwise be read a second time as separate texts.
  tk::SemanticsConfiguration sem;
  sem.label = label + QStringLiteral(" ") + value;
  sem.excludeChildren = true;
  return mk<tk::Semantics>(sem, row);
}

// The usage bar: the track with the fill over `ratio` of its width from the reading start.
ViewPtr trafficBar(double ratio, tk::Color track, tk::Color fill, bool rtl) {
  // The fill is a share of a width that is known only at layout time, hence the layout builder. On
  // a track 300 wide, a ratio of 0.25 gives a fill of 75.
  auto filled = mk<tk::LayoutBuilder>([ratio, fill, rtl](tk::BuildContext&, const tk::BoxConstraints& c) -> ViewPtr {
    // An unbounded width has no meaningful share, so the fill collapses to 0 there instead of
    // becoming infinite.
    const double width = std::isfinite(c.maxWidth) ? c.maxWidth * ratio : 0;
    return mk<tk::Align>(rtl ? tk::Alignment::centerRight() : tk::Alignment::centerLeft(),
                         mk<tk::SizedBox>(width, tk::kInfinity, mk<tk::ColoredBox>(fill)));
  });
  // The radius is half of the height of 13, which makes the ends half circles. The clip rounds the
  // track and the fill together, so a short fill does not stick out of the curve.
  return mk<tk::SizedBox>(-1, 13, tk::ClipRRect(tk::BorderRadius::circular(6.5), mk<tk::ColoredBox>(track, filled)));
}

// An infinite width asks for as much as the parent allows, so the button spans the card.
ViewPtr fullWidth(ViewPtr button) { return mk<tk::SizedBox>(tk::kInfinity, -1, std::move(button)); }

}  // namespace

ViewPtr AccountSummaryCard::build(tk::BuildContext& ctx) const {
  const AppLocalizations& texts = accountTexts(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  // Everything below that depends on time uses this one `now`, here and in formatExpiry, so the
  // pill, the colours and the buttons are judged at the same moment.
  const CardFigures f = cardFigures(subscription, now);
  // Without a user the address is empty: the avatar then shows "?" and the e-mail line stays
  // blank, masked or not.
  const QString email = user ? user->email : QString();
  // The plan's own name, empty or not; a reply without a plan carries the "unknown plan" placeholder.
  const QString planName = subscription ? subscription->plan.name : texts.noSubscription();
  const UsageColors colors = usageColors(f.ratio, scheme);
  // The avatar takes the error colour under the same condition that turns the expiry text red and
  // offers the renew button.
  const tk::Color accent = f.renewalDue ? scheme.error : scheme.primary;

  // Header: avatar, e-mail with its eye, plan pill; expiry at the end.
  tk::BoxDecoration avatarFill;
  avatarFill.color = accent.withOpacity(0.14);
  avatarFill.shape = tk::BoxShape::circle;
  const QString letter = avatarLetter(email);
  auto avatar = mk<tk::SizedBox>(44, 44, mk<tk::DecoratedBox>(avatarFill, mk<tk::Center>(mk<tk::Text>(letter, styleOf(ctx, AppTextStyle::headline, accent, true)))));
  // The glyph shows the present state, not the action: an open eye while the address is readable,
  // a struck one while it is masked. The tap only calls back; the flag belongs to the owner.
  auto eye = mk<tessel::IconButton>(glyphView(emailVisible ? AccountGlyphs::eye() : AccountGlyphs::eyeOff(), 16, scheme.onSurfaceVariant),
                                    onToggleEmail);
  eye->tooltip = texts.email();
  // Flexible together with the minimum main size keeps the eye right beside a short address, while
  // a long one gives up width before the eye does.
  auto emailLine = mk<tk::Row>(tk::Views{tk::Flexible(oneLine(emailVisible ? email : maskEmail(email),
                                                                 styleOf(ctx, AppTextStyle::subheadline, scheme.onSurface, true))),
                                          eye});
  emailLine->mainAxisSize = tk::MainAxisSize::min;
  auto planRow = mk<tk::Row>(tk::Views{glyphView(AccountGlyphs::shield(), 12, scheme.primary), mk<tk::SizedBox>(4, -1),
                                      tk::Flexible(oneLine(planName, styleOf(ctx, AppTextStyle::caption1, scheme.onSurface)))});
  planRow->mainAxisSize = tk::MainAxisSize::min;
  auto planPill = mk<Pill>(planRow);
  auto middle = mk<tk::Column>(tk::Views{emailLine, mk<tk::Align>(tk::Alignment::centerLeft(), planPill)});
  middle->crossAxisAlignment = tk::CrossAxisAlignment::start;
  middle->mainAxisSize = tk::MainAxisSize::min;
  // The colour follows renewalDue and not the pill's wording, so a plan with 3 days left already
  // shows its date in the error colour.
  tk::TextStyle expiryStyle = styleOf(ctx, AppTextStyle::footnote, f.renewalDue ? scheme.error : scheme.onSurface, true);
  expiryStyle.tabularFigures = true;
  auto expiry = mk<tk::Column>(tk::Views{oneLine(texts.expirationTime(), styleOf(ctx, AppTextStyle::caption2, scheme.onSurfaceVariant)),
                                         mk<tk::SizedBox>(-1, 4),
                                         mk<Pill>(oneLine(formatExpiry(f.expiry, now, texts.noExpired(), texts.expired()), expiryStyle))});
  expiry->crossAxisAlignment = tk::CrossAxisAlignment::end;
  expiry->mainAxisSize = tk::MainAxisSize::min;
  // Only the middle column is expanded: it gets what the avatar and the expiry leave, so a long
  // address or plan name cannot push the expiry out of the row.
  auto header = mk<tk::Row>(tk::Views{avatar, tk::Expanded(middle), expiry});
  header->spacing = 12;
  tk::Views children{header};

  // Wallet strip: with a user record (an unreadable balance reads as 0).
  if (user) {
    tk::TextStyle amount = styleOf(ctx, AppTextStyle::headline, scheme.onSurface, true);
    amount.tabularFigures = true;
    // Overrides the theme's filled button so that it fits the strip: a minimum height of 32, no
    // minimum width, and neutral colours.
    tessel::ButtonStyle compact;
    compact.backgroundColor = tessel::StateValue<tk::Color>::all(insetFill(scheme));
    compact.foregroundColor = tessel::StateValue<tk::Color>::all(scheme.onSurface);
    compact.textStyle = AppTextStyles::of(ctx, AppTextStyle::footnote, true);
    compact.minimumSize = tk::Size{0, 32};
    compact.padding = tessel::ButtonPadding(tk::EdgeInsets::symmetric(12, 4));
    auto topUp = mk<tessel::FilledButton>(mk<tk::Text>(texts.balanceRecharge()), onTopUp);
    topUp->style = compact;
    auto money = mk<tk::Column>(tk::Views{oneLine(texts.balance(), styleOf(ctx, AppTextStyle::caption1, scheme.onSurfaceVariant)),
                                          oneLine(formatAccountMoney(ctx, user->balance), amount)});
    money->crossAxisAlignment = tk::CrossAxisAlignment::start;
    money->mainAxisSize = tk::MainAxisSize::min;
    auto strip = mk<tk::Row>(tk::Views{mk<IconWell>(AccountGlyphs::wallet(), scheme.primary, insetFill(scheme)), tk::Expanded(money), topUp});
    strip->spacing = 10;
    // The gap is added together with the strip, so a card without a user has no doubled spacing.
    children.push_back(mk<tk::SizedBox>(-1, 12));
    children.push_back(rounded(blockFill(scheme), 14, tk::EdgeInsets::all(10), strip));
  }

  // Usage block.
  tk::TextStyle percent = styleOf(ctx, AppTextStyle::caption2, colors.label, true);
  percent.tabularFigures = true;
  // A line height of 1 takes away the extra leading, which lets the percentage sit inside the low
  // bar.
  percent.height = 1;
  // The fill grows from the reading start and the percentage stands at the other end, over the
  // track until the fill nears it (its colour is the fill's until then).
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  // The percentage is rounded to the nearest whole number: a ratio of 0.126 reads "13%". The
  // padding of 10 is on the outer side, which is the left in right-to-left layouts and the right
  // otherwise.
  auto label = mk<tk::Align>(rtl ? tk::Alignment::centerLeft() : tk::Alignment::centerRight(),
                             mk<tk::Padding>(rtl ? tk::EdgeInsets{10, 0, 0, 0} : tk::EdgeInsets{0, 0, 10, 0},
                                             mk<tk::Text>(QString::number(std::lround(f.ratio * 100)) + QStringLiteral("%"), percent)));
  // The bar is the stack's only child that is not positioned, so it sets the size, and the label
  // is laid over it afterwards.
  auto bar = mk<tk::Stack>(tk::Views{trafficBar(f.ratio, insetFill(scheme), colors.fill, rtl), tk::PositionedFill(label)});
  // The amounts are not clamped, unlike the ratio: 6 GB used of 5 GB reads "6.00 GB / 5.00 GB"
  // over a full bar marked 100%.
  tk::Views usage{statLine(ctx, AccountGlyphs::pie(), texts.alreadyTraffic(),
                           formatGigabytes(f.used) + QStringLiteral(" / ") + formatGigabytes(f.total), colors.figure),
                  mk<tk::SizedBox>(-1, 8), bar};
  // A missing limit drops the row and its divider, whereas a limit of 0 keeps them and reads as
  // unlimited. A missing count of online devices is shown as 0.
  if (subscription && subscription->deviceLimit) {
    const int64_t limit = *subscription->deviceLimit;
    usage.push_back(mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 8), mk<tk::SizedBox>(-1, 1, mk<tk::ColoredBox>(scheme.outlineVariant))));
    usage.push_back(statLine(ctx, AccountGlyphs::devices(), texts.onlinedevices(),
                             QString::number(subscription->aliveIp.value_or(0)) + QStringLiteral(" / ") +
                                 (limit == 0 ? texts.unlimited() : QString::number(limit)),
                             scheme.onSurface));
  }
  if (f.showResetDay) {
    tk::BoxDecoration dot;
    dot.color = insetFill(scheme);
    dot.shape = tk::BoxShape::circle;
    auto clock = mk<tk::SizedBox>(20, 20, mk<tk::DecoratedBox>(dot, mk<tk::Center>(glyphView(SupportGlyphs::clock(), 12, scheme.onSurfaceVariant))));
    usage.push_back(mk<tk::SizedBox>(-1, 8));
    // The reset day can be dereferenced because cardFigures sets showResetDay only when that same
    // subscription carries one.
    usage.push_back(mk<tk::Row>(tk::Views{clock, mk<tk::SizedBox>(6, -1),
                                          tk::Expanded(oneLine(texts.trafficResetDate(QString::number(*subscription->resetDay)),
                                                               styleOf(ctx, AppTextStyle::caption1, scheme.onSurfaceVariant)))}));
  }
  auto usageColumn = mk<tk::Column>(std::move(usage));
  // Stretching hands the bar and the divider the full width of the block; neither has a width of
  // its own.
  usageColumn->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  usageColumn->mainAxisSize = tk::MainAxisSize::min;
  children.push_back(mk<tk::SizedBox>(-1, 12));
  children.push_back(rounded(blockFill(scheme), 14, tk::EdgeInsets::all(12), usageColumn));

  // Store buttons.
  const bool resetEligible = account::shouldShowResetTrafficButton(subscription);
  // Each of the three conditions leads to at least one button below, so the gap is never left
  // without something under it.
  if (store && (f.noPlan || f.renewalDue || resetEligible)) {
    children.push_back(mk<tk::SizedBox>(-1, 12));
    // A missing plan wins over the other two: there is nothing to renew or reset, so only buying
    // is offered. A missing subscription counts as no plan as well.
    if (f.noPlan) {
      auto buy = mk<tessel::FilledButton>(mk<tk::Text>(texts.buyPlan()), onBuy);
      buy->icon = glyphView(AccountGlyphs::bag(), 18, scheme.onPrimary);
      // Buying stays with the button's own handler; the detector around it only reports the press
      // for the scale effect.
      auto pressed = mk<tk::GestureDetector>(fullWidth(buy));
      // Copied so that the gesture handlers hold the callback itself and do not refer back to this
      // card.
      tk::Fn<void(bool)> press = onBuyPressed;
      if (press) {
        pressed->onTapDown = [press](const tk::TapDownDetails&) { press(true); };
        pressed->onTapUp = [press](const tk::TapUpDetails&) { press(false); };
        // A press that slides away ends in a cancel and not in a tap up; without this the button
        // would stay shrunk.
        pressed->onTapCancel = [press] { press(false); };
      }
      children.push_back(buyScale ? tk::ScaleTransition(buyScale, pressed) : ViewPtr(pressed));
    } else {
      if (f.renewalDue) {
        // Past a full day the plan is called expired, from 1 to 7 the days are counted, and 0
        // reads as today. Since days are cut toward zero, 36 hours left shows 1.
        const QString text = f.days < 0 ? texts.alreadyExpired()
                             : f.days != 0 ? texts.remainingDaysPrefix(QString::number(f.days))
                                           : texts.todayExpired();
        tessel::ButtonStyle renewStyle;
        renewStyle.backgroundColor = tessel::StateValue<tk::Color>::all(scheme.errorContainer);
        renewStyle.foregroundColor = tessel::StateValue<tk::Color>::all(scheme.onErrorContainer);
        auto renew = mk<tessel::FilledButton>(mk<tk::Text>(text), onRenew);
        renew->style = renewStyle;
        renew->icon = glyphView(AccountGlyphs::renew(), 18, scheme.onErrorContainer);
        children.push_back(fullWidth(renew));
      }
      if (resetEligible) {
        // The small gap is needed only between two buttons; a reset button standing alone already
        // has the gap of 12 above it.
        if (f.renewalDue) children.push_back(mk<tk::SizedBox>(-1, 8));
        tessel::ButtonStyle resetStyle;
        resetStyle.backgroundColor = tessel::StateValue<tk::Color>::all(blockFill(scheme));
        resetStyle.foregroundColor = tessel::StateValue<tk::Color>::all(scheme.onSurface);
        auto reset = mk<tessel::FilledButton>(mk<tk::Text>(texts.resetTraffic()), onReset);
        reset->style = resetStyle;
        reset->icon = glyphView(widgets::AppGlyphs::refresh(), 18, scheme.onSurface);
        children.push_back(fullWidth(reset));
      }
    }
  }
  auto column = mk<tk::Column>(std::move(children));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto card = mk<tessel::Card>(column);
  card->inert = true;
  card->padding = tk::EdgeInsets::all(16);
  return card;
}

}  // namespace ks::pages
