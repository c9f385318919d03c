/*
 * Turns the feed's queries into a grouped, scrollable list. A change of the feed or the filter
 * runs the filter, the grouping and the view configuration again, while the rows themselves are
 * memoised per query and watch the selection on their own. Taps, the follow action and the menu's
 * domain condition go back through callbacks and the filter, so the list keeps no state.
 */
#include "verdane/views/connection/dns_list.h"

#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/connection/dns_detail.h"
#include "verdane/features/connection/wells.h"
#include "verdane/features/connection/minute_list.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/record_rows.h"

namespace ks::views {

// The first identity present wins, and a serial of 0 counts as none. A query with serial 7 gets
// the number key 7; one with no serial but id 42 gets the text key "42"; only a query with neither
// falls back to time, domain and type.
features::RowKey dnsRowKey(const DnsQuery& q) {
  if (q.serial) return features::RowKey::ofNumber(q.serial);
  if (q.id) return features::RowKey::ofText(QString::number(*q.id));
  return features::RowKey::ofText(q.time.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + q.domain + QLatin1Char(' ') + q.type);
}

tk::ViewPtr DnsQueryRow::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  const auto& scheme = tessel::BuildContextExtension::colorScheme(ctx);
  namespace S = tessel::AppTextStyles;
  using tessel::AppTextStyle;
  // A long domain stays on one line and ends in an ellipsis, so it can't make the row taller.
  auto title = tk::mk<tk::Text>(query.domain, S::of(ctx, AppTextStyle::subheadline));
  title->maxLines = 1;
  title->softWrap = false;
  title->overflow = tk::TextOverflow::ellipsis;
  auto item = tk::mk<tessel::DecorationListItem>(title);
  // A failed query shows its failure as the first label and passes an empty summary, so the label
  // takes the place of the answers.
  const bool failed = DnsQueryExt::isFailed(query);
  tk::Views labels;
  if (failed) labels.push_back(tk::mk<widgets::RecordLabel>(features::dnsFailureTitle(l, query), RecordTone::error));
  if (query.initiator) labels.push_back(tk::mk<widgets::RecordLabel>(features::dnsInitiatorLabel(l, *query.initiator)));
  if (query.cached) labels.push_back(tk::mk<widgets::RecordLabel>(l.cache()));
  // Digits of equal width keep the figures from shifting sideways between rows.
  tk::TextStyle caption = tessel::TextStyleExtension::toTabular(S::of(ctx, AppTextStyle::caption1));
  caption.color = scheme.onSurfaceVariant;
  item->subtitle = tk::DefaultTextStyle::merge(
      ctx, caption, tk::mk<widgets::RecordLabelLine>(failed ? QString() : DnsQueryExt::summary(query), std::move(labels)));
  item->leading = tk::mk<features::LabelWell>(query.type, 40);
  tk::TextStyle delay = tessel::TextStyleExtension::toTabular(S::of(ctx, AppTextStyle::footnote));
  delay.color = scheme.onSurfaceVariant;
  item->trailing = tk::mk<tk::Text>(QString::number(query.delay) + QStringLiteral(" ms"), delay);
  item->selected = selected;
  // The closures below hold copies of the query and the callbacks, as they run after this build
  // has returned. An unset tap callback is allowed and makes the tap do nothing.
  auto tap = onTap;
  const DnsQuery q = query;
  item->onTap = tk::Fn<void()>([tap, q] { if (tap) tap(q); });
  tk::ViewPtr row = item;
  if (selected) row = tk::mk<widgets::RecordSelectedRow>(row);
  // Wraps the row last, outside the selection highlight, so the menu opens in the same way on
  // selected and unselected rows.
  auto menu = tk::mk<tessel::ContextMenuRegion>(row);
  auto only = onOnlyDomain;
  menu->itemsBuilder = [q, only](tk::BuildContext& mc) -> std::optional<std::vector<tessel::PopupMenuItemPtr>> {
    return features::dnsQueryMenuItems(mc, q, only);
  };
  return menu;
}

tk::ViewPtr DnsQueryList::build(tk::BuildContext&) const {
  features::DnsQueryFeed* f = feed;
  features::DnsFilters* filter = filters;
  auto* scroll = controller;
  auto* selected = selection;
  auto select = onSelect;
  auto follow = onFollow;
  // Captures the pointers and callbacks by value, since it runs on each later notification; the
  // feed, filter, controller and selection must outlive the list.
  auto list = [=](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    // This one filtered list feeds the grouping, the empty flag and the time lookup for a scroll
    // fraction, so all three agree on which records are shown.
    const QList<DnsQuery> records = filter->apply(f->shown());
    const QDateTime now = QDateTime::currentDateTime();
    auto groups = features::recordMinuteGroups<DnsQuery>(records, [](const DnsQuery& q) { return q.time; }, now);
    auto rows = std::make_shared<features::GroupedMinuteRows<DnsQuery>>(std::move(groups), &dnsRowKey);
    features::FeedViewConfig config;
    config.isEmpty = records.isEmpty();
    // A status choice alone doesn't count as narrowed; the empty label below is picked by status
    // instead.
    config.narrowed = f->isSearching() || filter->narrowsPastStatus();
    auto empty = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::dns));
    empty->label = features::DnsStatusExt::emptyLabel(l, filter->status());
    config.emptyStatus = empty;
    config.controller = scroll;
    config.timeAtFraction = [records](double x) -> std::optional<QDateTime> {
      auto r = features::recordAtFraction(records, x);
      if (!r) return std::nullopt;
      return r->time;
    };
    config.following = f->following();
    // Leaving the end switches following off on the feed directly, while resuming goes through the
    // page's callback.
    config.onLeaveEnd = [f] { f->setFollowing(false); };
    config.onFollow = follow;
    config.onHover = [f](bool v) { f->setHovered(v); };
    config.keepAlive = true;
    // Only this domain: the one condition on the domain field that equals it.
    std::function<void(const QString&)> onlyDomain = [filter](const QString& domain) {
      filter->onlyCondition(features::DnsFilters::Condition(DnsField::domain, domain, false, ConditionMatch::equals));
    };
    // Built once per query and selection: a new query in the log rebuilds no other row (the
    // callbacks reach the same page and filter on every build).
    auto item = [selected, select, onlyDomain](tk::BuildContext&, const DnsQuery& q) -> tk::ViewPtr {
      // The row is rebuilt only when one of these values changes. The selection goes in by
      // address, so a different notifier makes the row subscribe anew; a missing id is written as
      // -1. The callbacks are left out, so a row keeps the ones it was first built with.
      const QVariantList deps{qint64(q.serial), qint64(q.id.value_or(-1)), q.time.toMSecsSinceEpoch(), q.domain, q.type,
                              QVariant::fromValue(quintptr(selected))};
      return tk::mk<tessel::MemoBuilder>(deps, [selected, select, onlyDomain, q](tk::BuildContext&) -> tk::ViewPtr {
        // Reduces the shared selection to one flag per row. The serial is compared first, which
        // settles most mismatches before the full comparison of the queries.
        return tk::mk<widgets::RecordSelected<DnsQuery>>(
            selected, [q](const std::optional<DnsQuery>& s) { return s && s->serial == q.serial && *s == q; },
            [q, select, onlyDomain](tk::BuildContext&, bool isSelected) -> tk::ViewPtr {
              return tk::mk<DnsQueryRow>(q, isSelected, select, onlyDomain);
            });
      });
    };
    return tk::mk<features::RecordFeedView<DnsQuery>>(rows, item, std::move(config));
  };
  // Either the feed or the filter changes the list.
  return tk::mk<tk::ListenableBuilder>(f, [filter, list](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    // Nested because each builder listens to one source: a feed change rebuilds both levels, a
    // filter change only the inner one.
    return tk::mk<tk::ListenableBuilder>(filter, list);
  });
}

}  // namespace ks::views
