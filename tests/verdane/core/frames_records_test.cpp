#include "test_support.h"
#include "platform/base/async.h"
#include "verdane/core/core_method.h"
#include "verdane/core/events.h"
#include "verdane/core/handler.h"
#include "verdane/core/models/core_state_records.h"
#include "verdane/core/models/route_records.h"
#include "verdane/core/models/selection_records.h"
#include "verdane/core/models/setup_records.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

TEST(CoreMethodTable, WireNamesMembersAndLookup) {
  EXPECT_EQ(enumValues<CoreMethod>().size(), 64u);
  struct Case {
    CoreMethod m;
    const char* wire;
    const char* member;
  };
  for (auto c : {Case{CoreMethod::coreInit, "core.init", "coreInit"}, Case{CoreMethod::shareLinkEncode, "shareLink.encode", "shareLinkEncode"},
                 Case{CoreMethod::configValidateBytes, "config.validateBytes", "configValidateBytes"},
                 Case{CoreMethod::fileDelete, "file.delete", "fileDelete"}, Case{CoreMethod::message, "message", "message"}}) {
    EXPECT_EQ(wireName(c.m), c.wire);
    EXPECT_EQ(enumName(c.m), c.member);
    EXPECT_EQ(coreMethodFromWireName(c.wire), c.m);
  }
  for (const char* bad : {"Core.init", "core.Init", "nope", ""}) {
    try {
      coreMethodFromWireName(bad);
      FAIL() << bad;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.message(), "Unknown Core method");
      EXPECT_EQ(e.details()["name"], "name");
    }
  }
}

TEST(CoreFrames, RequestEncoding) {
  EXPECT_EQ(encodeFrame(CoreMethodCall{QString("1"), CoreMethod::coreGc, nullptr}), R"({"id":"1","method":"core.gc","arguments":null})");
  EXPECT_EQ(encodeFrame(CoreMethodCall{std::nullopt, CoreMethod::proxySelect, Json{{"a", 1}}}),
            R"({"method":"proxy.select","arguments":{"a":1}})");
}

TEST(CoreFrames, ReplyReading) {
  auto ok = CoreMethodResponse::fromJson(Json::parse(R"({"id":"1","result":1,"error":"text"})"));
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.result, 1);
  auto failed = CoreMethodResponse::fromJson(Json::parse(R"({"id":"1","error":{"code":"c","message":"m"}})"));
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code, "c");
  EXPECT_TRUE(failed.error->details.is_null());
  for (const char* bad : {R"({"error":{"code":5,"message":"m"}})", R"({"id":3})", R"({"file":1})"})
    EXPECT_THROW(CoreMethodResponse::fromJson(Json::parse(bad)), FormatError) << bad;
  for (const char* notObject : {"[1]", "\"x\"", "3"}) {
    try {
      decodeFrame(notObject);
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "Core transport data is not an object");
    }
  }
  EXPECT_TRUE(isPushFrame(decodeFrame(R"({"method":"message"})")));
  EXPECT_TRUE(isPushFrame(decodeFrame(R"({"method":5})")));
  EXPECT_FALSE(isPushFrame(decodeFrame(R"({"id":"1"})")));
  EXPECT_EQ(CoreMethodCall::fromJson(Json::parse(R"({"id":"9","method":"core.init"})")).method, CoreMethod::coreInit);
  EXPECT_EQ(CoreMethodResponse::fromJson(Json::parse(R"({"id":"1","result":null,"error":{"code":"c","message":"m"},"file":"f"})")).toJson().dump(),
            R"({"id":"1","result":null,"error":{"code":"c","message":"m","details":null},"file":"f"})");
}

TEST(CoreFailures, ClassifiersAndTextForm) {
  // Details print as their plain text form: a text unquoted, lists and maps item by item.
  const std::pair<CoreMethodException, const char*> texts[] = {
      {clientClosedError(), "CoreMethodException(transport_disconnected, Core RPC client is closed, null)"},
      {transportFailedError("pipe broke"), "CoreMethodException(transport_error, Core transport failed, pipe broke)"},
      {CoreMethodException("c", "m", Json::parse(R"({"path":"/x","tries":[1,2.5],"ok":true})")),
       "CoreMethodException(c, m, {path: /x, tries: [1, 2.5], ok: true})"},
  };
  for (const auto& [e, text] : texts) EXPECT_EQ(e.toString(), text);
  struct Case {
    std::exception_ptr e;
    LogLevel level;
    bool unanswered;
  };
  auto ex = [](const char* code) { return std::make_exception_ptr(CoreMethodException(code, "m")); };
  std::vector<Case> cases = {
      {std::make_exception_ptr(TimeoutError(timeoutMessage(CoreMethod::coreGc))), LogLevel::debug, true},
      {ex("transport_disconnected"), LogLevel::debug, true},
      {ex("transport_error"), LogLevel::debug, true},
      {ex("core_unavailable"), LogLevel::debug, true},
      {ex("no_response"), LogLevel::warning, true},
      {ex("empty_result"), LogLevel::warning, false},
      {ex("config_rejected"), LogLevel::warning, false},
      {std::make_exception_ptr(std::runtime_error("x")), LogLevel::warning, false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(coreFailureLogLevel(c.e), c.level) << failureText(c.e).toStdString();
    EXPECT_EQ(isUnansweredCoreError(c.e), c.unanswered) << failureText(c.e).toStdString();
  }
  EXPECT_EQ(timeoutMessage(CoreMethod::configSetup), "Core method config.setup timed out");
  EXPECT_EQ(unableToSendError(CoreMethod::coreGc, "x").message(), "Unable to send core.gc to Core");
  EXPECT_EQ(emptyResultError(CoreMethod::coreInitialized).message(), "Core answered core.initialized with nothing");
}

TEST(CoreWireRecords, ReadersAndWriters) {
  EXPECT_EQ(ChangeProxyResult::fromJson(Json::object()), (ChangeProxyResult{"", false}));
  EXPECT_THROW(ChangeProxyResult::fromJson(Json{{"changed", "yes"}}), FormatError);
  EXPECT_EQ(Delay::fromJson(Json{{"name", "a"}, {"url", "u"}, {"value", 120.7}}).value, 120);
  EXPECT_FALSE(Delay::fromJson(Json{{"name", "a"}, {"url", "u"}}).value);
  EXPECT_THROW(Delay::fromJson(Json{{"name", "a"}}), FormatError);
  EXPECT_NE((Delay{"a", "u", std::nullopt}), (Delay{"a", "u", 0}));
  EXPECT_EQ(TestDelayParams({"p", "u", 8000}).toJson().dump(), R"({"proxy-name":"p","test-url":"u","timeout":8000})");

  SetupParams s;
  EXPECT_EQ(s.toJson().dump(), R"({"selected-map":{},"options":{"test-url":"","skip-cert-verify":false,"delay-test-timeout":8000,"mitm-capture":false}})");
  s.base = SetupBase{"/p", "o"};
  EXPECT_EQ(s.toJson().begin().key(), "base");
  SetupParams a, b;
  a.selectedMap.insert("1", "x");
  a.selectedMap.insert("2", "y");
  b.selectedMap.insert("2", "y");
  b.selectedMap.insert("1", "x");
  EXPECT_EQ(a, b);

  auto base = ProfileBase::fromJson(Json{{"config", Json::object()}, {"digest", "d"}, {"proxies", 3.7}});
  EXPECT_EQ(base.proxies, 3);
  EXPECT_TRUE(base.matchRules.isEmpty());
  EXPECT_THROW(ProfileBase::fromJson(Json{{"config", Json::object()}}), FormatError);
  EXPECT_THROW(ProfileBase::fromJson(Json{{"config", Json::object()}, {"digest", "d"}, {"match-rules", {1}}}), FormatError);

  Json provider{{"name", "ads"}, {"type", "Rule"}, {"count", 12.0}, {"vehicle-type", "HTTP"}, {"update-at", "2025-03-01T10:00:00Z"},
                {"subscription-info", Json{{"Upload", 1024}, {"Total", 4096}}}};
  auto p = ExternalProvider::fromJson(provider);
  EXPECT_EQ(p.count, 12);
  EXPECT_FALSE(p.path);
  EXPECT_EQ(p.subscriptionInfo->download, 0);
  EXPECT_EQ(p.updatingKey(), "provider_ads");
  provider.erase("count");
  EXPECT_THROW(ExternalProvider::fromJson(provider), FormatError);
  provider["count"] = 1;
  provider["update-at"] = "not a date";
  EXPECT_THROW(ExternalProvider::fromJson(provider), FormatError);

  EXPECT_EQ(CoreMemoryStats::fromJson(Json{{"rss", 1.0e9}}).rss, 1000000000);
  EXPECT_THROW(CoreMemoryStats::fromJson(Json{{"rss", "1"}}), FormatError);
  EXPECT_THROW(ProxiesData::fromJson(Json{{"proxies", Json::object()}, {"all", {1}}}), FormatError);
  EXPECT_THROW(ProxiesData::fromJson(Json{{"proxies", Json::array()}, {"all", Json::array()}}), FormatError);
  EXPECT_EQ(*connectionIdOf(17), "17");
  EXPECT_EQ(*connectionIdOf("17"), "17");

  auto issues = issuesOf(Json::parse(R"([{"index":2,"message":"a"},{"index":"1","message":"x"},3,{"index":1.9,"message":"b"}])"));
  EXPECT_EQ(issues.size(), 2);
  EXPECT_EQ(issues.value(2), "a");
  EXPECT_EQ(issues.value(1), "b");
}

TEST(CoreRouteRecords, LenientPresenceStrictTypes) {
  EXPECT_EQ(RouteSnapshot::fromJson(Json::object()), (RouteSnapshot{0, 0, false}));
  EXPECT_EQ(RouteSnapshot::fromJson(Json{{"core-epoch", 2.9}, {"running", true}}), (RouteSnapshot{2, 0, true}));
  EXPECT_THROW(RouteSnapshot::fromJson(Json{{"route-version", "1"}}), FormatError);
  EXPECT_THROW(RouteCheck::fromJson(Json{{"held", {true, 1}}}), FormatError);
  auto r = OutboundIpResult::fromJson(Json{{"hits", Json::array({Json{{"host", "h"}, {"exit", "e"}}})}});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.hits.value(0).exit, "e");
  EXPECT_TRUE(r.toJson()["error"].is_null());
  EXPECT_THROW(OutboundIpResult::fromJson(Json{{"node-hits", {1}}}), FormatError);
  CheckRoutesParams p{{{RouteHit{"h", "p", "e"}}}};
  EXPECT_EQ(p.toJson().dump(), R"({"routes":[[{"host":"h","proxy":"p","exit":"e"}]]})");
  EXPECT_EQ(ServiceCheckItem::fromJson(Json{{"checked-at", 5}}).checkedAt, 5);
  // The service check's hits are what its routed probe sends back to verify the route.
  EXPECT_EQ(ServiceCheckItem::fromJson(Json{{"hits", Json::array({Json{{"host", "g"}, {"exit", "n1"}}})}}).hits.value(0).exit, "n1");
  EXPECT_THROW(ServiceCheckItem::fromJson(Json{{"hits", {"x"}}}), FormatError);
}

TEST(CoreEvents, ReadingPushArguments) {
  rt::TestLoop loop;
  QStringList lines;
  commonPrint().setConsoleLevel(LogLevel::silent);
  commonPrint().setSink([&](LogLevel, const QString& l) { lines << l; });
  EXPECT_EQ(coreEventsFromData(Json{{"type", "loaded"}, {"data", "x"}}).size(), 1);
  EXPECT_EQ(coreEventsFromData(Json::parse(R"([{"type":"loaded"},3,{"type":"crash"}])")).size(), 2);
  auto read = coreEventsFromData(Json::parse(R"([{"type":"Log"},{"type":"dns"}])"));
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].type, CoreEventType::dns);
  EXPECT_TRUE(lines.join("\n").contains("Unable to parse Core event: "));
  Json conn{{"id", "a"}, {"start", "2025-03-01T10:00:00Z"}, {"metadata", Json::object()}, {"chains", Json::array()}, {"rule", ""}, {"rulePayload", ""}};
  EXPECT_EQ(parseConnectionsEventData(Json::array({conn})), parseConnectionsEventData(Json{{"connections", Json::array({conn})}}));
  EXPECT_TRUE(parseConnectionsEventData(Json::array()).isEmpty());

  struct Listener : CoreEventListener {
    QStringList got;
    CoreEventListener* toRemove = nullptr;
    void onCrash(const QString& m) override {
      got << m;
      if (toRemove) coreEventManager().removeListener(toRemove);
    }
    void onGeoUpdate(const QString& t, bool u, bool skipped, const std::optional<QString>&) override {
      got << t + (skipped ? "+skipped" : "");
    }
    void onTraffic(const Json&) override { got << "traffic"; }
  } first, second;
  first.toRemove = &second;
  coreEventManager().addListener(&first);
  coreEventManager().addListener(&second);
  coreEventManager().sendEvent(CoreEvent{CoreEventType::crash, Json::object()});  // wrong shape: logged, nobody called
  coreEventManager().sendEvent(CoreEvent{CoreEventType::crash, "lost"});
  coreEventManager().sendEvent(CoreEvent{CoreEventType::geoUpdate, Json{{"type", "geoip"}, {"updating", true}}});
  coreEventManager().sendEvent(CoreEvent{CoreEventType::traffic, Json::array()});
  kstest::runUntilIdle(loop);
  EXPECT_EQ(first.got, QStringList({"lost", "geoip"}));
  EXPECT_EQ(second.got, QStringList({"lost"}));  // removed while that event was dispatched
  EXPECT_TRUE(lines.join("\n").contains("Unable to dispatch Core event crash: "));
  coreEventManager().removeListener(&first);
  commonPrint().setSink({});
}

}  // namespace
