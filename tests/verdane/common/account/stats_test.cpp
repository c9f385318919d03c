// The statistics, traffic log, check-in and gift-card calls against the stand-in panel of each
// family, and the reply readers beside them.
#include <gtest/gtest.h>

#include "tests/verdane/common/account/account_rig.h"
#include "verdane/common/account/stats_client.h"
#include "verdane/l10n/app_localizations.h"
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ks;
using namespace ks::account;
using namespace kstest::account;

namespace {

TEST(AccountStats, CountersAreCoercedOrDropped) {
  struct Case {
    const char* json;
    std::optional<QList<int64_t>> want;
  } cases[] = {
      {R"([1, "2", 3.9])", QList<int64_t>{1, 2, 3}},
      {R"([-2.7, " 4 ", 0])", QList<int64_t>{-2, 4, 0}},
      {R"([1, "two", 3])", std::nullopt},
      {R"([1, null, 3])", std::nullopt},
      {R"({"a": 1})", std::nullopt},
      {R"([])", QList<int64_t>{}},
  };
  for (const Case& c : cases) EXPECT_EQ(coerceIntList(Json::parse(c.json)), c.want) << c.json;
}

// V2Board-style counters are coerced; PPanel's are used only as the integers they are.
TEST(AccountStats, StatisticsRepliesGiveThreeCountersOrNone) {
  struct Case {
    const char* json;
    bool ppanel;
    std::optional<QList<int64_t>> want;
  } cases[] = {
      {R"({"data":[1,"2",3.9]})", false, QList<int64_t>{1, 2, 3}},
      {R"({"data":[1,2,3]})", true, QList<int64_t>{1, 2, 3}},
      {R"({"data":[1,"2",3]})", true, std::nullopt},
      {R"({"data":[1,2,3.5]})", true, std::nullopt},
      {R"({"data":[1,2]})", false, std::nullopt},
      {R"({"data":[1,2]})", true, std::nullopt},
      {R"({"code":200})", true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(userStatCounts(Json::parse(c.json), c.ppanel), c.want) << c.json << " " << c.ppanel;
}

TEST(AccountStats, TrafficRowsAreFoundWhereverThePanelPutsThem) {
  struct Case {
    const char* json;
    int rows;
  } cases[] = {
      {R"({"code":200,"data":[{"u":1},{"u":2}]})", 2},
      {R"({"code":200,"data":{"list":[{"u":1}]}})", 1},
      {R"({"code":200,"data":{"total":3,"records":[{"u":1},7,{"u":2}]}})", 2},
      {R"({"code":200,"data":{"total":3}})", 0},
      {R"({"code":500,"msg":"boom","data":false})", 0},
      {R"({"code":500,"msg":"boom"})", 0},
      {R"("text")", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(trafficRowsFromTrafficStats(Json::parse(c.json)).size(), c.rows) << c.json;
}

class StatsFamilies : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    kstest::app();
    rig = std::make_unique<Rig>(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(rig->standin.ok());
    stats = std::make_unique<StatsClient>(*rig->api, *rig->subscribe);
  }
  void signIn() { wait(rig->session->login(kEmail, kPassword)); }
  bool ppanel() const { return rig->ppanel; }
  std::unique_ptr<Rig> rig;
  std::unique_ptr<StatsClient> stats;
};

TEST_P(StatsFamilies, SignedOutCallsSendNothing) {
  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(wait(stats->fetchUserStat()), std::nullopt);
  EXPECT_EQ(failureText(stats->fetchTrafficLogs()), l.notLoggedInCannotGetTrafficLog());
  EXPECT_EQ(failureText(stats->checkIn()), l.pleaseLogin());
  EXPECT_EQ(failureText(stats->redeemGiftCard("GIFT")), l.notLoggedInCannotRedeemGiftCard());
  EXPECT_EQ(requestCount(*rig, "getStat") + requestCount(*rig, "checkin") + requestCount(*rig, "gift"), 0);
}

TEST_P(StatsFamilies, CountersAreSharedBetweenCallersWhileOneRuns) {
  signIn();
  auto first = stats->fetchUserStat();
  auto second = stats->fetchUserStat();
  EXPECT_EQ(wait(std::move(first)), (QList<int64_t>{0, 1, 0}));
  EXPECT_EQ(wait(std::move(second)), (QList<int64_t>{0, 1, 0}));
  EXPECT_EQ(requestCount(*rig, "getStat"), 1);
}

TEST_P(StatsFamilies, TrafficLogCheckInAndGiftCards) {
  signIn();
  const QList<TrafficLog> logs = wait(stats->fetchTrafficLogs());
  ASSERT_EQ(logs.size(), 3);
  EXPECT_EQ(logs[0].u, 3 * 1024 * 1024);
  EXPECT_EQ(logs[0].d, 40 * 1024 * 1024);
  if (ppanel()) {
    // A row with only a date gets that day's local midnight.
    const QDate day = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 86400 * 86400 - 86400).toUTC().date();
    EXPECT_EQ(logs[0].recordAt, QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
    EXPECT_EQ(wait(stats->checkIn()), currentAppLocalizations().checkinSuccess());
    // A refusal in the envelope is told in the panel's words.
    const QByteArray refused = R"({"failNext":1,"failStatus":200,"failBody":"{\"code\":400,\"msg\":\"Not today\"}"})";
    const std::function<QString()> calls[] = {[&] { return failureText(stats->checkIn()); },
                                              [&] { return failureText(stats->redeemGiftCard("GIFT-1")); },
                                              [&] { return failureText(stats->redeemXboardGiftCard("GIFT-2")); }};
    for (const auto& call : calls) {
      rig->standin.control(refused);
      EXPECT_EQ(call(), QStringLiteral("Not today"));
    }
  } else {
    EXPECT_GT(logs[0].recordAt, 0);
    // The panel's own text is shown.
    EXPECT_EQ(wait(stats->checkIn()), QStringLiteral("Checked in: 100 MB"));
    EXPECT_TRUE(wait(stats->redeemGiftCard("GIFT-1")));
    EXPECT_TRUE(wait(stats->redeemXboardGiftCard("GIFT-2")));
    // A card is good once.
    EXPECT_EQ(failureText(stats->redeemGiftCard("GIFT-1")), QStringLiteral("Invalid gift card"));
    EXPECT_EQ(failureText(stats->redeemGiftCard("NOPE")), QStringLiteral("Invalid gift card"));
    EXPECT_EQ(failureText(stats->redeemXboardGiftCard("NOPE")), QStringLiteral("Invalid gift card"));
    // A redemption is never replayed.
    EXPECT_EQ(requestCount(*rig, "redeemgiftcard"), 3);
  }
}

// A reply of the wrong shape is told with its detail after the fallback; the panel's own message wins.
TEST_P(StatsFamilies, OddlyShapedRepliesAreToldWithTheirDetail) {
  if (ppanel()) GTEST_SKIP() << "the V2Board-style replies are read by their shape";
  signIn();
  const AppLocalizations& l = currentAppLocalizations();
  struct Case {
    const char* body;
    bool checkIn;
    QString expected;  // a prefix when it ends in ": "
  };
  const QList<Case> cases{
      {R"({"data":{"u":1}})", false, l.getTrafficLogFailed() + QStringLiteral(": ")},
      {R"({"data":null,"message":" Try later "})", false, QStringLiteral("Try later")},
      {R"({"data":"rows"})", false, l.getTrafficLogFailed() + QStringLiteral(": ")},
      {R"({"message":5,"data":true})", true, l.checkinFailed() + QStringLiteral(": ")},
      {R"({"message":"","data":false})", true, l.checkinFailed()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    rig->standin.control(QJsonDocument(QJsonObject{{"failNext", 1}, {"failStatus", 200}, {"failBody", QString::fromUtf8(c.body)}})
                             .toJson(QJsonDocument::Compact));
    const QString text = c.checkIn ? failureText(stats->checkIn()) : failureText(stats->fetchTrafficLogs());
    if (c.expected.endsWith(QStringLiteral(": "))) {
      EXPECT_TRUE(text.startsWith(c.expected)) << text.toStdString();
      EXPECT_GT(text.size(), c.expected.size()) << text.toStdString();
    } else {
      EXPECT_EQ(text, c.expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, StatsFamilies, ::testing::Values("v2board", "ppanel"));

}  // namespace
