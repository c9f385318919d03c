// The dashboard's probes: the readers of the core's answers, the target order and the enabled
// targets, and both probes run through the container over a scripted core and route watch.
#include "tests/support/state_test.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/controller.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/checks_ip_quality.h"
#include "verdane/providers/checks_services.h"

using namespace ks;

namespace {

// Answers each core method from a table; an unlisted method is refused.
class TableCore : public core::CoreHandlerInterface {
 public:
  // Keyed by wire name. A handler receives the call's arguments, so it can check them as well as
  // answer.
  std::map<QString, std::function<Json(const Json&)>> answers;
  QList<std::pair<QString, Json>> calls;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json args, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    const QString name = core::wireName(method);
    // Recorded before the lookup, so refused calls are counted too.
    calls.append({name, args});
    auto it = answers.find(name);
    // Thrown inside a coroutine, so the caller meets it when it awaits the task.
    if (it == answers.end()) throw core::CoreMethodException(QStringLiteral("unsupported"), name);
    core::CoreValue v;
    v.json = it->second(args);
    co_return v;
  }
};

// A route watch that answers at once with the given running flag.
class ReadyTracker : public RouteTracker {
 public:
  explicit ReadyTracker(bool running) : running_(running) {}

 protected:
  // Sets fixed inputs where a tracker would be wired to providers, so the test needs no
  // visibility, start-up or core status of its own.
  void wireInputs(sc::Ref) override {
    inputs_.visible = true;
    inputs_.init = true;
    inputs_.core = CoreStatus::connected;
  }
  QCoro::Task<core::RouteSnapshot> watchRoute(bool watch) override {
    // Epoch 3 and route version 1 are also what the scripted probe replies carry, so those answers
    // belong to the route in force.
    co_return watch ? core::RouteSnapshot{3, 1, running_} : core::RouteSnapshot{};
  }

 private:
  bool running_;
};

// The two addresses stand for the two reply formats: key=value lines here, a JSON object for the
// next one.
const QString kTrace = QStringLiteral("https://www.cloudflare.com/cdn-cgi/trace");
const QString kCc = QStringLiteral("https://api.myip.com");

}  // namespace

TEST(ServiceChecks, TargetsAreOrderedByTheSettingsThenTheBuiltInOrder) {
  const auto values = enumValues<ServiceTarget>();
  const QList<ServiceTarget> all(values.begin(), values.end());
  // A new target changes this number and the other counts of 13 and 11 below.
  ASSERT_EQ(all.size(), 13);
  struct Case {
    QStringList ids;
    QList<ServiceTarget> first;
  } cases[] = {
      {{}, {}},
      {{"netflix", "google", "unknown", "netflix"}, {ServiceTarget::netflix, ServiceTarget::google}},
      {{"bilibili"}, {ServiceTarget::bilibili}},
  };
  for (const Case& c : cases) {
    // For netflix, google, unknown, netflix the unknown id is dropped and the repeat ignored. The
    // result is netflix, google and then the other 11 targets.
    const QList<ServiceTarget> got = orderServiceTargets(c.ids);
    ASSERT_EQ(got.size(), 13) << c.ids.join(',').toStdString();
    EXPECT_EQ(got.mid(0, c.first.size()), c.first);
    // Taking the named targets out of the enum's list leaves the remainder in built-in order,
    // which is what must follow them.
    QList<ServiceTarget> rest = all;
    for (ServiceTarget t : c.first) rest.removeOne(t);
    EXPECT_EQ(got.mid(c.first.size()), rest) << c.ids.join(',').toStdString();
  }
}

TEST(ServiceChecks, OutboundIpRepliesAreReadByTheirSourceAndUnreadableOnesGiveNone) {
  struct Case {
    const char* name;
    QString url;
    QString body;
    // An error outweighs the body: the last case carries a perfectly readable reply and still
    // gives none.
    std::optional<QString> error;
    std::optional<IpInfo> want;
  } cases[] = {
      {"trace", kTrace, "fl=1\nip=203.0.113.5\nloc=DE\n", std::nullopt, IpInfo{"203.0.113.5", "DE"}},
      {"trace without loc", kTrace, "ip=203.0.113.5\n", std::nullopt, std::nullopt},
      {"cc reader", kCc, R"({"ip":"198.51.100.7","cc":"JP"})", std::nullopt, IpInfo{"198.51.100.7", "JP"}},
      {"cc is a number", kCc, R"({"ip":"198.51.100.7","cc":81})", std::nullopt, std::nullopt},
      {"not an object", kCc, R"(["ip"])", std::nullopt, std::nullopt},
      {"unknown source", "https://elsewhere.example/ip", R"({"ip":"1.2.3.4","cc":"US"})", std::nullopt, std::nullopt},
      {"empty body", kCc, "", std::nullopt, std::nullopt},
      {"error", kCc, R"({"ip":"198.51.100.7","cc":"JP"})", QStringLiteral("timeout"), std::nullopt},
  };
  for (const Case& c : cases) {
    core::OutboundIpResult r;
    r.url = c.url;
    r.body = c.body;
    r.error = c.error;
    // The URL alone picks the reader, so well-formed JSON from an unlisted source gives nothing. A
    // country that is missing or is a number such as 81 voids the whole answer, address included.
    EXPECT_EQ(parseOutboundIp(r), c.want) << c.name;
  }
  QStringList urls;
  // The order is part of the check: the line-based source comes first and the one with the cc
  // field last.
  for (const auto& s : ipInfoSources()) urls << s.url;
  EXPECT_EQ(urls.size(), 8);
  EXPECT_EQ(urls.first(), kTrace);
  EXPECT_EQ(urls.last(), kCc);
}

// Each source's services answer in their own shape (trimmed to the fields that matter and one
// that does not): every one of them must give the address and its country, or the dashboard shows
// no exit address whenever that source is the one that answered.
TEST(ServiceChecks, EverySourceReadsTheReplyItsServiceGives) {
  const QString ip = QStringLiteral("203.0.113.9");
  // The field names mislead across services: "country" is a code in some replies and a full name
  // in others, "loc" is a country in the first reply but coordinates in another, and one service
  // nests the code under "location". A reader shared between sources could return "Japan" or
  // "35.6,139.7" as the country.
  const QHash<QString, QString> replies{
      {kTrace, "fl=1f1\nh=www.cloudflare.com\nip=203.0.113.9\nloc=JP\nwarp=off\n"},
      {"https://api.ip.sb/geoip", R"({"organization":"Example","ip":"203.0.113.9","country_code":"JP","country":"Japan"})"},
      {"https://ipinfo.io/json", R"({"ip":"203.0.113.9","city":"Tokyo","country":"JP","loc":"35.6,139.7"})"},
      {"https://ipapi.co/json", R"({"ip":"203.0.113.9","version":"IPv4","country":"JP","country_code":"JP"})"},
      {"https://ipwho.is/", R"({"ip":"203.0.113.9","success":true,"type":"IPv4","country":"Japan","country_code":"JP"})"},
      {"https://api.country.is", R"({"ip":"203.0.113.9","country":"JP"})"},
      {"https://api.ipapi.is",
       R"({"ip":"203.0.113.9","rir":"APNIC","is_datacenter":false,"location":{"country":"Japan","country_code":"JP"}})"},
      {kCc, R"({"ip":"203.0.113.9","country":"Japan","cc":"JP"})"},
  };
  const QList<IpInfoSource>& sources = ipInfoSources();
  // Equal sizes together with the lookup below mean that a source added or removed without its
  // reply fails the test.
  ASSERT_EQ(sources.size(), replies.size());
  for (const IpInfoSource& s : sources) {
    ASSERT_TRUE(replies.contains(s.url)) << s.url.toStdString() << " has no known reply shape";
    core::OutboundIpResult r;
    r.url = s.url;
    r.body = replies.value(s.url);
    EXPECT_EQ(parseOutboundIp(r), (IpInfo{ip, QStringLiteral("JP")})) << s.url.toStdString();
  }
}

TEST(ServiceChecks, CoreItemsBecomeChecksAndAnswers) {
  struct Case {
    QString status;
    // Kept only when it is a measurement: 0 for coming-soon and -1 for a timeout become no delay,
    // while the 5 of a failed probe stays.
    int64_t delay;
    QString region;
    // An unknown status such as "exploded" is read as failed instead of being rejected.
    ServiceProbeStatus want;
    std::optional<int64_t> wantDelay;
    // Blocked does not count as a failure: the probe got its answer, and the answer was no.
    bool failure;
    bool timedOut;
  } cases[] = {
      {"coming-soon", 0, "", ServiceProbeStatus::comingSoon, std::nullopt, false, false},
      {"available", 120, "US", ServiceProbeStatus::available, 120, false, false},
      {"blocked", 80, "CN", ServiceProbeStatus::blocked, 80, false, false},
      {"timeout", -1, "", ServiceProbeStatus::timeout, std::nullopt, true, true},
      {"exploded", 5, "", ServiceProbeStatus::failed, 5, true, false},
  };
  for (const Case& c : cases) {
    core::ServiceCheckItem item;
    item.name = QStringLiteral("github");
    item.status = c.status;
    item.delay = c.delay;
    item.region = c.region;
    // The first entry is the node that node() reports; the relay behind it must not be picked.
    item.chains = {QStringLiteral("hk-1"), QStringLiteral("relay")};
    item.coreEpoch = 4;
    item.routeVersion = 9;
    item.hits = {core::RouteHit{QStringLiteral("github"), QStringLiteral("Proxy"), QStringLiteral("hk-1")}};
    const ServiceCheck check = ServiceCheck::of(item);
    EXPECT_EQ(check.status, c.want) << c.status.toStdString();
    EXPECT_EQ(check.delay, c.wantDelay) << c.status.toStdString();
    EXPECT_EQ(check.region.has_value(), !c.region.isEmpty());
    EXPECT_FALSE(check.ip.has_value());
    EXPECT_EQ(check.node(), "hk-1");
    EXPECT_EQ(isFailedProbe(check.status), c.failure) << c.status.toStdString();
    // Wraps the check as the cache entry for its target, carrying over the route version and
    // whether it timed out.
    const ServiceAnswers answers = serviceAnswers(ServiceTarget::github, {{ServiceTarget::github, check}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.at(ServiceTarget::github).timedOut, c.timedOut);
    EXPECT_EQ(answers.at(ServiceTarget::github).routeVersion, std::optional<int64_t>(9));
    // The hits travel with the answer: without them a route change could never be verified.
    EXPECT_EQ(answers.at(ServiceTarget::github).hits.value(0).exit, "hk-1");
  }
  EXPECT_TRUE(serviceAnswers(ServiceTarget::github, {}).empty()) << "no check: the probe failed";
}

// The text form names the status by its wire id and the chain by its first node.
TEST(ServiceChecks, TextForm) {
  ServiceCheck check;
  check.status = ServiceProbeStatus::disallowedIsp;
  check.delay = 120;
  check.chains = {QStringLiteral("hk-1"), QStringLiteral("relay")};
  check.region = QStringLiteral("US");
  check.coreEpoch = 4;
  // The core epoch and the second chain entry are set but stay out of the text, and the address
  // that was never set prints as null.
  EXPECT_EQ(check.toString(), "ServiceCheck(disallowed-isp, delay: 120, node: hk-1, region: US, ip: null)");
  EXPECT_EQ(ServiceCheck{}.toString(), "ServiceCheck(failed, delay: null, node: null, region: null, ip: null)");
}

TEST(ServiceChecks, AnOutboundIpAnswerAlsoFeedsTheChainsFirstProxy) {
  core::OutboundIpResult r;
  r.url = kCc;
  r.body = R"({"ip":"198.51.100.7","cc":"JP"})";
  // The exit proxy comes first and the group that chose it second, so the extra answer is filed
  // under jp-1.
  r.chains = {QStringLiteral("jp-1"), QStringLiteral("Auto")};
  r.hits = {core::RouteHit{"a", "Auto", "jp-1"}};
  // Differs from hits in its second field, so the test can tell which of the two lists the extra
  // answer received.
  r.nodeHits = {core::RouteHit{"a", "jp-1", "jp-1"}};
  struct Case {
    QString key;
    // Asking for Auto gives answers for Auto and jp-1. Asking for jp-1 gives one answer, because
    // the chain's first proxy is already the key asked for.
    QStringList keys;
  } cases[] = {{"", {"", "jp-1"}}, {"jp-1", {"jp-1"}}, {"Auto", {"Auto", "jp-1"}}};
  for (const Case& c : cases) {
    const OutboundIpAnswers a = outboundIpAnswers(c.key, r);
    QStringList keys;
    for (const auto& [k, v] : a) keys << k;
    // Both lists are sorted, so only the set of keys counts.
    keys.sort();
    QStringList want = c.keys;
    want.sort();
    EXPECT_EQ(keys, want) << c.key.toStdString();
    // When jp-1 was itself asked for, its entry is the main answer and not the extra one, so the
    // check is skipped.
    if (a.count("jp-1") && c.key != "jp-1") {
      EXPECT_EQ(a.at("jp-1").hits, r.nodeHits);
      EXPECT_FALSE(a.at("jp-1").timedOut);
    }
  }
  // Without a body there is no address to share, so only the key asked for gets an answer.
  r.body.clear();
  EXPECT_EQ(outboundIpAnswers("", r).size(), 1u) << "no value: no second answer";
}

class ServiceProbes : public kstest::StateTest {
 protected:
  // Can be called again within a test as long as the previous container is gone, because it
  // replaces the controller that container points to.
  void start(bool running) {
    controller = std::make_unique<core::CoreController>(core);
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWith(routeTrackerProvider, [running] { return std::make_shared<ReadyTracker>(running); }),
        sc::overrideWithValue(appVisibleProvider, true),
        sc::overrideWithValue(core::coreHandlerProvider, controller.get())});
  }
  void TearDown() override {
    container.reset();
    StateTest::TearDown();
  }
  QStringList proxyNames(const QString& method) const {
    QStringList out;
    // The "?" marks a call without a proxy-name, so a missing argument cannot pass for an empty
    // one.
    for (const auto& [name, args] : core.calls)
      if (name == method) out << toQ(args.value("proxy-name", std::string("?")));
    return out;
  }
  // Declared in order of use: the controller refers to the core and the container to the
  // controller, so they are destroyed the other way round.
  TableCore core;
  std::unique_ptr<core::CoreController> controller;
  std::unique_ptr<sc::Container> container;
};

TEST_F(ServiceProbes, BothProbesAskThroughTheRouteInForce) {
  core.answers["probe.outboundIp"] = [](const Json& args) {
    // Each request carries all the sources at once, and the reply's url tells which of them
    // answered.
    EXPECT_EQ(args["urls"].size(), 8u);
    EXPECT_EQ(args["timeout"], 6000);
    return Json{{"url", kCc.toStdString()}, {"body", R"({"ip":"198.51.100.7","cc":"JP"})"}, {"chains", {"jp-1"}},
                {"core-epoch", 3}, {"route-version", 1}};
  };
  // The reply also holds an item whose name matches no target. It must be skipped without spoiling
  // the youtube result next to it.
  core.answers["probe.services"] = [](const Json& args) {
    EXPECT_EQ(args["timeout"], 10000);
    return Json::array({Json{{"name", "youtube"}, {"status", "available"}, {"delay", 40}, {"core-epoch", 3},
                             {"route-version", 1}},
                        Json{{"name", "not-a-target"}, {"status", "available"}}});
  };
  struct Case {
    bool running;
    QString ipProxy, serviceProxy;
  } cases[] = {{false, "DIRECT", "DIRECT"}, {true, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running ? "proxy running" : "proxy stopped");
    core.calls.clear();
    start(c.running);
    auto ip = container->notifier(outboundIpProbeProvider);
    auto services = container->notifier(serviceStatusProvider);
    // Watching is what starts a probe; until then neither notifier has called the core.
    ip->watch(QString());
    services->watch(ServiceTarget::youtube);
    loop->runUntilIdle();
    // The list holds exactly one name, so this also shows that the core was asked once.
    EXPECT_EQ(proxyNames("probe.outboundIp"), QStringList{c.ipProxy});
    EXPECT_EQ(proxyNames("probe.services"), QStringList{c.serviceProxy});
    const auto ipEntry = container->read(outboundIpProbeProvider).entryOf(QString());
    EXPECT_EQ(ipEntry.phase, ProbePhase::fresh);
    EXPECT_EQ(ipEntry.value, (IpInfo{"198.51.100.7", "JP"}));
    // The chain's proxy got the same value without a probe of its own.
    EXPECT_EQ(container->read(outboundIpProbeProvider).entryOf(QStringLiteral("jp-1")).value, ipEntry.value);
    const auto check = container->read(serviceStatusProvider).entryOf(ServiceTarget::youtube);
    EXPECT_EQ(check.phase, ProbePhase::fresh);
    ASSERT_TRUE(check.value.has_value());
    // The delay comes from the youtube item, which shows that the reply was matched to its target
    // by name.
    EXPECT_EQ(check.value->delay, std::optional<int64_t>(40));
    ip->unwatch(QString());
    services->unwatch(ServiceTarget::youtube);
    // Dropped before the next round, where start() replaces the controller it points to.
    container.reset();
  }
}

TEST_F(ServiceProbes, EnabledTargetsLeaveOutTheHiddenOnesButNeverAll) {
  start(false);
  struct Case {
    QStringList order, hidden;
    // Hiding google and netflix leaves 13 - 2 = 11 with github first, although netflix was ordered
    // to the front. Hiding all 13 falls back to the full list, so the dashboard is never left
    // empty.
    qsizetype enabled;
    ServiceTarget first;
  } cases[] = {
      {{}, {}, 13, ServiceTarget::google},
      {{"netflix"}, {"google", "netflix"}, 11, ServiceTarget::github},
      {{}, {}, 13, ServiceTarget::google},
  };
  // Built from the enum, so the hide-everything case also covers targets added later.
  QStringList everything;
  for (ServiceTarget t : enumValues<ServiceTarget>()) everything << serviceTargetId(t);
  cases[2].hidden = everything;
  // Keeps the provider alive across the cases, so each settings change has to reach a value that
  // was already computed.
  auto sub = container->listen(enabledServiceTargetsProvider, [](const auto&, const auto&) {});
  for (const Case& c : cases) {
    container->notifier(appSettingProvider)->update([&](AppSettingProps a) {
      a.serviceOrder = c.order;
      a.disabledServices = c.hidden;
      return a;
    });
    loop->runUntilIdle();
    // Read only after the loop is idle, when the settings change has been passed on.
    const QList<ServiceTarget> enabled = container->read(enabledServiceTargetsProvider);
    EXPECT_EQ(enabled.size(), c.enabled) << c.hidden.join(',').toStdString();
    EXPECT_EQ(enabled.value(0), c.first);
  }
  // Everything is still hidden at this point, yet the full target list is unaffected: hiding
  // narrows only the enabled list.
  EXPECT_EQ(container->read(serviceTargetsProvider).size(), 13);
  EXPECT_EQ(container->read(shownServiceCountProvider), 2);
  // 300 seconds are five minutes between attempts after a failure; the 259200 below are 3 * 86400,
  // a maximum age of three days.
  EXPECT_EQ(container->read(ipQualityFailureCooldownProvider), std::chrono::seconds(300));
  EXPECT_EQ(container->read(ipQualityMaxAgeProvider), std::chrono::seconds(259200));
  // The provider is made anew on each call but compares by its argument, so equal addresses lead
  // to the same cell and different ones to separate cells.
  EXPECT_EQ(ipQualityProvider(QStringLiteral("1.2.3.4")), ipQualityProvider(QStringLiteral("1.2.3.4")));
  EXPECT_NE(ipQualityProvider(QStringLiteral("1.2.3.4")), ipQualityProvider(QStringLiteral("1.2.3.5")));
  // The argument is part of the name, which tells the cells of different addresses apart.
  EXPECT_EQ(sc::nameOf(ipQualityProvider(QStringLiteral("1.2.3.4"))), "ipQualityProvider(1.2.3.4)");
}
