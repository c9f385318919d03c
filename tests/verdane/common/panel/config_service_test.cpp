// The remote configuration rounds and the host search over scripted transports on virtual
// time: which source wins and when, the cache, reconciliation, error details, probes and reset.
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/common/panel/embedded_proxy.h"
#include "tests/support/log_capture.h"
#include "verdane/common/panel/oss_config_codec.h"
#include "tests/verdane/common/panel/config_rig.h"
#include "verdane/l10n/app_localizations.h"
#include <gtest/gtest.h>
#include <QUrlQuery>

using namespace ks;
using namespace ks::panel;
using files::HttpError;
using files::HttpErrorKind;
using files::HttpReply;
using files::HttpRequest;

namespace {

using kstest::configJson;
using kstest::ConfigServiceTest;
using kstest::kCommOk;
using kstest::Step;
using kstest::TimedTransport;

TEST_F(ConfigServiceTest, PrimaryAnswerIsAppliedAtOnceThenAgainWithItsHost) {
  make();
  source(0, {100, 200, configJson({"https://a.example"})});
  source(1, {50, 200, configJson({"https://b.example"})});
  host("a.example", {1000, 200, kCommOk});
  host("b.example", {5000, 200, kCommOk});
  auto f = start(svc->fetchConfig());
  loop->advance(60);  // the secondary answers first: the grace window starts, nothing applied
  EXPECT_FALSE(svc->remoteConfig());
  loop->advance(50);  // the primary answers: applied and returned before its host is validated
  ASSERT_TRUE(f.isDone());
  EXPECT_EQ(f.get().hosts, QStringList{"https://a.example"});
  EXPECT_EQ(currentHosts(), QStringList{"https://a.example"});
  EXPECT_FALSE(svc->availableHostUrl());
  loop->advance(1000);
  EXPECT_EQ(svc->availableHostUrl(), QStringLiteral("https://a.example/api/v1"));
  EXPECT_EQ(currentHosts(), QStringList{"https://a.example"});  // the secondary never displaced it
  EXPECT_TRUE(secure.count("cached_remote_config"));
  EXPECT_EQ(svc->lastRemoteConfigFetchAt(), 100);
}

TEST_F(ConfigServiceTest, SecondaryWinsAfterGraceAndALatePrimaryReplacesIt) {
  make();
  source(0, {10000, 200, configJson({"https://a.example"})});
  source(1, {100, 200, configJson({"https://b.example"})});
  host("a.example", {10, 200, kCommOk});
  host("b.example", {10, 200, kCommOk});
  auto f = start(svc->fetchConfig());
  loop->advance(200);  // the secondary's host validated meanwhile: applied then
  EXPECT_EQ(currentHosts(), QStringList{"https://b.example"});
  EXPECT_FALSE(f.isDone());
  loop->advance(4000);
  ASSERT_TRUE(f.isDone());
  EXPECT_EQ(f.get().hosts, QStringList{"https://b.example"});
  loop->advance(6000);  // the primary arrives after the round: applied on arrival
  EXPECT_EQ(currentHosts(), QStringList{"https://a.example"});
}

TEST_F(ConfigServiceTest, UnreachablePrimaryStaysCurrentWhileTheRoundReturnsTheReachableSecondary) {
  make();
  source(0, {10, 200, configJson({"https://a.example"})});
  source(1, {10, 200, configJson({"https://b.example"})});
  host("a.example", {0, 0, {}, HttpErrorKind::connectionError});
  host("b.example", {500, 200, kCommOk});
  // The primary's config arrives first; waiting for its host needs the caller to be slower.
  auto f = start(svc->fetchConfig());
  loop->advance(10);
  ASSERT_TRUE(f.isDone());  // the primary answered: returned at once
  EXPECT_EQ(currentHosts(), QStringList{"https://a.example"});
  loop->advance(600);
  EXPECT_EQ(currentHosts(), QStringList{"https://a.example"});  // index 0 is never displaced
}

TEST_F(ConfigServiceTest, EverySourceFailingSetsTheDistinctDetails) {
  make();
  source(0, {0, 404, {}});
  source(1, {0, 404, {}});
  auto f = start(svc->fetchConfig());
  ASSERT_TRUE(f.hasError());
  EXPECT_EQ(rt::errorText(f.error()), currentAppLocalizations().cannotGetConfig());
  EXPECT_EQ(svc->errorCode(), QStringLiteral("CONFIG_ERROR"));
  EXPECT_EQ(svc->configErrorDetail(), QStringLiteral("HTTP 404\nDNS TXT 无有效配置"));
  EXPECT_FALSE(svc->lastRemoteConfigFetchAt());

  sources.clear();
  make();
  auto none = start(svc->fetchConfig());
  ASSERT_TRUE(none.hasError());
  EXPECT_FALSE(svc->errorCode());
}

// The tunnel asks for a configuration when none is held; a failed fetch leaves it off, logged.
TEST_F(ConfigServiceTest, TunnelWithoutAConfigurationToFetchStaysOff) {
  make();
  source(0, {0, 404, {}});
  source(1, {0, 404, {}});
  int cores = 0;
  EmbeddedProxyHooks hooks;
  hooks.ensureRuntime = [&cores](Json, QString, QString) -> QCoro::Task<> {
    ++cores;
    co_return;
  };
  EmbeddedProxyService tunnel(hooks, svc.get());
  kstest::LogCapture log(LogLevel::warning);
  auto f = start(tunnel.enableFromRemoteConfig(QStringLiteral("https://h.example/api/v1/guest/comm/config")));
  ASSERT_TRUE(f.isDone());
  EXPECT_FALSE(f.get());
  EXPECT_FALSE(tunnel.enabled());
  EXPECT_EQ(cores, 0);
  EXPECT_TRUE(log.has(QStringLiteral("Enable embedded proxy failed: ") + currentAppLocalizations().cannotGetConfig()))
      << log.lines.join(u'\n').toStdString();
}

TEST_F(ConfigServiceTest, SourceFormsDnsTxtAndPayloadFailures) {
  make();
  const QByteArray aes = encodeOssAesPayload(QString::fromUtf8(configJson({"https://a.example"}))).toUtf8();
  struct Case {
    Step step;
    QString error;  // empty: a configuration
  } cases[] = {
      {{0, 200, aes}, {}},
      {{0, 200, "not a payload"}, "配置解密或解析失败"},
      {{0, 200, "{\"proxies\":7}"}, "配置字段解析失败"},
      {{0, 0, {}, HttpErrorKind::receiveTimeout}, "连接超时"},
      {{0, 200, QByteArray(ConfigService::kMaxConfigBytes + 1, ' ')}, "Config data too large, may cause memory overflow"},
  };
  for (const Case& c : cases) {
    secure.clear();
    sources = {"https://s0.example/c.json"};
    make();
    source(0, c.step);
    auto f = start(svc->fetchConfig());
    if (c.error.isEmpty()) {
      ASSERT_FALSE(f.hasError());
      EXPECT_EQ(f.get().hosts, QStringList{"https://a.example"});
    } else {
      ASSERT_TRUE(f.hasError());
      EXPECT_EQ(svc->configErrorDetail(), c.error);
    }
    loop->advance(20000);
  }
  sources = {"txt.example"};
  make();
  proxied.routes[kstest::kAliDns] = {0, 200, kstest::dohAnswer(configJson({"https://d.example"}))};
  auto f = start(svc->fetchConfig());
  ASSERT_FALSE(f.hasError());
  EXPECT_EQ(f.get().hosts, QStringList{"https://d.example"});
}

// A DNS-name source is read over DNS-over-HTTPS through the configuration client: the two
// domestic resolvers raced with 6 s time-outs, then the global one alone with 12 s.
TEST_F(ConfigServiceTest, DnsSourcesRaceTheDomesticResolversThenAskTheGlobalOne) {
  using kstest::dohAnswer;
  using kstest::kAliDns;
  using kstest::kCloudflare;
  using kstest::kDohPub;
  const QByteArray good = dohAnswer(configJson({"https://d.example"}));
  const Step hang{0, 0, {}, std::nullopt, true};
  struct Case {
    const char* name;
    Step ali, pub, global;
    rt::Millis globalAskedAt;  // -1: never asked
    rt::Millis doneAt;
    bool found;
  } cases[] = {
      {"a domestic answer wins while the other waits", hang, {100, 200, good}, {0, 200, good}, -1, 100, true},
      {"both domestic time out", hang, hang, {50, 200, good}, 6000, 6050, true},
      {"no such name, unreadable document", {0, 200, dohAnswer("{}", 3)}, {0, 200, dohAnswer(R"({"proxies":7})")},
       {0, 200, good}, 0, 0, true},
      {"every resolver times out", hang, hang, hang, 6000, 18000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sources = {"txt.example"};
    secure.clear();
    proxied = {};
    make();
    proxied.routes[kAliDns] = c.ali;
    proxied.routes[kDohPub] = c.pub;
    proxied.routes[kCloudflare] = c.global;
    const rt::Millis t0 = loop->now();
    auto f = start(svc->fetchConfig());
    rt::Millis askedAt = -1, doneAt = -1;
    for (rt::Millis t = 0; t <= 20000; t = loop->now() - t0) {
      if (askedAt < 0 && proxied.count(kCloudflare)) askedAt = t;
      if (f.isDone()) {
        doneAt = t;
        break;
      }
      loop->advance(50);
    }
    ASSERT_TRUE(f.isDone());
    EXPECT_EQ(askedAt, c.globalAskedAt);
    EXPECT_EQ(doneAt, c.doneAt);
    EXPECT_EQ(!f.hasError(), c.found);
    if (c.found) EXPECT_EQ(f.get().hosts, QStringList{"https://d.example"});
    else EXPECT_EQ(svc->configErrorDetail(), QStringLiteral("DNS TXT 无有效配置"));
    for (const HttpRequest& r : proxied.sent) {
      const bool global = r.url.host() == QLatin1String("cloudflare-dns.com");
      EXPECT_EQ(r.connectTimeoutMs, global ? 12000 : 6000);
      EXPECT_EQ(r.receiveTimeoutMs, global ? 12000 : 6000);
      EXPECT_EQ(QUrlQuery(r.url).query(QUrl::FullyEncoded), QStringLiteral("name=txt.example&type=TXT"));
      EXPECT_TRUE(r.cancel.has_value()) << "the service's cancel token";
      bool accept = false;
      for (const auto& [k, v] : r.headers) accept |= k.compare("accept", Qt::CaseInsensitive) == 0 && v == "application/dns-json";
      EXPECT_TRUE(accept);
    }
    loop->advance(60000);
  }
}

TEST_F(ConfigServiceTest, ConfigRequestsCarryNoCacheHeadersAndACacheBuster) {
  sources = {"https://s0.example/c.json?k=a%20b&_oss=1"};
  make();
  source(0, {0, 200, configJson({})});
  start(svc->fetchConfig());
  ASSERT_EQ(proxied.sent.size(), 1);
  const HttpRequest& r = proxied.sent[0];
  const QUrlQuery q(r.url);
  EXPECT_EQ(q.queryItemValue("k", QUrl::FullyDecoded), QStringLiteral("a b"));
  EXPECT_NE(q.queryItemValue("_oss"), QStringLiteral("1"));
  EXPECT_EQ(q.allQueryItemValues("_oss").size(), 1);
  auto header = [&](const QByteArray& n) {
    for (const auto& [k, v] : r.headers)
      if (k.compare(n, Qt::CaseInsensitive) == 0) return v;
    return QByteArray();
  };
  EXPECT_EQ(header("Cache-Control"), "no-cache");
  EXPECT_EQ(header("Pragma"), "no-cache");
  EXPECT_EQ(header("User-Agent"), "UA/2");
  EXPECT_TRUE(r.cancel.has_value());
  const struct {
    const char* url;
    const char* busted;
  } cases[] = {
      {"https://x.example/p?a=1&a=2&_oss=9", "https://x.example/p?a=1&_oss=42"},
      {"https://x.example/p?_oss=9&a=1#f", "https://x.example/p?_oss=42&a=1#f"},
      {"https://x.example/p", "https://x.example/p?_oss=42"},
  };
  for (const auto& c : cases) EXPECT_EQ(cacheBustedOssUrl(c.url, 42), QString::fromUtf8(c.busted)) << c.url;
}

TEST_F(ConfigServiceTest, CacheLoadsWithoutWritingAndEnsureSkipsRecentRounds) {
  secure["cached_remote_config"] = QString::fromUtf8(configJson({"https://c.example"}));
  make();
  auto loaded = start(svc->loadCachedRemoteConfig());
  EXPECT_TRUE(loaded.get());
  EXPECT_EQ(currentHosts(), QStringList{"https://c.example"});
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(proxied.sent.isEmpty());

  source(0, {0, 200, configJson({"https://c.example"})});
  start(svc->ensureOssConfigLoaded());  // no round has completed yet: forced
  EXPECT_EQ(proxied.count("s0.example/c.json"), 1);
  loop->advance(59000);
  start(svc->ensureOssConfigLoaded());
  EXPECT_EQ(proxied.count("s0.example/c.json"), 1);
  loop->advance(1000);
  start(svc->ensureOssConfigLoaded());
  EXPECT_EQ(proxied.count("s0.example/c.json"), 2);

  secure["cached_remote_config"] = "{damaged";
  make();
  EXPECT_FALSE(start(svc->loadCachedRemoteConfig()).get());
}

TEST_F(ConfigServiceTest, ForcedAndUnforcedCallersShareOrChainRounds) {
  make();
  source(0, {100, 200, configJson({})});
  auto a = rt::toFuture(svc->fetchConfig(false));
  auto b = rt::toFuture(svc->fetchConfig(true));  // waits for the unforced one, then its own
  auto c = rt::toFuture(svc->fetchConfig(false));
  loop->runUntilIdle();
  loop->advance(100);
  EXPECT_TRUE(a.isDone());
  EXPECT_EQ(proxied.count("s0.example/c.json"), 2);
  auto d = rt::toFuture(svc->fetchConfig(true));  // joins the forced round
  loop->advance(100);
  EXPECT_TRUE(b.isDone() && c.isDone() && d.isDone());
  EXPECT_EQ(proxied.count("s0.example/c.json"), 2);
}

TEST_F(ConfigServiceTest, ReconciliationKeepsOrClearsCachesAndHost) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {0, 200, configJson({"https://a.example"})});
  host("a.example", {0, 200, kCommOk});
  start(svc->fetchConfig());
  EXPECT_TRUE(svc->cachedCommConfig());
  const int version = svc->hostValidationVersion();

  // Equal document: applied and notified again, nothing cleared.
  const int before = notified;
  start(svc->fetchConfig(true));
  EXPECT_GT(notified, before);
  EXPECT_TRUE(svc->cachedCommConfig());

  // Changed list that still holds the validated host keeps it; the settings caches go.
  host("a.example", {100000, 200, kCommOk});
  source(0, {0, 200, configJson({"https://z.example", "https://a.example"}, ",\"SubPath\":\"x\"")});
  host("z.example", {100000, 200, kCommOk});
  start(svc->fetchConfig(true));
  EXPECT_EQ(svc->availableHostUrl(), QStringLiteral("https://a.example/api/v1"));
  EXPECT_FALSE(svc->cachedCommConfig());
  EXPECT_GE(svc->hostValidationVersion(), version);
}

TEST_F(ConfigServiceTest, HostSearchFirstSuccessWinsAndFailureDetails) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {0, 200, configJson({"https://a.example", "https://b.example", "https://c.example"})});
  host("a.example", {0, 0, {}, HttpErrorKind::connectionError});
  host("b.example", {0, 500, {}});
  host("c.example", {10, 0, {}, HttpErrorKind::badCertificate});
  start(svc->fetchConfig());
  loop->advance(100);
  EXPECT_EQ(svc->apiHostErrorDetail(), QStringLiteral("已尝试 3 个地址均失败，最近：证书校验失败"));
  // The round's own search and the discovery its first apply starts: the tunnel after every
  // direct failure of each.
  EXPECT_EQ(tunnelEnables, 6);

  host("b.example", {5, 200, "<html>not json</html>"});  // accepted, no settings
  host("c.example", {1, 200, kCommOk});
  // Whoever searched, the host listeners hear of the validation; an unlistened one does not.
  int validated = 0, gone = 0;
  svc->listenHostValidated([&] { ++validated; });
  svc->unlisten(svc->listenHostValidated([&] { ++gone; }));
  auto f = start(svc->findAvailableHost(true));
  loop->advance(10);
  EXPECT_EQ(f.get(), QStringLiteral("https://c.example/api/v1"));
  EXPECT_GE(validated, 1);
  EXPECT_EQ(gone, 0);
  EXPECT_EQ(api->baseUrl(), QStringLiteral("https://c.example/api/v1"));
  EXPECT_FALSE(svc->apiHostErrorDetail());

  auto none = start(svc->findAvailableHost(true, {"https://a.example/api/v1", "https://b.example/api/v1/",
                                                  "https://c.example/api/v1"}));
  EXPECT_EQ(none.get(), std::nullopt);
}

TEST_F(ConfigServiceTest, PpanelProbeRefusesAnErrorEnvelopeWithStatus200) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {0, 200, configJson({"https://p.example"}, ",\"type\":\"ppanel\"")});
  direct.routes["p.example/v1/common/site/config"] = {0, 200, "{\"code\":500,\"data\":{}}"};
  start(svc->fetchConfig());
  loop->advance(100);
  EXPECT_EQ(svc->apiHostErrorDetail(), QStringLiteral("HTTP 200"));
  direct.routes["p.example/v1/common/site/config"] = {0, 200, "{\"code\":200,\"data\":{\"site\":{\"x\":1}}}"};
  auto f = start(svc->checkAvailability(false));
  ASSERT_TRUE(f.get());
  EXPECT_EQ(svc->ppanelSiteData()->dump(), "{\"site\":{\"x\":1}}");
  EXPECT_TRUE(svc->cachedCommConfigIsPpanel());
  EXPECT_TRUE(svc->cachedApiUsesPpanelRoutes());
}

TEST_F(ConfigServiceTest, ValidationLivesUnderFiveMinutes) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {0, 200, configJson({"https://a.example"})});
  host("a.example", {0, 200, kCommOk});
  start(svc->fetchConfig());
  ASSERT_TRUE(svc->isHostReady());
  loop->advance(299999);
  EXPECT_TRUE(svc->isHostReady());
  const int probes = direct.count("a.example/api/v1/guest/comm/config");
  start(svc->findAvailableHost(false));
  EXPECT_EQ(direct.count("a.example/api/v1/guest/comm/config"), probes);  // fresh: no request
  loop->advance(1);
  EXPECT_FALSE(svc->isHostReady());
  start(svc->findAvailableHost(false));  // stale: one quick direct probe
  EXPECT_EQ(direct.count("a.example/api/v1/guest/comm/config"), probes + 1);
  EXPECT_EQ(direct.sent.last().connectTimeoutMs, 4000);
}

TEST_F(ConfigServiceTest, ResetDuringSearchDropsItsResultAndState) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {0, 200, configJson({"https://a.example"})});
  host("a.example", {1000, 0, {}, HttpErrorKind::connectionError});
  start(svc->fetchConfig());
  auto search = start(svc->findAvailableHost(true));
  svc->resetApiUrl();
  loop->advance(2000);
  EXPECT_EQ(search.get(), std::nullopt);
  EXPECT_FALSE(svc->apiHostErrorDetail());
  EXPECT_FALSE(svc->remoteConfig());
  EXPECT_FALSE(secure.count("cached_remote_config"));
  EXPECT_FALSE(svc->lastRemoteConfigFetchAt());
}

// Closing while a fetch round and its host discovery wait on a silent host: every request is
// cancelled and each task of the service has ended when close returns, so nothing of it resumes
// after its owner destroys it; later requests fail at once.
TEST_F(ConfigServiceTest, CloseEndsEveryTaskBeforeItReturns) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {0, 200, configJson({"https://a.example"})});
  host("a.example", Step{0, 0, {}, std::nullopt, true});
  auto round = start(svc->fetchConfig());
  auto search = start(svc->findAvailableHost(true));
  ASSERT_GT(direct.hanging, 0);
  ASSERT_FALSE(search.isDone());
  auto closing = start(svc->close());
  EXPECT_TRUE(closing.isDone());  // no time passed: the probes ended on their cancel
  EXPECT_EQ(direct.hanging, 0);
  EXPECT_TRUE(round.isDone());
  ASSERT_TRUE(search.isDone());
  EXPECT_EQ(search.get(), std::nullopt);
  const qsizetype sent = direct.sent.size() + proxied.sent.size();
  auto later = start(svc->checkAvailability(true));
  ASSERT_TRUE(later.isDone());
  EXPECT_FALSE(later.get());
  EXPECT_EQ(direct.sent.size() + proxied.sent.size(), sent);
  svc.reset();
  loop->advance(60000);
  loop->runUntilIdle();
}

TEST_F(ConfigServiceTest, AvailabilityCheckIsSingleFlightAndSetsCodes) {
  sources = {"https://s0.example/c.json"};
  make();
  source(0, {10, 200, configJson({"https://a.example"})});
  host("a.example", {0, 0, {}, HttpErrorKind::connectionError});
  auto a = rt::toFuture(svc->checkAvailability(true));
  auto b = rt::toFuture(svc->checkAvailability(true));
  loop->runUntilIdle();
  loop->advance(100);
  ASSERT_TRUE(a.isDone() && b.isDone());
  EXPECT_FALSE(a.get());
  EXPECT_FALSE(b.get());
  EXPECT_EQ(svc->errorCode(), QStringLiteral("API_HOST_ERROR"));

  svc->resetApiUrl();
  source(0, {0, 503, {}});
  auto c = start(svc->checkAvailability(true));
  EXPECT_FALSE(c.get());
  EXPECT_EQ(svc->errorCode(), QStringLiteral("CONFIG_ERROR"));
  EXPECT_EQ(svc->configErrorDetail(), QStringLiteral("HTTP 503"));
}

TEST(ConfigServiceRules, TextsAndSmallRules) {
  struct Case {
    QString in, out;
  } cases[] = {
      {"", "未知错误"},
      {"connect https://a.example/x failed", "connect failed"},
      {"host api.example.com: refused", "host refused"},
      {"错误 →  原因：  坏", "错误 原因 坏"},
      {"https://only.example", "未知错误"},
      // Unicode spaces are blanks; only ASCII letters and digits make a host name.
      {QString::fromUtf8("错误\u3000\u3000原因"), QString::fromUtf8("错误 原因")},
      {QString::fromUtf8("见 https://a.example/x\u3000重试"), QString::fromUtf8("见 重试")},
      {QString::fromUtf8("请求失败.Timeout"), QString::fromUtf8("请求失败.Timeout")},
      {QString::fromUtf8("失败 api.example.com/v1"), QString::fromUtf8("失败")},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeUserFacingError(c.in), c.out) << c.in.toStdString();
  EXPECT_TRUE(shouldForceOssNetworkEnsure(false, true, std::nullopt, 0));
  EXPECT_FALSE(shouldForceOssNetworkEnsure(false, true, 1000, 60999));
  EXPECT_TRUE(shouldForceOssNetworkEnsure(false, true, 1000, 61000));
  EXPECT_EQ(preferredOssSourceIndex({2, 1}, {0}), 1);
  EXPECT_EQ(preferredOssSourceIndex({}, {2, 0}), 0);
  EXPECT_EQ(preferredOssSourceIndex({}, {}), std::nullopt);
  EXPECT_EQ(httpErrorMessage(HttpError(HttpErrorKind::cancelled, "x")), QStringLiteral("请求已取消"));
  EXPECT_EQ(httpErrorMessage(HttpError(HttpErrorKind::badResponse, "x")), QStringLiteral("HTTP 错误"));
}

}  // namespace
