// The filter controllers and the three filter sets of the requests page's lists.
#include "verdane/features/connection/filter_sets.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

namespace {

// Records differ only in what the arguments set: start, destination, chains and rule are the same
// for all. `closedAt` and `failure` stay unset, so a record counts as active until a test closes
// it.
TrackerInfo conn(const char* id, const char* host, const char* process = "chrome.exe", const char* net = "tcp") {
  TrackerInfo t;
  t.id = QString::fromUtf8(id);
  t.start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  t.metadata.host = QString::fromUtf8(host);
  t.metadata.process = QString::fromUtf8(process);
  t.metadata.network = QString::fromUtf8(net);
  t.metadata.destinationIP = QStringLiteral("10.0.0.1");
  t.metadata.destinationPort = QStringLiteral("443");
  t.chains = {QStringLiteral("HK"), QStringLiteral("Auto")};
  t.rule = QStringLiteral("Match");
  return t;
}

QStringList ids(const QList<TrackerInfo>& l) {
  QStringList out;
  for (const auto& t : l) out << t.id;
  return out;
}

// `app` stays unset. A status of 0 means the exchange has no status, and `pending` then decides
// whether it is still running or has failed.
MitmExchangeSummary exchange(int64_t id, int64_t status, const char* statusClass = "", bool pending = false) {
  MitmExchangeSummary s;
  s.id = id;
  s.status = status;
  s.statusClass = QString::fromUtf8(statusClass);
  s.pending = pending;
  s.host = QStringLiteral("api.example");
  s.method = QStringLiteral("GET");
  s.path = QStringLiteral("/v1");
  return s;
}

// Counts notifications of a listenable.
struct Heard {
  int n = 0;
  // The listener captures `this` and is not removed, so a Heard must stay where it was built and
  // outlive the last notification. Declaring it after the listenable keeps that order.
  explicit Heard(tk::Listenable& l) { l.addListener([this] { ++n; }); }
};

using C = ConnectionCondition;
using HttpCondition = RecordCondition<MitmExchangeSummary, HttpField>;
using DnsCondition = RecordCondition<DnsQuery, DnsField>;

}  // namespace

TEST(RecordFilterController, AddRemoveToggleKeywordsAndNotifications) {
  auto f = connectionFilters();
  Heard heard(*f);
  Heard chips(f->keywords);
  const RecordFilter udp{RecordFacetKind::network, "udp"};
  f->add(udp);
  f->add(udp);  // active: nothing
  f->remove(RecordFilter{RecordFacetKind::network, "tcp"});  // inactive: nothing
  EXPECT_EQ(heard.n, 1);
  EXPECT_EQ(chips.n, 1);
  ASSERT_EQ(f->keywords.value().size(), 1u);
  EXPECT_EQ(f->keywords.value()[0].label, QStringLiteral("UDP"));  // the facet's label
  // A chip's tap removes its own filter, so the controller is empty again before the toggles.
  f->keywords.value()[0].onTap();
  EXPECT_FALSE(f->isFiltering());
  f->toggle(udp);
  f->toggle(udp);
  // One for the first add, one for the chip's tap and one for each toggle, which add the filter
  // and remove it again.
  EXPECT_EQ(heard.n, 4);
  // The text carries the raw value `udp`, while the chip above shows the label `UDP`.
  EXPECT_EQ(udp.toString(), QStringLiteral("RecordFilter(network: udp)"));
  EXPECT_EQ(f->keywords.value().empty(), true);
}

TEST(RecordFilterController, OptionsAndMenuOfOfferedFacets) {
  RecordFilterController<LogPtr> logs(logFacets());
  Heard options(logs.options);
  QList<LogPtr> lines;
  for (LogLevel l : {LogLevel::error, LogLevel::error, LogLevel::info})
    lines << std::make_shared<const Log>(Log{l, QStringLiteral("x"), QStringLiteral("t")});
  logs.offer(lines);
  logs.offer(lines);  // equal options: published once
  EXPECT_EQ(options.n, 1);
  ASSERT_EQ(logs.options.value().size(), 1u);
  // Two errors and an info give two options: duplicates merge. The order is that of the levels and
  // not of arrival or frequency, either of which would put `error` first.
  EXPECT_EQ(logs.options.value()[0].second, (QStringList{"info", "error"}));
  // No line has this level. Were the selected value not offered, the menu would have no entry to
  // switch it off with.
  logs.add({RecordFacetKind::level, "warning"});
  logs.offer(lines);  // a selected value stays offered
  EXPECT_EQ(logs.options.value()[0].second, (QStringList{"info", "warning", "error"}));
  auto items = logs.optionMenuItems();
  // Three entries for three values: the section title rides on the first entry and takes none of
  // its own. Index 1 is `warning`, the selected one.
  ASSERT_EQ(items.size(), 3u);
  ASSERT_TRUE(items[0]->section.has_value());
  EXPECT_EQ(items[0]->section->title, std::optional<QString>(QStringLiteral("Filter")));
  EXPECT_FALSE(items[1]->section.has_value());
  EXPECT_EQ(items[1]->checked, std::optional<bool>(true));
  EXPECT_TRUE(items[1]->keepsOpen);
  // Tapping a checked entry removes its filter.
  items[1]->onTap();
  EXPECT_FALSE(logs.isFiltering());

  // No offered value and nothing selected: no entry, no section.
  RecordFilterController<LogPtr> empty(logFacets());
  empty.offer({});
  EXPECT_TRUE(empty.options.value().empty());
  EXPECT_TRUE(empty.optionMenuItems().empty());
  // Equal `constData` pointers show that the list came back sharing its buffer; a rebuilt list
  // with equal content would fail here.
  EXPECT_EQ(empty.apply(lines).constData(), lines.constData());
}

TEST(ConditionFilterController, ShowsCombinesStatusConditionsAndFilters) {
  const QList<TrackerInfo> recs{conn("a", "video.example", "chrome.exe"), conn("b", "mail.example", "edge.exe"),
                                conn("c", "cdn.example", "curl.exe", "udp")};
  auto f = connectionFilters();
  // With nothing to narrow by there is no predicate at all, rather than one that accepts every
  // record.
  EXPECT_FALSE(f->shows().has_value());
  EXPECT_EQ(f->apply(recs).constData(), recs.constData());  // the very list

  // `setUp` gets a fresh controller for each case, so the cases don't depend on their order.
  // `want` holds the ids that remain, in the order of `recs`.
  struct Case {
    const char* name;
    std::function<void(ConnectionFilters&)> setUp;
    QStringList want;
  };
  const std::vector<Case> cases = {
      {"facet filter joins the field's alternatives",
       [](ConnectionFilters& c) {
         // The app filter takes a and the app condition takes b. Both speak of the same field, so
         // either is enough; if they had to hold together, nothing would remain.
         c.only(QStringLiteral("chrome.exe"));
         c.addCondition(C(ConnectionField::app, "edge"));
       },
       {"a", "b"}},
      {"facet values compare exactly", [](ConnectionFilters& c) { c.add({RecordFacetKind::app, "CHROME.EXE"}); }, {}},
      {"conditions ignore case", [](ConnectionFilters& c) { c.addCondition(C(ConnectionField::app, "CHROME")); }, {"a"}},
      {"two fields narrow",
       [](ConnectionFilters& c) {
         // All three hosts contain `example` and only c is udp. Different fields must all match,
         // so c alone is left.
         c.addCondition(C(ConnectionField::host, "example"));
         c.addCondition(C(ConnectionField::net, "udp"));
       },
       {"c"}},
      {"excluding beats a positive on the same field",
       [](ConnectionFilters& c) {
         // `example` matches all three hosts and the excluding condition then drops b. Treated as
         // one more alternative, it would let b through on the strength of `example`.
         c.addCondition(C(ConnectionField::host, "example"));
         c.addCondition(C(ConnectionField::host, "mail", true));
       },
       {"a", "c"}},
      {"facet without a field is its own group",
       [](ConnectionFilters& c) {
         // The network filter accepts only c and the host condition only a. The groups must both
         // hold, so the result is empty.
         c.add({RecordFacetKind::network, "udp"});
         c.addCondition(C(ConnectionField::host, "video"));
       },
       {}},
      {"status alone", [](ConnectionFilters& c) { c.setStatus(ConnectionStatus::failed); }, {}},
  };
  for (const Case& c : cases) {
    auto ctl = connectionFilters();
    c.setUp(*ctl);
    EXPECT_EQ(ids(ctl->apply(recs)), c.want) << c.name;
  }
  // The predicate captures the moment it was read.
  f->addCondition(C(ConnectionField::host, "video"));
  // The predicate is copied out of the returned optional and so stays usable after the controller
  // changes. Read live after the clear, it would accept mail.example; the captured one still asks
  // for `video`.
  const auto pred = *f->shows();
  f->clearConditions();
  EXPECT_FALSE(pred(recs[1]));
}

TEST(ConditionFilterController, ConditionListEditsAndTheirNotifications) {
  auto f = connectionFilters();
  Heard heard(*f);
  // `host` and `Host` match the same records, since matching ignores case, but they compare as
  // different conditions. The duplicate check goes by that comparison.
  const C host(ConnectionField::host, "api"), Host(ConnectionField::host, "API"), app(ConnectionField::app, "x");
  f->addCondition(host);
  f->addCondition(host);  // equal: nothing
  f->addCondition(Host);  // differs by case: kept
  EXPECT_EQ(f->conditions().size(), 2);
  EXPECT_EQ(heard.n, 2);
  // Unlike removing an inactive facet filter, which is silent, this notifies even though the list
  // stays the same.
  f->removeCondition(app);  // absent: still notifies
  EXPECT_EQ(heard.n, 3);

  f->addCondition(app);
  // The list goes from api, API, x to udp, API, x.
  f->replace(host, C(ConnectionField::net, "udp"));  // keeps its place
  EXPECT_EQ(f->conditions()[0], C(ConnectionField::net, "udp"));
  // `app` is already in the list, so API is dropped and no second x appears: udp, x remain.
  f->replace(Host, app);  // already active: the old one just goes
  EXPECT_EQ(f->conditions(), (QList<C>{C(ConnectionField::net, "udp"), app}));
  const RecordFilter chrome{RecordFacetKind::app, "chrome.exe"};
  f->add(chrome);
  // A filter has no place among the conditions, so its replacement is appended: udp, x, edge.
  f->replace(chrome, C(ConnectionField::app, "edge"));  // filter out, condition at the end
  EXPECT_FALSE(f->isFiltering());
  EXPECT_EQ(f->conditions().last(), C(ConnectionField::app, "edge"));

  // only: keeps excluding app conditions and other fields, one app filter.
  f->addCondition(C(ConnectionField::app, "bad", true));
  f->add({RecordFacetKind::app, "old.exe"});
  f->add({RecordFacetKind::network, "tcp"});
  // Before this call the conditions are udp, x, edge and not bad, and the filters old.exe and tcp.
  // The positive app entries x, edge and old.exe go, and chrome.exe comes in as a filter, not as a
  // condition.
  f->only(QStringLiteral("chrome.exe"));
  EXPECT_EQ(f->conditions(), (QList<C>{C(ConnectionField::net, "udp"), C(ConnectionField::app, "bad", true)}));
  EXPECT_EQ(f->value().filters, (QList<RecordFilter>{{RecordFacetKind::network, "tcp"}, chrome}));

  // onlyCondition keeps excluding and other-field conditions.
  f->onlyCondition(C(ConnectionField::net, "tcp", false, ConditionMatch::equals));
  EXPECT_EQ(f->conditions(), (QList<C>{C(ConnectionField::app, "bad", true),
                                       C(ConnectionField::net, "tcp", false, ConditionMatch::equals)}));

  // clearConditions with three filters: three applied states and one final notification.
  f->add({RecordFacetKind::proxy, "HK"});
  heard.n = 0;
  f->clearConditions();
  // The filters are tcp, chrome.exe and HK. The first two were set before `onlyCondition`, which
  // leaves filters alone. The conditions go without a notification of their own for each.
  EXPECT_EQ(heard.n, 4);
  EXPECT_FALSE(f->narrowsPastStatus());

  heard.n = 0;
  // `all` is already the status, so this is silent and only the change to `active` counts.
  f->setStatus(ConnectionStatus::all);
  f->setStatus(ConnectionStatus::active);
  EXPECT_EQ(heard.n, 1);
}

TEST(ConditionFilterController, CountsPublishOnlyChanges) {
  auto f = httpFilters();
  Heard revs(f->countsRevision);
  const QList<MitmExchangeSummary> recs{exchange(1, 200), exchange(2, 404), exchange(3, 0, "", true),
                                        exchange(4, 0)};
  f->offer(recs);
  f->offer(recs);
  // The second offer yields the same counts, so the revision doesn't move and its listeners aren't
  // woken.
  EXPECT_EQ(revs.n, 1);
  EXPECT_EQ(f->countOf(HttpRequestStatus::all), 4);
  // Exchange 2 fails by its 404 and exchange 4 because it ended without a status. Exchange 3 has
  // no status either but is still pending.
  EXPECT_EQ(f->countOf(HttpRequestStatus::failed), 2);
  EXPECT_EQ(f->countOf(HttpRequestStatus::rewritten), 0);
  EXPECT_EQ(f->offeredRecords().size(), 4);
  EXPECT_TRUE(f->options.value().empty());  // a condition controller never offers facet options
}

TEST(FilterSets, StatusTestsLabelsAndTexts) {
  struct H { MitmExchangeSummary e; bool failed; };
  const H cases[] = {
      {exchange(1, 0, "", true), false},      // pending without status
      {exchange(1, 0, "", false), true},      // completed without status
      {exchange(1, 500, "2xx"), false},       // a class wins over the code
      {exchange(1, 200, "4xx"), true},
      {exchange(1, 200, "failed"), true},
      {exchange(1, 400, ""), true},
      {exchange(1, 399, ""), false},
  };
  for (const H& c : cases) EXPECT_EQ(MitmExchangeSummaryExt::isFailed(c.e), c.failed) << c.e.toString().toStdString();

  TrackerInfo closedFailed = conn("a", "h");
  closedFailed.closedAt = QDateTime::currentDateTime();
  closedFailed.failure = ConnectionFailure{ConnectionFailureKind::refused, "no"};
  TrackerInfo closedFine = conn("b", "h");
  closedFine.closedAt = QDateTime::currentDateTime();
  // The three flags are the expected answers for all, active and failed. Only the first element
  // names `std::tuple`; the loop takes the type of the others from it.
  for (auto [t, all, active, failed] : {std::tuple{closedFailed, true, false, true}, {closedFine, true, false, false},
                                        {conn("c", "h"), true, true, false}}) {
    EXPECT_EQ(ConnectionStatusExt::holds(ConnectionStatus::all, t), all);
    EXPECT_EQ(ConnectionStatusExt::holds(ConnectionStatus::active, t), active);
    EXPECT_EQ(ConnectionStatusExt::holds(ConnectionStatus::failed, t), failed);
  }
  // The expected texts below are English, so they hold only while English is the current
  // localization.
  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(ConnectionStatusExt::emptyLabel(l, ConnectionStatus::all), QStringLiteral("No Connections yet"));
  EXPECT_EQ(DnsStatusExt::emptyLabel(l, DnsStatus::all), QStringLiteral("No DNS queries yet"));
  EXPECT_EQ(DnsStatusExt::emptyLabel(l, DnsStatus::failed), QStringLiteral("No failed DNS queries"));
  EXPECT_EQ(HttpRequestStatusExt::emptyLabel(l, HttpRequestStatus::all), QStringLiteral("No HTTP requests yet"));
  EXPECT_EQ(HttpRequestStatusExt::emptyLabel(l, HttpRequestStatus::failed), QStringLiteral("No failed HTTP requests"));
  EXPECT_EQ(HttpRequestStatusExt::emptyLabel(l, HttpRequestStatus::rewritten),
            QStringLiteral("No rewritten HTTP requests"));
  EXPECT_EQ(HttpRequestStatusExt::label(HttpRequestStatus::rewritten), QStringLiteral("Rewritten"));
  EXPECT_EQ(DnsStatusExt::label(DnsStatus::cached), QStringLiteral("Cache"));
  // The count arrives as formatted text and is inserted as it is, so grouping digits is the
  // caller's task.
  EXPECT_EQ(connectionFilters()->shownText("12,345"), QStringLiteral("Connections shown: 12,345"));
  EXPECT_EQ(dnsFilters()->shownText("3"), QStringLiteral("Queries shown: 3"));
  EXPECT_EQ(httpFilters()->valuesInText("Host"), QStringLiteral("Host in the list"));
  EXPECT_EQ(httpFilters()->conditionTip(), QStringLiteral("Conditions on one field match any of them, on different fields all."));
  EXPECT_FALSE(dnsFilters()->conditionTip().isEmpty());
  // A facet that maps to a field joins that field's alternatives; one without a field forms its
  // own group. The names need not agree: `proxy` maps to `exit`, and the HTTP `app` facet has no
  // mapping although `HttpField::app` exists.
  EXPECT_EQ(dnsFilters()->fieldOf(RecordFacetKind::type), std::optional(DnsField::type));
  EXPECT_EQ(dnsFilters()->fieldOf(RecordFacetKind::cache), std::nullopt);
  EXPECT_EQ(httpFilters()->fieldOf(RecordFacetKind::app), std::nullopt);
  EXPECT_EQ(connectionFilters()->fieldOf(RecordFacetKind::mitm), std::nullopt);
  EXPECT_EQ(connectionFilters()->fieldOf(RecordFacetKind::proxy), std::optional(ConnectionField::exit));
}

TEST(FilterSets, HttpFieldValuesAndSearchFields) {
  MitmExchangeSummary s = exchange(1, 0);
  EXPECT_TRUE(fieldValues(HttpField::status, s).isEmpty());
  // Status 0: no excluding condition hides it, no positive one shows it.
  EXPECT_FALSE(HttpCondition(HttpField::status, "0").holds(s));
  // Without an app the field still yields two empty values, for name and path, whereas a missing
  // status yields none.
  EXPECT_EQ(fieldValues(HttpField::app, s), (QStringList{"", ""}));
  EXPECT_EQ(MitmExchangeSummaryExt::searchFields(s), (QStringList{"GET", "api.example", "/v1", "", ""}));
  s.status = 201;
  s.app = MitmApp{QStringLiteral("curl"), QStringLiteral("/usr/bin/curl"), {}};
  EXPECT_EQ(fieldValues(HttpField::status, s), QStringList{"201"});
  EXPECT_EQ(MitmExchangeSummaryExt::searchFields(s), (QStringList{"GET", "api.example", "/v1", "201", "", "curl"}));
  // The app's path counts for a condition on the app, though the search fields above list only its
  // name.
  EXPECT_TRUE(HttpCondition(HttpField::app, "usr/bin").holds(s));

  DnsQuery q;
  q.domain = QStringLiteral("a.example");
  // The domain contains an `a`, but a condition looks only at its own field.
  EXPECT_FALSE(DnsCondition(DnsField::initiator, "a").holds(q));  // no initiator
}

TEST(FilterSets, RepeatKeysMergeOnlyEqualFailures) {
  TrackerInfo a = conn("a", "h.example");
  a.failure = ConnectionFailure{ConnectionFailureKind::timeout, "t"};
  TrackerInfo b = a;
  b.id = "b";
  b.failure->message = "other words";
  EXPECT_EQ(trackerRepeatKeyOf(a), trackerRepeatKeyOf(b));
  // Keys that compare equal must hash alike, or a hash lookup would miss the repeat.
  EXPECT_EQ(qHash(trackerRepeatKeyOf(a)), qHash(trackerRepeatKeyOf(b)));
  // Each change touches one part of the key on a fresh copy of `a`. The last removes the failure,
  // so a failed connection doesn't merge with one that has none.
  for (auto change : std::vector<std::function<void(TrackerInfo&)>>{
           [](TrackerInfo& t) { t.failure->kind = ConnectionFailureKind::refused; },
           [](TrackerInfo& t) { t.metadata.destinationPort = "80"; },
           [](TrackerInfo& t) { t.metadata.network = "udp"; },
           [](TrackerInfo& t) { t.metadata.process = "edge.exe"; },
           [](TrackerInfo& t) { t.failure.reset(); }}) {
    TrackerInfo c = a;
    change(c);
    EXPECT_FALSE(trackerRepeatKeyOf(a) == trackerRepeatKeyOf(c));
  }
  auto f = connectionFilters();
  EXPECT_FALSE(mergesRepeats(*f));
  f->setStatus(ConnectionStatus::failed);
  EXPECT_TRUE(mergesRepeats(*f));
}

TEST(ConditionFilterController, DraftCountsAndSuggestions) {
  QList<TrackerInfo> recs;
  auto add = [&](const char* id, const char* host, const char* app, bool active = true) {
    TrackerInfo t = conn(id, host, app);
    if (!active) t.closedAt = QDateTime::currentDateTime();
    recs << t;
  };
  // Hosts are a, a, b, c, c and apps chrome twice, edge twice, curl once. Only record 4 is closed,
  // which matters once the status is `active`.
  add("1", "a.example", "chrome.exe");
  add("2", "a.example", "chrome.exe");
  add("3", "b.example", "edge.exe");
  add("4", "c.example", "edge.exe", false);
  add("5", "c.example", "curl.exe");
  auto f = connectionFilters();
  // A draft counts over the offered records, so the offer has to come first.
  f->offer(recs);

  using E = EditedItem<TrackerInfo, ConnectionField>;
  auto d = f->draftOn(ConnectionField::host, E{});
  EXPECT_EQ(d.shown(), 5);
  EXPECT_FALSE(d.hasFieldConditions);
  EXPECT_EQ(d.countWith(C(ConnectionField::host, "a.")), 2);
  // Excluding `a.` leaves b, c and c. Excluding a text that no host contains leaves all five.
  EXPECT_EQ(d.countWith(C(ConnectionField::host, "a.", true)), 3);
  EXPECT_EQ(d.countWith(C(ConnectionField::host, "nowhere", true)), 5);
  // The host suggestions are the host names only, most frequent first.
  ASSERT_EQ(d.suggestions.size(), 3u);
  // Blank text doesn't narrow the suggestions; other text matches anywhere in the value, ignoring
  // case.
  EXPECT_EQ(d.suggestionsOf(" ").size(), 3u);
  EXPECT_EQ(d.suggestionsOf("A.EX"), (std::vector<std::pair<QString, int>>{{"a.example", 2}}));

  // An active host condition makes a second one an alternative.
  f->addCondition(C(ConnectionField::host, "a."));
  d = f->draftOn(ConnectionField::host, E{});
  EXPECT_TRUE(d.hasFieldConditions);
  EXPECT_EQ(d.shown(), 2);
  // The two a.example records stay and the two c.example records join them, so a second condition
  // on the field widens the list from 2 to 4.
  EXPECT_EQ(d.countWith(C(ConnectionField::host, "c.")), 4);
  // Editing that very condition leaves it out of the preview.
  d = f->draftOn(ConnectionField::host, E{C(ConnectionField::host, "a.")});
  EXPECT_FALSE(d.hasFieldConditions);
  EXPECT_EQ(d.shown(), 5);

  // Suggestions count every offered record; the counts only what the status shows.
  f->clearConditions();
  f->setStatus(ConnectionStatus::active);
  d = f->draftOn(ConnectionField::app, E{});
  // Record 4 is closed and drops out of the count, yet edge.exe below is still suggested with 2,
  // from records 3 and 4.
  EXPECT_EQ(d.shown(), 4);
  EXPECT_EQ(d.suggestionsOf("edge"), (std::vector<std::pair<QString, int>>{{"edge.exe", 2}}));

  // With more than four matching values only the four most frequent are offered.
  QList<TrackerInfo> many;
  // Value v occurs v + 1 times, from h0 once to h5 six times, so no two of these tie and the order
  // is certain.
  for (int v = 0; v < 6; ++v)
    for (int n = 0; n <= v; ++n) {
      // The UTF-8 bytes are a temporary that lives until the end of this statement, which is
      // enough because `conn` copies them into a QString.
      TrackerInfo t = conn("x", QStringLiteral("h%1.example").arg(v).toUtf8().constData());
      many << t;
    }
  f->offer(many);
  const auto top = f->draftOn(ConnectionField::host, E{}).suggestionsOf("example");
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0], (std::pair<QString, int>{"h5.example", 6}));
  // The counts run 6, 5, 4, 3, so h2 is the last one offered while h1 and h0 fall away.
  EXPECT_EQ(top[3], (std::pair<QString, int>{"h2.example", 3}));
}
