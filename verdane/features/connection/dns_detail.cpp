/*
 * Turns one recorded DNS query into a scrollable detail, a menu and a nested sheet. The detail
 * view collects boxes in `parts`, flushes them into slivers, and places the related connections
 * between them as a sliver of their own. It watches the hide-IP setting and, for a query with an
 * id, the connections the log resolved by that id. Shown addresses follow hide-IP, while copies of
 * the domain and the answers use the real values. The menu sits in the header when the view is
 * embedded and in the sheet's bar otherwise.
 */
#include "verdane/features/connection/dns_detail.h"

#include "platform/base/redact.h"
#include "platform/base/time_text.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/overlays/common_button.h"
#include "verdane/ui/detail_sheet.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/shared/text_helpers.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/detail_frame.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/wells.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/record_rows.h"
#include "verdane/widgets/staggered_notifier.h"

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

namespace {

// The query is captured by value because the builder runs later, when the menu opens. No
// `onOnlyDomain` is passed, so this menu offers just the copy items.
tk::ViewPtr menuButton(const DnsQuery& query) {
  return tk::mk<tessel::DetailMenuButton>([query](tk::BuildContext& ctx) -> tk::Views {
    return tk::Views{tk::mk<tessel::PopupMenu>(dnsQueryMenuItems(ctx, query))};
  });
}

tk::ViewPtr queryHeader(tk::BuildContext& ctx, const DnsQuery& q, bool withMenu) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  tk::Views chips;
  // The initiator is optional, and its chip is left out when the query has none; time and delay
  // are always shown.
  if (q.initiator) chips.push_back(tk::mk<widgets::RecordLabel>(l.dnsQueryAskedBy(dnsInitiatorLabel(l, *q.initiator))));
  chips.push_back(tk::mk<widgets::RecordLabel>(showTime(q.time.toLocalTime())));
  chips.push_back(tk::mk<widgets::RecordLabel>(QString::number(q.delay) + QStringLiteral(" ms")));
  // Copied out of `q`, because DetailHeader calls the leading builder in its own build, after this
  // function has returned.
  const QString type = q.type;
  auto leading = [type](double size) -> tk::ViewPtr { return tk::mk<LabelWell>(type, size); };
  tk::Views actions;
  if (withMenu) actions.push_back(menuButton(q));
  return tk::mk<DetailHeader>(leading, q.domain, tk::mk<widgets::RecordLabelLine>(QString(), std::move(chips)),
                              std::move(actions));
}

// One answer on one line (an address reads "*****" with hide-IP on); a tap copies the answer.
tk::ViewPtr answerRow(tk::BuildContext& ctx, const QString& answer, bool hideIp) {
  auto text = tk::mk<tk::Text>(shownAddressText(answer, hideIp),
                               tessel::TextStyleExtension::toTabular(ctxx::listTitleStyle(ctx)));
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  auto row = tk::mk<tessel::DecorationListItem>(text);
  // The copy function is looked up while `ctx` is at hand and kept by value, so the tap handler
  // holds no reference to the context.
  auto copy = widgets::copyTextOf(ctx);
  // Copies the real answer, also when the row reads "*****".
  row->onTap = [copy, answer] { copy(answer); };
  return row;
}

}  // namespace

QString dnsFailureTitle(const AppLocalizations& l, const DnsQuery& q) {
  if (q.upstream.startsWith(u"rcode://")) return l.dnsBlockedByRule();
  if (q.error.contains(u"i/o timeout") || q.error.contains(u"deadline exceeded")) return l.dnsTimedOut();
  if (q.rcode == u"NXDOMAIN") return l.dnsNoSuchDomain();
  if (q.rcode == u"SERVFAIL") return l.dnsServerFailure();
  if (q.rcode == u"REFUSED") return l.dnsRefused();
  return l.failureDns();
}

QString dnsInitiatorLabel(const AppLocalizations& l, DnsQueryInitiator initiator) {
  switch (initiator) {
    case DnsQueryInitiator::app: return l.app();
    case DnsQueryInitiator::rule: return l.rule();
    case DnsQueryInitiator::direct: return l.direct();
    case DnsQueryInitiator::proxy: return l.proxies();
    // Takes in whatever initiator has no case above, so a value added to the enum reads as "Other"
    // until it gets its own.
    default: return l.other();
  }
}

std::vector<tessel::PopupMenuItemPtr> dnsQueryMenuItems(tk::BuildContext& ctx, const DnsQuery& query,
                                                        std::function<void(const QString&)> onOnlyDomain) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  std::vector<tessel::PopupMenuItemPtr> items{widgets::copyMenuItem(ctx, l.copyDomain(), query.domain)};
  // Two answers are copied as two lines. Without answers the item is left out, not shown disabled.
  if (!query.answers.isEmpty())
    items.push_back(widgets::copyMenuItem(ctx, l.copyAnswers(), query.answers.join(QLatin1Char('\n'))));
  if (onOnlyDomain) {
    auto only = std::make_shared<tessel::PopupMenuItem>();
    only->label = l.onlyThisDomain();
    only->section = tessel::PopupMenuSection{};
    // The handler keeps its own copy of the domain, since `query` is a reference that may be gone
    // by the time of the tap.
    const QString domain = query.domain;
    only->onTap = [onOnlyDomain, domain] { onOnlyDomain(domain); };
    items.push_back(only);
  }
  return items;
}

tk::ViewPtr DnsQueryDetailView::build(tk::BuildContext& ctx) const {
  // The Consumer's builder can run again long after this call, so it holds the view itself through
  // a shared pointer and not a raw `this`.
  auto self = std::static_pointer_cast<const DnsQueryDetailView>(shared_from_this());
  return tk::mk<tessel::ListTextScope>(tk::mk<tk::Consumer>([self](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(c);
    const DnsQuery& q = self->query;
    // Also decides which section is passed `true` as the leading one: the error if there is one,
    // else the answers, else the related connections, else the fields. A failed query with answers
    // passes it for the error section alone. A new section has to join this chain, or two sections
    // would both count as leading.
    const bool failed = DnsQueryExt::isFailed(q);
    const bool hideIp = hideIpOf(ref);
    // The parts as slivers: boxes, and the related rows built as they scroll into view.
    tk::Views slivers;
    tk::Views parts{queryHeader(c, q, self->embedded), tk::ViewPtr(tk::mk<tk::SizedBox>(0, 24))};
    // Packs the boxes gathered so far into one sliver and starts afresh. The clear after the move
    // puts the vector back into a known empty state, and the early return avoids a sliver with an
    // empty column.
    const auto flush = [&slivers, &parts] {
      if (parts.empty()) return;
      auto column = tk::mk<tk::Column>(std::move(parts));
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      slivers.push_back(tk::mk<tk::SliverToBoxAdapter>(column));
      parts.clear();
    };
    if (failed) {
      // A failure message names addresses and hosts: shown and copied masked, as a connection's.
      const QString value = q.error.isEmpty() ? q.rcode : Utils::redactNetworkText(q.error);
      auto row = widgets::DetailRow::stacked(dnsFailureTitle(l, q), value, true,
                                             widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::error)->glyph());
      parts.push_back(widgets::generateSection({row}, l.error(), true));
    }
    if (!q.answers.isEmpty()) {
      tk::Views rows;
      for (const QString& a : q.answers) rows.push_back(answerRow(c, a, hideIp));
      parts.push_back(widgets::generateSection(std::move(rows), l.answers() + QLatin1Char(' ') + NumExt::grouped(q.answers.size()),
                                               !failed));
    }
    QStringList related;
    // A query without an id can't be matched to connections, so the log isn't watched and
    // `related` stays empty. The select narrows the watch to this id's list, so other changes of
    // the log don't rebuild the detail.
    if (q.id) {
      const int64_t id = *q.id;
      related = ref.watch(sc::select(requestsProvider, [id](const ConnectionLog& log) { return log.resolvedBy(id); }));
    }
    if (!related.isEmpty()) {
      // Stays empty without a callback, which leaves opening to the rows themselves. The callback
      // takes an id, so the row's full record is reduced to that.
      tk::Fn<void(const TrackerInfo&)> onOpen;
      if (auto open = self->onOpenConnection) onOpen = [open](const TrackerInfo& info) { open(info.id); };
      // Emits the header, error and answers before the related sliver is added; without this flush
      // they would end up below it.
      flush();
      slivers.push_back(tk::mk<SliverRelatedConnections>(
          l.relatedConnections() + QLatin1Char(' ') + NumExt::grouped(related.size()), related,
          !failed && q.answers.isEmpty(), onOpen));
    }
    tk::Views fields;
    fields.push_back(widgets::DetailRow::text(l.recordType(), q.type));
    if (q.initiator) fields.push_back(widgets::DetailRow::text(l.initiator(), dnsInitiatorLabel(l, *q.initiator)));
    // The row shows the upstream as hide-IP wants it and receives the real one as a separate
    // argument, so the two must not be swapped.
    if (!q.upstream.isEmpty())
      fields.push_back(tk::mk<widgets::DetailRow>(l.upstream(), tk::mk<tk::Text>(shownAddressText(q.upstream, hideIp)),
                                                  q.upstream));
    fields.push_back(widgets::DetailRow::text(l.cache(), q.cached ? l.yes() : l.no()));
    if (!q.rcode.isEmpty()) {
      auto value = tk::mk<tk::Text>(q.rcode);
      // Colours the code only when it counts as a failure; otherwise the text keeps the row's own
      // style.
      if (DnsQueryExt::hasFailureRcode(q)) value->style.color = ctxx::colorScheme(c).error;
      fields.push_back(tk::mk<widgets::DetailRow>(l.responseCode(), value));
    }
    parts.push_back(widgets::generateSection(std::move(fields), l.dnsQueryFields(),
                                             !failed && q.answers.isEmpty() && related.isEmpty()));
    // The fields were added after the previous flush, or after none when there are no related
    // connections; this one emits whatever is still waiting.
    flush();
    const tessel::ListInsets insets = ctxx::listInsets(c);
    // One padding goes around the whole group, so boxes and lazily built rows share the same side
    // insets and scroll through the top and bottom ones.
    auto padded = tk::mk<tk::SliverPadding>(
        tk::EdgeInsets::only(insets.page, ctxx::contentTopPadding(c), insets.page, ctxx::bottomInset(c) + insets.page),
        tk::mk<tk::SliverMainAxisGroup>(std::move(slivers)));
    return tk::mk<tk::CustomScrollView>(tk::Views{padded});
  }));
}

// Builds the view with `embedded` left false, which keeps the menu out of the header as the
// sheet's bar already has it. The TrackerClock above the view is what drives TrackerLifetime texts
// inside the sheet.
tk::ViewPtr DnsQueryDetailSheet::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  return tk::mk<ui::DetailSheet>(l.details(QStringLiteral("DNS")),
                                     tk::mk<widgets::TrackerClock>(tk::mk<DnsQueryDetailView>(query)), menuButton(query));
}

void showDnsQueryDetail(tk::BuildContext& ctx, const DnsQuery& query) {
  (void)ui::showNestedSheet(ctx, [query](tk::BuildContext&) -> tk::ViewPtr {
    return tk::mk<DnsQueryDetailSheet>(query);
  });
}

}  // namespace ks::features
