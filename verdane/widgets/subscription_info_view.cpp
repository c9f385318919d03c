/*
 * Turns the byte counts and expiry of a subscription into texts and a bar. The build measures both
 * texts first, then lets the row decide at layout time whether the expiry fits beside the usage.
 * The text and progress functions need no build context, so they can be used apart from the view.
 */
#include "verdane/widgets/subscription_info_view.h"

#include "platform/base/time_text.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/widgets/app_context.h"

#include <algorithm>

namespace ks::widgets {

using tk::mk;
using tk::ViewPtr;

namespace {

constexpr double kGap = 12;

// One line that ends in an ellipsis when cut: the usage gets only the width the row leaves it.
ViewPtr oneLine(const QString& text, const tk::TextStyle& style) {
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

}  // namespace

QString subscriptionUsageText(const SubscriptionInfo& info) {
  return trafficShowOf(double(info.upload + info.download)).show() + QStringLiteral(" / ") +
         trafficShowOf(double(info.total)).show();
}

QString subscriptionExpiryText(const SubscriptionInfo& info, const QString& infinite) {
  // An expiry of 0 stands for none; turned into a date it would read as 1970.
  if (info.expire == 0) return infinite;
  return DateTimeExtension::show(dateTimeFromUnixEpoch(info.expire));
}

double subscriptionProgress(const SubscriptionInfo& info) {
  // Also keeps a total of 0 out of the division.
  if (info.total <= 0) return 0;
  // The clamp keeps overuse at a full bar: 3 + 2 of 10 gives 0.5, 8 + 4 of 10 gives 1.
  return std::clamp(double(info.upload + info.download) / double(info.total), 0.0, 1.0);
}

ViewPtr SubscriptionInfoView::build(tk::BuildContext& ctx) const {
  if (info.total == 0) return mk<tk::SizedBox>(0, 0);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  tk::TextStyle usageStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline, true);
  usageStyle.color = scheme.onSurfaceVariant;
  const tk::TextStyle expiryStyle = tessel::TextStyleExtension::toLight(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote));
  const QString usage = subscriptionUsageText(info);
  const QString expiry = subscriptionExpiryText(info, AppContextExtension::appLocalizations(ctx).infiniteTime());
  const tessel::Measure& measure = tessel::MeasureScope::of(ctx);
  // Measured in the styles they are drawn in, once per build: the row's callback may run again at
  // each new width and only compares numbers.
  const double usageWidth = measure.computeTextSize({usage, usageStyle, 1, std::nullopt}).width;
  const double expiryWidth = measure.computeTextSize({expiry, expiryStyle, 1, std::nullopt}).width;
  auto row = mk<tk::LayoutBuilder>([usage, expiry, usageStyle, expiryStyle, usageWidth, expiryWidth](
                                       tk::BuildContext&, const tk::BoxConstraints& c) -> ViewPtr {
    // Usage 120 and expiry 70 need 202 with the gap: at 202 both show, at 201 the usage stands
    // alone.
    tk::Views parts{tk::Expanded(oneLine(usage, usageStyle))};
    // The expiry only where both fit whole.
    if (usageWidth + kGap + expiryWidth <= c.maxWidth) {
      parts.push_back(mk<tk::SizedBox>(kGap, -1));
      parts.push_back(oneLine(expiry, expiryStyle));
    }
    return mk<tk::Row>(parts);
  });
  auto bar = mk<tessel::LinearProgressIndicator>();
  bar->value = subscriptionProgress(info);
  bar->trackColor = scheme.primary.withOpacity(0.15);
  bar->minHeight = 4;
  auto column = mk<tk::Column>(tk::Views{row, mk<tk::SizedBox>(-1, 4), bar});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::SemanticsConfiguration sem;
  // Names the expiry even where the row had no room to draw it.
  sem.label = usage + QStringLiteral(", ") + expiry;
  return mk<tk::Semantics>(sem, column);
}

}  // namespace ks::widgets
