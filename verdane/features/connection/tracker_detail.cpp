/*
 * Builds the widgets that show one connection in detail, and the rows in other details that lead
 * to it. Views hold a copy of the record they draw; the small consumers above them look the record
 * up in the watched log by id and build a new view when it changes. A tapped row goes through
 * `openTrackerInfo`, which hands the record to an enclosing selection or opens a nested sheet,
 * while `TrackerSelectedDetail` follows an id chosen elsewhere. Both ways end in
 * `TrackerInfoDetailView`, a header over two tabs. Builders that run later capture records and
 * pointers by value, not the view that made them.
 */
#include "verdane/features/connection/tracker_detail.h"

#include "platform/base/redact.h"
#include "platform/base/time_text.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "verdane/ui/detail_sheet.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/width_builder.h"
#include "verdane/features/connection/connection_menus.h"
#include "verdane/features/connection/connection_rows.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/features/connection/detail_frame.h"
#include "verdane/features/connection/tracker_path.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/tracker_timeline.h"
#include "verdane/features/connection/wells.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/enum_labels.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/record_rows.h"
#include "verdane/widgets/staggered_notifier.h"

namespace ks::features {

using tk::mk;
namespace ctxx = tessel::BuildContextExtension;

namespace {

// The record of `id` in the connection log, watched; none once the log dropped it.
std::optional<TrackerInfo> watchLogged(tk::WatchRef& ref, const QString& id) {
  // Selects one entry instead of the whole log, so the watcher depends on this record alone. The
  // selector keeps its own copy of the id because it is run again after this call returns.
  return ref.watch(sc::select(requestsProvider, [id](const ConnectionLog& log) { return log[id]; }));
}

// An absent mode gives an empty string, which the address rows treat as "no row". The switch has
// no default, so a compiler that warns about unhandled enum values can point out a newly added
// mode.
QString dnsModeName(const std::optional<DnsMode>& mode) {
  if (!mode) return {};
  switch (*mode) {
    case DnsMode::normal: return QStringLiteral("normal");
    case DnsMode::fakeIp: return QStringLiteral("fakeIp");
    case DnsMode::redirHost: return QStringLiteral("redirHost");
    case DnsMode::hosts: return QStringLiteral("hosts");
  }
  return {};
}

// The padding is inside the list, so it scrolls away with the content instead of framing it.
tk::ViewPtr scrollingTab(tk::BuildContext& ctx, tk::ViewPtr content) {
  return tk::ListView::children({mk<tk::Padding>(detailTabPaddingOf(ctx), std::move(content))});
}

// The column takes the height of its children alone, since it ends up inside a scrolling list that
// sets no height to fill. Stretching gives the sections the full width.
tk::ViewPtr stretchedColumn(tk::Views children, double spacing = 0) {
  auto col = mk<tk::Column>(std::move(children));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  col->spacing = spacing;
  return col;
}

// Download or upload: the total and, while live, the rate.
tk::ViewPtr trafficCell(tk::BuildContext& ctx, tessel::GlyphPtr glyph, QString label, int64_t total,
                        std::optional<int64_t> rate) {
  tk::Views extra;
  // An absent rate adds no line, while a rate of zero still does: a live but idle connection keeps
  // its rate line.
  if (rate) {
    tk::TextStyle s = tabular(tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1));
    s.color = ctxx::colorScheme(ctx).onSurfaceVariant;
    extra.push_back(oneLine(trackerSizeText(*rate) + QStringLiteral("/s"), s));
  }
  return mk<FigureCard>(std::move(glyph), std::move(label), trackerSizeText(total), std::move(extra));
}

// The "Address" rows of a connection.
class AddressSection : public tk::ConsumerView {
 public:
  AddressSection(TrackerInfo info, bool atTop) : info(std::move(info)), atTop(atTop) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = l10nOf(ctx);
    // Watched, not just read, so the remote destination row comes and goes while the detail is
    // open.
    const bool developer =
        ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.developerMode; }));
    // Read once for the whole section, so the endpoints and hosts below are masked alike.
    const bool hide = hideIpOf(ref);
    const Metadata& m = info.metadata;
    tk::Views rows;
    const auto add = [&](QString label, QString value, bool copyable) {
      // Empty values are dropped here, which lets the calls below pass their fields without
      // testing them first. The order of the calls is the order of the rows.
      if (!value.isEmpty()) rows.push_back(widgets::DetailRow::text(std::move(label), std::move(value), copyable));
    };
    add(l.source(), trackerEndpointText(m.sourceIP, m.sourcePort, hide), true);
    add(l.destination(), trackerEndpointText(m.destinationIP, m.destinationPort, hide), true);
    if (developer) add(l.remoteDestination(), trackerShownHost(m.remoteDestination, hide), true);
    add(l.host(), trackerShownHost(m.host, hide), true);
    // Several entries become one value parted by spaces; an empty list joins to an empty string
    // and so gives no row.
    add(l.destinationGeoIP(), QStringList(m.destinationGeoIP).join(QLatin1Char(' ')), false);
    add(l.destinationIPASN(), m.destinationIPASN, false);
    add(l.networkType(), m.network, false);
    add(l.dnsMode(), dnsModeName(m.dnsMode), false);
    add(l.specialProxy(), m.specialProxy, false);
    add(l.specialRules(), m.specialRules, false);
    add(l.creationTime(), DateTimeExtension::showFull(info.start), false);
    if (info.closedAt) {
      // The end record's time is preferred, but only when it is present and valid; otherwise
      // `closedAt` is shown. `closedAt` alone decides whether there is a row at all, which also
      // makes its dereference valid here.
      const QDateTime closed = info.end && info.end->endedAt.isValid() ? info.end->endedAt : *info.closedAt;
      add(l.closingTime(), DateTimeExtension::showFull(closed), false);
    }
    return widgets::generateSection(rows, l.address(), atTop);
  }
  TrackerInfo info;
  bool atTop;
};

// The "Info" tab. It picks its layout from the width it is given, so the same tab serves a narrow
// sheet and a wide pane.
class InfoTab : public tk::StatelessView {
 public:
  explicit InfoTab(TrackerInfo info) : info(std::move(info)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const TrackerInfo record = info;
    // The width builder sits inside the tab's padding, so the limit is compared with the room left
    // for the content, not with the window. At 760 the sections stand in two columns, at 759 in
    // one.
    return scrollingTab(ctx, mk<tessel::WidthBuilder>(tessel::WidthBuilder::BuilderFn(
                                 [record](tk::BuildContext& c, double width) -> tk::ViewPtr {
                                   return layout(c, record, width >= TrackerInfoDetailView::kWideWidth);
                                 })));
  }
  // Static, so the builder above needs only its copy of the record. A failure, when there is one,
  // comes first at full width in both layouts.
  static tk::ViewPtr layout(tk::BuildContext& ctx, const TrackerInfo& info, bool wide) {
    const AppLocalizations& l = l10nOf(ctx);
    const bool failed = info.failure.has_value();
    tk::ViewPtr failure;
    if (failed) {
      // The failure's message goes through the redactor before it becomes text on the row.
      auto row = widgets::DetailRow::stacked(ConnectionFailureKindL10n::label(info.failure->kind),
                                             Utils::redactNetworkText(info.failure->message), true,
                                             TrackerGlyphs::failed());
      // The failure section takes the top place, so the sections after it are given `!failed` as
      // their `atTop`: just one of them may open the tab.
      failure = widgets::generateSection({row}, l.connectionsFailed(), true);
    }
    auto header = mk<tessel::ListHeader>(l.traffic());
    auto left = stretchedColumn({mk<TrackerPathSection>(info, !failed), header, mk<TrackerTrafficSummary>(info)});
    if (wide) {
      // Side by side, the path and the address both start their column, so they share the same
      // `atTop` value. Stacked, the address comes below the traffic and is passed false.
      auto columns = mk<tk::Row>(tk::Views{tk::Expanded(left), tk::Expanded(mk<AddressSection>(info, !failed))});
      // The columns differ in height; aligning them at the start keeps their first sections level.
      columns->crossAxisAlignment = tk::CrossAxisAlignment::start;
      columns->spacing = 16;
      tk::Views parts;
      if (failure) parts.push_back(failure);
      parts.push_back(columns);
      return stretchedColumn(parts);
    }
    tk::Views parts;
    if (failure) parts.push_back(failure);
    parts.push_back(left);
    parts.push_back(mk<AddressSection>(info, false));
    return stretchedColumn(parts);
  }
  TrackerInfo info;
};

// The sheet's body: follows the log and keeps the last record it saw.
class FollowedDetail : public tk::ConsumerView {
 public:
  FollowedDetail(TrackerInfo first, std::shared_ptr<TrackerInfo> latest)
      : first(std::move(first)), latest(std::move(latest)) {}
  tk::ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    // `latest` is written only when the log still has the record. Once it is dropped, the last
    // copy stays, so an open sheet keeps its content. The method is const, but the record behind
    // the pointer may still be replaced, and the sheet's menu sees the change.
    if (auto found = watchLogged(ref, first.id)) *latest = *found;
    // The header gets no menu of its own, as the sheet already carries one.
    return mk<TrackerInfoDetailView>(*latest, mk<TrackerInfoHeader>(*latest, false));
  }
  TrackerInfo first;
  std::shared_ptr<TrackerInfo> latest;  // shared with the sheet's menu
};

// One related row by id: nothing once the log dropped it.
class RelatedRowById : public tk::ConsumerView {
 public:
  explicit RelatedRowById(QString id) : id(std::move(id)) {}
  tk::ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    const auto found = watchLogged(ref, id);
    // The parent makes one child per id without asking the log, so a dropped record has to give an
    // empty box here.
    if (!found) return mk<tk::SizedBox>(0.0, 0.0);
    return mk<RelatedConnectionRow>(*found);
  }
  QString id;
};

// The detail of the held or logged record of the selected id.
class SelectedRecord : public tk::ConsumerView {
 public:
  SelectedRecord(QString id, ConnectionRows* rows) : id(std::move(id)), rows(rows) {}
  tk::ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    // The log comes first because its record is the current one. The list's held copy is used only
    // after the log has dropped the id, and `rows` may be null, in which case nothing is shown.
    if (auto found = watchLogged(ref, id)) return detailOf(*found);
    if (!rows) return mk<tk::SizedBox>(0.0, 0.0);
    const QString key = id;
    ConnectionRows* model = rows;
    // Listening to the model lets the pane follow changes in what the list holds, which the log
    // watch above does not report.
    return mk<tk::ListenableBuilder>(model, [key, model](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      const auto held = model->heldInfoOf(key);
      return held ? detailOf(*held) : mk<tk::SizedBox>(0.0, 0.0);
    });
  }
  static tk::ViewPtr detailOf(const TrackerInfo& record) {
    // Keyed by id: a newer record of the same connection updates the pane in place, while another
    // connection gets a pane of its own and does not take over the state of the previous one.
    return tk::keyed(tk::valueKey(record.id),
                     mk<DetailPane>(mk<TrackerInfoDetailView>(record, mk<TrackerInfoHeader>(record, true))));
  }
  QString id;
  ConnectionRows* rows;
};

}  // namespace

tk::ViewPtr TrackerTrafficSummary::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = l10nOf(ctx);
  // A record without a closing time counts as live. A missing speed then shows as 0, so both cards
  // keep their rate line; a closed one passes no rate and shows totals only.
  const bool live = !info.closedAt;
  auto down = trafficCell(ctx, TrackerGlyphs::download(), l.download(), info.download,
                          live ? std::optional(info.downloadSpeed.value_or(0)) : std::nullopt);
  auto up = trafficCell(ctx, TrackerGlyphs::upload(), l.upload(), info.upload,
                        live ? std::optional(info.uploadSpeed.value_or(0)) : std::nullopt);
  auto row = mk<tk::Row>(tk::Views{tk::Expanded(down), tk::Expanded(up)});
  row->spacing = 8;
  row->crossAxisAlignment = tk::CrossAxisAlignment::start;
  return row;
}

tk::ViewPtr TrackerInfoHeader::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = l10nOf(ctx);
  const TrackerInfo record = info;
  const auto& scheme = ctxx::colorScheme(ctx);
  tk::Views actions;
  const TrackerMenuActions* page = TrackerMenuScope::of(ctx);
  // The close button needs three things: a menu scope above, a callback in it, and a connection
  // that is still open.
  if (page && page->onCloseConnection && !info.closedAt) {
    tessel::IconButtonData d;
    d.glyph = TrackerGlyphs::closeConnection();
    d.tooltip = l.closeConnection();
    // The callback is copied, because the tap comes later and `page` only points into the scope
    // found during this build.
    auto close = page->onCloseConnection;
    d.onPressed = tk::Fn<void()>([close, record] { close(record); });
    auto icon = mk<tessel::GlyphIcon>(d.glyph);
    icon->color = scheme.error;
    actions.push_back(mk<tessel::AppBarActionButton>(d, mk<tessel::BarItemGlyph>(icon)));
  }
  if (showMenu) {
    actions.push_back(mk<tessel::DetailMenuButton>(tk::Fn<tk::Views(tk::BuildContext&)>([record](tk::BuildContext& c) {
      return tk::Views{mk<tessel::PopupMenu>(trackerDetailMenuItems(c, record))};
    })));
  }
  // The lifetime text reaches the labels through the builder's argument, so this line can be built
  // again as time passes without building the header anew.
  auto subtitle = mk<TrackerLifetime>(record, [record](tk::BuildContext& c, const QString& lifetime) -> tk::ViewPtr {
    tk::Views labels;
    for (const auto& h : trackerHeadlineLabels(l10nOf(c), record, lifetime))
      labels.push_back(mk<widgets::RecordLabel>(h.text, h.failed ? RecordTone::error : RecordTone::neutral));
    return mk<widgets::RecordLabelLine>(record.metadata.process.trimmed(), labels);
  });
  // The header decides the badge's size, so it is given a function of the size instead of a
  // finished widget.
  return mk<DetailHeader>([record](double size) -> tk::ViewPtr { return mk<TrackerAppWell>(record, size, true); },
                          trackerTitleHost(TrackerInfoExt::title(record), hideIpOf(ref)), subtitle, actions);
}

tk::ViewPtr TrackerInfoDetailView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  // The value is not used here. The watch is what matters: a change of developer mode rebuilds
  // this view and with it the tabs.
  ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.developerMode; }));
  const AppLocalizations& l = l10nOf(ctx);
  const TrackerInfo record = info;
  std::vector<DetailTab> tabs{
      {l.timeline(), [record](tk::BuildContext& c) { return scrollingTab(c, mk<TrackerTimeline>(record)); }},
      {l.connectionInfo(), [record](tk::BuildContext&) -> tk::ViewPtr { return mk<InfoTab>(record); }},
  };
  return mk<tessel::ListTextScope>(mk<DetailTabs>(std::move(tabs), header, 0));
}

tk::ViewPtr RelatedConnectionRow::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = l10nOf(ctx);
  const Metadata& m = info.metadata;
  const TrackerInfo record = info;
  // Titled by its host when it has no process: an address host reads "*****" with hide-IP on.
  tk::ViewPtr name = oneLine(m.process);
  // Only a host title depends on hide-IP, so the setting is watched around that text and not by
  // the whole row.
  if (m.process.isEmpty())
    name = mk<tk::Consumer>([host = m.host](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      return oneLine(trackerTitleHost(host, hideIpOf(ref)));
    });
  auto item = mk<tessel::DecorationListItem>(name);
  if (!info.failure) {
    // With hide-IP on the endpoint's address reads "*****", as everywhere in the inspector.
    item->subtitle = mk<tk::Consumer>([record](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      const bool hide = hideIpOf(ref);
      return mk<TrackerLifetime>(record, [record, hide](tk::BuildContext& c, const QString& lifetime) -> tk::ViewPtr {
        const AppLocalizations& cl = l10nOf(c);
        tk::Views labels;
        // `chains` runs from the exit node outwards, so its first entry is the node the traffic
        // leaves through. Direct access to the first entry needs the empty check before it.
        if (!record.chains.isEmpty() && !record.chains.first().isEmpty())
          labels.push_back(mk<widgets::RecordLabel>(record.chains.first()));
        labels.push_back(mk<widgets::RecordLabel>(
            (record.closedAt ? cl.connectionClosed() : cl.connectionsActive()) + QLatin1Char(' ') + lifetime));
        const Metadata& md = record.metadata;
        auto line = mk<widgets::RecordLabelLine>(trackerEndpointText(md.destinationIP, md.destinationPort, hide), labels);
        // The lifetime ticks: its digits keep their width, inside the row's own subtitle style.
        return mk<tk::Builder>([line](tk::BuildContext& inner) -> tk::ViewPtr {
          tk::TextStyle digits;
          digits.tabularFigures = true;
          return tk::DefaultTextStyle::merge(inner, digits, line);
        });
      });
    });
  } else {
    // A failed connection shows the kind of failure alone, without endpoint, node or lifetime.
    item->subtitle = mk<widgets::RecordLabelLine>(
        QString(), tk::Views{mk<widgets::RecordLabel>(ConnectionFailureKindL10n::label(info.failure->kind),
                                                      RecordTone::error)});
  }
  item->leading = mk<TrackerAppWell>(info, 24, false);
  item->trailing = mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
  item->padding = widgets::ListItem::chevronPaddingOf(ctx);
  tk::BuildContext* c = &ctx;
  const QString title = l.details(l.connection());
  item->onTap = tk::Fn<void()>([c, record, title] {
    // A tap that arrives after the row has left the tree is ignored.
    if (c->mounted()) openTrackerInfo(*c, record, title);
  });
  return item;
}

namespace {

// The row is keyed by its id and looks up its own record, so the section needs only the ids and a
// changed record touches just its row.
tk::ViewPtr relatedRow(const QString& id) { return tk::keyed(tk::valueKey(id), mk<RelatedRowById>(id)); }

// With a callback, taps on the rows go to it and no row shows as selected.
tk::ViewPtr opening(const tk::Fn<void(const TrackerInfo&)>& onOpen, tk::ViewPtr section) {
  // Without a callback the section is returned as it is, so a tap finds any selection further up,
  // or opens a sheet. With one, the scope added here is the nearest and takes the tap.
  if (!onOpen) return section;
  return mk<TrackerSelection>(&noTrackerSelection(), onOpen, std::move(section));
}

}  // namespace

tk::ViewPtr RelatedConnections::build(tk::BuildContext&) const {
  // No ids means no section at all, title included.
  if (ids.isEmpty()) return mk<tk::SizedBox>(0.0, 0.0);
  tk::Views rows;
  for (const QString& id : ids) rows.push_back(relatedRow(id));
  return opening(onOpen, widgets::generateSection(rows, title, atTop));
}

tk::ViewPtr SliverRelatedConnections::build(tk::BuildContext&) const {
  // Rows are asked for later, during scrolling, so the builder holds its own list. Copying a
  // `QStringList` shares its data and costs little.
  const QStringList list = ids;
  return opening(onOpen, tessel::generateSliverSection(
                             [list](tk::BuildContext&, int i) -> tk::ViewPtr { return relatedRow(list[i]); }, int(list.size()),
                             title, atTop));
}

// Two steps follow the selection: the listenable reacts to a change of the selected id, then
// `SelectedRecord` reacts to changes of that id's record. Both pointers are borrowed and must
// outlive the view.
tk::ViewPtr TrackerSelectedDetail::build(tk::BuildContext&) const {
  ConnectionRows* model = rows;
  SelectedTrackerId* selected = selectedId;
  auto follow = mk<tk::ListenableBuilder>(selected, [selected, model](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    const auto id = selected->value();
    if (!id) return mk<tk::SizedBox>(0.0, 0.0);
    return mk<SelectedRecord>(*id, model);
  });
  tk::SemanticsConfiguration config;
  config.label = title;
  // The title names the region for assistive technology, while the widgets inside keep semantics
  // nodes of their own.
  config.explicitChildNodes = true;
  return mk<tk::Semantics>(config, follow);
}

tk::ViewPtr TrackerInfoDetailSheet::build(tk::BuildContext& ctx) const {
  // The inset handed down is the system's top padding plus 16: with a padding of 24 it is 40.
  const double top = tk::MediaQuery::of(ctx).padding.top + 16;
  return mk<tessel::TopInsetScope>(std::optional<double>(top), mk<TrackerSelectedDetail>(selectedId, rows, title));
}

void openTrackerInfo(tk::BuildContext& ctx, const TrackerInfo& info, const QString& title) {
  // An enclosing selection takes the tap even when it has no `onSelect`; the row then does
  // nothing, and no sheet opens.
  if (const auto* selection = TrackerSelection::maybeOf(ctx)) {
    if (selection->onSelect) selection->onSelect(info);
    return;
  }
  showTrackerInfoDetail(ctx, info, title);
}

rt::Future<void> showTrackerInfoDetail(tk::BuildContext& ctx, const TrackerInfo& info, const QString& title) {
  const TrackerMenuActions* found = TrackerMenuScope::of(ctx);
  // The actions are looked up in the caller's context and copied, since the sheet is built from a
  // context of its own. They are provided again around the sheet below, so its header and menu
  // find them; without a scope, default actions are used.
  const TrackerMenuActions actions = found ? *found : TrackerMenuActions{};
  const TrackerInfo first = info;
  auto opened = ui::showNestedSheet(ctx, [actions, first, title](tk::BuildContext&) -> tk::ViewPtr {
    // Starts with the tapped record, so the menu has one to work on before the body first reads
    // the log.
    auto latest = std::make_shared<TrackerInfo>(first);
    auto menu = mk<tessel::DetailMenuButton>(tk::Fn<tk::Views(tk::BuildContext&)>([latest](tk::BuildContext& c) {
      // Reads through the shared pointer when the menu's items are built, so they act on the
      // newest record the body has stored, not on the one that was tapped.
      return tk::Views{mk<tessel::PopupMenu>(trackerDetailMenuItems(c, *latest))};
    }));
    auto body = mk<widgets::TrackerClock>(mk<FollowedDetail>(first, latest));
    return mk<TrackerMenuScope>(actions, mk<ui::DetailSheet>(title, body, menu));
  });
  // Turns the sheet's outcome into a plain completion: callers learn that it has closed, and the
  // result it may carry is dropped.
  rt::Completer<void> done;
  auto future = done.future();
  opened.onSettled([done]() mutable { done.complete(); });
  return future;
}

}  // namespace ks::features
