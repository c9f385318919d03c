// The account clients as the account state sees them, over a loopback panel: the user and the
// currency symbol reach the state, an ended session resets once and shows the sign-in page, and
// the token goes only into the Authorization header, never into the log.
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/common/panel/panel_test_server.h"
#include "verdane/providers/account_services.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::Answer;
using kstest::PanelTestServer;

namespace {

// The value includes its scheme because the header is later compared with it whole.
const QByteArray kToken = "Bearer secret-token-7f3a";

// A fixture that runs the real services and HTTP client against a loopback server. The handler
// reads ended, replyBody and subscribeAsks at each request, so a test can change the panel's
// answers after SetUp has run.
class AccountServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::app();  // the server and the client need the application object first
    serverPtr = std::make_unique<PanelTestServer>();
    transport = std::make_unique<files::NetworkHttpClient>();
    server().setHandler([this](const kstest::SeenRequest& r) {
      // Checked before the paths, so once ended is set each endpoint answers 401, whatever it
      // would have returned otherwise.
      if (ended) return Answer::json(401, R"({"message":"Unauthenticated."})");
      if (r.target.startsWith("/api/v1/user/info"))
        return Answer::json(200, R"({"data":{"email":"user@example.com","uuid":"u-1","balance":700,"commission_balance":5}})");
      if (r.target.startsWith("/api/v1/user/ticket/reply")) return Answer::json(200, replyBody);
      if (r.target.startsWith("/api/v1/user/getSubscribe")) {
        // Counted before the answer is chosen: the first ask makes it 1 and gets a null URL, the
        // second makes it 2 and gets the real one.
        ++subscribeAsks;
        return Answer::json(200, subscribeAsks < 2 ? R"({"data":{"plan_id":1,"subscribe_url":null}})"
                                                    : R"({"data":{"plan_id":1,"subscribe_url":"https://panel.example/s/abc"}})");
      }
      if (r.target.startsWith("/api/v1/user/comm/config"))
        return Answer::json(200, R"({"data":{"currency_symbol":"$","withdraw_methods":[]}})");
      return Answer::json(404, "{}");
    });
    AccountServices::Parts parts;
    // A raw pointer: the fixture keeps ownership, so the transport has to outlive the services.
    parts.transport = transport.get();
    // Both reset hooks only count their calls, which lets a test tell one reset from several.
    parts.reset.clearLocalSession = [this]() -> QCoro::Task<> {
      ++cleared;
      co_return;
    };
    parts.reset.showLogin = [this] { ++logins; };
    services = std::make_unique<AccountServices>(std::move(parts));
    services->api().restoreBaseUrl(server().url("/api/v1"));
    services->session().saveToken(QString::fromLatin1(kToken));
    // The container gets a plain pointer to the services and does not own them.
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(services.get()))});
  }
  // Users go before what they use: the container points at the services, and the services at the
  // transport. Keep this the reverse of the order in SetUp.
  void TearDown() override {
    container.reset();
    services.reset();
    transport.reset();
    serverPtr.reset();
  }
  // A failed ASSERT here returns from this helper only; the calling test is marked failed but runs
  // on.
  void finish(QCoro::Task<> task) { ASSERT_TRUE(kstest::finishOnLoop(std::move(task)).isDone()); }

  // A member rather than a local of SetUp, so it already captures while the services are built and
  // the token is saved.
  kstest::LogCapture log{LogLevel::debug};
  PanelTestServer& server() { return *serverPtr; }
  std::unique_ptr<PanelTestServer> serverPtr;
  std::unique_ptr<files::NetworkHttpClient> transport;
  std::unique_ptr<AccountServices> services;
  std::unique_ptr<sc::Container> container;
  bool ended = false;
  int cleared = 0, logins = 0, subscribeAsks = 0;
  QByteArray replyBody = R"({"data":true})";
};

}  // namespace

TEST_F(AccountServicesTest, TheUserAndTheSymbolReachTheStateAndTheTokenOnlyTheHeader) {
  finish(container->notifier(userInfoStateProvider)->fetchUserInfo());
  ASSERT_TRUE(container->read(userInfoStateProvider).has_value());
  EXPECT_EQ(container->read(userInfoStateProvider)->email, "user@example.com");
  EXPECT_EQ(container->read(userInfoStateProvider)->balance, 700);
  finish(container->notifier(currencySymbolStateProvider)->refresh(true));
  EXPECT_EQ(container->read(currencySymbolStateProvider), "$");
  // Without this the loop below would pass on an empty request list.
  ASSERT_GE(server().requests().size(), 2);
  for (const auto& r : server().requests()) EXPECT_EQ(r.header("authorization"), kToken) << r.target.toStdString();
  EXPECT_FALSE(log.has(QString::fromLatin1(kToken))) << log.lines.join('\n').toStdString();
  // The token without its scheme, so a log line that drops "Bearer" is caught too.
  EXPECT_FALSE(log.has(QStringLiteral("secret-token")));
}

// A subscription reply without its subscribe URL is asked again until the URL comes.
TEST_F(AccountServicesTest, TheSubscriptionReachesTheStateWithItsSubscribeUrlResolved) {
  finish(container->notifier(subscribeInfoStateProvider)->fetchSubscribeInfo(true));
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(container->read(subscribeInfoStateProvider).has_value());
  EXPECT_EQ(container->read(subscribeInfoStateProvider)->subscribeUrl, QStringLiteral("https://panel.example/s/abc"));
  EXPECT_EQ(subscribeAsks, 2);
}

TEST_F(AccountServicesTest, TheSupportPagesReachTheSupportClientWithThePanelsAnswer) {
  SupportPanel* support = container->read(supportPanelProvider);
  ASSERT_EQ(support, static_cast<SupportPanel*>(services.get()));
  // With no override there is no support panel; the one above came through the account panel's
  // override, as the fixture sets no other.
  EXPECT_EQ(sc::Container().read(supportPanelProvider), nullptr);
  for (const auto& [body, agreed] : {std::pair<QByteArray, bool>{R"({"data":true})", true}, {R"({"data":false})", false}}) {
    replyBody = body;
    // Starts as the opposite of what is expected, so a reply that never sets it fails the check.
    bool answer = !agreed;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named variable until finish returns.
    auto reply = [&]() -> QCoro::Task<> {
      auto sent = support->replyTicket(1, QStringLiteral("hello"));
      answer = co_await std::move(sent);
    };
    finish(reply());
    EXPECT_EQ(answer, agreed) << body.toStdString();
  }
}

TEST_F(AccountServicesTest, AnEndedSessionResetsOnceAndKeepsTheState) {
  // Seeds a known user, so the last check on the email shows that the failed fetch left the state
  // alone.
  container->notifier(userInfoStateProvider)->updateUserInfo(UserInfo{QStringLiteral("old@example.com"), {}, 0, 0});
  ended = true;
  finish(container->notifier(userInfoStateProvider)->fetchUserInfo());
  // Waits for the sign-in hook itself, since the end of the fetch alone does not show that the
  // reset has run.
  kstest::pumpUntil([&] { return logins > 0; }, kstest::kGuardMs);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(container->read(userInfoStateProvider)->email, "old@example.com");
  EXPECT_FALSE(log.has(QStringLiteral("secret-token")));
}
