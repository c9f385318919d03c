#include "verdane/core/models/mitm_records.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(MitmRecords, MinimalSummaryReadsDefaultsAndWritesBack) {
  const auto s = MitmExchangeSummary::ksReadJson(parse(R"({"id": 7, "start": "2024-05-01T10:20:30Z"})"));
  EXPECT_EQ(s.id, 7);
  EXPECT_FALSE(s.pending);
  EXPECT_EQ(s.duration, 0);
  EXPECT_TRUE(s.method.isEmpty() && s.url.isEmpty() && s.error.isEmpty() && s.answer.isEmpty());
  EXPECT_TRUE(s.actionKinds.isEmpty());
  EXPECT_FALSE(s.connectionId.has_value());
  EXPECT_FALSE(s.app.has_value());
  EXPECT_EQ(s.start.timeSpec(), Qt::UTC);
  const Json out = s.ksWriteJson();
  EXPECT_EQ(out["start"], "2024-05-01T10:20:30.000Z");
  EXPECT_TRUE(out["connection-id"].is_null());
  EXPECT_TRUE(out["app"].is_null());
  EXPECT_EQ(out.size(), 20u);
  EXPECT_EQ(MitmExchangeSummary::ksReadJson(out), s);
}

TEST(MitmRecords, SummaryFieldRules) {
  struct Case {
    const char* json;
    bool ok;
    int64_t duration;
    std::optional<QString> connectionId;
  };
  const Case cases[] = {
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "duration": 12.9})", true, 12, std::nullopt},
      {R"({"id": 7.0, "start": "2024-05-01 10:20:30.123456+02:00"})", true, 0, std::nullopt},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": 42})", true, 0, QString("42")},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": "ab-1"})", true, 0, QString("ab-1")},
      // Other values as the records print them, not as JSON text.
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": 1.5})", true, 0, QString("1.5")},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": 1e20})", true, 0,
       QString("100000000000000000000.0")},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": true})", true, 0, QString("true")},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": [1, "a"]})", true, 0, QString("[1, a]")},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "connection-id": {"a": 1}})", true, 0, QString("{a: 1}")},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "duration": "12"})", false, 0, std::nullopt},
      {R"({"start": "2024-05-01T10:20:30Z"})", false, 0, std::nullopt},
      {R"({"id": 7})", false, 0, std::nullopt},
      {R"({"id": 7, "start": null})", false, 0, std::nullopt},
      {R"({"id": 7, "start": "yesterday"})", false, 0, std::nullopt},
      {R"({"id": 7, "start": "2024-13-01T10:20:30Z"})", false, 0, std::nullopt},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "pending": 1})", false, 0, std::nullopt},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "method": 3})", false, 0, std::nullopt},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "action-kinds": ["script", 1]})", false, 0, std::nullopt},
      {R"({"id": 7, "start": "2024-05-01T10:20:30Z", "app": []})", false, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (!c.ok) {
      EXPECT_THROW(MitmExchangeSummary::ksReadJson(parse(c.json)), FormatError);
      continue;
    }
    const auto s = MitmExchangeSummary::ksReadJson(parse(c.json));
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.duration, c.duration);
    EXPECT_EQ(s.connectionId, c.connectionId);
  }
}

TEST(MitmRecords, DateTimeForms) {
  struct Case {
    const char* text;
    qint64 utcMs;  // -1: local time, compared by its wall clock
    int micros;    // below the millisecond
    const char* written;
    const char* printed;  // the text form, as records print a date-time
  };
  const Case cases[] = {
      {"2024-05-01T10:20:30Z", 1714558830000, 0, "2024-05-01T10:20:30.000Z", "2024-05-01 10:20:30.000Z"},
      {"2024-05-01T10:20:30.5Z", 1714558830500, 0, "2024-05-01T10:20:30.500Z", "2024-05-01 10:20:30.500Z"},
      {"2024-05-01T10:20:30.123000Z", 1714558830123, 0, "2024-05-01T10:20:30.123Z", "2024-05-01 10:20:30.123Z"},
      {"2024-05-01T10:20:30.1234Z", 1714558830123, 400, "2024-05-01T10:20:30.123400Z", "2024-05-01 10:20:30.123400Z"},
      {"2024-05-01T12:20:30.123456789+02:00", 1714558830123, 456, "2024-05-01T10:20:30.123456Z",
       "2024-05-01 10:20:30.123456Z"},
      {"2024-05-01T05:20:30-0500", 1714558830000, 0, "2024-05-01T10:20:30.000Z", "2024-05-01 10:20:30.000Z"},
      {"2024-05-01T10:20:30.250007", -1, 7, "2024-05-01T10:20:30.250007", "2024-05-01 10:20:30.250007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const MicroDateTime d = mitmjson::parseDateTime(c.text);
    if (c.utcMs >= 0) {
      EXPECT_EQ(d.timeSpec(), Qt::UTC);
      EXPECT_EQ(d.toMSecsSinceEpoch(), c.utcMs);
    } else {
      EXPECT_EQ(d.timeSpec(), Qt::LocalTime);
    }
    EXPECT_EQ(d.micros, c.micros);
    EXPECT_EQ(mitmjson::writeDateTime(d), c.written);
    EXPECT_EQ(d.toString(), c.printed);
    EXPECT_EQ(mitmjson::parseDateTime(mitmjson::writeDateTime(d)), d);
  }

  // Exchanges that differ only below the millisecond are different exchanges.
  const auto a = MitmExchangeSummary::ksReadJson(parse(R"({"id": 1, "start": "2024-05-01T10:20:30.123456Z"})"));
  const auto b = MitmExchangeSummary::ksReadJson(parse(R"({"id": 1, "start": "2024-05-01T10:20:30.123457Z"})"));
  EXPECT_NE(a, b);
  EXPECT_NE(a.hashCode(), b.hashCode());
  EXPECT_EQ(MitmExchangeSummary::ksReadJson(a.ksWriteJson()), a);
  EXPECT_EQ(a.ksWriteJson()["start"], "2024-05-01T10:20:30.123456Z");
  EXPECT_TRUE(a.toString().startsWith("MitmExchangeSummary(id: 1, start: 2024-05-01 10:20:30.123456Z, pending: false"))
      << a.toString().toStdString();
  const auto page = MitmQueryPage::ksReadJson(parse(R"({"since": "2024-05-01T10:20:30Z"})"));
  EXPECT_TRUE(page.toString().contains("since: 2024-05-01 10:20:30.000Z")) << page.toString().toStdString();
  EXPECT_TRUE(MitmQueryPage::ksReadJson(parse("{}")).toString().contains("since: null"));
}

TEST(MitmRecords, PageListsCursorAndEquality) {
  const char* text = R"({"capturing": true, "version": 9, "oldest": 3, "unmatched": [3, 4.5],
    "exchanges": [{"id": 1, "start": "2024-05-01T10:20:30Z"}, {"id": 2, "start": "2024-05-01T10:20:31Z",
      "app": {"process": "curl", "uid": 0}}]})";
  const auto page = MitmQueryPage::ksReadJson(parse(text));
  EXPECT_TRUE(page.capturing);
  EXPECT_FALSE(page.since.has_value());
  EXPECT_FALSE(page.next.has_value());
  EXPECT_EQ(page.unmatched, (QList<int64_t>{3, 4}));
  ASSERT_EQ(page.exchanges.size(), 2);
  ASSERT_TRUE(page.exchanges[1].app.has_value());
  EXPECT_EQ(page.exchanges[1].app->uid, std::optional<int64_t>(0));
  EXPECT_TRUE(page.ksWriteJson()["next"].is_null());
  EXPECT_EQ(MitmQueryPage::ksReadJson(page.ksWriteJson()), page);

  const auto again = MitmQueryPage::ksReadJson(parse(text));
  EXPECT_EQ(again, page);
  EXPECT_EQ(again.hashCode(), page.hashCode());
  MitmQueryPage swapped = page;
  std::swap(swapped.exchanges[0], swapped.exchanges[1]);
  EXPECT_NE(swapped, page);

  struct Case {
    const char* json;
    bool ok;
    std::optional<int64_t> next;
    qsizetype rows;
  };
  const Case cases[] = {
      {R"({})", true, std::nullopt, 0},
      {R"({"exchanges": null, "next": 0})", true, 0, 0},
      {R"({"next": 64})", true, 64, 0},
      {R"({"exchanges": {}})", false, std::nullopt, 0},
      {R"({"exchanges": [{"id": 1, "start": "2024-05-01T10:20:30Z", "duration": "1"}]})", false, std::nullopt, 0},
      {R"({"unmatched": [1, null]})", false, std::nullopt, 0},
      {R"({"since": "soon"})", false, std::nullopt, 0},
      {R"([])", false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (!c.ok) {
      EXPECT_THROW(MitmQueryPage::ksReadJson(parse(c.json)), FormatError);
      continue;
    }
    const auto p = MitmQueryPage::ksReadJson(parse(c.json));
    EXPECT_EQ(p.next, c.next);
    EXPECT_EQ(p.exchanges.size(), c.rows);
  }
}

TEST(MitmRecords, ExchangeHeadersActionsRoute) {
  const auto x = MitmExchange::ksReadJson(parse(R"({"id": 5, "start": "2024-05-01T10:20:30.001Z", "status": 200,
    "request-header": {"Accept": ["a", "b"], "X-Empty": [], "host": ["h"]},
    "actions": [{"kind": "header-rewrite", "phase": "request", "detail": "header-add X-A 1"}],
    "route": {}})"));
  ASSERT_EQ(x.requestHeader.size(), 3);
  EXPECT_EQ(x.requestHeader.value("Accept"), (QStringList{"a", "b"}));
  EXPECT_TRUE(x.requestHeader.value("X-Empty").isEmpty());
  EXPECT_TRUE(x.responseHeader.isEmpty());
  ASSERT_EQ(x.actions.size(), 1);
  EXPECT_EQ(x.actions[0].module, "");
  ASSERT_TRUE(x.route.has_value());
  EXPECT_TRUE(x.route->rule.isEmpty() && x.route->chains.isEmpty());
  const Json out = x.ksWriteJson();
  EXPECT_EQ(out["request-header"].begin().key(), "Accept");
  EXPECT_EQ(MitmExchange::ksReadJson(out), x);

  // Header maps compare as lookups: the order of names does not matter.
  const auto reordered = MitmExchange::ksReadJson(parse(R"({"id": 5, "start": "2024-05-01T10:20:30.001Z",
    "status": 200, "request-header": {"host": ["h"], "X-Empty": [], "Accept": ["a", "b"]},
    "actions": [{"kind": "header-rewrite", "phase": "request", "detail": "header-add X-A 1"}], "route": {}})"));
  EXPECT_EQ(reordered, x);
  EXPECT_EQ(reordered.hashCode(), x.hashCode());

  for (const char* bad : {R"({"id": 5, "start": "2024-05-01T10:20:30Z", "request-header": {"Accept": "a"}})",
                          R"({"id": 5, "start": "2024-05-01T10:20:30Z", "request-header": {"Accept": ["a", 1]}})",
                          R"({"id": 5, "start": "2024-05-01T10:20:30Z", "request-header": []})",
                          R"({"id": 5, "start": "2024-05-01T10:20:30Z", "actions": [{"phase": "request"}]})",
                          R"({"id": 5, "start": "2024-05-01T10:20:30Z", "route": {"chains": "a"}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(MitmExchange::ksReadJson(parse(bad)), FormatError);
  }
  const auto noRoute = MitmExchange::ksReadJson(parse(R"({"id": 5, "start": "2024-05-01T10:20:30Z", "route": null})"));
  EXPECT_FALSE(noRoute.route.has_value());
}

TEST(MitmRecords, Body) {
  const auto empty = MitmBody::ksReadJson(parse(R"({})"));
  EXPECT_TRUE(empty.data.isEmpty());
  EXPECT_TRUE(QByteArray::fromBase64(empty.data.toLatin1()).isEmpty());
  const auto b = MitmBody::ksReadJson(parse(R"({"data": "aGk=", "truncated": true, "encoding": "gzip"})"));
  EXPECT_EQ(b, (MitmBody{"aGk=", true, "gzip"}));
  EXPECT_EQ(MitmBody::ksReadJson(b.ksWriteJson()), b);
  EXPECT_THROW(MitmBody::ksReadJson(parse(R"({"truncated": "yes"})")), FormatError);
}

}  // namespace
