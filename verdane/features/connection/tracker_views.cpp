// The connection row and its traffic column, the rail rows with the path section, and the
// timeline tab.
#include "verdane/features/connection/tracker_path.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/tracker_timeline.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/features/connection/wells.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/config/rule.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/record_rows.h"

namespace ks::features {

using tk::mk;
namespace ctxx = tessel::BuildContextExtension;

namespace {

tk::TextStyle colored(tk::TextStyle s, tk::Color c) {
  s.color = c;
  return s;
}

tk::Views trackerLabelViews(const std::vector<TrackerLabelText>& labels) {
  tk::Views out;
  for (const auto& l : labels) out.push_back(mk<widgets::RecordLabel>(l.text, l.tone));
  return out;
}

// Paints the rail of one row: the line above and below its dot, and the dot.
class RailPainter : public tk::CustomPainter {
 public:
  // Layout inputs for railGeometryOf, which places the dot; they must describe the list item
  // painted underneath, or the dot drifts from its text.
  double inset = 0, subtitleBlock = 0;
  bool rtl = false, top = true, bottom = true;
  RailMark mark = RailMark::step;
  tk::Color ring, line, dot;

  // The line is 1.5 wide and stops 8 from the dot's centre, which leaves a gap of 3 around a dot
  // of radius 5.
  void paint(tk::Canvas& c, tk::Size size) override {
    const RailGeometry g = railGeometryOf(size.width, size.height, inset, subtitleBlock, rtl);
    tk::Paint fill;
    fill.color = line;
    // The clamp keeps the rectangle from turning upside down when the dot sits less than 8 from
    // the top edge.
    if (top) c.drawRect(tk::Rect{g.x - 0.75, 0, g.x + 0.75, std::max(0.0, g.dotY - 8)}, fill);
    if (bottom) c.drawRect(tk::Rect{g.x - 0.75, g.dotY + 8, g.x + 0.75, size.height}, fill);
    tk::Paint p;
    if (mark == RailMark::step) {
      p.style = tk::PaintingStyle::stroke;
      // The stroke straddles its radius: 4.15 + 1.7 / 2 = 5, so the ring has the same outer size
      // as the filled dot below.
      p.strokeWidth = 1.7;
      p.color = ring;
      c.drawCircle({g.x, g.dotY}, 4.15, p);
    } else {
      p.color = dot;
      c.drawCircle({g.x, g.dotY}, 5, p);
    }
  }
  // Each row build makes a new painter, so this comparison is what avoids needless repaints. A
  // field added to the painter must be added here too, or a change to it will not show.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const RailPainter*>(&old);
    return !o || o->inset != inset || o->subtitleBlock != subtitleBlock || o->rtl != rtl || o->top != top ||
           o->bottom != bottom || o->mark != mark || !(o->ring == ring) || !(o->line == line) || !(o->dot == dot);
  }
};

// Copies the plain row data into the view; the trailing text is set apart because it comes from a
// delay or a time label, not from the row.
std::shared_ptr<TrackerRailRow> railRowOf(const TrackerPathRow& r, std::optional<QString> trailing = {},
                                          std::optional<tk::Color> trailingColor = {}) {
  auto row = mk<TrackerRailRow>(r.title, r.caption, r.labels, r.mark, r.isFirst, r.isLast);
  row->trailing = std::move(trailing);
  row->trailingColor = trailingColor;
  return row;
}

// A node's row, rebuilt by itself when its measured delay changes.
class ProxyNodeHop : public tk::ConsumerView {
 public:
  explicit ProxyNodeHop(TrackerPathRow row) : row(std::move(row)) {}
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    // The key pairs the node's name with its test address, so results for the same node under
    // another address are not shown here.
    const std::optional<int64_t> delay = ref.watch(delayProvider(DelayKey{row.title, row.testUrl}));
    // A missing delay or one below 1 is no measurement: the row is drawn without a trailing text.
    if (!delay || *delay < 1) return railRowOf(row);
    const auto& scheme = ctxx::colorScheme(ctx);
    return railRowOf(row, QString::number(*delay) + QStringLiteral(" ms"), widgets::delayColor(scheme, int(*delay)));
  }
  TrackerPathRow row;
};

}  // namespace

// Selects the single flag, so a change to another app setting does not rebuild the watching view.
bool hideIpOf(tk::WatchRef& ref) {
  return ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.hideIp; }));
}

// The host and the endpoint take different maskers: the endpoint text is made from address and
// port, while a host goes through trackerTitleHost. The setting is watched here, so toggling it
// rebuilds the title without a new record.
tk::ViewPtr TrackerTitleText::build(tk::BuildContext&, tk::WatchRef& ref) const {
  const bool hide = hideIpOf(ref);
  const Metadata& m = info.metadata;
  return oneLine(m.host.isEmpty() ? trackerEndpointText(m.destinationIP, m.destinationPort, hide)
                                  : trackerTitleHost(m.host, hide),
                 style);
}

std::vector<tk::ViewPtr> trackerLabels(tk::BuildContext& ctx, const TrackerInfo& info, bool failure) {
  return trackerLabelViews(trackerLabelTexts(l10nOf(ctx), info, TrackerRepeats::of(ctx, info.id), failure));
}

// Builds an ordinary list item with an empty leading slot and paints the rail over it. The painter
// gets no layout from the item, so the figures it needs are worked out again here from the same
// style, insets and direction.
tk::ViewPtr TrackerRailRow::build(tk::BuildContext& ctx) const {
  const auto& scheme = ctxx::colorScheme(ctx);
  const tk::TextStyle subtitleStyle = tabular(ctxx::listSubtitleStyle(ctx));
  tk::TextStyle titleStyle;
  // Only the end mark gets the heavier title; an error row keeps the normal weight and stands out
  // by its dot.
  if (mark == RailMark::end) titleStyle.fontWeight = 600;
  if (tabularTitle) titleStyle.tabularFigures = true;
  auto item = mk<tessel::DecorationListItem>(oneLine(title, titleStyle));
  // The caption leads the line and gets what the labels leave: cut, or dropped when too short.
  if (!caption.isEmpty() || !labels.empty())
    item->subtitle =
        tk::DefaultTextStyle::merge(ctx, subtitleStyle, mk<widgets::RecordLabelLine>(caption, trackerLabelViews(labels)));
  // Holds the space for the rail, which is painted and takes no room of its own.
  item->leading = mk<tk::SizedBox>(kLeadingWidth, 0.0);
  if (trailing) {
    tk::TextStyle s = subtitleStyle;
    // Without a colour of its own the trailing text keeps the subtitle's.
    if (trailingColor) s.color = *trailingColor;
    auto r = mk<tk::Row>(tk::Views{oneLine(*trailing, s)});
    r->spacing = 4;
    r->mainAxisSize = tk::MainAxisSize::min;
    item->trailing = r;
  }
  auto painter = std::make_shared<RailPainter>();
  painter->inset = ctxx::listInsets(ctx).item;
  const double lineFactor = subtitleStyle.height.value_or(1.2);
  // Estimates the height of the subtitle: a caption of size 12 at text scale 1 and line height 1.2
  // gives 14.4, and labels add 4 for 18.4 in all. With neither it is 0, matching the item that
  // gets no subtitle.
  painter->subtitleBlock = (caption.isEmpty() ? 0.0
                                              : tk::MediaQuery::textScalerOf(ctx).scale(subtitleStyle.sizeOr()) * lineFactor) +
                           (labels.empty() ? 0.0 : 4.0);
  painter->rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  // The first row has no line above its dot and the last none below, so a lone row shows just the
  // dot.
  painter->top = !isFirst;
  painter->bottom = !isLast;
  painter->mark = mark;
  painter->ring = scheme.outline;
  painter->line = tessel::Divider::colorOf(ctx);
  // The dot colour is used for end and error marks; a step is drawn as a ring in the outline
  // colour.
  painter->dot = mark == RailMark::error ? scheme.error : scheme.primary;
  auto paint = mk<tk::CustomPaint>(nullptr, item);
  // A foreground painter draws after the child, so the item's own background cannot cover the
  // rail.
  paint->foregroundPainter = painter;
  return paint;
}

// Only the groups are watched here. Node rows watch their own delay, so a new measurement rebuilds
// one row and not the section.
tk::ViewPtr TrackerPathSection::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const QList<Group> groups = ref.watch(groupsProvider);
  const auto rows = trackerPathRows(l10nOf(ctx), info, groups, proxyTypesOf(groups));
  tk::Views items;
  for (const auto& r : rows) items.push_back(r.node ? tk::ViewPtr(mk<ProxyNodeHop>(r)) : tk::ViewPtr(railRowOf(r)));
  return widgets::generateSection(items, l10nOf(ctx).connectionPath(), atTop);
}

// Gathers the inputs, watching only what this record needs, then maps events to rail rows. Each
// watch is narrowed by a selector or key where it can be, because the logs and groups it reads
// change far more often than one connection's share of them.
tk::ViewPtr TrackerTimeline::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l10n = l10nOf(ctx);
  QList<DnsQuery> queries;
  if (!info.dnsQueries.isEmpty()) {
    // Copied into the selector, which runs again on later log changes, after this build has
    // returned.
    const QList<int64_t> ids = info.dnsQueries;
    queries = ref.watch(sc::select(dnsQueriesProvider, [ids](const FixedList<DnsQuery>& log) {
      return linkedDnsQueries(log, ids);
    }));
  }
  std::optional<Group> group;
  std::optional<int64_t> delay;
  if (info.chains.size() >= 2) {
    // The chain starts at the exit node, so entry 1 is the group that chose it. The size check
    // above guards this index.
    const QString groupName = info.chains[1];
    group = ref.watch(sc::select(groupsProvider, [groupName](const QList<Group>& groups) {
      return GroupsExt::getGroup(groups, groupName);
    }));
    // A node whose group is not among those reported still has its result under the default address.
    const std::optional<QString> testUrl = group ? group->testUrl : std::nullopt;
    const auto d = ref.watch(delayProvider(DelayKey{info.chains.first(), testUrl}));
    // A result below 1 is treated as no delay, which keeps the promise of a positive value to
    // trackerTimelineEvents.
    if (d && *d >= 1) delay = d;
  }
  std::optional<int64_t> ruleIndex;
  if (info.ruleIndex) {
    // The rule table is watched only for a record that carries an index. While the table has no
    // value, a null pointer is passed and no index is shown.
    const auto table = ref.watch(activeRulesProvider);
    ruleIndex = standingRuleIndex(info, table.valueOrNone() ? &*table.valueOrNone() : nullptr);
  }
  const auto events = trackerTimelineEvents(l10n, info, delay, queries, group, ruleIndex, hideIpOf(ref));
  // Without timing the list is empty, so no row gets a time label, not even the "Now" of an open
  // connection.
  const QStringList times = info.timing ? timelineTimeLabels(l10n, events) : QStringList();
  tk::Views rows;
  const int n = int(events.size());
  for (int i = 0; i < n; ++i) {
    const TimelineEvent& e = events[i];
    TrackerPathRow r;
    r.caption = e.stage;
    r.labels = e.tags;
    r.mark = e.mark;
    r.isFirst = i == 0;
    r.isLast = i == n - 1;
    std::optional<QString> trailing;
    // The bound covers the empty list above; an empty label is left out rather than drawn as a
    // blank trailing text.
    if (i < times.size() && !times[i].isEmpty()) trailing = times[i];
    if (e.lifetimeText) {
      auto make = e.lifetimeText;
      // The callback owns copies of the row, the text maker and the label, as it runs again
      // whenever the lifetime text changes. It is mutable because each run overwrites the title in
      // its own copy.
      rows.push_back(mk<TrackerLifetime>(info, [r, make, trailing](tk::BuildContext&, const QString& t) mutable {
        r.title = make(t);
        auto row = railRowOf(r, trailing);
        // Digits of equal width keep the title from shifting as the lifetime counts.
        row->tabularTitle = true;
        return row;
      }));
    } else {
      r.title = e.detail;
      rows.push_back(railRowOf(r, trailing));
    }
  }
  return widgets::generateSection(rows, std::nullopt, true);
}

// Whether the connection is closed decides the number of lines, two while open and one after. The
// total is upload plus download, so 300 bytes up and 700 down are passed on as 1,000.
tk::ViewPtr TrackerTraffic::build(tk::BuildContext& ctx) const {
  const auto& scheme = ctxx::colorScheme(ctx);
  namespace S = tessel::AppTextStyles;
  using tessel::AppTextStyle;
  const QString size = trackerSizeText(info.upload + info.download);
  std::vector<widgets::PlainTextLine> lines;
  if (!info.closedAt) {
    lines.push_back({tabular(colored(S::of(ctx, AppTextStyle::footnote, true), scheme.onSurface)), trackerSpeedText(info)});
    lines.push_back({tabular(colored(S::of(ctx, AppTextStyle::caption2), scheme.onSurfaceVariant)), size});
  } else {
    lines.push_back({tabular(colored(S::of(ctx, AppTextStyle::footnote), scheme.onSurfaceVariant)), size});
  }
  return mk<widgets::PlainTextLines>(std::move(lines));
}

namespace {

// The traffic column of a row: re-made on the refresh signal, rebuilt only for another record.
class TrafficColumn : public tk::StatefulView {
 public:
  TrafficColumn(std::function<TrackerInfo()> current, widgets::StaggeredNotifier* refresh)
      : current(std::move(current)), refresh(refresh) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::function<TrackerInfo()> current;
  widgets::StaggeredNotifier* refresh;
};

// Keeps the record and the view made from it side by side. build() hands back the same view until
// take() sees a different record, so a refresh signal with unchanged figures costs one comparison.
class TrafficColumnState : public tk::State<TrafficColumn> {
 public:
  void initState() override {
    // Must come before subscribe(), which makes the first view from this record.
    info_ = view().current();
    subscribe();
  }
  void didUpdateView(const tk::View& old) override {
    const auto& o = static_cast<const TrafficColumn&>(old);
    if (o.refresh != view().refresh) {
      // The listener sits on the old notifier, while view() already returns the new one, so the
      // old one has to be passed in.
      unsubscribe(o.refresh);
      subscribe();
    }
    // The result is not needed: a build follows an updated view anyway, so no setState() is
    // called.
    take();
  }
  void dispose() override { unsubscribe(view().refresh); }
  tk::ViewPtr build(tk::BuildContext&) override { return shown_; }

 private:
  void subscribe() {
    // With no notifier the column still works, but takes a new record only when its parent updates
    // it.
    if (view().refresh) token_ = view().refresh->addListener([this] {
        if (take()) setState();
      });
    shown_ = mk<TrackerTraffic>(info_);
  }
  void unsubscribe(widgets::StaggeredNotifier* n) {
    if (n && token_) n->removeListener(token_);
    // Zero stands for no listener held, so a second call removes nothing.
    token_ = 0;
  }
  // Takes the freshest record; true when it differs from the one drawn.
  bool take() {
    TrackerInfo next = view().current();
    if (next == info_) return false;
    info_ = std::move(next);
    shown_ = mk<TrackerTraffic>(info_);
    return true;
  }
  TrackerInfo info_;
  tk::ViewPtr shown_;
  int token_ = 0;
};

std::unique_ptr<tk::StateBase> TrafficColumn::createState() const { return std::make_unique<TrafficColumnState>(); }

}  // namespace

tk::ViewPtr TrackerInfoItem::build(tk::BuildContext& ctx) const {
  // Without a source of fresher records the item falls back to a copy of its own, and the traffic
  // column, tap and menu then stay at that record.
  const auto current = this->current ? this->current : std::function<TrackerInfo()>([i = info] { return i; });
  // Locals are captured instead of the view itself, because the closures below are kept by the
  // views they are given to and may run after this one has been replaced.
  const TrackerInfo record = info;
  const TrackerClose close = this->close;
  const QString title = detailTitle;
  widgets::StaggeredNotifier* refresh = this->refresh;
  auto rowOf = [record, close, title, current, refresh](tk::BuildContext& ctx, bool selected) -> tk::ViewPtr {
    const auto& scheme = ctxx::colorScheme(ctx);
    namespace S = tessel::AppTextStyles;
    using tessel::AppTextStyle;
    auto item = mk<tessel::DecorationListItem>(mk<TrackerTitleText>(record, S::of(ctx, AppTextStyle::subheadline)));
    const tk::TextStyle subtitleStyle =
        tabular(colored(S::of(ctx, AppTextStyle::caption1), scheme.onSurfaceVariant));
    tk::ViewPtr subtitle;
    // A failed connection shows its failure labels in place of the outbound and lifetime, and so
    // needs no clock.
    if (record.failure) {
      subtitle = mk<widgets::RecordLabelLine>(QString(), trackerLabels(ctx, record));
    } else {
      subtitle = mk<TrackerLifetime>(record, [record](tk::BuildContext& c, const QString& lifetime) -> tk::ViewPtr {
        tk::Views labels;
        // The last chain entry leads the line; a record with no chain, or an empty name there,
        // starts with the lifetime.
        if (!record.chains.isEmpty() && !record.chains.last().isEmpty())
          labels.push_back(mk<widgets::RecordLabel>(record.chains.last()));
        labels.push_back(mk<widgets::RecordLabel>(lifetime));
        // Passing false leaves out the failure labels, which the branch above deals with.
        for (auto& l : trackerLabels(c, record, false)) labels.push_back(l);
        return mk<widgets::RecordLabelLine>(QString(), labels);
      });
    }
    item->subtitle = tk::DefaultTextStyle::merge(ctx, subtitleStyle, subtitle);
    item->leading = mk<TrackerAppWell>(record, 40, true);
    // Gets the source and the signal, not the record, so the figures can move on while the rest of
    // the row stays as built.
    item->trailing = mk<TrafficColumn>(current, refresh);
    item->selected = selected;
    tk::BuildContext* c = &ctx;
    item->onTap = tk::Fn<void()>([c, current, title] {
      // The record is read at the moment of the tap, so the detail opens on the freshest one, not
      // the one the row was built with.
      if (c->mounted()) openTrackerInfo(*c, current(), title);
    });
    tk::ViewPtr row = item;
    if (selected) row = mk<widgets::RecordSelectedRow>(row);
    auto menu = mk<tessel::ContextMenuRegion>(row);
    // Items are made when the menu opens, again from the freshest record: a connection closed
    // since the row was built is offered the items of a closed one.
    menu->itemsBuilder = [current, close](tk::BuildContext& mc) -> std::optional<std::vector<tessel::PopupMenuItemPtr>> {
      return trackerInfoMenuItems(mc, current(), close);
    };
    return menu;
  };
  // Only a row below a selection scope needs the stateful wrapper; elsewhere it is built as never
  // selected. The lookup does not subscribe, so it is made afresh only when this view builds.
  if (TrackerSelection::maybeOf(ctx)) return mk<TrackerSelected>(info.id, rowOf);
  return mk<tk::Builder>([rowOf](tk::BuildContext& c) { return rowOf(c, false); });
}

namespace {

// Holds two records: details_ is the one drawn and latest_ the newest handed down by the list.
// They differ only while a deferred take is waiting.
class TrackerInfoRowState : public tk::State<TrackerInfoRow> {
 public:
  void initState() override { details_ = latest_ = view().record; }
  void didUpdateView(const tk::View& old) override {
    const TrackerInfoRow& v = view();
    latest_ = v.record;
    // A new title is taken at once, even during catch-up, because the built row carries the old
    // one in its tap handler.
    if (static_cast<const TrackerInfoRow&>(old).detailTitle != v.detailTitle) return take(v.record);
    // A record that equals the drawn one keeps the built row. If a take is still waiting, it will
    // find latest_ equal as well and do nothing.
    if (v.record == details_) return;
    if (!v.rows->catchingUp()) return take(v.record);
    // One callback is enough: if A is drawn and B then C arrive before the later frame, B queues
    // the callback, C only replaces latest_, and the row goes from A to C in one rebuild.
    if (pending_) return;
    // Catching up changes many rows at once: this one takes its newest record in a later frame.
    pending_ = true;
    v.rows->later([this, alive = std::weak_ptr<bool>(alive_)] {
      // The weak pointer is tested first, since this state may be gone by then and mounted() would
      // read a dead object.
      if (alive.expired() || !mounted()) return;
      pending_ = false;
      // Compared again because an immediate take may have drawn the newest record while this
      // callback waited.
      if (latest_ != details_) setState([this] { take(latest_); });
    });
  }
  // Drops the sole strong reference, which expires the weak pointer held by a waiting callback.
  void dispose() override { alive_.reset(); }
  tk::ViewPtr build(tk::BuildContext&) override {
    // Returning the identical view tells the toolkit that nothing below has changed.
    if (built_) return built_;
    const TrackerInfoRow& v = view();
    ConnectionRows* rows = v.rows;
    // Looks the id up in the rows model at each call, and falls back to the record drawn here once
    // the model no longer holds it.
    auto current = [rows, id = v.id, fallback = details_] { return rows->heldInfoOf(id).value_or(fallback); };
    built_ = mk<TrackerInfoItem>(details_, v.close, v.detailTitle, current, &rows->ticker());
    return built_;
  }

 private:
  // Only drops the built row; the new one is made in build(). A caller must therefore be in an
  // update or inside setState(), or the old row stays on screen.
  void take(const TrackerInfo& record) {
    details_ = record;
    built_.reset();
  }
  TrackerInfo details_, latest_;
  tk::ViewPtr built_;  // reused until the record or the title changes
  bool pending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> TrackerInfoRow::createState() const { return std::make_unique<TrackerInfoRowState>(); }

}  // namespace ks::features
