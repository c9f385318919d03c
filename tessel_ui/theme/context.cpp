/*
 * Answers a page's layout and style questions from the scopes around its context. The insets build
 * on one another: the bar inset is the base, the clear inset and the content padding add to it,
 * and the section padding subtracts from the latter. In each inset that has an override scope,
 * that scope's value wins over the sheet and system cases. Text styles take their role from the
 * text styles table and their colour from the scheme.
 */
#include "tessel_ui/theme/context.h"

#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel::BuildContextExtension {

namespace {
tk::EdgeInsets systemPaddingOf(tk::BuildContext& ctx) {
  // Depends on the padding aspect alone; without a media query the padding counts as zero.
  const auto* mq = ctx.dependOn<tk::MediaQuery>(static_cast<int64_t>(tk::MediaAspect::padding));
  return mq ? mq->data.padding : tk::EdgeInsets{};
}
tk::TextStyle inColor(tk::TextStyle s, Color c) {
  s.color = c;
  return s;
}
}  // namespace

const ColorScheme& colorScheme(tk::BuildContext& ctx) { return *Theme::of(ctx)->colorScheme(); }

tk::Duration motionDuration(tk::BuildContext& ctx, tk::Duration d) { return motionDurationOf(ctx, d); }

tk::Fn<tk::Duration(tk::Duration)> motionDurationFn(tk::BuildContext& ctx) {
  tk::BuildContext* c = &ctx;
  // The duration is worked out at each call of the callback, not when the callback is made.
  return [c](tk::Duration d) { return motionDurationOf(*c, d); };
}

ListInsets listInsets(tk::BuildContext& ctx) { return listInsetsOf(ctx); }

bool isMobileView(tk::BuildContext& ctx) { return ViewScope::isMobileOf(ctx, false); }

bool isInCompactSheet(tk::BuildContext& ctx) {
  const auto* sheet = SheetProvider::of(ctx);
  return sheet && (sheet->sheetType == SheetType::bottomSheet || sheet->sheetType == SheetType::formSheet);
}

double appBarInset(tk::BuildContext& ctx) {
  if (auto v = FloatingBarScope::of(ctx)) return *v;
  if (isInCompactSheet(ctx)) return kCompactSheetBarInset;
  // With a system top padding of 24 the bar takes 96.
  return systemPaddingOf(ctx).top + 72;
}

double appBarClearInset(tk::BuildContext& ctx) { return appBarInset(ctx) + kAppBarScrimFade; }

double contentTopPadding(tk::BuildContext& ctx) {
  if (auto v = TopInsetScope::of(ctx)) return *v;
  // Tested here as well, because falling through to the bar inset would add 12 and give 80 instead
  // of 68.
  if (isInCompactSheet(ctx)) return kCompactSheetBarInset;
  return appBarInset(ctx) + 12;
}

double sectionsTopPadding(tk::BuildContext& ctx) {
  // A content padding of 108 over a header padding of 20 gives 88; a header padding above 108
  // gives 0.
  return std::max(0.0, contentTopPadding(ctx) - ContextMetrics::listHeaderPaddingOf(ctx).top);
}

double bottomInset(tk::BuildContext& ctx) { return BottomInsetScope::of(ctx) + systemPaddingOf(ctx).bottom; }

tk::TextStyle listTitleStyle(tk::BuildContext& ctx) {
  return inColor(AppTextStyles::of(ctx, rolesOf(ListTextScope::of(ctx)).title), colorScheme(ctx).onSurface);
}
tk::TextStyle listSubtitleStyle(tk::BuildContext& ctx) {
  return inColor(AppTextStyles::of(ctx, rolesOf(ListTextScope::of(ctx)).subtitle), colorScheme(ctx).onSurfaceVariant);
}
tk::TextStyle listValueStyle(tk::BuildContext& ctx) {
  // Values share the title's role and differ from it only in colour.
  return inColor(AppTextStyles::of(ctx, rolesOf(ListTextScope::of(ctx)).title), colorScheme(ctx).onSurfaceVariant);
}
tk::TextStyle listCaptionStyle(tk::BuildContext& ctx) {
  return inColor(AppTextStyles::of(ctx, AppTextStyle::footnote), colorScheme(ctx).onSurfaceVariant);
}
tk::TextStyle cardHeaderStyle(tk::BuildContext& ctx) {
  return inColor(AppTextStyles::of(ctx, AppTextStyle::headline), ColorExtension::opacity80(colorScheme(ctx).onSurfaceVariant));
}

void safeNestedPop(tk::BuildContext& ctx) {
  const auto* sheet = ctx.find<SheetProvider>();
  if (sheet && sheet->close) {
    sheet->close();
    // Returning here keeps the navigator from being popped as well.
    return;
  }
  if (auto* nav = tk::Navigator::maybeOf(ctx)) nav->pop();
}

}  // namespace tessel::BuildContextExtension
