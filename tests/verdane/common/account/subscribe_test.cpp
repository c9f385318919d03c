// The subscribe information on virtual time over scripted transports: a reply without a
// subscribe link is asked for again after 0.8, 2 and 3 s; replies that cannot be read; the PPanel
// site settings asked for first; the plan price of a PPanel row.
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/account/stats_client.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/account/support_client.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::account;

namespace {

// Answers every request at once; the link appears from the request numbered linkFrom (1-based).
class LinkLaterTransport : public files::HttpClient {
 public:
  int linkFrom = 0;  // 0: never
  int requests = 0;
  QCoro::Task<files::HttpReply> get(QUrl, files::HttpHeaders) override { throw StateError(QStringLiteral("unused")); }
  QCoro::Task<files::HttpReply> send(files::HttpRequest) override {
    ++requests;
    const bool link = linkFrom > 0 && requests >= linkFrom;
    Json data{{"plan", {{"id", 1}, {"name", "P"}}}, {"expired_at", 0}, {"u", 0}, {"d", 0}, {"transfer_enable", 1},
              {"subscribe_url", link ? Json("https://h.example/s?token=t") : Json(nullptr)}};
    co_return files::HttpReply{200, QByteArray::fromStdString(Json{{"data", data}}.dump()), {}};
  }
};

class SubscribeInfoOnTime : public kstest::StateTest {
 protected:
  // Runs the task on virtual time until it ends (at most 20 s).
  template <class T>
  rt::Future<T> settle(QCoro::Task<T> task) {
    auto future = rt::toFuture(std::move(task));
    loop->runUntilIdle();
    for (int i = 0; i < 200 && !future.isDone(); ++i) loop->advance(100);
    return future;
  }
};

}  // namespace

TEST_F(SubscribeInfoOnTime, AReplyWithoutALinkIsAskedForAgainAfterThreePauses) {
  struct Case {
    int linkFrom;
    int requests;
    rt::Millis doneAt;
  } cases[] = {{1, 1, 0}, {3, 3, 2800}, {0, 4, 5800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linkFrom);
    LinkLaterTransport transport;
    transport.linkFrom = c.linkFrom;
    panel::ApiService api(transport, {});
    api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
    api.setToken(QStringLiteral("t"));
    SubscribeClient subscribe(api);
    const rt::Millis started = rt::backend().now();
    auto reply = rt::toFuture(subscribe.fetchSubscribeInfoResolvingUrl(false, true));
    loop->runUntilIdle();
    while (!reply.isDone() && rt::backend().now() - started < 10000) loop->advance(100);
    ASSERT_TRUE(reply.isDone());
    ASSERT_FALSE(reply.hasError()) << rt::errorText(reply.error()).toStdString();
    EXPECT_EQ(transport.requests, c.requests);
    EXPECT_GE(rt::backend().now() - started, c.doneAt);
    EXPECT_LT(rt::backend().now() - started, c.doneAt + 100);
    EXPECT_EQ(reply.get().data.subscribeUrl.has_value() && !reply.get().data.subscribeUrl->isEmpty(), c.linkFrom > 0);
  }
}

namespace {

// Answers by path: the body scripted for the path's last segment, and a log of the paths asked.
class ScriptedTransport : public files::HttpClient {
 public:
  std::map<QString, std::pair<int, QByteArray>> replies;  // last path segment -> status, body
  QStringList asked;
  QCoro::Task<files::HttpReply> get(QUrl, files::HttpHeaders) override { throw StateError(QStringLiteral("unused")); }
  QCoro::Task<files::HttpReply> send(files::HttpRequest r) override {
    const QString path = r.url.path();
    asked << path;
    for (const auto& [tail, reply] : replies)
      if (path.endsWith(tail)) co_return files::HttpReply{reply.first, reply.second, {}};
    co_return files::HttpReply{404, QByteArrayLiteral("{}"), {}};
  }
};

}  // namespace

// A V2Board-style reply that is no JSON object is told as the subscription's failure with what went
// wrong; an empty one, or another status below 500, is the server's abnormal data; from 500 on the
// client's own failure (the panel's message when it sent one).
TEST_F(SubscribeInfoOnTime, AReplyThatIsNoObjectIsTheFetchsOwnFailure) {
  const AppLocalizations& l10n = currentAppLocalizations();
  struct Case {
    int status;
    QByteArray body;
    QString text;
  } cases[] = {
      {200, "<html>maintenance</html>", l10n.getSubscribeInfoFailed() + ": the subscription reply is not a JSON object"},
      {200, "[1]", l10n.getSubscribeInfoFailed() + ": the subscription reply is not a JSON object"},
      {200, "", l10n.getSubscribeInfoFailedServerError()},
      {404, "{}", l10n.getSubscribeInfoFailedServerError()},
      {502, "{}", l10n.getSubscribeInfoFailed() + ": HTTP status 502"},
      {503, R"({"message":"down for a while"})", "down for a while"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    ScriptedTransport transport;
    transport.replies[QStringLiteral("/user/getSubscribe")] = {c.status, c.body};
    panel::ApiService api(transport, {});
    api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
    api.setToken(QStringLiteral("t"));
    SubscribeClient subscribe(api);
    auto reply = settle(subscribe.fetchSubscribeInfo());
    ASSERT_TRUE(reply.isDone());
    ASSERT_TRUE(reply.hasError());
    EXPECT_EQ(rt::errorText(reply.error()), c.text);
  }
}

// The subscription and the user information keep a panel's own words, also words of a lost login;
// a refused session (HTTP 401/403, PPanel's codes 40004 and 40005 sent with HTTP 200) is the
// expired login.
TEST_F(SubscribeInfoOnTime, APanelsWordsStayItsTextAndRefusalsAreTheExpiredLogin) {
  const QString expired = currentAppLocalizations().loginStatusExpired();
  const QString lost = QString::fromUtf8("未登录或登陆已过期");
  struct Case {
    bool ppanel;
    int status;
    QByteArray body;
    QString text;
    bool ended;
  } cases[] = {
      {false, 200, R"({"message":"未登录或登陆已过期","data":null})", lost, false},
      {false, 403, R"({"message":"forbidden"})", expired, true},
      {true, 200, R"({"code":40004,"msg":"User token is expired"})", expired, true},
      {true, 200, R"({"code":40005,"msg":"Invalid access"})", expired, true},
      {true, 200, R"({"code":400,"msg":"未登录或登陆已过期"})", lost, false},
  };
  for (const Case& c : cases) {
    for (bool userInfo : {false, true}) {
      SCOPED_TRACE(c.body.toStdString() + (userInfo ? " user info" : " subscription"));
      ScriptedTransport transport;
      const QString path = c.ppanel ? (userInfo ? "public/user/info" : "public/user/subscribe")
                                    : (userInfo ? "/user/info" : "/user/getSubscribe");
      transport.replies[path] = {c.status, c.body};
      panel::ApiServiceHooks hooks;
      hooks.isPpanel = [p = c.ppanel] { return p; };
      panel::ApiService api(transport, hooks);
      api.restoreBaseUrl(c.ppanel ? QStringLiteral("https://h.example/v1/") : QStringLiteral("https://h.example/api/v1"));
      api.setToken(QStringLiteral("t"));
      SubscribeClient subscribe(api);
      std::exception_ptr error;
      if (userInfo) {
        auto reply = settle(subscribe.fetchUserInfo());
        ASSERT_TRUE(reply.isDone() && reply.hasError());
        error = reply.error();
      } else {
        auto reply = settle(subscribe.fetchSubscribeInfo());
        ASSERT_TRUE(reply.isDone() && reply.hasError());
        error = reply.error();
      }
      EXPECT_EQ(rt::errorText(error), c.text);
      bool ended = false;
      try {
        std::rethrow_exception(error);
      } catch (const SessionExpiredError&) {
        ended = true;
      } catch (...) {
      }
      EXPECT_EQ(ended, c.ended);
    }
  }
}

// The other account calls keep a panel's words too, also words of a lost login sent with a reply the
// panel otherwise accepts; a refused session (HTTP 403) is the expired login.
TEST_F(SubscribeInfoOnTime, AccountCallsKeepThePanelsWordsOfALostLogin) {
  const AppLocalizations& l10n = currentAppLocalizations();
  const QString lost = QString::fromUtf8("未登录或登陆已过期");
  const QByteArray lostBody = R"({"message":"  未登录或登陆已过期 ","data":null})";
  enum class Call { trafficLog, orders, tickets };
  struct Case {
    Call call;
    QString path;
    int status;
    QByteArray body;
    QString text;
    bool ended;
  } cases[] = {
      {Call::trafficLog, "/user/stat/getTrafficLog", 200, lostBody, lost, false},
      {Call::orders, "/user/order/fetch", 200, lostBody, lost, false},
      {Call::tickets, "/user/ticket/fetch", 200, lostBody, lost, false},
      {Call::trafficLog, "/user/stat/getTrafficLog", 200, R"({"message":"  ","data":null})", l10n.getTrafficLogFailed(), false},
      {Call::trafficLog, "/user/stat/getTrafficLog", 403, R"({"message":"forbidden"})", l10n.loginStatusExpired(), true},
      {Call::orders, "/user/order/fetch", 403, R"({"message":"forbidden"})", l10n.loginStatusExpired(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.path + u' ' + QString::number(c.status) + u' ' + QString::fromUtf8(c.body)).toStdString());
    ScriptedTransport transport;
    transport.replies[c.path] = {c.status, c.body};
    panel::ApiService api(transport, {});
    api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
    api.setToken(QStringLiteral("t"));
    SubscribeClient subscribe(api);
    StatsClient stats(api, subscribe);
    ShopClient shop(api);
    SupportClient support(api);
    std::exception_ptr error;
    auto failureOf = [&](auto task) {
      auto reply = settle(std::move(task));
      EXPECT_TRUE(reply.isDone() && reply.hasError());
      return reply.isDone() && reply.hasError() ? reply.error() : std::exception_ptr();
    };
    switch (c.call) {
      case Call::trafficLog: error = failureOf(stats.fetchTrafficLogs()); break;
      case Call::orders: error = failureOf(shop.fetchOrders()); break;
      case Call::tickets: error = failureOf(support.fetchTickets()); break;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(rt::errorText(error), c.text);
    bool ended = false;
    try {
      std::rethrow_exception(error);
    } catch (const SessionExpiredError&) {
      ended = true;
    } catch (...) {
    }
    EXPECT_EQ(ended, c.ended);
    // Either way the callers recognise the session as gone and reset it.
    if (c.text == lost || c.ended) {
      EXPECT_TRUE(isSessionInvalidApiError(error));
    }
  }
}

// PPanel: the site settings are asked for before the subscription (twice when the first attempt
// fails), and once more after a reply that gave no link without them.
TEST_F(SubscribeInfoOnTime, PpanelSiteSettingsComeBeforeTheSubscription) {
  ScriptedTransport transport;
  transport.replies[QStringLiteral("common/site/config")] = {500, "{}"};
  transport.replies[QStringLiteral("public/user/subscribe")] = {200, R"({"code":200,"data":[{"id":7,"status":1}]})"};
  panel::ApiServiceHooks hooks;
  hooks.isPpanel = [] { return true; };
  panel::ApiService api(transport, hooks);
  api.restoreBaseUrl(QStringLiteral("https://h.example/v1/"));
  api.setToken(QStringLiteral("t"));
  SubscribeClient subscribe(api);
  auto reply = settle(subscribe.fetchSubscribeInfo());
  ASSERT_TRUE(reply.isDone());
  ASSERT_FALSE(reply.hasError()) << rt::errorText(reply.error()).toStdString();
  QStringList tails;
  for (const QString& p : transport.asked) tails << p.section('/', -2);
  EXPECT_EQ(tails, QStringList({"site/config", "site/config", "user/subscribe", "site/config"}));
  EXPECT_EQ(api.ppanel().ppanelUserSubscribeId, 7);
}

// The plan's price: the first of the plan's "month_price", its "unit_price" and the row's own
// "month_price" that is present decides; an unreadable one gives none.
TEST(SubscribeRows, ThePlanPriceIsTheFirstPresent) {
  struct Case {
    Json row;
    Json price;
  } cases[] = {
      {Json{{"plan", {{"id", 1}, {"month_price", "x"}}}, {"month_price", 500}}, nullptr},
      {Json{{"plan", {{"id", 1}, {"unit_price", " 300 "}}}, {"month_price", 500}}, 300},
      {Json{{"subscribe", {{"id", 1}}}, {"month_price", 500}}, 500},
      {Json{{"plan_id", 1}, {"plan_month_price", 900}}, 900},
  };
  for (const Case& c : cases)
    EXPECT_EQ(subscribeEnvelopeFromRow(c.row, {}, nullptr)["data"]["plan"]["month_price"], c.price) << c.row.dump();
}
