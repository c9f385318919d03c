/*
 * Builds the list of captured HTTP exchanges, recomputing it whenever the feed or the filter
 * notifies. A pass takes the feed's shown records, runs them through the filter, groups them by
 * minute and hands them to the feed view together with a row factory and a config of callbacks.
 * Those callbacks write the following and hovered state back into the feed, so the view keeps none
 * of its own. Rows are memoized on their summary's content and listen to the selection by
 * themselves, so selecting one does not need a new list pass. The lambdas hold raw pointers to
 * feed, filter, scroll controller and selection, which must outlive the built views.
 */
#include "verdane/views/connection/http_capture_list.h"

#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/http_texts.h"
#include "verdane/features/connection/minute_list.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/wells.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/record_rows.h"

namespace ks::views {

using tk::mk;
namespace ctxx = tessel::BuildContextExtension;

namespace {

tk::TextStyle colored(tk::TextStyle s, tk::Color c) {
  s.color = c;
  return s;
}

tk::TextStyle tabular(const tk::TextStyle& s) { return tessel::TextStyleExtension::toTabular(s); }

}  // namespace

QString httpRowStatusText(const AppLocalizations& l, const MitmExchangeSummary& s) {
  // A status of 1 or more wins even while the exchange is pending, so 200 shows as soon as it is
  // known. At 0 the pending flag picks the word.
  if (s.status >= 1) return QString::number(s.status);
  return s.pending ? l.inProgress() : l.connectionsFailed();
}

tk::ViewPtr HttpRequestRow::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  const auto& scheme = ctxx::colorScheme(ctx);
  namespace S = tessel::AppTextStyles;
  using tessel::AppTextStyle;
  // Built in a consumer because the fallback depends on hide-IP: an empty path shows the URL
  // instead, and only then is the setting read through ref.
  auto title = mk<tk::Consumer>([s = summary, style = S::of(ctx, AppTextStyle::subheadline)](tk::BuildContext&,
                                                                                          tk::WatchRef& ref) -> tk::ViewPtr {
    auto text = mk<tk::Text>(s.path.isEmpty() ? features::shownUrlText(s.url, features::hideIpOf(ref)) : s.path, style);
    text->maxLines = 1;
    text->softWrap = false;
    text->overflow = tk::TextOverflow::ellipsis;
    return text;
  });
  auto item = mk<tessel::DecorationListItem>(title);
  // The duration is the first chip on every row; a mark follows only when exchangeMark yields one.
  tk::Views chips{mk<widgets::RecordLabel>(features::httpMillisText(summary.duration))};
  if (auto mark = features::exchangeMark(l, summary)) chips.push_back(mk<widgets::RecordLabel>(*mark));
  // With hide-IP on, a host that is an address reads "*****", as a connection's does.
  auto line = mk<tk::Consumer>([host = summary.host, chips](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
    return mk<widgets::RecordLabelLine>(features::trackerTitleHost(host, features::hideIpOf(ref)), chips, true);
  });
  item->subtitle = tk::DefaultTextStyle::merge(ctx, tabular(colored(S::of(ctx, AppTextStyle::caption1), scheme.onSurfaceVariant)),
                                               line);
  item->leading = mk<features::LabelWell>(summary.method, 40);
  // The colour follows the same three cases as httpRowStatusText: a status takes its own colour if
  // there is one for it, a pending exchange stays neutral, and one that ended without a status
  // gets the error colour.
  tk::Color statusColor = scheme.onSurfaceVariant;
  if (summary.status >= 1) {
    if (auto c = features::httpStatusColor(scheme, summary.status)) statusColor = *c;
  } else if (!summary.pending) {
    statusColor = scheme.error;
  }
  auto status = mk<tk::Text>(httpRowStatusText(l, summary), tabular(colored(S::of(ctx, AppTextStyle::footnote, true), statusColor)));
  auto size = mk<tk::Text>(features::trackerSizeText(summary.responseSize),
                           tabular(colored(S::of(ctx, AppTextStyle::caption2), scheme.onSurfaceVariant)));
  auto trailing = mk<tk::Column>(tk::Views{status, size});
  trailing->crossAxisAlignment = tk::CrossAxisAlignment::end;
  trailing->mainAxisSize = tk::MainAxisSize::min;
  trailing->spacing = 2;
  item->trailing = trailing;
  item->selected = selected;
  // The tap holds copies of the handler and the summary rather than this, so it does not depend on
  // the row view living on. With an empty handler a tap does nothing.
  auto tap = onTap;
  const MitmExchangeSummary s = summary;
  item->onTap = tk::Fn<void()>([tap, s] { if (tap) tap(s); });
  if (selected) return mk<widgets::RecordSelectedRow>(item);
  return item;
}

tk::ViewPtr HttpRequestList::build(tk::BuildContext&) const {
  // Copied to locals so that the [=] lambda below captures the values and not this: the listenable
  // builders run it again on later notifications.
  features::HttpRequestFeed* f = feed;
  features::HttpFilters* filter = filters;
  auto* scroll = controller;
  auto* selected = selection;
  auto select = onSelect;
  const std::optional<QString> hint = emptyHint;
  auto list = [=](tk::BuildContext& ctx, const tk::ViewPtr&) -> tk::ViewPtr {
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    const QList<MitmExchangeSummary> records = filter->apply(f->shown());
    // Read anew on each pass, so the grouping is relative to the latest rebuild and not to when
    // the page opened.
    const QDateTime now = QDateTime::currentDateTime();
    auto groups = features::recordMinuteGroups<MitmExchangeSummary>(
        records, [](const MitmExchangeSummary& s) { return s.start; }, now);
    // Keyed by exchange id, so a row keeps its identity when its summary changes, for instance
    // from pending to finished.
    auto rows = std::make_shared<features::GroupedMinuteRows<MitmExchangeSummary>>(
        std::move(groups), [](const MitmExchangeSummary& s) { return features::RowKey::ofNumber(s.id); });
    features::FeedViewConfig config;
    config.isEmpty = records.isEmpty();
    config.narrowed = f->isSearching() || filter->narrowsPastStatus();
    auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::requests));
    empty->label = features::HttpRequestStatusExt::emptyLabel(l, filter->status());
    empty->description = hint;
    config.emptyStatus = empty;
    config.controller = scroll;
    // Holds this pass's records by value, so a fraction is resolved against the list that is on
    // screen even after the feed has moved on.
    config.timeAtFraction = [records](double x) -> std::optional<QDateTime> {
      auto r = features::recordAtFraction(records, x);
      if (!r) return std::nullopt;
      return r->start;
    };
    config.following = f->following();
    config.onLeaveEnd = [f] { f->setFollowing(false); };
    config.onFollow = [f] { f->setFollowing(true); };
    config.onHover = [f](bool v) { f->setHovered(v); };
    config.keepAlive = true;
    // Built once per summary value and selection: a pass that changes one exchange rebuilds its
    // row alone (the callback reaches the same page on every build).
    auto item = [selected, select](tk::BuildContext&, const MitmExchangeSummary& s) -> tk::ViewPtr {
      // The memo compares the summary's whole JSON and the selection object's address. A status
      // going from 0 to 200 changes the text and rebuilds the row; an equal summary in a new list
      // does not. A field shown in the row must therefore be part of that JSON.
      const QVariantList deps{QString::fromStdString(s.ksWriteJson().dump()), QVariant::fromValue(quintptr(selected))};
      return mk<tessel::MemoBuilder>(deps, [selected, select, s](tk::BuildContext&) -> tk::ViewPtr {
        const int64_t id = s.id;
        // Reduces the shared selection to one flag for this id. The check for a value comes first,
        // so an empty selection matches no row.
        return mk<widgets::RecordSelected<int64_t>>(
            selected, [id](const std::optional<int64_t>& v) { return v && *v == id; },
            [s, select](tk::BuildContext&, bool isSelected) -> tk::ViewPtr { return mk<HttpRequestRow>(s, isSelected, select); });
      });
    };
    return mk<features::RecordFeedView<MitmExchangeSummary>>(rows, item, std::move(config));
  };
  // Either the feed or the filter changes the list.
  return mk<tk::ListenableBuilder>(f, [filter, list](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    // Each builder listens to one object, hence the nesting; a filter change runs only the inner
    // one.
    return mk<tk::ListenableBuilder>(filter, list);
  });
}

}  // namespace ks::views
