#include "verdane/views/connection/dns_list.h"

#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "verdane/features/connection/dns_detail.h"
#include "verdane/features/connection/minute_list.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/record_rows.h"

namespace ks::views {

features::RowKey dnsRowKey(const DnsQuery& q) {
  if (q.id) return features::RowKey::ofNumber(*q.id);
  return features::RowKey::ofText(q.time.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + q.domain + QLatin1Char(' ') + q.type);
}

tk::ViewPtr DnsQueryRow::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  const auto styles = widgets::RecordTextStyles::of(ctx);
  tk::Views parts{tk::mk<widgets::RecordTimestamp>(query.time.toLocalTime().toString(QStringLiteral("HH:mm:ss")))};
  if (!query.type.isEmpty()) parts.push_back(tk::mk<widgets::RecordLabel>(query.type));
  if (query.cached) parts.push_back(tk::mk<widgets::RecordLabel>(l.cache(), RecordTone::success));
  const bool failed = DnsQueryExt::isFailed(query);
  if (failed) parts.push_back(tk::mk<widgets::RecordLabel>(features::dnsFailureTitle(l, query), RecordTone::error));
  tk::Views lines{tk::mk<tk::Text>(query.domain, styles.title)};
  QString meta = DnsQueryExt::summary(query);
  const QString upstream = dnsUpstreamLabel(query.upstream);
  if (!upstream.isEmpty()) meta = meta.isEmpty() ? upstream : meta + QStringLiteral("  ·  ") + upstream;
  if (!meta.isEmpty()) {
    auto text = tk::mk<tk::Text>(meta, styles.meta);
    text->maxLines = 2;
    text->overflow = tk::TextOverflow::ellipsis;
    lines.push_back(text);
  }
  auto body = tk::mk<tk::Column>(lines);
  body->crossAxisAlignment = tk::CrossAxisAlignment::start;
  body->spacing = 2;
  auto tap = onTap;
  const DnsQuery q = query;
  tk::ViewPtr row = tk::mk<widgets::RecordListItem>(tk::mk<widgets::RecordHeader>(parts), body,
                                                   tk::Fn<void()>([tap, q] { if (tap) tap(q); }));
  if (selected) row = tk::mk<widgets::RecordSelectedRow>(row);
  return row;
}

tk::ViewPtr DnsQueryList::build(tk::BuildContext&) const {
  features::DnsQueryFeed* f = feed;
  features::DnsFilters* filter = filters;
  auto* scroll = controller;
  auto* selected = selection;
  auto select = onSelect;
  auto follow = onFollow;
  auto list = [=](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    const QList<DnsQuery> records = filter->apply(f->shown());
    const QDateTime now = QDateTime::currentDateTime();
    auto groups = features::recordMinuteGroups<DnsQuery>(records, [](const DnsQuery& q) { return q.time; }, now);
    auto rows = std::make_shared<features::GroupedMinuteRows<DnsQuery>>(std::move(groups), &dnsRowKey);
    features::FeedViewConfig config;
    config.isEmpty = records.isEmpty();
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
    config.onLeaveEnd = [f] { f->setFollowing(false); };
    config.onFollow = follow;
    config.onHover = [f](bool v) { f->setHovered(v); };
    config.keepAlive = true;
    auto item = [selected, select](tk::BuildContext&, const DnsQuery& q) -> tk::ViewPtr {
      return tk::mk<widgets::RecordSelected<DnsQuery>>(
          selected, [q](const std::optional<DnsQuery>& s) { return s && *s == q; },
          [q, select](tk::BuildContext&, bool isSelected) -> tk::ViewPtr { return tk::mk<DnsQueryRow>(q, isSelected, select); });
    };
    return tk::mk<features::RecordFeedView<DnsQuery>>(rows, item, std::move(config));
  };
  // Either the feed or the filter changes the list.
  return tk::mk<tk::ListenableBuilder>(f, [filter, list](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::ListenableBuilder>(filter, list);
  });
}

}  // namespace ks::views
