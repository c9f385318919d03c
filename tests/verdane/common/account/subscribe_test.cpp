// The subscribe information on virtual time over a scripted transport: a reply without a
// subscribe link is asked for again after 0.8, 2 and 3 s.
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/panel/api_service.h"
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

class SubscribeInfoOnTime : public kstest::StateTest {};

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
