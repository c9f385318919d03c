/*
 * Shows one recorded HTTP exchange in three tabs: an overview with timing and matched rules, and
 * the headers and body of each side. The view's state watches the exchange by id and packs what
 * the tabs need into a shared DetailContext, which the tab builders read when shown. A body is
 * read only once the exchange has finished with a size above zero, and the state then holds its
 * subscription so it survives tab switches. The menu reaches the context through a weak anchor
 * that the state clears on dispose. Embedded, the view returns its content bare; otherwise it
 * wraps itself in a sheet with a clock.
 */
#include "verdane/features/connection/exchange_detail.h"

#include "platform/base/redact.h"
#include "platform/base/time_text.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/null_status.h"
#include "verdane/ui/detail_sheet.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/common/modules/mitm_body.h"
#include "verdane/features/connection/body_view.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/connection_views.h"
#include "verdane/features/connection/detail_frame.h"
#include "verdane/features/connection/exchange_menu.h"
#include "verdane/features/connection/http_texts.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/features/connection/wells.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/label_line.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/record_rows.h"
#include "verdane/widgets/staggered_notifier.h"

#include <algorithm>
#include <map>

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

namespace {

tk::Views httpLabelViews(const QList<HttpLabelText>& labels) {
  tk::Views views;
  for (const HttpLabelText& l : labels) views.push_back(tk::mk<widgets::RecordLabel>(l.text, l.tone));
  return views;
}

// The padding lies inside the list, so content scrolls through it up to the clip that DetailTabs
// sets. The parts form a single child and are thus built together, not as they scroll into view.
tk::ViewPtr scrolling(tk::BuildContext& ctx, tk::Views parts) {
  auto column = tk::mk<tk::Column>(std::move(parts));
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  auto list = tk::ListView::children({tk::mk<tk::Padding>(detailTabPaddingOf(ctx), column)});
  // Lets a tab be dragged even when its content is shorter than the viewport.
  list->physics = tk::alwaysScrollablePhysics();
  return list;
}

std::shared_ptr<tessel::NullStatus> emptyStatus(const QString& label) {
  auto status = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::requests));
  status->label = label;
  return status;
}

// What the tabs need of the view's state: the exchange menu's inputs and the body hold.
struct DetailContext {
  // A copy, so the tab builders keep a consistent exchange whatever the provider does after the
  // build that made them.
  MitmExchange exchange;
  bool showConnection = true;
  bool hideIp = false;
  // May be empty; the related connection's row is then given no open handler.
  std::function<void(const QString&)> onOpenConnection;
  // Leads to MitmExchangeViewState::hold, which keeps a body's subscription beyond the life of the
  // tab that asked for it.
  std::function<void(const MitmBodyKey&)> hold;
};

tk::ViewPtr header(const MitmExchange& x, tk::Views actions, const AppLocalizations& l) {
  // Copied because the leading builder runs in DetailHeader's build, when `x` may be gone.
  const QString method = x.method;
  auto leading = [method](double size) -> tk::ViewPtr { return tk::mk<LabelWell>(method, size); };
  // The error is masked before it goes into the labels, matching the overview's error row, so the
  // header doesn't reveal what that row hides.
  const QList<HttpLabelText> labels =
      outcomeLabels(l, Utils::redactNetworkText(x.error), {httpMillisText(x.duration), trafficText(x.responseSize)}, x.pending,
                    x.status, x.reason);
  auto subtitle = tk::mk<widgets::RecordLabelLine>(QString(), httpLabelViews(labels));
  return tk::mk<DetailHeader>(leading, exchangePathOf(x.url), subtitle, std::move(actions));
}

// A rewrite action: its label over the detail (3 lines at most) and the phase chip.
tk::ViewPtr matchedRuleRow(const QString& label, const QString& detail, tk::Views chips) {
  tk::Views lines;
  if (!detail.isEmpty()) {
    auto t = tk::mk<tk::Text>(detail);
    t->maxLines = 3;
    t->overflow = tk::TextOverflow::ellipsis;
    lines.push_back(t);
  }
  if (!chips.empty()) {
    // The gap belongs between detail and chips, so it is added only when a detail came first.
    if (!lines.empty()) lines.push_back(tk::mk<tk::SizedBox>(0, 4));
    lines.push_back(tk::mk<widgets::RecordLabelLine>(QString(), std::move(chips)));
  }
  auto item = tk::mk<tessel::DecorationListItem>(tk::mk<tk::Text>(label));
  // With neither detail nor chips the subtitle stays unset and the row is just its label.
  if (!lines.empty()) {
    auto column = tk::mk<tk::Column>(std::move(lines));
    column->crossAxisAlignment = tk::CrossAxisAlignment::start;
    column->mainAxisSize = tk::MainAxisSize::min;
    item->subtitle = column;
  }
  return item;
}

tk::ViewPtr overviewTab(tk::BuildContext& ctx, const DetailContext& d) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const MitmExchange& x = d.exchange;
  tk::Views basic;
  basic.push_back(widgets::DetailRow::stacked(l.url(), shownUrlText(x.url, d.hideIp), true));
  // The original URL gets a row only when it is known and differs from the final one; an exchange
  // whose URL wasn't changed shows a single URL.
  if (!x.originalUrl.isEmpty() && x.originalUrl != x.url)
    basic.push_back(widgets::DetailRow::stacked(l.originalUrl(), shownUrlText(x.originalUrl, d.hideIp), true));
  basic.push_back(widgets::DetailRow::text(l.method(), x.method));
  if (!x.proto.isEmpty()) basic.push_back(widgets::DetailRow::text(l.protocol(), x.proto));
  // A status wins over the pending flag: 200 shows its status text even while the body still runs.
  // Status 0 reads "in progress" while pending, and a finished exchange without a status gets no
  // row at all.
  if (x.status != 0 || x.pending) {
    const QString text = x.status != 0 ? httpStatusText(x.status, x.reason) : l.inProgress();
    auto value = tk::mk<tk::Text>(text);
    if (auto color = httpStatusColor(ctxx::colorScheme(ctx), x.status)) value->style.color = *color;
    basic.push_back(tk::mk<widgets::DetailRow>(l.status(), value));
  }
  // A failure message names addresses and hosts: shown and copied masked, as the connections' are.
  if (!x.error.isEmpty()) basic.push_back(widgets::DetailRow::stacked(l.error(), Utils::redactNetworkText(x.error), true));
  basic.push_back(widgets::DetailRow::text(l.creationTime(), DateTimeExtension::showFull(x.start.toLocalTime())));
  // A request without a body has no size row, while a finished response always has one, 0
  // included, since an empty response is a result too. While pending the response size is left out
  // because it can still grow.
  if (x.requestSize > 0) basic.push_back(widgets::DetailRow::text(l.requestBody(), trafficText(x.requestSize)));
  if (!x.pending) basic.push_back(widgets::DetailRow::text(l.responseBody(), trafficText(x.responseSize)));

  tk::Views parts{widgets::generateSection(std::move(basic), l.basicInfo(), true)};
  // Timing needs a response that has ended; before that the duration isn't final, and without a
  // status there was no response to time.
  if (x.status != 0 && !x.pending) {
    parts.push_back(tk::mk<tessel::ListHeader>(l.httpTiming()));
    // Keeps the waiting time within the total: a `ttfb` of 150 with a duration of 100 gives 100,
    // and a negative one gives 0. The inner max keeps the upper bound at 0 or more, as std::clamp
    // needs bounds in order.
    parts.push_back(tk::mk<TimingCard>(std::clamp<int64_t>(x.ttfb, 0, std::max<int64_t>(x.duration, 0)), x.duration));
  }
  if (!x.actions.isEmpty()) {
    tk::Views rules;
    for (const MitmAction& a : x.actions) {
      tk::Views chips;
      if (!a.phase.isEmpty()) {
        // The two known phases are translated; another value shows as it was recorded.
        const QString phase = a.phase == u"request" ? l.request() : a.phase == u"response" ? l.response() : a.phase;
        chips.push_back(tk::mk<widgets::RecordLabel>(phase));
      }
      rules.push_back(matchedRuleRow(mitmActionLabel(l, a.kind), mitmActionDetail(l, a), std::move(chips)));
    }
    parts.push_back(widgets::generateSection(std::move(rules), l.matchedRules()));
  }
  if (d.showConnection && !x.connection.isEmpty()) {
    // Id and callback are copied out of `d`, since the Consumer's builder can run again after this
    // tab's builder has returned.
    const QString id = x.connection;
    auto open = d.onOpenConnection;
    parts.push_back(tk::mk<tk::Consumer>([id, open](tk::BuildContext& c, tk::WatchRef& ref) -> tk::ViewPtr {
      // Selecting a bool means the row appears or goes when this connection enters or leaves the
      // log, without a rebuild for other log changes.
      const bool held = ref.watch(sc::select(requestsProvider, [id](const ConnectionLog& log) {
        // In the log, not only remembered: a forgotten connection's row would show nothing.
        return log[id].has_value();
      }));
      // An empty box takes the whole section away, title included, since RelatedConnections would
      // bring its own.
      if (!held) return tk::mk<tk::SizedBox>(0, 0);
      const AppLocalizations& t = widgets::AppContextExtension::appLocalizations(c);
      tk::Fn<void(const TrackerInfo&)> onOpen;
      if (open) onOpen = [open](const TrackerInfo& info) { open(info.id); };
      return tk::mk<RelatedConnections>(t.owningConnection(), QStringList{id}, false, onOpen);
    }));
  }
  return scrolling(ctx, std::move(parts));
}

tk::ViewPtr sideTab(tk::BuildContext& ctx, tk::WatchRef& ref, const DetailContext& d, bool response) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const MitmExchange& x = d.exchange;
  const MitmHeaders& headers = response ? x.responseHeader : x.requestHeader;
  const int64_t size = response ? x.responseSize : x.requestSize;
  const QString label = response ? l.responseBody() : l.requestBody();
  // A body that has begun to arrive but isn't complete: shown as an in-progress row and not read
  // yet.
  const bool running = size >= 1 && x.pending;
  const QString contentType = mitmHeaderValue(headers, QStringLiteral("Content-Type"));
  // No value means the body was never asked for, which is different from a read that is loading or
  // has failed. The flags below therefore test `body` first.
  std::optional<sc::AsyncValue<std::optional<MitmBodyContent>>> body;
  if (size > 0 && !x.pending) {
    // The content type is part of the key, so the same side of the same exchange under another
    // type is a separate read.
    const MitmBodyKey key{x.id, contentType, response};
    // Held before it is watched, so from the first build on the read has a subscriber that doesn't
    // go away with the tab.
    if (d.hold) d.hold(key);
    body = ref.watch(mitmBodyProvider(key));
  }
  std::optional<MitmBodyContent> content;
  // Three layers have to be there: a read was asked for, it has a value, and that value isn't
  // null.
  if (body && body->valueOrNone() && *body->valueOrNone()) content = **body->valueOrNone();
  // A body cut down to zero bytes still gets its section, because `truncated` says there was
  // content.
  const bool show = content && (!content->bytes.isEmpty() || content->truncated);
  // While the read is tried again it shows as loading; only the last failure is shown.
  const bool readError = body && body->hasError() && !body->hasValue() && !body->isRetrying();
  // Without a value yet, a retry counts as loading. A reload that still has its earlier value
  // doesn't, so the body stays on screen.
  const bool loading = body && !body->hasValue() && (body->isLoading() || body->isRetrying());
  const bool empty = headers.isEmpty() && !running && !show && !readError;
  // Passed on as the leading flag of the body's section, which comes first when there are no
  // header rows to show.
  const bool noHeaders = headers.isEmpty();

  tk::Views parts;
  tk::Views headerRows;
  // A name with several values gives a row for each: two Set-Cookie values become two rows with
  // the same name, in their stored order.
  for (const QString& name : mitmSortedHeaderNames(headers))
    for (const QString& value : headers.value(name)) headerRows.push_back(widgets::DetailRow::stacked(name, value, true));
  parts.push_back(widgets::generateSection(std::move(headerRows), response ? l.responseHeaders() : l.requestHeaders(), true));
  // The in-progress row excludes the two sections below it: both need `body`, which stays unset
  // while the exchange is pending.
  if (running) parts.push_back(widgets::generateSection({centredRow(l.inProgress())}, label, noHeaders));
  if (show) parts.push_back(tk::mk<MitmBodySection>(label, *content, size, contentType, noHeaders));
  if (readError) {
    const QString failed = response ? l.responseBodyReadFailed() : l.requestBodyReadFailed();
    parts.push_back(widgets::generateSection(
        {widgets::DetailRow::stacked(failed, userFacingErrorMessage(body->error(), l))}, label, noHeaders));
  }
  auto switcher = tk::mk<tessel::NullStatusSwitcher>(scrolling(ctx, std::move(parts)));
  switcher->loading = loading;
  switcher->empty = empty;
  // An empty side of a running exchange may still fill, so it reads "in progress"; once finished,
  // the text says that this request or response has nothing.
  switcher->emptyStatus = emptyStatus(x.pending ? l.inProgress() : l.nullTip(response ? l.response() : l.request()));
  return switcher;
}

// Owns what must outlast a single build: the anchor for menu callbacks, the module list of earlier
// builds and the subscriptions to bodies.
class MitmExchangeViewState : public tk::State<MitmExchangeView> {
 public:
  // A shared cell that holds the context's address. Menu closures take weak references to it, so
  // they can find out that the view is gone.
  void initState() override { anchor_ = std::make_shared<tk::BuildContext*>(&context()); }
  void dispose() override {
    // Nulls the cell before letting go of anything, so a closure that has already locked it reads
    // null and not a dead context.
    if (anchor_) *anchor_ = nullptr;
    // Destroys the held subscriptions, which ends this view's interest in the bodies it read.
    bodies_.clear();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return content(ctx, ref); });
  }

 private:
  tk::ViewPtr content(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const int64_t id = view().id;
    const sc::AsyncValue<std::optional<MitmExchange>> value = ref.watch(mitmExchangeProvider(id));
    const QList<MitmModule> modules = localMitmModulesOf(ref.watch(mitmModulesProvider), lastModules_);
    // The provider's value is an optional inside an async value. Still loading, failed and no
    // longer recorded all leave `exchange` empty; the switcher's flags below tell loading from the
    // rest.
    std::optional<MitmExchange> exchange;
    if (value.valueOrNone()) exchange = *value.valueOrNone();
    tk::ViewPtr menu;
    if (exchange) menu = menuButton(*exchange, modules);
    tk::ViewPtr body;
    if (exchange) {
      // The menu goes to the header or to the sheet's bar, never to both: here when embedded,
      // below otherwise.
      body = detail(*exchange, view().embedded ? menu : nullptr, hideIpOf(ref));
    } else {
      body = tk::mk<tk::SizedBox>(0, 0);
    }
    auto switcher = tk::mk<tessel::NullStatusSwitcher>(body);
    // Only the first load counts; a refresh that still has a value keeps the detail on screen.
    // Once loading is over, a missing exchange shows the "cleared" text, and so does a read that
    // failed without a value.
    switcher->loading = value.isLoading() && !value.hasValue();
    switcher->empty = !switcher->loading && !exchange;
    switcher->emptyStatus = emptyStatus(l.httpRequestCleared());
    tk::ViewPtr result = tk::mk<tessel::ListTextScope>(switcher);
    // The side pane brings its own surroundings, so the sheet and its clock are added for the
    // standalone case alone.
    if (view().embedded) return result;
    return tk::mk<ui::DetailSheet>(l.details(l.request()), tk::mk<widgets::TrackerClock>(result), menu);
  }

  tk::ViewPtr menuButton(const MitmExchange& x, const QList<MitmModule>& modules) {
    std::weak_ptr<tk::BuildContext*> weak = anchor_;
    MitmMenuAnchor anchor = [weak]() -> tk::BuildContext* {
      auto p = weak.lock();
      return p ? *p : nullptr;
    };
    const int64_t id = x.id;
    // Reads the exchange when the menu asks and not when the button is built, so an action works
    // on the current record. It yields nothing once the view is disposed, no container is found or
    // the record has no value. It uses read and not watch because it runs outside a build.
    auto getter = [anchor, id]() -> std::optional<MitmExchange> {
      tk::BuildContext* ctx = anchor();
      sc::Container* c = ctx ? tk::ProviderScope::containerOf(*ctx) : nullptr;
      if (!c) return std::nullopt;
      const auto v = c->read(mitmExchangeProvider(id));
      if (!v.valueOrNone()) return std::nullopt;
      return *v.valueOrNone();
    };
    // These are snapshots of this build, copied because `x` is a reference that ends with the
    // call. When the exchange changes, the Consumer rebuilds and makes a button with new values.
    const bool pending = x.pending;
    const int64_t responseSize = x.responseSize, status = x.status;
    const QString url = x.url;
    return tk::mk<tessel::DetailMenuButton>(
        [anchor, getter, modules, pending, responseSize, status, url](tk::BuildContext& ctx) -> tk::Views {
          auto items = mitmExchangeMenuItems(ctx, anchor, getter, modules, pending, responseSize, status, url);
          return tk::Views{tk::mk<tessel::PopupMenu>(std::move(items))};
        });
  }

  tk::ViewPtr detail(const MitmExchange& x, tk::ViewPtr menu, bool hideIp) {
    DetailContext d;
    d.exchange = x;
    d.hideIp = hideIp;
    d.showConnection = view().showConnection;
    d.onOpenConnection = view().onOpenConnection;
    // Captures the state itself. The tabs that call it are built beneath this view, so they run
    // while the state exists.
    d.hold = [this](const MitmBodyKey& key) { hold(key); };
    // One constant context serves the three tab builders, which saves copying the exchange,
    // headers included, into each closure.
    auto shared = std::make_shared<const DetailContext>(std::move(d));
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(context());
    std::vector<DetailTab> tabs;
    tabs.push_back({l.overview(), [shared](tk::BuildContext& c) { return overviewTab(c, *shared); }});
    // Each side gets its own Consumer, so a body that arrives or fails rebuilds that tab's content
    // and not the whole view.
    tabs.push_back({l.request(), [shared](tk::BuildContext&) -> tk::ViewPtr {
                      return tk::mk<tk::Consumer>(
                          [shared](tk::BuildContext& c, tk::WatchRef& r) { return sideTab(c, r, *shared, false); });
                    }});
    tabs.push_back({l.response(), [shared](tk::BuildContext&) -> tk::ViewPtr {
                      return tk::mk<tk::Consumer>(
                          [shared](tk::BuildContext& c, tk::WatchRef& r) { return sideTab(c, r, *shared, true); });
                    }});
    tk::Views actions;
    if (menu) actions.push_back(menu);
    return tk::mk<DetailTabs>(std::move(tabs), header(x, std::move(actions), l));
  }

  // Keeps a body query subscribed until the view goes, so switching tabs never fetches again.
  void hold(const MitmBodyKey& key) {
    // Joins the key's fields into a map key: the JSON response of exchange 7 becomes "7",
    // "application/json" and "1" on three lines. The last digit keeps request and response apart
    // when their types agree.
    const QString name = QString::number(key.id) + QLatin1Char('\n') + key.contentType + QLatin1Char('\n') +
                         (key.response ? u'1' : u'0');
    // sideTab calls this on each build, so a body that is already held must return here and not
    // subscribe again.
    if (bodies_.count(name)) return;
    sc::Container* c = tk::ProviderScope::containerOf(context());
    // Without a container nothing is held; the tab's own watch then carries the read alone.
    if (!c) return;
    // The listener does nothing on purpose: what counts is the subscription, which lasts as long
    // as its map entry.
    bodies_.emplace(name, c->listen(mitmBodyProvider(key), [](const auto&, const auto&) {}));
  }

  std::shared_ptr<tk::BuildContext*> anchor_;
  // Kept between builds and handed to localMitmModulesOf along with the watched modules.
  QList<MitmModule> lastModules_;
  std::map<QString, sc::Subscription> bodies_;
};

// The row is as wide as its content, which lets the Wrap in TimingCard set two entries side by
// side or move the second to a new line.
tk::ViewPtr legendEntry(tk::BuildContext& ctx, tessel::Color color, const QString& text) {
  tk::BoxDecoration dot;
  dot.color = color;
  dot.shape = tk::BoxShape::circle;
  auto mark = tk::mk<tk::SizedBox>(6, 6, tk::mk<tk::DecoratedBox>(dot));
  auto label = tk::mk<tk::Text>(text, tessel::TextStyleExtension::toTabular(ctxx::listCaptionStyle(ctx)));
  auto row = tk::mk<tk::Row>(tk::Views{tk::ViewPtr(mark), tk::mk<tk::SizedBox>(6, 0), tk::ViewPtr(label)});
  row->mainAxisSize = tk::MainAxisSize::min;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  return row;
}

// Has no size of its own: the width comes from the flex share and the height from the stretched
// row around it.
tk::ViewPtr share(tessel::Color color) {
  tk::BoxDecoration d;
  d.color = color;
  d.borderRadius = tk::BorderRadius::circular(3);
  return tk::mk<tk::DecoratedBox>(d);
}

}  // namespace

std::unique_ptr<tk::StateBase> MitmExchangeView::createState() const { return std::make_unique<MitmExchangeViewState>(); }

tk::ViewPtr mitmExchangeSheet(int64_t id) { return tk::mk<MitmExchangeView>(id, false, true); }

// Sorts by exact character code, so upper case comes before lower case: "Accept", "Host",
// "accept". The names come out as stored, because sideTab looks the values up by them.
QStringList mitmSortedHeaderNames(const MitmHeaders& headers) {
  QStringList names;
  for (const auto& [name, values] : headers) names << name;
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
  return names;
}

tk::ViewPtr TimingCard::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
  const tessel::Color waitingColor = tessel::ColorExtension::opacity38(scheme.primary);
  const tessel::Color receivingColor = scheme.primary;
  // The rest of the total after the first byte. The caller limits the waiting time, so for a total
  // of 300 and 120 waiting this is 180, and the bar splits 120 to 180.
  const int64_t receiving = totalMs - waitingMs;
  // Flex factors are ints, so a time is capped at a billion before the cast. Two capped shares add
  // up to two billion, which still fits in a 32-bit int.
  auto flexOf = [](int64_t ms) { return int(std::min<int64_t>(ms, 1'000'000'000)); };
  tk::Views segments;
  // A share of zero gets no segment, and the 2 gap needs both. With 100 of 100 spent waiting the
  // bar is one unbroken piece; with a total of 0 the bar's space stays empty.
  if (waitingMs > 0) segments.push_back(tk::Expanded(share(waitingColor), flexOf(waitingMs)));
  if (waitingMs > 0 && receiving > 0) segments.push_back(tk::mk<tk::SizedBox>(2, 0));
  if (receiving > 0) segments.push_back(tk::Expanded(share(receivingColor), flexOf(receiving)));
  auto shares = tk::mk<tk::Row>(std::move(segments));
  shares->crossAxisAlignment = tk::CrossAxisAlignment::stretch;  // the shares have no height of their own
  // The box fixes the bar's height at 6 and takes the full width on offer, so the flex shares have
  // a width to divide.
  auto bar = tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 8, 0, 8), tk::mk<tk::SizedBox>(tk::kInfinity, 6, shares));
  // Both entries stay even when their segment is missing from the bar, and a negative time reads
  // as 0.
  auto legend = tk::mk<tk::Wrap>(tk::Views{
      legendEntry(ctx, waitingColor, l.httpWaiting() + QLatin1Char(' ') + httpMillisText(std::max<int64_t>(waitingMs, 0))),
      legendEntry(ctx, receivingColor,
                  l.httpReceiving() + QLatin1Char(' ') + httpMillisText(std::max<int64_t>(receiving, 0)))});
  legend->spacing = 16;
  legend->runSpacing = 4;
  // The null glyph makes FigureCard leave out the icon and its gap; bar and legend go in as
  // `extra`, below the total.
  return tk::mk<FigureCard>(nullptr, l.total(), httpMillisText(totalMs), tk::Views{tk::ViewPtr(bar), tk::ViewPtr(legend)});
}

}  // namespace ks::features
