// The HTTP client over real loopback sockets: verified TLS against an explicitly trusted test
// CA, time-outs, slow bodies, 5xx, redirects that drop credentials, and a failover from a host
// that times out. Short real time-outs; nothing asserts on elapsed time.
#include "panel_test_server.h"
#include "platform/runtime/runtime.h"
#include "tests/support/qt_loop.h"
#include "tests/support/wait_for.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/network_error.h"
#include "verdane/l10n/app_localizations.h"
#include <QTcpServer>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ks;
using files::HttpErrorKind;
using kstest::Answer;
using kstest::PanelTestServer;

namespace {

// Accepts connections and never reads from them nor answers: a TLS hello stays unanswered, and
// a long body stops going out once the (small) socket buffers are full.
class DeafServer : public QTcpServer {
 public:
  // Port 0 lets the system pick a free port, which url() reads back through serverPort(). The
  // buffer is shrunk on the listening socket, before any client can know the port, because the
  // accepted descriptors take the size over when the connection is made.
  DeafServer() {
    listen(QHostAddress::LocalHost, 0);
    const int small = 4096;  // inherited by the accepted sockets
    ::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  // The server owns the raw descriptors, since no socket object ever wraps them. They stay open
  // until here so that a client meets silence during the test; closing one earlier would end the
  // request with a connection failure instead of the time-out under test.
  ~DeafServer() override {
    for (const qintptr fd : accepted_) ::close(int(fd));
  }
  // With "https" the URL still leads to this plain TCP listener, so the client connects and then
  // waits for a TLS answer that never comes.
  QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2/api/v1").arg(QLatin1String(scheme)).arg(serverPort()); }

 protected:
  // Leaving out the base class call means no QTcpSocket is created and nothing reads the bytes in
  // the background. Keeping the descriptor is what holds the connection open.
  void incomingConnection(qintptr fd) override { accepted_.push_back(fd); }

 private:
  std::vector<qintptr> accepted_;
};

class NetworkClientTest : public ::testing::Test {
 protected:
  void SetUp() override { kstest::app(); }
  // Runs the task on the Qt loop for at most maxMs. The default of 10000 ms leaves ample room for
  // the 300 ms time-outs set below, and time-outs meant not to fire are set above the limit in
  // use.
  template <class T>
  static rt::Future<T> finish(QCoro::Task<T> task, int maxMs = 10000) {
    return kstest::finishOnLoop(std::move(task), maxMs);
  }
  // An empty result means either no error or an error of another type, so
  // ASSERT_TRUE(httpFailure(f)) checks both that the request failed and that it failed as an
  // HttpError. Rethrowing is the way to get at the typed exception behind the stored pointer.
  static std::optional<files::HttpError> httpFailure(const rt::Future<files::HttpReply>& f) {
    if (!f.hasError()) return std::nullopt;
    try {
      std::rethrow_exception(f.error());
    } catch (const files::HttpError& e) {
      // Returned by value, so that the caller's copy does not depend on the exception that this
      // handler is about to let go.
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  // Everything but the URL keeps the default of HttpRequest; a test then sets just the fields it
  // is about.
  static files::HttpRequest get(const QString& url) {
    files::HttpRequest r;
    r.url = QUrl(url);
    return r;
  }
};

TEST_F(NetworkClientTest, TlsIsVerifiedAgainstTheTrustedTestCaOnly) {
  PanelTestServer server(true);
  server.setHandler([](const kstest::SeenRequest&) { return Answer::json(200, R"({"ok":1})"); });
  // Both clients ask the same server for the same URL, and they are separate objects, so neither
  // trust nor an open connection carries over. The added root is the one difference that can
  // explain the two outcomes.
  files::NetworkHttpClient untrusting;
  auto refused = finish(untrusting.send(get(server.url("/guest/comm/config"))));
  ASSERT_TRUE(httpFailure(refused));
  EXPECT_EQ(httpFailure(refused)->kind(), HttpErrorKind::badCertificate);
  files::NetworkHttpClient trusting;
  trusting.addTrustedRoots(kstest::testCa());
  auto accepted = finish(trusting.send(get(server.url("/guest/comm/config"))));
  ASSERT_FALSE(accepted.hasError()) << rt::errorText(accepted.error()).toStdString();
  EXPECT_EQ(accepted.get().body, R"({"ok":1})");
}

TEST_F(NetworkClientTest, SilenceTimesOutButASlowSteadyBodyArrives) {
  PanelTestServer server;
  // Answer is filled by position: status, headers, body, then a flag that leaves the request
  // unanswered, a flag that closes the connection after reading, and the pause in milliseconds
  // between body bytes.
  server.setHandler([](const kstest::SeenRequest& r) {
    if (r.target == "/hang") return Answer{200, {}, {}, true};
    return Answer{200, {}, "0123456789", false, false, 40};
  });
  files::NetworkHttpClient client;
  auto hang = get(server.url("/hang"));
  hang.receiveTimeoutMs = 300;
  auto timedOut = finish(client.send(hang));
  ASSERT_TRUE(httpFailure(timedOut));
  EXPECT_EQ(httpFailure(timedOut)->kind(), HttpErrorKind::receiveTimeout);
  EXPECT_TRUE(httpFailure(timedOut)->transient());
  auto slow = get(server.url("/slow"));
  // The time-out has to start again with each byte received. Ten bytes at 40 ms take longer than
  // 300 ms together, so a limit on the whole reply would fail this request, while no single gap
  // comes near it.
  slow.receiveTimeoutMs = 300;  // 40 ms between bytes, 400 ms in all
  auto arrived = finish(client.send(slow));
  ASSERT_FALSE(arrived.hasError()) << rt::errorText(arrived.error()).toStdString();
  EXPECT_EQ(arrived.get().body, "0123456789");
}

// Closing ends the requests in flight (their callers go on with a cancel, long before any
// time-out) and refuses new ones, so nobody waits on the client after its owner is gone.
TEST_F(NetworkClientTest, CloseEndsTheRequestsInFlightAndRefusesNewOnes) {
  PanelTestServer server;
  server.setHandler([](const kstest::SeenRequest&) { return Answer{200, {}, {}, true}; });
  files::NetworkHttpClient client;
  std::vector<rt::Future<files::HttpReply>> waiting;
  for (int i = 0; i < 2; ++i) {
    auto hang = get(server.url("/hang"));
    // One minute is far beyond the 10 seconds that finish() waits, so a request that ends within
    // this test was ended by close() and not by its own time-out.
    hang.connectTimeoutMs = hang.receiveTimeoutMs = 60000;
    // The future is kept without waiting for it: finish() would sit out its full limit on a
    // request that is never answered.
    waiting.push_back(rt::toFuture(client.send(hang)));
  }
  auto closing = finish(client.close());
  ASSERT_TRUE(closing.isDone());
  // The loop is not run again between close() and these checks, so close() may complete only once
  // the futures of the requests in flight are done.
  for (const auto& f : waiting) {
    ASSERT_TRUE(f.isDone());
    ASSERT_TRUE(httpFailure(f));
    EXPECT_EQ(httpFailure(f)->kind(), HttpErrorKind::cancelled);
  }
  // The handler would leave this request hanging if it got through, so a cancelled result shows
  // that the closed client turned it away itself.
  auto refused = finish(client.send(get(server.url("/any"))));
  ASSERT_TRUE(httpFailure(refused));
  EXPECT_EQ(httpFailure(refused)->kind(), HttpErrorKind::cancelled);
}

TEST_F(NetworkClientTest, ServerErrorsCarryTheirReplyAndMethodAndBodyReachTheServer) {
  PanelTestServer server;
  server.setHandler([](const kstest::SeenRequest&) { return Answer::json(503, R"({"message":"busy"})"); });
  files::NetworkHttpClient client;
  auto post = get(server.url("/passport/auth/login"));
  post.method = "POST";
  // The blanks around the p are the point of this body: trimming or rebuilding the JSON on the way
  // would change it and break the comparison below.
  post.body = R"({"password":" p "})";
  auto f = finish(client.send(post));
  ASSERT_TRUE(httpFailure(f));
  EXPECT_EQ(httpFailure(f)->kind(), HttpErrorKind::badResponse);
  // A 5xx is raised as a failure, yet the reply has to travel with it, because the panel's own
  // message is in the body.
  ASSERT_TRUE(httpFailure(f)->reply());
  EXPECT_EQ(httpFailure(f)->reply()->body, R"({"message":"busy"})");
  // One request also shows that the transport does not repeat a POST after a 503.
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].body, R"({"password":" p "})");  // the password is sent as typed
}

// A proxy that asks for credentials is a failure to connect, told with the connection sentence.
TEST_F(NetworkClientTest, AProxyThatAsksForCredentialsIsAFailureToConnect) {
  PanelTestServer proxy;
  proxy.setHandler([](const kstest::SeenRequest&) { return Answer{407, {{"Proxy-Authenticate", "Basic realm=\"p\""}}, {}}; });
  files::NetworkHttpClient client;
  // authority() cuts the URL down to host and port, which gives the "PROXY host:port" form that
  // findProxyFor also returns.
  const QString through = QStringLiteral("PROXY ") + QUrl(proxy.url("/")).authority();
  client.setProxyChooser([through](const QUrl&) { return through; });
  // The .invalid domain is reserved and resolves nowhere, so the name can't lead to a real server.
  // The 407 must not surface as badResponse, as it comes from the proxy and says nothing about the
  // panel.
  auto f = finish(client.send(get(QStringLiteral("http://panel.invalid/api/v1/user/info"))));
  ASSERT_TRUE(httpFailure(f));
  EXPECT_EQ(httpFailure(f)->kind(), HttpErrorKind::connectionError);
  const AppLocalizations& l10n = currentAppLocalizations();
  EXPECT_EQ(networkErrorMessage(*httpFailure(f), l10n), l10n.networkConnectionError());
}

TEST_F(NetworkClientTest, RedirectsKeepCredentialsOnlyWithinTheOrigin) {
  // Both servers run on the same machine and differ in their port, which is enough to make them
  // two origins. This one is declared first because the other's handler refers to it.
  PanelTestServer other;
  other.setHandler([](const kstest::SeenRequest&) { return Answer::json(200, "{}"); });
  PanelTestServer server;
  server.setHandler([&](const kstest::SeenRequest& r) {
    if (r.target == "/away") return Answer::redirect(302, other.url("/landing").toUtf8());
    if (r.target == "/here") return Answer::redirect(307, "/landing");
    return Answer::json(200, "{}");
  });
  files::NetworkHttpClient client;
  // The order fixes the indexes used below: server sees /away, then /here, then /landing, so
  // requests()[2] is the request that followed the redirect within the origin.
  for (const char* path : {"/away", "/here"}) {
    auto r = get(server.url(path));
    r.headers = {{"Authorization", "secret-token"}};
    auto f = finish(client.send(r));
    ASSERT_FALSE(f.hasError()) << path;
  }
  ASSERT_EQ(other.requests().size(), 1);
  EXPECT_FALSE(other.requests()[0].hasHeader("authorization"));
  ASSERT_EQ(server.requests().size(), 3);
  EXPECT_EQ(server.requests()[2].header("authorization"), "secret-token");
}

// Orders, checkouts, payments and ticket writes reach the panel at most once: a connection that
// drops after the panel read the request fails it, on a fresh or a reused connection, plain or TLS.
TEST_F(NetworkClientTest, WritesThatMustNotReplayReachThePanelOnceWhenTheConnectionDrops) {
  for (const bool tls : {false, true}) {
    // A new server and transport for each pass keep the request counts and open connections of the
    // plain pass out of the TLS pass.
    PanelTestServer server(tls);
    server.setHandler([](const kstest::SeenRequest& r) {
      if (r.target.endsWith("/drop")) return Answer{200, {}, {}, false, true};  // read, then close
      return Answer::json(200, R"({"data":true})");
    });
    files::NetworkHttpClient transport;
    transport.addTrustedRoots(kstest::testCa());
    panel::ApiService api(transport, {});
    api.restoreBaseUrl(server.url("/api/v1"));
    api.setToken(QStringLiteral("tok"));
    // Waits for the result and then keeps the loop running a little longer, because a replay could
    // reach the server after the caller already has its failure. The future may still be pending
    // if the guard time runs out, hence the isDone() checks at the callers.
    auto send = [&](const char* path, const QByteArray& method, bool noRetry, const QByteArray& body = "id=1&message=still%20slow") {
      panel::ApiRequest r;
      r.method = method;
      r.path = QString::fromLatin1(path);
      r.rawBody = body;
      r.contentType = "application/x-www-form-urlencoded";
      r.extras->noRetry = noRetry;
      auto f = rt::toFuture(api.send(r));
      kstest::pumpUntil([&] { return f.isDone(); }, kstest::kGuardMs);
      kstest::pump(300);  // time for a second copy to arrive
      return f;
    };
    // Compares the whole target including the base path, so each path in the table below is
    // counted on its own.
    auto arrivals = [&](const QByteArray& path) {
      return std::count_if(server.requests().begin(), server.requests().end(),
                           [&](const kstest::SeenRequest& r) { return r.target == "/api/v1" + path; });
    };
    // The body goes out whole when nothing drops, a long one too.
    const QByteArray longBody = "id=1&message=" + QByteArray(200'000, 'a');
    // This write succeeds and goes first, so the dropped ones after it can meet a connection that
    // is already open.
    auto saved = send("/user/ticket/save", "POST", true, longBody);
    ASSERT_TRUE(saved.isDone() && !saved.hasError()) << (tls ? "tls" : "plain");
    // Compared inside EXPECT_TRUE so that a mismatch prints the size received and not 200,000
    // letters.
    EXPECT_TRUE(server.requests().last().body == longBody) << server.requests().last().body.size();

    struct Write {
      const char* path;
      QByteArray method;
      bool noRetry;
    };
    // The rows differ in what could let a replay through: order/save leaves noRetry off and must
    // still arrive once, the GET and the PUT show that the rule is not tied to POST, and one path
    // lacks its leading slash.
    for (const Write& w : {Write{"/user/ticket/reply/drop", "POST", true}, Write{"/user/order/save/drop", "POST", false},
                           Write{"/user/order/checkout/drop", "POST", true}, Write{"public/ticket/drop", "PUT", true},
                           Write{"/shop/link/drop", "GET", true}}) {
      auto f = send(w.path, w.method, w.noRetry);
      ASSERT_TRUE(f.isDone()) << w.path;
      ASSERT_TRUE(f.hasError()) << w.path;
      try {
        // The account client has to turn the transport's failure into an ApiError; any other type
        // is reported as a test failure and the remaining rows still run.
        std::rethrow_exception(f.error());
      } catch (const panel::ApiError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::connectionError) << w.path;
      } catch (...) {
        ADD_FAILURE() << w.path << ": not an account request failure";
      }
      // The service adds the missing slash when it joins path and base, so "public/ticket/drop" is
      // looked up as "/public/ticket/drop".
      const QByteArray path = QByteArray(w.path).startsWith('/') ? QByteArray(w.path) : "/" + QByteArray(w.path);
      EXPECT_EQ(arrivals(path), 1) << w.path << (tls ? " over tls" : " plain");
    }
  }
}

// Connecting, sending the body and waiting for the answer each have their own time-out and
// their own failure kind; the one under test is tiny, the others far away.
TEST_F(NetworkClientTest, ConnectSendAndReceiveEachTimeOutAsTheirOwnKind) {
  const panel::ApiRequest plain;
  EXPECT_EQ(std::make_tuple(plain.connectTimeoutMs, plain.sendTimeoutMs, plain.receiveTimeoutMs), std::make_tuple(30000, 30000, 35000));
  const panel::ApiRequest interactive = panel::ApiService::withInteractiveTimeout({});
  EXPECT_EQ(std::make_tuple(interactive.connectTimeoutMs, interactive.sendTimeoutMs, interactive.receiveTimeoutMs),
            std::make_tuple(15000, 15000, 20000));
  constexpr qint64 kStalls = 64 << 20;  // more than the socket buffers hold: the upload stalls
  // Each row sets one time-out to 50 ms and the others to 60000 ms, which is beyond the 20000 ms
  // given to finish(). A request ended by the wrong timer therefore can't pass. The 1000-byte row
  // fits into the socket buffers, so its sending phase completes although the server never reads.
  struct Case {
    const char* name;
    const char* scheme;  // https: the TLS handshake never ends
    qint64 bodyBytes;
    bool once;
    qint64 connect, send, receive;
    HttpErrorKind kind;
  } cases[] = {
      {"connect", "https", 0, false, 50, 60000, 60000, HttpErrorKind::connectionTimeout},
      {"send", "http", kStalls, false, 60000, 50, 60000, HttpErrorKind::sendTimeout},
      {"send, once only", "http", kStalls, true, 60000, 50, 60000, HttpErrorKind::sendTimeout},
      {"receive", "http", 0, false, 60000, 60000, 50, HttpErrorKind::receiveTimeout},
      {"receive after a whole body", "http", 1000, true, 60000, 60000, 50, HttpErrorKind::receiveTimeout},
      {"receive, empty once-only body", "http", 0, true, 60000, 60000, 50, HttpErrorKind::receiveTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeafServer server;
    files::NetworkHttpClient client;
    files::HttpRequest r = get(server.url(c.scheme) + QStringLiteral("/user/ticket/save"));
    // A row without a body goes out as GET, so the "empty once-only body" row tests atMostOnce
    // where there is nothing to upload.
    r.method = c.bodyBytes ? "POST" : "GET";
    r.body = QByteArray(c.bodyBytes, 'a');
    r.atMostOnce = c.once;
    r.connectTimeoutMs = c.connect;
    r.sendTimeoutMs = c.send;
    r.receiveTimeoutMs = c.receive;
    auto f = finish(client.send(r), 20000);
    ASSERT_TRUE(httpFailure(f));
    EXPECT_EQ(httpFailure(f)->kind(), c.kind) << httpFailure(f)->message().toStdString();
    EXPECT_TRUE(httpFailure(f)->transient());
  }
  // The account client hands its send time-out to the transport.
  DeafServer server;
  files::NetworkHttpClient transport;
  panel::ApiService api(transport, {});
  api.restoreBaseUrl(server.url("http"));
  panel::ApiRequest r;
  r.method = "POST";
  r.path = QStringLiteral("/user/ticket/save");
  r.rawBody = QByteArray(kStalls, 'a');
  r.extras->noRetry = true;
  // The other two time-outs keep their defaults of 30000 and 35000 ms, longer than the 20000 ms
  // wait, so only a send time-out that really reached the transport can end this upload in time.
  r.sendTimeoutMs = 50;
  auto f = finish(api.send(r), 20000);
  ASSERT_TRUE(f.hasError());
  try {
    std::rethrow_exception(f.error());
  } catch (const panel::ApiError& e) {
    EXPECT_EQ(e.kind(), HttpErrorKind::sendTimeout) << e.message().toStdString();
  } catch (...) {
    ADD_FAILURE() << "not an account request failure: " << rt::errorText(f.error()).toStdString();
  }
}

TEST_F(NetworkClientTest, AccountRequestFailsOverFromAHostThatTimesOut) {
  PanelTestServer first, second;
  first.setHandler([](const kstest::SeenRequest&) { return Answer{200, {}, {}, true}; });
  second.setHandler([](const kstest::SeenRequest&) { return Answer::json(200, R"({"data":{"email":"a@b"}})"); });
  files::NetworkHttpClient transport;
  panel::ApiServiceHooks hooks;
  // The hook needs the service, but the service takes the hooks in its constructor. The pointer is
  // captured by reference and set right after construction, before any request can run the hook.
  panel::ApiService* self = nullptr;
  // Moves the service to the second host and reports it as available; the request that timed out
  // must then be sent again with the new base.
  hooks.checkAvailability = [&](bool) -> QCoro::Task<bool> {
    self->updateBaseUrl(second.url("/api/v1"));
    co_return true;
  };
  panel::ApiService api(transport, hooks);
  self = &api;
  api.restoreBaseUrl(first.url("/api/v1"));
  api.setToken(QStringLiteral("tok"));
  panel::ApiRequest r;
  r.path = QStringLiteral("/user/info");
  r.receiveTimeoutMs = 300;
  r.extras->retryCount = 3;  // replays spent: the next failure fails over
  auto f = rt::toFuture(api.send(r));
  kstest::pumpUntil([&] { return f.isDone(); }, kstest::kGuardMs);
  ASSERT_TRUE(f.isDone());
  ASSERT_FALSE(f.hasError()) << rt::errorText(f.error()).toStdString();
  EXPECT_EQ(f.get().body["data"]["email"], "a@b");
  ASSERT_EQ(second.requests().size(), 1);
  EXPECT_EQ(second.requests()[0].target, "/api/v1/user/info");
  // The token follows the request to the new host and is sent bare, with no scheme word in front.
  EXPECT_EQ(second.requests()[0].header("authorization"), "tok");
}

}  // namespace
