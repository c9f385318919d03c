/*
 * Runs providers that depend on the core inside a test container, with the core replaced by canned
 * answers, and checks what they yield and how often they ask. A fixture test fills in the canned
 * results or refusals, builds a container from the fixture's overrides, listens to the providers
 * and settles the loop before it reads values or call counts. The canned core belongs to the
 * fixture and outlives the containers, so its answers can be swapped between two settles. The test
 * of provider keys needs no loop, as it reads just what the providers declare.
 */
#include "verdane/core/core_provider.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "platform/runtime/runtime.h"
#include <gtest/gtest.h>
#include <map>

using namespace ks;
using namespace ks::core;

namespace {

// Answers each method with a fixed result and counts the calls.
class CannedCore : public CoreHandlerInterface {
 public:
  // Keyed by wire name, such as "rule.list". A method with no entry here or in refusals makes
  // invokeMethod throw, so an unplanned call gives the provider an error instead of a value.
  std::map<QString, Json> results;
  std::map<QString, QString> refusals;  // method -> the core's error code
  std::map<QString, int> calls;
  // Holds the arguments in call order across methods, including those of refused calls, so last()
  // belongs to the newest call.
  QList<Json> sentArguments;
  // Counts and records the call before deciding its outcome, so a refused call shows up in calls
  // too; the test of failed reads relies on that. A refusal wins over a result stored under the
  // same name. As this is a coroutine, the exceptions surface when the task is awaited.
  QCoro::Task<CoreValue> invokeMethod(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds>,
                                      CoreResultModel) override {
    const QString name = wireName(method);
    ++calls[name];
    sentArguments << arguments;
    if (auto r = refusals.find(name); r != refusals.end()) throw CoreMethodException(r->second, QStringLiteral("refused"));
    auto it = results.find(name);
    if (it == results.end()) throw StateError(QStringLiteral("unexpected call ") + name);
    CoreValue v;
    v.json = it->second;
    co_return v;
  }
};

class StateProviders : public ::testing::Test {
 protected:
  void SetUp() override { loop = std::make_unique<rt::TestLoop>(); }
  // Runs after the test body, so the containers declared there are already gone, while core and
  // controller still exist.
  void TearDown() override { loop.reset(); }
  // Worker results can queue loop work, and loop work can start new worker jobs, so one idle round
  // proves little. The loop ends after two idle rounds in a row: runUntilIdle results of 3, 0, 0
  // take quiet through 0, 1, 2, and a nonzero result in between starts the count again.
  void settle() {
    for (int quiet = 0; quiet < 2;) {
      loop->waitForWorkers();
      quiet = loop->runUntilIdle() == 0 ? quiet + 1 : 0;
    }
  }
  // The override takes the controller's address, so containers built from this list must not
  // outlive the fixture.
  std::vector<sc::Override> overrides(QList<Profile> profiles = {}) {
    return {sc::overrideWithValue(coreHandlerProvider, &controller),
            sc::overrideWithValue(profilesProvider, std::move(profiles))};
  }
  std::unique_ptr<rt::TestLoop> loop;
  CannedCore core;
  // Built from core, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  CoreController controller{core};
};

// The custom proxy list fed by a test's stream instead of the database.
class StreamedCustomProxies final : public CustomProxies {
 public:
  explicit StreamedCustomProxies(rt::Stream<QList<CustomProxy>> rows) : rows_(std::move(rows)) {}
  // Subscribes to the stream and waits for its first list, which becomes the built value. Later
  // lists bypass the finished build and go through setValue.
  QCoro::Task<QList<CustomProxy>> build(sc::Ref ref) override {
    auto self = guard();
    auto first = std::make_shared<rt::Completer<QList<CustomProxy>>>();
    auto sub = std::make_shared<rt::StreamSubscription>(rows_.listen([this, self, first](const QList<CustomProxy>& v) {
      // The callback holds a bare this, so the guard has to be tested before setValue is reached.
      if (!self) return;
      if (!first->isCompleted()) first->complete(v);
      else setValue(v);
    }));
    // The dispose callback shares ownership of the subscription, which keeps it alive after build
    // has returned and cancels it on disposal.
    ref.onDispose([sub] { sub->cancel(); });
    auto f = first->future();
    co_return co_await f;
  }

 private:
  rt::Stream<QList<CustomProxy>> rows_;
};

Profile profile(int64_t id, ProfileType type) {
  Profile p = Profile::normal(id, QStringLiteral("p"));
  p.type = type;
  return p;
}

}  // namespace

TEST(StateProviderKeys, KindsLifetimesAndRetries) {
  using sc::ProviderKind;
  // One row of what a provider declares; the actual and the expected table are compared by index,
  // so their order and length must match. noRetry is a comparison of function addresses: another
  // policy with the same effect would read as false.
  struct Case {
    QString name;
    ProviderKind kind;
    bool autoDispose;
    bool noRetry;
  };
  const Case cases[] = {
      {sc::nameOf(activeRulesProvider), sc::kindOf(activeRulesProvider), sc::isAutoDispose(activeRulesProvider),
       sc::retryOf(activeRulesProvider) == &sc::noRetry},
      {sc::nameOf(customGroupNamesProvider), sc::kindOf(customGroupNamesProvider),
       sc::isAutoDispose(customGroupNamesProvider), sc::retryOf(customGroupNamesProvider) == &sc::noRetry},
      {sc::nameOf(vpnRouteAddressProvider), sc::kindOf(vpnRouteAddressProvider),
       sc::isAutoDispose(vpnRouteAddressProvider), sc::retryOf(vpnRouteAddressProvider) == &sc::noRetry},
      {sc::nameOf(vpnOptionsProvider), sc::kindOf(vpnOptionsProvider), sc::isAutoDispose(vpnOptionsProvider),
       sc::retryOf(vpnOptionsProvider) == &sc::noRetry},
      {sc::nameOf(customProxyCoreErrorsProvider), sc::kindOf(customProxyCoreErrorsProvider),
       sc::isAutoDispose(customProxyCoreErrorsProvider), sc::retryOf(customProxyCoreErrorsProvider) == &sc::noRetry},
      {sc::nameOf(enabledMitmModulesProvider), sc::kindOf(enabledMitmModulesProvider),
       sc::isAutoDispose(enabledMitmModulesProvider), sc::retryOf(enabledMitmModulesProvider) == &sc::noRetry},
      {sc::nameOf(profileMatchTargetProvider(7)), sc::kindOf(profileMatchTargetProvider(7)),
       sc::isAutoDispose(profileMatchTargetProvider(7)), sc::retryOf(profileMatchTargetProvider(7)) == &sc::noRetry},
      {sc::nameOf(mitmBodyProvider(MitmBodyKey{5, "text/html", true})),
       sc::kindOf(mitmBodyProvider(MitmBodyKey{5, "text/html", true})),
       sc::isAutoDispose(mitmBodyProvider(MitmBodyKey{5, "text/html", true})),
       sc::retryOf(mitmBodyProvider(MitmBodyKey{5, "text/html", true})) == &sc::noRetry},
  };
  const Case expected[] = {
      {"activeRulesProvider", ProviderKind::future, false, true},
      {"customGroupNamesProvider", ProviderKind::stream, true, false},
      {"vpnRouteAddressProvider", ProviderKind::future, false, false},
      {"vpnOptionsProvider", ProviderKind::future, false, false},
      {"customProxyCoreErrorsProvider", ProviderKind::future, true, true},
      {"enabledMitmModulesProvider", ProviderKind::future, true, false},
      {"profileMatchTargetProvider(7)", ProviderKind::future, true, true},
      {"mitmBodyProvider(5, contentType: text/html, response: true)", ProviderKind::future, true, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].name, expected[i].name);
    EXPECT_EQ(cases[i].kind, expected[i].kind) << expected[i].name.toStdString();
    EXPECT_EQ(cases[i].autoDispose, expected[i].autoDispose) << expected[i].name.toStdString();
    EXPECT_EQ(cases[i].noRetry, expected[i].noRetry) << expected[i].name.toStdString();
  }
  EXPECT_EQ(clashConfigProvider.toString(), "clashConfigProvider");
  EXPECT_EQ(profileMatchTargetProvider(7), profileMatchTargetProvider(7));
  // Two separately built keys for 7 must be equal and also hash alike, or a hashed lookup would
  // miss the existing entry.
  EXPECT_EQ(profileMatchTargetProvider(7).hashCode(), profileMatchTargetProvider(7).hashCode());
  EXPECT_NE(profileMatchTargetProvider(7), profileMatchTargetProvider(8));
  // Each pair differs in one field, first the response flag, then the content type, so both are
  // shown to count in the comparison.
  EXPECT_NE(mitmBodyProvider(MitmBodyKey{5, "a", true}), mitmBodyProvider(MitmBodyKey{5, "a", false}));
  EXPECT_NE(mitmBodyProvider(MitmBodyKey{5, "a", true}), mitmBodyProvider(MitmBodyKey{5, "b", true}));
}

TEST_F(StateProviders, EqualKeysShareOneComputation) {
  core.results["profile.base"] = Json{{"config", Json::object()}, {"digest", "d"}, {"match-rules", {"MATCH,Proxy"}}};
  sc::Container c(overrides({profile(7, ProfileType::file), profile(8, ProfileType::custom)}));
  auto a = c.listen(profileMatchTargetProvider(7), [](const auto&, const auto&) {});
  auto b = c.listen(profileMatchTargetProvider(7), [](const auto&, const auto&) {});
  auto custom = c.listen(profileMatchTargetProvider(8), [](const auto&, const auto&) {});
  settle();
  // The single call covers three listeners: the two on key 7 share it, and the custom profile 8
  // asks nothing.
  EXPECT_EQ(core.calls["profile.base"], 1);
  EXPECT_EQ(c.read(profileMatchTargetProvider(7)).requireValue(), QStringLiteral("Proxy"));
  EXPECT_EQ(c.read(profileMatchTargetProvider(8)).requireValue(), std::nullopt);
}

TEST_F(StateProviders, OutboundsComeFromTheCoreExceptForCustomProfiles) {
  // The core sends proxy-providers as an object, but the parsed config keeps its keys: "p1" and
  // "p2" come back as a list and are written out as an array.
  core.results["profile.outbounds"] =
      Json{{"proxy-providers", {{"p1", {{"type", "http"}}}, {"p2", {{"type", "file"}}}}}, {"rules", {"MATCH,DIRECT"}}};
  sc::Container c(overrides({profile(1, ProfileType::url), profile(2, ProfileType::custom)}));
  auto a = c.listen(clashConfigProvider(1), [](const auto&, const auto&) {});
  auto b = c.listen(clashConfigProvider(2), [](const auto&, const auto&) {});
  auto missing = c.listen(clashConfigProvider(3), [](const auto&, const auto&) {});
  settle();
  const ClashConfig read = c.read(clashConfigProvider(1)).requireValue();
  EXPECT_EQ(read.proxyProviders, (QStringList{"p1", "p2"}));
  EXPECT_EQ(read.toJson()["proxy-providers"], (Json{"p1", "p2"}));
  EXPECT_EQ(read.rules.size(), 1);
  EXPECT_EQ(c.read(clashConfigProvider(2)).requireValue(), ClashConfig::empty());
  EXPECT_TRUE(c.read(clashConfigProvider(3)).isData());  // no such profile: the core is asked
  EXPECT_EQ(core.calls["profile.outbounds"], 2);
}

// A refused or failed outbounds read is asked once and stays failed; only a new member asks again.
TEST_F(StateProviders, AFailedOutboundsReadIsNotRetried) {
  for (const char* code : {"config_rejected", "transport_error", "no_response"}) {
    SCOPED_TRACE(code);
    // The canned core is shared by the three rounds, so without this the second round would count
    // 2 calls.
    core.calls.clear();
    core.refusals["profile.outbounds"] = QString::fromLatin1(code);
    sc::Container c(overrides({profile(1, ProfileType::url)}));
    auto a = c.listen(clashConfigProvider(1), [](const auto&, const auto&) {});
    settle();
    // Twelve steps with a settle after each give a scheduled retry the chance to run and show up
    // in the count.
    for (int i = 0; i < 12; ++i) {
      loop->advance(10000);
      settle();
    }
    EXPECT_EQ(core.calls["profile.outbounds"], 1);
    EXPECT_TRUE(c.read(clashConfigProvider(1)).hasError());
  }
}

TEST_F(StateProviders, ActiveRulesAreReadAgainWhenTheCoreConnects) {
  core.results["rule.list"] = Json{{"rules", Json::array()}};
  sc::Container c(overrides());
  auto sub = c.listen(activeRulesProvider, [](const auto&, const auto&) {});
  settle();
  EXPECT_EQ(core.calls["rule.list"], 1);
  const CoreStatus steps[] = {CoreStatus::connecting, CoreStatus::connected, CoreStatus::connected,
                              CoreStatus::disconnected};
  for (CoreStatus s : steps) {
    c.notifier(coreStatusProvider)->setValue(s);
    // Settling after each step lets the provider see the statuses one by one instead of just the
    // last.
    settle();
  }
  // One initial read plus one for the change to connected; connecting, the repeated connected and
  // disconnected add none.
  EXPECT_EQ(core.calls["rule.list"], 2);
}

TEST_F(StateProviders, EachProxyDefinitionIsValidatedOnce) {
  // The index is a position in the array sent to the core, not a proxy id: 1 is the second of
  // {good, bad}, so the message lands on id 2.
  core.results["proxy.validate"] = Json::array({Json{{"index", 1}, {"message", "bad cipher"}}});
  rt::StreamController<QList<CustomProxy>> stored;
  auto o = overrides();
  // The factory captures stored by reference, so stored has to be declared before the container.
  o.push_back(sc::overrideWith(customProxiesProvider,
                               [&stored] { return std::make_shared<StreamedCustomProxies>(stored.stream()); }));
  sc::Container c(o);
  auto sub = c.listen(customProxyCoreErrorsProvider, [](const auto&, const auto&) {});
  CustomProxy good{1, Json{{"name", "a"}, {"type", "ss"}}, {}, {}};
  CustomProxy bad{2, Json{{"name", "b"}, {"type", "ss"}}, {}, {}};
  stored.add({good, bad});
  settle();
  EXPECT_EQ(valueText(c.read(customProxyCoreErrorsProvider).requireValue()), "{2: bad cipher}");
  CustomProxy added{3, Json{{"name", "c"}, {"type", "ss"}}, {}, {}};
  // The core now reports no errors, so the message still shown for id 2 below must come from the
  // first call.
  core.results["proxy.validate"] = Json::array();
  stored.add({good, bad, added});
  settle();
  EXPECT_EQ(core.calls["proxy.validate"], 2);
  EXPECT_EQ(core.sentArguments.last()["proxies"].size(), 1u);  // only the new definition
  EXPECT_EQ(valueText(c.read(customProxyCoreErrorsProvider).requireValue()), "{2: bad cipher}");
  // Two equal new definitions are both sent, in list order, and share the verdict.
  CustomProxy twin1{4, Json{{"name", "d"}, {"type", "ss"}}, {}, {}};
  CustomProxy twin2{5, Json{{"type", "ss"}, {"name", "d"}}, {}, {}};
  // Index 1 names twin2 alone, yet ids 4 and 5 both end up with the message because their
  // definitions are equal, even with the fields given in another order.
  core.results["proxy.validate"] = Json::array({Json{{"index", 1}, {"message", "no server"}}});
  stored.add({good, bad, added, twin1, twin2});
  settle();
  EXPECT_EQ(core.calls["proxy.validate"], 3);
  EXPECT_EQ(core.sentArguments.last()["proxies"].size(), 2u);
  EXPECT_EQ(valueText(c.read(customProxyCoreErrorsProvider).requireValue()), "{2: bad cipher, 4: no server, 5: no server}");
}
