// The account client over a scripted transport on virtual time: URL forms, headers, replays,
// failover, the tunnel step, the request gate, the size guard and the failure texts.
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/l10n/app_localizations.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;
using files::HttpError;
using files::HttpReply;
using files::HttpRequest;

namespace {

// Answers each request with the script's reply or failure; keeps what it was sent.
class ScriptedTransport : public files::HttpClient {
 public:
  std::function<HttpReply(const HttpRequest&)> script;
  QList<HttpRequest> sent;
  QCoro::Task<HttpReply> get(QUrl, files::HttpHeaders) override { throw StateError(QStringLiteral("unused")); }
  QCoro::Task<HttpReply> send(HttpRequest request) override {
    sent.append(request);
    co_return script(request);
  }
  QByteArray header(int n, const QByteArray& name) const {
    for (const auto& [k, v] : sent.value(n).headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
  }
  bool hasHeader(int n, const QByteArray& name) const {
    for (const auto& [k, v] : sent.value(n).headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
};

HttpReply ok(const QByteArray& body = "{\"data\":1}", files::HttpHeaders headers = {}) { return {200, body, headers}; }
[[noreturn]] HttpReply refused() { throw HttpError(files::HttpErrorKind::connectionError, QStringLiteral("Connection refused")); }

class ApiServiceTest : public kstest::StateTest {
 protected:
  ScriptedTransport transport;
  QStringList stored;
  int resets = 0;
  bool ppanel = false;
  ApiServiceHooks hooks() {
    ApiServiceHooks h;
    h.isPpanel = [this] { return ppanel; };
    h.browserUserAgent = [] { return QStringLiteral("UA/1"); };
    h.storeBaseUrl = [this](const QString& v) { stored << v; };
    h.resetApiUrl = [this] { ++resets; };
    h.normalizePpanelBase = &normalizePpanelApiBase;
    return h;
  }
  template <class T>
  rt::Future<T> start(QCoro::Task<T> task) {
    auto f = rt::toFuture(std::move(task));
    loop->runUntilIdle();
    return f;
  }
  static QString failureText(const rt::Future<ApiReply>& f) { return ApiService::handleError(f.error(), QStringLiteral("Failed")); }
  static std::optional<ApiError> failure(const rt::Future<ApiReply>& f) {
    try {
      std::rethrow_exception(f.error());
    } catch (const ApiError& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
  static ApiRequest get(const QString& path) {
    ApiRequest r;
    r.path = path;
    return r;
  }
};

TEST_F(ApiServiceTest, JoinsBaseAndPathAndEncodesQueryValues) {
  ApiService api(transport, hooks());
  struct Case {
    QString base, path;
    QList<std::pair<QString, QString>> query;
    QString url;
  } cases[] = {
      {"https://h.example/api/v1", "/user/info", {}, "https://h.example/api/v1/user/info"},
      {"https://h.example/api/v1/", "//user//info", {}, "https://h.example/api/v1/user/info"},
      {"https://h.example/v1/", "public/user/info", {{"a b", "x&y=z/é"}}, "https://h.example/v1/public/user/info?a%20b=x%26y%3Dz%2F%C3%A9"},
      {"https://h.example/v1/", "public/../common/site/config", {}, "https://h.example/v1/common/site/config"},
      {"https://h.example/api/v1", "https://other.example/u.json", {}, "https://other.example/u.json"},
  };
  for (const Case& c : cases) {
    api.restoreBaseUrl(c.base);
    ApiRequest r = get(c.path);
    r.query = c.query;
    EXPECT_EQ(api.requestUrl(r).toString(QUrl::FullyEncoded), c.url) << c.path.toStdString();
  }
}

TEST_F(ApiServiceTest, BaseUrlFormsAndStoredPreference) {
  ApiService api(transport, hooks());
  api.updateBaseUrl(QStringLiteral("   "));
  EXPECT_EQ(api.clientBaseUrl(), QString());
  EXPECT_EQ(stored, QStringList{"   "});  // stored as given, not trimmed
  ppanel = true;
  api.ppanel().ppanelUserSubscribeId = 7;
  api.updateBaseUrl(QStringLiteral("https://p.example"));
  EXPECT_EQ(api.baseUrl(), QStringLiteral("https://p.example/v1/"));
  EXPECT_FALSE(api.ppanel().ppanelUserSubscribeId);  // a new base drops the PPanel caches
  api.ppanel().ppanelUserSubscribeId = 7;
  api.updateBaseUrl(QStringLiteral("https://p.example/v1"));  // the same base in normal form
  EXPECT_EQ(api.ppanel().ppanelUserSubscribeId, 7);
}

TEST_F(ApiServiceTest, TokenIsSentVerbatimAndOnlyWhenSet) {
  ApiService api(transport, hooks());
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  transport.script = [](const HttpRequest&) { return ok(); };
  start(api.send(get("/a")));
  api.setToken(QStringLiteral("raw-token"));
  start(api.send(get("/b")));
  ApiRequest noToken = get("https://updates.example/u.json");
  noToken.extras->noToken = true;
  start(api.send(noToken));
  ASSERT_EQ(transport.sent.size(), 3);
  EXPECT_FALSE(transport.hasHeader(0, "Authorization"));
  EXPECT_EQ(transport.header(1, "Authorization"), "raw-token");
  EXPECT_FALSE(transport.hasHeader(2, "Authorization"));
  EXPECT_EQ(transport.header(1, "User-Agent"), "UA/1");
  EXPECT_EQ(transport.header(1, "Accept"), "application/json");
}

TEST_F(ApiServiceTest, ReplaysTransientFailuresOfGetAfterGrowingPauses) {
  ApiService api(transport, hooks());
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  int calls = 0;
  transport.script = [&](const HttpRequest&) { return ++calls < 3 ? refused() : ok(); };
  auto f = start(api.send(get("/user/info")));
  EXPECT_EQ(calls, 1);
  loop->advance(999);
  EXPECT_EQ(calls, 1);
  loop->advance(1);
  EXPECT_EQ(calls, 2);  // first replay after 1 s
  loop->advance(1999);
  EXPECT_FALSE(f.isDone());
  loop->advance(1);
  ASSERT_TRUE(f.isDone());  // second replay after 2 more seconds
  EXPECT_EQ(f.get().status, 200);
  EXPECT_EQ(resets, 0);
}

TEST_F(ApiServiceTest, ReplayPolicyFollowsMethodAndExtras) {
  struct Case {
    const char* method;
    bool noRetry, allowRetry;
    int expectedSends;
  } cases[] = {{"POST", false, false, 1}, {"GET", true, false, 1}, {"POST", false, true, 4}, {"HEAD", false, false, 4}};
  for (const Case& c : cases) {
    ScriptedTransport t;
    t.script = [](const HttpRequest&) { return refused(); };
    ApiService api(t, hooks());
    api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
    ApiRequest r = get("/x");
    r.method = c.method;
    r.extras->noRetry = c.noRetry;
    r.extras->allowRetry = c.allowRetry;
    auto f = start(api.send(r));
    loop->advance(10000);
    ASSERT_TRUE(f.isDone());
    EXPECT_EQ(t.sent.size(), c.expectedSends) << c.method;
    if (c.expectedSends == 1) { EXPECT_EQ(failure(f)->kind(), files::HttpErrorKind::connectionError) << c.method; }
  }
}

TEST_F(ApiServiceTest, BadResponseIsNeverReplayedAndShowsThePanelMessage) {
  ApiService api(transport, hooks());
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  transport.script = [](const HttpRequest&) { return HttpReply{500, "{\"message\":\"余额不足\"}", {}}; };
  auto f = start(api.send(get("/user/order/save")));
  ASSERT_TRUE(f.hasError());
  EXPECT_EQ(transport.sent.size(), 1);
  EXPECT_EQ(failureText(f), QStringLiteral("余额不足"));  // the business error, not "server error"
}

TEST_F(ApiServiceTest, KeepsFailingEndsWithRetriesTextAfterFourFailovers) {
  ApiServiceHooks h = hooks();
  int tunnels = 0;
  h.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return false; };
  h.enableEmbeddedProxy = [&](QString) -> QCoro::Task<bool> {
    ++tunnels;
    co_return false;
  };
  ApiService api(transport, h);
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  transport.script = [](const HttpRequest&) { return refused(); };
  auto f = start(api.send(get("/user/info")));
  loop->advance(6000);
  ASSERT_TRUE(f.isDone());
  EXPECT_EQ(transport.sent.size(), 4);  // the request and three replays
  EXPECT_EQ(resets, 4);
  EXPECT_EQ(tunnels, 4);
  const auto e = failure(f);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind(), files::HttpErrorKind::unknown);
  EXPECT_EQ(e->cause(), currentAppLocalizations().requestFailedRetries(3));
  EXPECT_EQ(failureText(f), QStringLiteral("Failed: ") + currentAppLocalizations().unknownNetworkError());
  EXPECT_FALSE(api.failoverInProgress());
}

TEST_F(ApiServiceTest, FailoverSendsTheRequestToTheNewHost) {
  ApiServiceHooks h = hooks();
  ApiService* self = nullptr;
  h.checkAvailability = [&](bool force) -> QCoro::Task<bool> {
    EXPECT_TRUE(force);
    self->updateBaseUrl(QStringLiteral("https://second.example/api/v1"));
    co_return true;
  };
  ApiService api(transport, h);
  self = &api;
  api.restoreBaseUrl(QStringLiteral("https://first.example/api/v1"));
  api.setToken(QStringLiteral("t"));
  transport.script = [](const HttpRequest& r) { return r.url.host() == QLatin1String("first.example") ? refused() : ok(); };
  ApiRequest r = get("/user/info");
  r.extras->retryCount = 3;  // replays done: straight to the failover
  auto f = start(api.send(r));
  ASSERT_TRUE(f.isDone());
  EXPECT_EQ(f.get().status, 200);
  EXPECT_EQ(transport.sent.last().url.toString(), QStringLiteral("https://second.example/api/v1/user/info"));
  EXPECT_EQ(stored.last(), QStringLiteral("https://second.example/api/v1"));
}

TEST_F(ApiServiceTest, SameHostAfterRefreshGoesThroughTheTunnelOnce) {
  ApiServiceHooks h = hooks();
  QStringList probes;
  h.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return true; };
  h.findNextAvailableHost = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  h.enableEmbeddedProxy = [&](QString probe) -> QCoro::Task<bool> {
    probes << probe;
    co_return true;
  };
  ApiService api(transport, h);
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1/"));
  QList<bool> tunnelled;
  ApiRequest r = get("/user/info");
  transport.script = [&](const HttpRequest&) -> HttpReply { refused(); };
  r.extras->retryCount = 3;
  auto f = start(api.send(r));
  ASSERT_TRUE(f.isDone());
  EXPECT_EQ(probes, QStringList{"https://h.example/api/v1/guest/comm/config"});
  EXPECT_EQ(transport.sent.size(), 2);  // the request, then its tunnel copy; no second tunnel
  EXPECT_EQ(failure(f)->cause(), currentAppLocalizations().requestFailedRetries(3));
  EXPECT_FALSE(r.extras->embeddedProxyRetried);  // the caller's extras are not marked
}

TEST_F(ApiServiceTest, FailoverHoldsTheHostWhileItsTunnelStepRuns) {
  ApiServiceHooks h = hooks();
  h.checkAvailability = [](bool) -> QCoro::Task<bool> { co_return false; };
  std::vector<std::shared_ptr<rt::Completer<bool>>> tunnels;
  h.enableEmbeddedProxy = [&](QString) -> QCoro::Task<bool> {
    auto started = std::make_shared<rt::Completer<bool>>();
    tunnels.push_back(started);
    co_return co_await started->future();
  };
  ApiService api(transport, h);
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  transport.script = [](const HttpRequest&) -> HttpReply { refused(); };
  ApiRequest first = get("/user/info");
  first.extras->retryCount = 3;
  auto a = start(api.send(first));
  ASSERT_EQ(tunnels.size(), 1u);
  EXPECT_TRUE(api.failoverInProgress());  // the first failover is in its tunnel step
  ApiRequest second = get("/user/getSubscribe");
  second.extras->retryCount = 3;
  auto b = start(api.send(second));
  EXPECT_EQ(resets, 1);  // the second goes straight to the tunnel, the host is not reset again
  ASSERT_EQ(tunnels.size(), 2u);
  for (const auto& t : tunnels) t->complete(false);
  loop->runUntilIdle();
  ASSERT_TRUE(a.isDone() && b.isDone());
  EXPECT_EQ(failure(a)->cause(), currentAppLocalizations().requestFailedRetries(3));
  EXPECT_EQ(failure(b)->cause(), currentAppLocalizations().requestFailedRetries(3));
  EXPECT_FALSE(api.failoverInProgress());
}

TEST_F(ApiServiceTest, ReplySizeGuardAtTenMebibytes) {
  ApiService api(transport, hooks());
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  for (auto [length, passes] : {std::pair{"10485760", true}, std::pair{"10485761", false}, std::pair{"junk", true}}) {
    transport.script = [length = QByteArray(length)](const HttpRequest&) { return ok("{}", {{"Content-Length", length}}); };
    auto f = start(api.send(get("/x")));
    ASSERT_TRUE(f.isDone());
    EXPECT_EQ(!f.hasError(), passes) << length;
    if (!passes) { EXPECT_EQ(failure(f)->cause(), currentAppLocalizations().responseDataTooLarge()); }
  }
  EXPECT_EQ(transport.sent.size(), 3);  // the oversized reply is not replayed
}

TEST_F(ApiServiceTest, RequestGateBoundsGatedRequestsInArrivalOrder) {
  ApiService api(transport, hooks());
  std::vector<rt::Completer<int>> bodies(12);
  std::vector<rt::Future<int>> results;
  for (int i = 0; i < 12; ++i) {
    auto& c = bodies[i];
    results.push_back(start(api.executeRequest<int>([&c](files::CancelToken) -> QCoro::Task<int> { co_return co_await c.future(); })));
  }
  EXPECT_EQ(api.activeRequests(), 10);
  EXPECT_EQ(api.waitingRequests(), 2);
  bodies[3].complete(3);
  loop->runUntilIdle();
  EXPECT_EQ(api.activeRequests(), 10);
  EXPECT_EQ(api.waitingRequests(), 1);  // the eleventh took the slot, the twelfth still waits
  for (int i = 0; i < 12; ++i)
    if (i != 3) bodies[i].complete(i);
  loop->runUntilIdle();
  EXPECT_EQ(api.activeRequests(), 0);
  EXPECT_EQ(results[11].get(), 11);
}

TEST_F(ApiServiceTest, FailureTexts) {
  const auto& l10n = currentAppLocalizations();
  auto reply = [](int status, const char* body) {
    ApiReply r;
    r.status = status;
    r.body = Json::parse(body);
    return r;
  };
  struct Case {
    std::exception_ptr error;
    QString text;
  } cases[] = {
      {std::make_exception_ptr(ApiError(files::HttpErrorKind::badResponse, "HTTP status 403", reply(403, R"({"message":"no"})"))),
       l10n.loginStatusExpired()},
      {std::make_exception_ptr(ApiError(files::HttpErrorKind::badResponse, "HTTP status 422",
                                        reply(422, R"({"message":"The given data was invalid.","errors":{"email":["邮箱格式不正确"]}})"))),
       "The given data was invalid."},
      {std::make_exception_ptr(ApiError(files::HttpErrorKind::badResponse, "HTTP status 502", reply(502, R"({"data":null})"))),
       "Failed: HTTP status 502"},
      {std::make_exception_ptr(ApiError(files::HttpErrorKind::unknown, "", std::nullopt, "x")), "Failed: " + l10n.unknownNetworkError()},
      {std::make_exception_ptr(QStringLiteral("  panel says no ")), "panel says no"},
      {std::make_exception_ptr(std::runtime_error("boom")), "Failed: boom"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApiService::handleError(c.error, QStringLiteral("Failed")), c.text);
  EXPECT_EQ(ApiService::apiErrorFromBody(Json::parse(R"({"message":" ","msg":403})")), QStringLiteral("403"));
}

TEST_F(ApiServiceTest, CancelledRequestsAreNotReplayed) {
  ApiService api(transport, hooks());
  api.restoreBaseUrl(QStringLiteral("https://h.example/api/v1"));
  transport.script = [](const HttpRequest&) -> HttpReply { throw HttpError(files::HttpErrorKind::cancelled, QStringLiteral("cancelled")); };
  auto f = start(api.send(get("/x")));
  loop->advance(10000);
  EXPECT_EQ(transport.sent.size(), 1);
  EXPECT_EQ(failure(f)->kind(), files::HttpErrorKind::cancelled);
}

}  // namespace
