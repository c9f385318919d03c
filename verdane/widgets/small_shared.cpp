/*
 * Builds small stateless views out of toolkit parts and hands the callers' callbacks on to the
 * surfaces that take presses. No view here keeps state: the age text depends on a periodic
 * rebuild, the others on being built again with new values. The wrapping functions take a child
 * and return the view to put in its place.
 */
#include "verdane/widgets/small_shared.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/active_polling.h"
#include "verdane/widgets/app_context.h"

#include <cmath>


namespace ks::widgets {

tk::ViewPtr tvActivateButton(tk::ViewPtr child, std::function<void()> onActivate) {
  if (!onActivate) return child;
  return tk::mk<TvActivateWrapper>(std::move(onActivate), std::move(child));
}

tk::ViewPtr tvInkTarget(double radius, tk::ViewPtr child, std::function<void()> onTap, tk::ShapeBorderPtr customBorder,
                        QString label) {
  auto surface = tk::mk<tessel::PressSurface>(std::move(child));
  surface->color = tk::colors::transparent;
  surface->look = tessel::PressLook::ink;
  // A border that is null or not an OutlinedBorder fails the cast, and the rounded shape of
  // `radius` takes its place.
  surface->customBorder = std::dynamic_pointer_cast<const tk::OutlinedBorder>(customBorder)
                              ? customBorder
                              : tk::ShapeBorderPtr(tessel::AppShape::all(radius));
  // Copied, not moved: `onTap` is still read for the enabled flag and handed on in the last line.
  // Without it the target is drawn but reported as disabled.
  if (onTap) surface->onPressed = onTap;
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isEnabled = bool(onTap);
  sem.label = std::move(label);
  tk::ViewPtr result = tk::mk<tk::Semantics>(std::move(sem), surface);
  return tvActivateButton(std::move(result), std::move(onTap));
}

tk::ViewPtr centredScroll(tk::ViewPtr child, double maxWidth, tk::EdgeInsets padding) {
  return tk::mk<tk::LayoutBuilder>([child, maxWidth, padding](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
    auto limited = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, maxWidth, 0, tk::kInfinity}, child);
    // The minimum height gives the centring its room: in 600 offered, a 200 high child sits in the
    // middle and a 900 high one scrolls. An unbounded offer gives a minimum of 0, as an infinite
    // one could not be laid out.
    auto fill = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, std::isfinite(c.maxHeight) ? c.maxHeight : 0, tk::kInfinity},
                                           tk::mk<tk::Center>(tk::mk<tk::Padding>(padding, limited)));
    return tk::ListView::children({fill});
  });
}

tk::ViewPtr PageFrame::build(tk::BuildContext& ctx) const {
  const tk::MediaQueryData& media = tk::MediaQuery::of(ctx);
  tk::MediaQueryData inner = media;
  // The padding below already takes up the bottom inset; a child that still saw it could make room
  // for the keyboard twice.
  inner.viewInsets = tk::EdgeInsets{};
  auto clear = tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, media.viewInsets.bottom), tk::mk<tk::MediaQuery>(inner, child));
  auto surface = tk::mk<tessel::Surface>(clear);
  surface->color = background.value_or(tessel::Theme::of(ctx)->scaffoldBackgroundColor());
  surface->absorbsHits = true;
  return surface;
}

QString lastUpdateTimeDesc(const QDateTime& time, const QDateTime& now, const AppLocalizations& l, bool compact) {
  if (!time.isValid() || time.date().year() <= 1970) return l.unknown();
  // A time ahead of `now` gives negative numbers, fails each test below and ends as just now.
  const qint64 seconds = time.secsTo(now);
  const qint64 days = seconds / 86400;
  // Units are cut, not rounded, with a month of 30 days and a year of 365: 45 days are 1 month,
  // 364 days 12 months, 400 days 1 year.
  if (days >= 365) return compact ? l.yearsAgoShort(days / 365) : l.yearsAgo(days / 365);
  if (days >= 30) return compact ? l.monthsAgoShort(days / 30) : l.monthsAgo(days / 30);
  if (days >= 1) return compact ? l.daysAgoShort(days) : l.daysAgo(days);
  if (seconds >= 3600) return compact ? l.hoursAgoShort(seconds / 3600) : l.hoursAgo(seconds / 3600);
  if (seconds >= 60) return compact ? l.minutesAgoShort(seconds / 60) : l.minutesAgo(seconds / 60);
  return l.justNow();
}

tk::ViewPtr LastUpdateTimeText::build(tk::BuildContext&) const {
  if (!time) return tk::mk<tk::Text>(QString(), style);
  // The builder below runs again each minute, so it holds copies and nothing of this view.
  QDateTime t = *time;
  tk::TextStyle s = style;
  bool c = compact;
  auto now = clock;
  return tk::mk<TickBuilder>(60000, [t, s, c, now](tk::BuildContext& ctx, int) -> tk::ViewPtr {
    const auto& l = AppContextExtension::appLocalizations(ctx);
    return tk::mk<tk::Text>(lastUpdateTimeDesc(t, now ? now() : QDateTime::currentDateTime(), l, c), s);
  });
}

tk::ViewPtr SettingTextCard::build(tk::BuildContext& ctx) const {
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
  // A selected card is filled, so the text takes the colour made for that fill.
  if (selected) style.color = tessel::Theme::of(ctx)->colorScheme()->onPrimary;
  auto card = tk::mk<tessel::Card>(tk::mk<tk::Padding>(tk::EdgeInsets::all(12), tk::mk<tk::Text>(text, style)));
  card->onPressed = onTap;
  card->selected = selected;
  card->filledWhenSelected = true;
  return card;
}

}  // namespace ks::widgets
