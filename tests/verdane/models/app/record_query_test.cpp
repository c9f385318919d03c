#include "verdane/models/app/logs_state.h"
#include "verdane/models/app/record_query.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {
TrackerInfo conn(const char* host, const char* net = "tcp", const char* process = "chrome") {
  TrackerInfo t;
  t.id = QString::fromUtf8(host);
  t.metadata.host = QString::fromUtf8(host);
  t.metadata.network = QString::fromUtf8(net);
  t.metadata.process = QString::fromUtf8(process);
  t.metadata.processPath = QStringLiteral("C:/Apps/") + t.metadata.process + QStringLiteral(".exe");
  t.metadata.destinationIP = QStringLiteral("93.184.216.34");
  t.metadata.sourceIP = QStringLiteral("192.168.1.9");
  t.chains = {QStringLiteral("HK 01"), QStringLiteral("Auto")};
  t.rule = QStringLiteral("Match");
  return t;
}

QString describe(const ConnectionQuery& q) {
  QStringList parts;
  for (const auto& c : q.conditions) parts << c.toString();
  return parts.join(QLatin1Char('|')) + QStringLiteral(" / ") + q.freeText;
}

// Every line is logged within the same second: lines of one level and text are alike in every field.
LogPtr line(LogLevel level, const char* payload) {
  return std::make_shared<const Log>(Log{level, QString::fromUtf8(payload), QStringLiteral("2026-01-01 00:00:00")});
}
}  // namespace

TEST(ConnectionQuery, ParsesEveryOperatorAndField) {
  struct Case { const char* text; const char* want; };
  const Case cases[] = {
      {"host:video -net:udp chrome", "host:video|-net:udp / chrome"},
      {"app:chrome", "app:chrome / "},
      {"exit:HK", "exit:HK / "},
      {"rule:=Match", "rule:=Match / "},
      {"ip:10.0", "ip:10.0 / "},
      {"-host:=a.com", "-host:=a.com / "},
      {"host:\"my video\"", "host:\"my video\" / "},
      {"host:\"open to the end", "host:\"open to the end\" / "},
      {"host:\"  padded  \"", "host:padded / "},
      {"host:=", " / host:="},
      {"host:", " / host:"},
      {"host:\"\" rest", " / rest"},
      {"HOST:x", " / HOST:x"},
      {"xhost:y", " / xhost:y"},
      {"host:a\"b", "host:a\"b / "},
      {"  free   words\there  ", " / free words here"},
      {"a host:b c", "host:b / a c"},
      {"host:a host:b", "host:a|host:b / "},
      {"net:=UDP", "net:=UDP / "},
      {"--host:x", " / --host:x"},
      // Unicode white space (an ideographic and a no-break space) separates like a blank.
      {"host:video\u3000chrome", "host:video / chrome"},
      {"chrome\u00a0host:video", "host:video / chrome"},
      {"free\u3000\u3000words", " / free words"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(ConnectionQuery::parse(QString::fromUtf8(c.text))), QString::fromUtf8(c.want)) << c.text;
  EXPECT_TRUE(ConnectionQuery::parse(QStringLiteral("chrome")).isEmpty());
  EXPECT_FALSE(ConnectionQuery::parse(QStringLiteral("host:x")).isEmpty());
}

TEST(ConnectionQuery, MatcherSemantics) {
  const TrackerInfo video = conn("video.example", "tcp", "chrome");
  const TrackerInfo udpVideo = conn("video.cdn", "udp", "chrome");
  const TrackerInfo mail = conn("mail.example", "tcp", "outlook");
  TrackerInfo noHost = conn("", "tcp", "curl");
  noHost.metadata.destinationIP = QStringLiteral("10.1.2.3");
  TrackerInfo global = conn("g.example");
  global.rule.clear();
  global.chains = {QStringLiteral("DIRECT"), QStringLiteral("GLOBAL")};

  struct Case { const char* text; const TrackerInfo* rec; bool want; };
  const Case cases[] = {
      {"host:video", &video, true},
      {"host:VIDEO", &video, true},            // lower-cased both sides
      {"host:=Video", &video, false},          // equals needs the whole value
      {"host:=Video.Example", &video, true},
      {"host:10.1", &noHost, true},            // title falls back to the destination IP
      {"-net:udp", &udpVideo, false},
      {"-net:udp", &video, true},
      {"host:video -net:udp", &video, true},
      {"host:video -net:udp", &udpVideo, false},
      {"host:a.cdn host:video.example", &video, true},  // one row: any may hold
      {"host:mail host:cdn", &video, false},
      {"host:video app:outlook", &video, false},        // two rows: both must hold
      {"app:chrome.exe", &video, true},                 // the process path counts
      {"exit:hk", &video, true},
      {"exit:=auto", &video, true},
      {"exit:=au", &video, false},
      {"rule:=match", &video, true},
      {"rule:global", &global, true},
      {"net:=TCP", &mail, true},
      {"ip:192.168", &mail, true},
      {"ip:=93.184.216.34", &mail, true},
      {"-app:outlook host:example", &mail, false},
      {"outlook", &mail, true},               // free text searches every field
      {"OUTLOOK tcp", &mail, true},
      {"outlook udp", &mail, false},
      {"no rule", &global, false},
      {"global mode", &global, true},         // the localized rule text while the rule is empty
  };
  for (const auto& c : cases) {
    auto m = trackerInfoQueryMatcher(QString::fromUtf8(c.text));
    ASSERT_TRUE(m.has_value()) << c.text;
    EXPECT_EQ((*m)(*c.rec), c.want) << c.text;
  }
  EXPECT_FALSE(trackerInfoQueryMatcher(QStringLiteral("   ")).has_value());
  EXPECT_FALSE(trackerInfoQueryMatcher(QStringLiteral("host:\"\"")).has_value());
}

TEST(ConditionRows, ExcludingFirstThenEveryRow) {
  using C = ConnectionCondition;
  auto rows = conditionRows(QList<C>{C(ConnectionField::host, "a"), C(ConnectionField::app, "x", true),
                                     C(ConnectionField::host, "b"), C(ConnectionField::net, "tcp")});
  ASSERT_EQ(rows.excluding.size(), 1);
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0].first, ConditionGroupKey<ConnectionField>(ConnectionField::host));
  EXPECT_EQ(rows.rows[0].second.size(), 2u);
  auto none = conditionsMatcher(ConditionRows<TrackerInfo, ConnectionField>{});
  EXPECT_TRUE(none(conn("anything")));
  EXPECT_EQ(C(ConnectionField::host, "my video", false, ConditionMatch::equals).toString(), QStringLiteral("host:=\"my video\""));
}

TEST(RecordFacets, OptionsByFrequencyThenOrderAndText) {
  RecordFacet<QString> f{RecordFacetKind::app, [](const QString& s) { return QStringList{s}; }, true, {}, {}};
  QList<QString> recs;
  for (int i = 0; i < 5; ++i) recs << "c";
  for (int i = 0; i < 3; ++i) recs << "a";
  recs << "B" << "";
  EXPECT_EQ(f.optionsOf(recs, {}), (QStringList{"a", "B", "c"}));
  EXPECT_EQ(f.optionsOf(recs, {"d"}), (QStringList{"a", "B", "c", "d"}));
  QList<QString> many;
  for (int v = 0; v < 14; ++v)
    for (int n = 0; n <= v; ++n) many << QStringLiteral("v%1").arg(v, 2, 10, QLatin1Char('0'));
  const QStringList top = f.optionsOf(many, {});
  EXPECT_EQ(top.size(), 12);
  EXPECT_FALSE(top.contains("v00"));
  EXPECT_FALSE(top.contains("v01"));

  const auto& level = logFacets().front();
  QList<LogPtr> logs{line(LogLevel::error, "e"), line(LogLevel::error, "e"), line(LogLevel::debug, "d"),
                  line(LogLevel::warning, "w"), line(LogLevel::warning, "w"), line(LogLevel::warning, "w")};
  EXPECT_EQ(level.optionsOf(logs, {}), (QStringList{"debug", "warning", "error"}));
  EXPECT_TRUE(level.offered);
}

TEST(RecordFacets, ConnectionAndDnsFacetValues) {
  const auto& facets = trackerInfoFacets();
  ASSERT_EQ(facets.size(), 5u);
  TrackerInfo t = conn("h", "udp", "app1");
  t.rule.clear();
  t.chains = {QStringLiteral("p"), QStringLiteral("GLOBAL")};
  struct Case { RecordFacetKind kind; QStringList want; };
  const Case cases[] = {{RecordFacetKind::network, {"udp"}},
                        {RecordFacetKind::rule, {"Global mode"}},
                        {RecordFacetKind::mitm, {}},
                        {RecordFacetKind::app, {"app1"}},
                        {RecordFacetKind::proxy, {"p", "GLOBAL"}}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(facets[i].kind, cases[i].kind);
    EXPECT_EQ(facets[i].valuesOf(t), cases[i].want) << enumName(cases[i].kind).toStdString();
    EXPECT_FALSE(facets[i].offered);
  }
  EXPECT_EQ(facets[0].label(QStringLiteral("udp")), QStringLiteral("UDP"));
  t.metadata.mitm = true;
  EXPECT_EQ(facets[2].valuesOf(t), QStringList{"MITM"});

  DnsQuery q;
  q.type = QStringLiteral("AAAA");
  EXPECT_EQ(DnsQueryExt::tags(q), QStringList{"AAAA"});
  q.rcode = QStringLiteral("NOERROR");
  EXPECT_EQ(DnsQueryExt::tags(q), QStringList{"AAAA"});
  q.rcode = QStringLiteral("noerror");
  q.cached = true;
  q.initiator = DnsQueryInitiator::proxy;
  EXPECT_EQ(DnsQueryExt::tags(q), (QStringList{"AAAA", "Proxies", "Cache", "noerror"}));
  const auto& dns = dnsQueryFacets();
  ASSERT_EQ(dns.size(), 4u);
  EXPECT_EQ(dns[1].valuesOf(q), QStringList{"Proxies"});
  EXPECT_EQ(dns[2].valuesOf(q), QStringList{"Cache"});
  EXPECT_EQ(dns[3].valuesOf(q), QStringList{"noerror"});
}

TEST(RecordFacets, WhereFiltersAndWithinOrAcross) {
  QList<TrackerInfo> recs{conn("a", "tcp", "x"), conn("b", "udp", "x"), conn("c", "udp", "y")};
  const auto& f = trackerInfoFacets();
  auto ids = [](const QList<TrackerInfo>& l) { QStringList o; for (const auto& t : l) o << t.id; return o; };
  EXPECT_EQ(ids(whereFilters(recs, f, {})), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(ids(whereFilters(recs, f, {{RecordFacetKind::network, "tcp"}, {RecordFacetKind::network, "udp"}})),
            (QStringList{"a", "b", "c"}));
  EXPECT_EQ(ids(whereFilters(recs, f, {{RecordFacetKind::network, "tcp"}, {RecordFacetKind::network, "udp"},
                                       {RecordFacetKind::app, "x"}})),
            (QStringList{"a", "b"}));
  EXPECT_EQ(ids(whereFilters(recs, f, {{RecordFacetKind::level, "info"}})), (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(whereFilters(recs, f, {{RecordFacetKind::mitm, "MITM"}}).isEmpty());
}

TEST(LogsState, SearchAndListing) {
  LogsState s{{line(LogLevel::warning, "Disk low"), line(LogLevel::info, "Started core"), line(LogLevel::error, "failed: low memory")},
              QStringLiteral("   "), true};
  EXPECT_FALSE(s.isSearching());
  EXPECT_EQ(s.list().size(), 3);
  s.query = QStringLiteral("warn");
  EXPECT_EQ(s.list().size(), 1);
  s.query = QStringLiteral("ERROR");
  EXPECT_EQ(s.list().size(), 1);
  s.query = QStringLiteral("memory low");
  EXPECT_EQ(s.list().size(), 1);
  // A full-width (input method) or no-break space parts the terms as a blank does.
  s.query = QStringLiteral("memory\u3000low");
  EXPECT_EQ(s.list().size(), 1);
  s.query = QStringLiteral("\u3000\u00a0");
  EXPECT_FALSE(s.isSearching());
  EXPECT_EQ(s.list().size(), 3);

  // A line's search text is kept while the line lives; a later line, perhaps at the freed one's
  // address, is searched by its own text.
  for (int i = 0; i < 50; ++i) {
    const bool odd = i % 2;
    LogsState one{{line(LogLevel::info, odd ? "odd line" : "even line")}, QStringLiteral("odd"), true};
    EXPECT_EQ(one.list().size(), odd ? 1 : 0) << i;
  }
}

// The log view's state is a value: equal lines in other objects make an equal state with the same
// hash, and its text form lists the three fields.
TEST(LogsState, ValueSemantics) {
  const LogsState a{{line(LogLevel::info, "up")}, QStringLiteral("q"), false};
  const LogsState b{{line(LogLevel::info, "up")}, QStringLiteral("q"), false};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_NE(a, (LogsState{{line(LogLevel::info, "down")}, QStringLiteral("q"), false}));
  EXPECT_NE(a.hashCode(), (LogsState{a.logs, QStringLiteral("q"), true}).hashCode());
  EXPECT_EQ(a.toString(), QStringLiteral("LogsState(logs: [Log(logLevel: LogLevel.info, payload: up, dateTime: "
                                         "2026-01-01 00:00:00)], query: q, autoScrollToEnd: false)"));
}

// The one search of the lists: every term somewhere in an item's fields, any case, order kept;
// with a cache each item's text is made once while the item lives.
TEST(SearchIterableExt, WhereMatchesKeepsOrderAndMakesEachTextOnce) {
  struct Row {
    int64_t id;
    QString name, kind;
    bool operator==(const Row&) const = default;
  };
  const QList<Row> rows{{1, "Tokyo 01", "vmess"}, {2, "Osaka", "trojan"}, {3, "tokyo 02", "Trojan"}};
  int made = 0;
  auto fields = [&made](const Row& r) {
    ++made;
    return QStringList{r.name, r.kind};
  };
  auto ids = [](const QList<Row>& list) {
    QList<int64_t> out;
    for (const Row& r : list) out << r.id;
    return out;
  };
  const struct {
    const char* query;
    QList<int64_t> ids;
  } cases[] = {{"", {1, 2, 3}}, {"  ", {1, 2, 3}}, {"TOKYO", {1, 3}}, {"tokyo trojan", {3}}, {"02 vmess", {}},
               // an input method's full-width space and a no-break space separate terms too
               {"tokyo\u3000trojan", {3}}, {"\u00a0osaka\u00a0", {2}}, {"\u3000", {1, 2, 3}},
               // a byte-order mark is white space to a script engine, a next-line control is not
               {"tokyo\ufefftrojan", {3}}, {"tokyo\u0085trojan", {}}};
  for (const auto& c : cases)
    EXPECT_EQ(ids(SearchIterableExt::whereMatches(rows, SearchQuery(QString::fromUtf8(c.query)), fields)), c.ids) << c.query;
  made = 0;
  RecordSearchTexts<Row> texts;
  SearchIterableExt::whereMatches(rows, SearchQuery("tokyo"), fields, texts);
  SearchIterableExt::whereMatches(rows, SearchQuery("osaka"), fields, texts);
  EXPECT_EQ(made, 3);
  QList<Row> changed = rows;
  changed[1].name = "Tokyo 03";  // a changed record is searched by its new text
  EXPECT_EQ(ids(SearchIterableExt::whereMatches(changed, SearchQuery("tokyo"), fields, texts)), (QList<int64_t>{1, 2, 3}));
  EXPECT_EQ(made, 4);

  auto a = std::make_shared<const Row>(Row{7, "Seoul", "ss"});
  QList<std::shared_ptr<const Row>> objects{a};
  ObjectSearchTexts<const Row> kept;
  made = 0;
  auto objectFields = [&fields](const std::shared_ptr<const Row>& r) { return fields(*r); };
  EXPECT_EQ(SearchIterableExt::whereMatches(objects, SearchQuery("seoul"), objectFields, kept).size(), 1);
  EXPECT_EQ(SearchIterableExt::whereMatches(objects, SearchQuery("ss"), objectFields, kept).size(), 1);
  EXPECT_EQ(made, 1);
}

// The fields' test and the lists' filter are one rule: the fields joined and lower-cased, then
// searched; letters whose lower case differs from their case fold (long s, final sigma, micro
// sign) match only themselves, so a group's delay test takes exactly the members the page shows.
TEST(SearchQuery, FieldsMatchAsTheirLowerCasedText) {
  const struct {
    const char* query;
    QStringList fields;
    bool matches;
  } cases[] = {
      {"hk gpt", {"HK-01", "Gpt-relay"}, true},
      {"hk gpt", {"HK-01"}, false},
      {"", {}, true},
      {"s", {"\u017f"}, false},                      // long s folds to s, but is its own lower case
      {"\u03a3", {"\u039f\u0394\u039f\u03c2"}, false},  // capital sigma searches σ, not the final ς
      {"\u039c", {"5\u00b5s"}, false},                // capital mu searches μ, not the micro sign
      {"\u00b5", {"5\u00b5s"}, true},
      {"\u03c3", {"\u039f\u0394\u039f\u03a3"}, true},
  };
  for (const auto& c : cases) {
    const SearchQuery query(QString::fromUtf8(c.query));
    EXPECT_EQ(query.matches(c.fields), c.matches) << c.query;
    EXPECT_EQ(query.matches(c.fields), query.isEmpty() || query.matchesText(SearchQuery::textOf(c.fields))) << c.query;
  }
}

TEST(LogListController, KeepsLinesUnderTheReadersEyes) {
  QList<LogPtr> all;
  for (int i = 1; i <= 12; ++i) all << line(LogLevel::info, QByteArray::number(i).constData());
  auto payloads = [](const QList<LogPtr>& l) { QStringList o; for (const auto& x : l) o << x->payload; return o.join(','); };

  LogListController c(LogsState{all.mid(0, 10), {}, false});
  c.setLogs(all.mid(3));
  EXPECT_EQ(payloads(c.state().logs), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));

  LogListController d(LogsState{all.mid(0, 3), {}, false});
  d.setLogs(all.mid(5, 2));
  EXPECT_EQ(payloads(d.state().logs), QStringLiteral("1,2,3,6,7"));

  LogListController e(LogsState{all.mid(0, 10), {}, true});
  e.setLogs(all.mid(3));
  EXPECT_EQ(e.state().logs.size(), 9);

  int heard = 0;
  e.addListener([&] { ++heard; });
  e.search(QString());  // same query: nobody hears
  e.setAutoScrollToEnd();
  e.setAutoScrollToEnd();
  EXPECT_EQ(heard, 1);
  e.resumeAutoScrollToEnd(all);
  EXPECT_TRUE(e.state().autoScrollToEnd);
  EXPECT_EQ(heard, 2);
  e.setState(LogsState{all, {}, true});  // equal state
  EXPECT_EQ(heard, 2);

  QList<LogPtr> big;
  for (int i = 0; i < 10005; ++i) big << line(LogLevel::info, QByteArray::number(i).constData());
  EXPECT_EQ(retainTrimmedHead(big.mid(0, 5000), big.mid(5000, 5005), 10000).size(), 10000);
}

// A line logged again within its second is alike in every field to its earlier copy, yet another
// line: the head the log dropped is found by identity, while two states compare their lines by content.
TEST(LogListController, TellsApartLinesAlikeInEveryField) {
  const LogPtr a = line(LogLevel::info, "a"), b = line(LogLevel::info, "b"), c = line(LogLevel::info, "c");
  const LogPtr again1 = line(LogLevel::warning, "retrying"), again2 = line(LogLevel::warning, "retrying");
  ASSERT_EQ(*again1, *again2);
  struct Case {
    QList<LogPtr> shown, incoming, want;
  };
  const Case cases[] = {
      // The log dropped a, the first copy and b: all three stay in front of the second copy.
      {{a, again1, b, again2}, {again2, c}, {a, again1, b, again2, c}},
      // The shown list never held the incoming first line, only one alike: all of it stays.
      {{a, again1}, {again2, c}, {a, again1, again2, c}},
      {{again1, b}, {again1, b, c}, {again1, b, c}},
  };
  for (const Case& k : cases) {
    LogListController frozen(LogsState{k.shown, {}, false});
    frozen.setLogs(k.incoming);
    EXPECT_EQ(frozen.state().logs, k.want);
  }

  LogListController held(LogsState{{again1}, {}, true});
  int heard = 0;
  held.addListener([&] { ++heard; });
  held.setLogs({again1});
  EXPECT_EQ(heard, 0);  // the very same line
  held.setLogs({again2});
  EXPECT_EQ(heard, 0);  // a line alike: the state is equal, nobody hears
  held.setLogs({again2, c});
  EXPECT_EQ(heard, 1);
}

TEST(RetainTrimmedHead, KeepsWhatTheRingDroppedFoundBySameness) {
  using P = std::shared_ptr<const QString>;
  const P a = std::make_shared<const QString>("a"), b = std::make_shared<const QString>("b"),
          c = std::make_shared<const QString>("c"), d = std::make_shared<const QString>("d"),
          e = std::make_shared<const QString>("e"), otherC = std::make_shared<const QString>("c");
  struct Case {
    QList<P> shown, incoming;
    qsizetype limit;
    QList<P> want;
  };
  const Case cases[] = {
      {{a, b, c, d}, {c, d, e}, 10, {a, b, c, d, e}},
      {{a, b, c, d}, {c, d, e}, 3, {a, b, c}},
      {{a, b}, {a, b, c}, 10, {a, b, c}},
      {{a, c}, {otherC}, 10, {a, c, otherC}},  // equal text is not the same entry
      {{}, {a}, 10, {a}},
      {{a}, {}, 10, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(retainTrimmedHead(k.shown, k.incoming, k.limit), k.want);
}

TEST(ConnectionQuery, SearchTextFollowsChangedRecords) {
  TrackerInfo t = conn("alpha.example");
  auto m = trackerInfoQueryMatcher(QStringLiteral("alpha"));
  EXPECT_TRUE((*m)(t));
  TrackerInfo counters = t;
  counters.upload = 99;  // same texts: same cached search text
  EXPECT_TRUE((*m)(counters));
  TrackerInfo changed = t;
  changed.metadata.host = QStringLiteral("beta.example");
  EXPECT_FALSE((*m)(changed));
  EXPECT_TRUE((*trackerInfoQueryMatcher(QStringLiteral("beta")))(changed));
  EXPECT_TRUE((*m)(t));
  EXPECT_EQ(trackerSearchText(t), SearchQuery::textOf(TrackerInfoExt::searchFields(t)));
}

TEST(ConnectionQuery, SearchTextOfAShownConnectionOutlivesManyConnectionsGone) {
  const TrackerInfo shown = conn("shown.example");
  (void)trackerSearchText(shown);
  const size_t start = trackerSearchTextBuilds();
  // More connections than the cache keeps come and go; the one still shown keeps its text.
  constexpr int kGone = 20001;
  for (int i = 0; i < kGone; ++i) {
    const QByteArray host = "gone-" + QByteArray::number(i) + ".example";
    (void)trackerSearchText(conn(host.constData()));
  }
  EXPECT_EQ(trackerSearchText(shown), SearchQuery::textOf(TrackerInfoExt::searchFields(shown)));
  EXPECT_EQ(trackerSearchTextBuilds(), start + kGone);
  // A copy is the same record; the same texts in new buffers reuse the entry too.
  TrackerInfo copy = shown;
  (void)trackerSearchText(copy);
  const TrackerInfo again = conn("shown.example");
  (void)trackerSearchText(again);
  EXPECT_EQ(trackerSearchTextBuilds(), start + kGone);
}

TEST(RecordCondition, TextFormRoundTripsThroughTheParser) {
  using C = ConnectionCondition;
  struct Case { C cond; const char* text; };
  const Case cases[] = {
      {C(ConnectionField::app, "Some App"), "app:\"Some App\""},
      {C(ConnectionField::net, "udp", true), "-net:udp"},
      {C(ConnectionField::host, "api", false, ConditionMatch::equals), "host:=api"},
      {C(ConnectionField::exit, "DIRECT", true, ConditionMatch::equals), "-exit:=DIRECT"},
      {C(ConnectionField::app, "My App", true, ConditionMatch::equals), "-app:=\"My App\""},
      {C(ConnectionField::host, "a\"b"), "host:a\"b"},             // a quote inside stays bare
      {C(ConnectionField::host, "x=y"), "host:x=y"},
      {C(ConnectionField::host, "-x"), "host:-x"},
      {C(ConnectionField::app, "host:a"), "app:host:a"},          // a field-like value is one value
      {C(ConnectionField::app, "x -net:udp"), "app:\"x -net:udp\""},
      {C(ConnectionField::rule, "Match(a b)"), "rule:\"Match(a b)\""},
      {C(ConnectionField::ip, "10.0.0.1"), "ip:10.0.0.1"},
      {C(ConnectionField::host, "tab\there"), "host:\"tab\there\""},
      // White space as the reader takes it: a byte-order mark quotes, a next-line control does not.
      {C(ConnectionField::host, QStringLiteral("a\uFEFFb")), "host:\"a\xEF\xBB\xBF" "b\""},
      {C(ConnectionField::host, QStringLiteral("a\u0085b")), "host:a\xC2\x85" "b"},
      {C(ConnectionField::host, QStringLiteral("\u00e9t\u00e9 \u4e2d")), nullptr},
  };
  for (const auto& c : cases) {
    const QString text = c.cond.toString();
    if (c.text) {
      EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    const ConnectionQuery back = ConnectionQuery::parse(text);
    ASSERT_EQ(back.conditions.size(), 1) << text.toStdString();
    EXPECT_EQ(back.conditions.front(), c.cond) << text.toStdString();
    EXPECT_EQ(back.freeText, QString()) << text.toStdString();
    // Among other words and conditions the condition still reads back alone.
    const ConnectionQuery mixed = ConnectionQuery::parse(QStringLiteral("word ") + text + QStringLiteral(" -net:tcp"));
    ASSERT_EQ(mixed.conditions.size(), 2) << text.toStdString();
    EXPECT_EQ(mixed.conditions.front(), c.cond) << text.toStdString();
    EXPECT_EQ(mixed.freeText, QStringLiteral("word")) << text.toStdString();
  }
}

// Only white space quotes a value: one starting with "=" or a double quote is written bare too.
TEST(RecordCondition, OnlyWhiteSpaceQuotesAValue) {
  using C = ConnectionCondition;
  struct Case { C cond; const char* text; };
  const Case cases[] = {
      {C(ConnectionField::host, "=x"), "host:=x"},
      {C(ConnectionField::host, "=x", false, ConditionMatch::equals), "host:==x"},
      {C(ConnectionField::host, "\"x"), "host:\"x"},
      {C(ConnectionField::host, "\"x y"), "host:\"\"x y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cond.toString(), QString::fromUtf8(c.text));
}

TEST(RecordCondition, MatchingAndLabels) {
  using C = ConnectionCondition;
  const TrackerInfo api = conn("apiserver");
  EXPECT_FALSE(C(ConnectionField::host, "api", false, ConditionMatch::equals).holds(api));
  EXPECT_TRUE(C(ConnectionField::host, "api").holds(api));
  EXPECT_TRUE(C(ConnectionField::app, "Chrome").holds(conn("h", "tcp", "chrome.exe")));
  EXPECT_FALSE(C(ConnectionField::app, "Chrome") == C(ConnectionField::app, "chrome"));
  // One lower-casing serves both sides: a final sigma does not fold into a plain one.
  TrackerInfo greek = conn("h", "tcp", "\xce\xbb\xcf\x82");  // lambda, final sigma
  EXPECT_FALSE(C(ConnectionField::app, QStringLiteral("\u03c3")).holds(greek));
  EXPECT_TRUE(C(ConnectionField::app, QStringLiteral("\u039b")).holds(greek));
  struct L { ConditionMatch m; bool ex; const char* want; };
  for (const L& l : {L{ConditionMatch::contains, false, "Contains"}, L{ConditionMatch::contains, true, "Excludes"},
                     L{ConditionMatch::equals, false, "Equals"}, L{ConditionMatch::equals, true, "Not equal"}})
    EXPECT_EQ(operatorLabel(C(ConnectionField::host, "x", l.ex, l.m)), QString::fromUtf8(l.want));
  EXPECT_EQ(fieldLabel(ConnectionField::exit), QStringLiteral("Exit"));
  EXPECT_EQ(fieldLabel(ConnectionField::ip), QStringLiteral("IP"));
  EXPECT_EQ(fieldLabel(DnsField::type), QStringLiteral("Record type"));
  EXPECT_EQ(fieldLabel(HttpField::status), QStringLiteral("Status code"));
}

TEST(RecordCondition, AsciiShortcutAgreesWithLowerCasing) {
  using C = ConnectionCondition;
  struct Case { const char* value; const char* process; ConditionMatch m; bool want; };
  const Case cases[] = {
      {"api", "MyAPIServer", ConditionMatch::contains, true},
      {"API", "myapiserver", ConditionMatch::contains, true},
      {"apiserver", "APIServer", ConditionMatch::equals, true},
      {"api", "APIServer", ConditionMatch::equals, false},
      {"api", "\xc3\x87" "API", ConditionMatch::contains, true},         // non-ASCII text, ASCII value
      {"\xc3\xa7" "api", "\xc3\x87" "API", ConditionMatch::equals, true},  // both non-ASCII
      {"\xc5\xbf", "s", ConditionMatch::contains, false},  // long s lower-cases to itself, not to s
      {"k", "\xe2\x84\xaa", ConditionMatch::contains, true},  // Kelvin sign lower-cases to k
      {"stra\xc3\x9f" "e", "STRASSE", ConditionMatch::contains, false},
      {"", "x", ConditionMatch::contains, true},
      {"xy", "x", ConditionMatch::contains, false},
  };
  for (const Case& c : cases) {
    const TrackerInfo t = conn("h", "tcp", c.process);
    EXPECT_EQ(C(ConnectionField::app, QString::fromUtf8(c.value), false, c.m).holds(t), c.want) << c.value << " in " << c.process;
  }
}
