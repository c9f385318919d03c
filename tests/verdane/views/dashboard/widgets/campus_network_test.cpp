// Campus network mode: finding hosts in the remote list and the profile text, the resolver race
// and its batches, and enabling, disabling and refreshing against stored state.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "tests/support/state_test.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/dashboard/widgets/campus_network_card.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/campus_hosts.h"
#include "verdane/providers/campus_network.h"
#include "platform/toolkit/widgets/selectable_text.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"

#include <QColor>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <ostream>

// Tests campus network mode from its text parsers up to its card, without network or real time.
// `FakeDoh` answers the resolver queries and `FakePorts` supplies the other outside pieces,
// recording restarts and updates in one event list. The state fixtures spawn a task and step a
// virtual clock until it ends, so delays in milliseconds decide who wins a race. `CampusMode`
// keeps its ports and stored preferences while `makeContainer` replaces the provider state, which
// is how a relaunch is played. The card tests use the same ports but are driven by a widget
// tester's pumps.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo through the argument's namespace. Both overloads therefore stand in the
// global namespace, where the Qt types live; inside ks::views they would not be found.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace ks::views {
namespace {

using campus::HostsMap;
using tk::mk;

// "domain=address" per entry, in order, for comparisons that print.
QStringList flat(const HostsMap& hosts) {
  // Flattening keeps the map's iteration order, so comparing two results also compares the order
  // of the entries.
  QStringList out;
  for (const auto& [domain, address] : hosts) out << domain + "=" + address;
  return out;
}

// Answers DNS-over-HTTPS queries by resolver host: an address per domain, after a delay.
class FakeDoh final : public files::HttpClient {
 public:
  // One resolver's behaviour. The defaults describe a reachable one that knows no address and says
  // so after 10 ms.
  struct Resolver {
    QHash<QString, QString> answers;  // domain -> "data" of one type-1 record
    rt::Millis delay = 10;
    bool fails = false;
    // Sent back along with a normal body, so a test can give an error status without a connection
    // failure.
    int status = 200;
  };
  QHash<QString, Resolver> resolvers;  // by host
  // Filled when a request is sent, not when it is answered, so it also holds requests that are
  // cancelled or fail later.
  QList<QUrl> asked;
  // A reason is added only once the cancelled request's delay has run out, so a test must advance
  // the clock past that delay before reading the list.
  QStringList cancelReasons;
  // The peak is what shows how many requests were open at the same time.
  int inFlight = 0, maxInFlight = 0;

  QCoro::Task<files::HttpReply> get(QUrl url, files::HttpHeaders) override {
    files::HttpRequest r;
    r.url = url;
    // Goes through `send`, so plain gets are recorded and counted too; they carry no cancel token.
    auto sent = send(r);
    co_return co_await std::move(sent);
  }
  QCoro::Task<files::HttpReply> send(files::HttpRequest request) override {
    asked << request.url;
    // A copy, taken before the sleep: a test may change the resolvers while the request waits. An
    // unknown host gets the default resolver, which answers without an address.
    const Resolver r = resolvers.value(request.url.host());
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    // A cancelled request lets go of its connection at once, as the real client's does.
    auto counted = std::make_shared<bool>(true);
    // Both this callback and the code after the sleep want to count the request out. The shared
    // flag lets only the first of them do it, so the counter never drops twice for one request.
    if (request.cancel) request.cancel->onCancel([this, counted] {
      if (*counted) --inFlight, *counted = false;
    });
    // A cancelled request still sleeps its whole delay and throws afterwards, although it has
    // already left the in-flight count.
    co_await rt::sleep(r.delay);
    if (*counted) --inFlight, *counted = false;
    if (request.cancel && request.cancel->isCancelled()) {
      cancelReasons << request.cancel->reason();
      throw files::HttpError(files::HttpErrorKind::cancelled, QStringLiteral("cancelled"));
    }
    if (r.fails) throw files::HttpError(files::HttpErrorKind::connectionError, QStringLiteral("refused"));
    const QString name = QUrlQuery(request.url).queryItemValue(QStringLiteral("name"));
    Json body = Json::object();
    // Without an address the reply is a valid body with no "Answer" at all. With one, an alias
    // record (type 5) comes before the address record (type 1), so a reader that takes the first
    // record blindly gets "alias.example." and fails the tests.
    if (r.answers.contains(name))
      body["Answer"] = Json::array({Json{{"type", 5}, {"data", "alias.example."}},
                                    Json{{"type", 1}, {"data", toStd(r.answers.value(name))}}});
    co_return files::HttpReply{r.status, jsonBytes(body), {}};
  }
};

// The host names are the keys under which the tests set up `FakeDoh::resolvers`.
const campus::DohResolvers kResolvers{QUrl("https://one.test/dns-query"), QUrl("https://two.test/resolve")};

// Everything the mode reaches outside its own state, held in plain fields that a test sets before
// running a task. It owns the HTTP fake and the preferences, and hands out raw pointers to them,
// so it must outlive the tasks that use them.
class FakePorts final : public CampusPorts {
 public:
  // Empty by default, which means no ready list: the mode then has to look at the profile and
  // resolve its domains.
  std::optional<RemoteConfig> remote;
  QString text;
  QStringList servers;
  FakeDoh doh;
  // Replaceable, so that a test can reopen the same file as after a relaunch.
  std::unique_ptr<storage::Preferences> prefs;
  // Restarts and updates share one list, so their order relative to each other can be checked.
  QStringList events;
  int remoteReads = 0;
  // With 0 the restart does not suspend; a positive value keeps it open so that another sequence
  // can be tried meanwhile.
  rt::Millis restartDelay = 0;

  QCoro::Task<std::optional<RemoteConfig>> remoteConfig() override {
    ++remoteReads;
    std::optional<RemoteConfig> out = remote;
    co_return out;
  }
  QCoro::Task<QString> profileText(Profile) override {
    QString out = text;
    co_return out;
  }
  QCoro::Task<QStringList> coreServers(int64_t) override {
    QStringList out = servers;
    co_return out;
  }
  QCoro::Task<void> restartCore() override {
    // Two events bracket the restart, so that work slipping in between them would show in the
    // list.
    events << QStringLiteral("restart begins");
    if (restartDelay > 0) co_await rt::sleep(restartDelay);
    events << QStringLiteral("restart ends");
  }
  QCoro::Task<void> updateProfile(Profile) override {
    events << QStringLiteral("update");
    // The update fails in every test; callers have to cope with that.
    throw files::HttpError(files::HttpErrorKind::connectionError, QStringLiteral("offline"));
    // Never reached, but it makes the function a coroutine: the error is then carried by the task
    // and surfaces where that is awaited, not at the call.
    co_return;
  }
  files::HttpClient* http() override { return &doh; }
  campus::DohResolvers resolvers() override { return kResolvers; }
  storage::Preferences* store() override { return prefs.get(); }
};

TEST(CampusHosts, ServerDomainsComeFromTheProxySectionOnly) {
  // Mixes block entries, inline maps, JSON-style maps, both kinds of quotes, comments, address
  // literals and a repeated server, with further servers before and after the part that is read.
  const QString text = QStringLiteral(
      "port: 7890\n"
      "server: outside.example\n"
      "proxies:\n"
      "  - name: a\n"
      "    server: plain.example # the office line\n"
      "  - {name: b, server: inline.example, port: 443}\n"
      "  - name: c\n"
      "    server: \"double.example\"\n"
      "  - name: d\n"
      "    server: 'single.example'\n"
      "  - {\"name\": \"e\", \"server\": \"json.example\"}\n"
      "  - name: f\n"
      "    server: 10.0.0.1\n"
      "  - name: g\n"
      "    server: 2001:db8::1\n"
      "  - name: h\n"
      "    server: plain.example\n"
      "# server: commented.example\n"
      "    # server: indented-comment.example\n"
      "proxy-groups:\n"
      "  - name: auto\n"
      "    server: group.example\n"
      "rules:\n"
      "  - server: after-rules.example\n");
  // Reading starts at "proxies:" and stops at "rules:", so the outside and after-rules names are
  // missing. "proxy-groups:" does not stop it, and commented lines count as well. Both address
  // literals are dropped, and the second plain.example is not repeated; the order is that of first
  // appearance.
  EXPECT_EQ(campus::domainsFromConfigText(text),
            (QStringList{"plain.example", "inline.example", "double.example", "single.example", "json.example",
                         "commented.example", "indented-comment.example", "group.example"}));
  EXPECT_TRUE(campus::domainsFromConfigText(QStringLiteral("proxies:\n  - server: 1.2.3.4\n")).isEmpty());
}

TEST(CampusHosts, ValuesAreCleanedAndFiltered) {
  struct Case {
    QString raw, clean;
    bool candidate;
  };
  const Case cases[] = {{" host.example ", "host.example", true}, {"host.example, port: 1", "host.example", true},
                        {"'q.example' # x", "q.example", true},    {"\"open.example", "\"open.example", true},
                        {"1.2.3.4", "1.2.3.4", false},             {"host.example:443", "host.example:443", false},
                        {"999.1.1.1", "999.1.1.1", false},
                        {"", "", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(campus::cleanServerString(c.raw), c.clean) << c.raw.toStdString();
    // The check is given the cleaned value, the same order a line of the profile needs.
    EXPECT_EQ(campus::isCandidateDomain(campus::cleanServerString(c.raw)), c.candidate) << c.raw.toStdString();
  }
  // The value ends at its closing quote, leaving out the trailing brace and comma. The next case
  // shows the key in single quotes and a bare value that ends at the comma.
  EXPECT_EQ(campus::jsonStyleServerValue(QStringLiteral("\"server\": \"a.example\"},")), QStringLiteral("a.example"));
  EXPECT_EQ(campus::jsonStyleServerValue(QStringLiteral("{\"name\": \"n\", 'server': b.example, \"port\": 1}")),
            QStringLiteral("b.example"));
  // A key with nothing after it gives no value, which is different from an empty one.
  EXPECT_EQ(campus::jsonStyleServerValue(QStringLiteral("\"server\":")), std::nullopt);
  EXPECT_TRUE(campus::isIpv4Literal(QStringLiteral("255.0.10.1")));
  // Each part must be at most 255, and there must be four of them.
  EXPECT_FALSE(campus::isIpv4Literal(QStringLiteral("256.1.1.1")));
  EXPECT_FALSE(campus::isIpv4Literal(QStringLiteral("1.2.3")));
}

TEST(CampusHosts, RemoteListKeepsEntriesOfExactlyTwoParts) {
  const QList<QString> entries{"1.1.1.1 a.example", "2.2.2.2  b.example", "",  " 7.7.7.7 d.example", "3.3.3.3 a.example",
                               "4.4.4.4 other.example", "8.8.8.8 e.example "};
  const HostsMap hosts = campus::hostsFromRemoteList(entries);
  EXPECT_EQ(flat(hosts), flat(HostsMap{{"a.example", "3.3.3.3"}, {"other.example", "4.4.4.4"}}));
}

// Runs a single task against the fake resolvers, without containers or stored state.
class CampusRace : public kstest::StateTest {
 protected:
  // Runs the task on the virtual clock and returns its result. If it does not finish, the test is
  // marked failed and a default value comes back, so the caller can go on.
  template <class T>
  T run(QCoro::Task<T> task) {
    std::optional<T> out;
    // The lambda captures nothing and takes everything as parameters, because a coroutine keeps
    // its parameters in its own frame but not the captures of a temporary lambda.
    auto body = [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<> { *out = co_await std::move(t); };
    rt::spawn(body(std::move(task), &out));
    // At most 100 rounds of 10 ms, one virtual second, so a task that hangs ends in a failure
    // instead of an endless loop.
    for (int i = 0; i < 100 && !out; ++i) {
      loop->runUntilIdle();
      loop->advance(10);
    }
    EXPECT_TRUE(out.has_value());
    return out.value_or(T{});
  }
  FakeDoh doh;
};

TEST_F(CampusRace, TheFirstAddressWinsAndTheOtherRequestIsCancelled) {
  struct Case {
    const char* what;
    FakeDoh::Resolver one, two;
    std::optional<QString> want;
  };
  const Case cases[] = {
      {"second answers after the first has none", {{}, 5}, {{{"x.example", "9.9.9.9"}}, 20}, "9.9.9.9"},
      {"faster wins", {{{"x.example", "1.1.1.1"}}, 30}, {{{"x.example", "2.2.2.2"}}, 10}, "2.2.2.2"},
      {"both fail", {{}, 5, true}, {{}, 5, false, 500}, std::nullopt},
      {"an answer that is no address", {{{"x.example", "evil.example"}}, 5}, {{}, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case, so requests and reasons do not add up across cases.
    doh = FakeDoh();
    doh.resolvers["one.test"] = c.one;
    doh.resolvers["two.test"] = c.two;
    EXPECT_EQ(run(campus::queryDomainIp(&doh, kResolvers, "x.example", std::nullopt)), c.want) << c.what;
    // Lets the losing request sleep out its delay before the next round replaces the fake it still
    // refers to.
    loop->advance(100);
    loop->runUntilIdle();
  }
  // Covers only the last case, since the fake is replaced each round: there both replies came in
  // without a winner, so nothing was left to cancel.
  EXPECT_EQ(doh.cancelReasons, QStringList{});
  doh = FakeDoh();
  doh.resolvers["one.test"] = {{{"x.example", "1.1.1.1"}}, 10};
  doh.resolvers["two.test"] = {{{"x.example", "2.2.2.2"}}, 50};
  EXPECT_EQ(run(campus::queryDomainIp(&doh, kResolvers, "x.example", "202.96.128.0/24")), "1.1.1.1");
  // The winner is in at 10 ms, but the loser notes its cancel reason only when its 50 ms are over.
  loop->advance(100);
  loop->runUntilIdle();
  EXPECT_EQ(doh.cancelReasons, QStringList{QStringLiteral("DNS 查询已完成")});
  // Both resolvers are asked for the one domain, in the order in which they are configured.
  ASSERT_EQ(doh.asked.size(), 2);
  EXPECT_EQ(doh.asked[0].host(), "one.test");
  EXPECT_EQ(QUrlQuery(doh.asked[0]).queryItemValue("edns_client_subnet"), "202.96.128.0/24");
  EXPECT_EQ(QUrlQuery(doh.asked[0]).queryItemValue("type"), "A");
  // Emptied so that index 0 is the first request of the next query.
  doh.asked.clear();
  run(campus::queryDomainIp(&doh, kResolvers, "x.example", std::nullopt));
  // Without a subnet the parameter is left out altogether, not sent empty.
  EXPECT_FALSE(QUrlQuery(doh.asked[0]).hasQueryItem("edns_client_subnet"));
}

TEST_F(CampusRace, DomainsResolveFiveAtATimeAndUnansweredOnesAreLeftOut) {
  // Twelve domains make two full batches of five and a last one of two.
  QStringList domains;
  FakeDoh::Resolver one;
  for (int i = 0; i < 12; ++i) {
    domains << QStringLiteral("d%1.example").arg(i);
    // d3 gets no address from either resolver, so it must be missing from the result without
    // stopping the others.
    if (i != 3) one.answers[domains.last()] = QStringLiteral("10.0.0.%1").arg(i);
  }
  doh.resolvers["one.test"] = one;
  // The second resolver knows nothing, so each address has to come from the first.
  doh.resolvers["two.test"] = {{}, 10};
  const HostsMap hosts = run(campus::buildHostsFromDomains(&doh, kResolvers, domains, std::nullopt));
  EXPECT_EQ(hosts.size(), 11);
  EXPECT_FALSE(hosts.contains("d3.example"));
  // The result keeps the order of the domains given, not the order of the answers.
  EXPECT_EQ(hosts.keys().front(), "d0.example");
  EXPECT_EQ(hosts.value("d11.example"), "10.0.0.11");
  // Five domains at a time with two resolvers each make 5 x 2 = 10 open requests.
  EXPECT_EQ(doh.maxInFlight, 10);
  // Each of the twelve domains asks both resolvers once: 12 x 2 = 24, with no retry for d3.
  EXPECT_EQ(doh.asked.size(), 24);
}

// Runs the mode's sequences against provider state and a preferences file in a temporary folder.
// The ports and the file outlast a container, so a test can build a new one over the same stored
// state.
class CampusMode : public kstest::StateTest {
 protected:
  void SetUp() override {
    // The base class goes first, as it provides the virtual clock the tasks run on.
    StateTest::SetUp();
    ports = std::make_shared<FakePorts>();
    ports->prefs = openPrefs();
    // Only the first resolver knows the two domains of the profile, and it is also the quicker
    // one, so the results do not depend on the race.
    ports->doh.resolvers["one.test"] = {{{"a.example", "1.1.1.1"}, {"b.example", "2.2.2.2"}}, 10};
    ports->doh.resolvers["two.test"] = {{}, 20};
    ports->text = QStringLiteral("proxies:\n  - server: a.example\n  - server: b.example\n");
    profile = Profile::normal(7, QStringLiteral("sub"), QStringLiteral("https://panel.example/sub"));
    makeContainer();
  }
  void TearDown() override {
    // Subscriptions go before the container they listen to, and both go before the base class
    // takes down its part.
    keep.clear();
    container.reset();
    StateTest::TearDown();
  }
  std::unique_ptr<storage::Preferences> openPrefs() {
    // The same path each time: a second call reads back what the earlier preferences wrote to
    // disk.
    auto p = std::make_unique<storage::Preferences>(dir.filePath("shared_preferences.json"));
    p->open();
    return p;
  }
  void makeContainer() {
    // The overrides take `profile` as it is now, so a test that changes the profile must do so
    // before calling this.
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(campusPortsProvider, std::static_pointer_cast<CampusPorts>(ports)),
        sc::overrideWithValue(currentProfileProvider, profile)});
    keep.clear();
    // The listener does nothing; it keeps the settings provider in use for as long as the
    // container lives.
    keep.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    // Taken anew each time, as the notifiers belong to one container and the earlier ones would
    // still point to the replaced state.
    patch = container->notifier(patchClashConfigProvider);
    mode = container->notifier(campusNetworkEnabledProvider);
  }
  // Runs the task to its end on the virtual clock; the failure's text, empty on success.
  template <class T>
  QString settle(QCoro::Task<T> task, T* out = nullptr) {
    // Set on failure as well as success, so that an expected error ends the loop at once instead
    // of running out the clock.
    bool done = false;
    QString failure;
    // Only an AppException becomes text. Any other exception leaves `done` false, and the test
    // fails below instead of reading it as an expected message.
    auto body = [](QCoro::Task<T> t, T* out, bool* done, QString* failure) -> QCoro::Task<> {
      try {
        // A task without a value has nothing to store, and `T v` would not compile for void.
        if constexpr (std::is_void_v<T>) co_await std::move(t);
        else {
          T v = co_await std::move(t);
          if (out) *out = v;
        }
      } catch (const AppException& e) {
        *failure = e.message();
      }
      *done = true;
    };
    rt::spawn(body(std::move(task), out, &done, &failure));
    // Up to 200 rounds of 10 ms, two virtual seconds, which is enough for several resolver batches
    // and a slow restart.
    for (int i = 0; i < 200 && !done; ++i) {
      loop->runUntilIdle();
      loop->advance(10);
    }
    EXPECT_TRUE(done);
    return failure;
  }
  // Reads the preferences directly, past the providers. A missing key gives an empty optional,
  // which the mode treats differently from a stored "0".
  std::optional<QString> stored(const QString& key) { return ports->prefs->getString(key); }

  // Declared before the ports, so the folder is deleted only after the preferences inside it are
  // gone.
  QTemporaryDir dir;
  std::shared_ptr<FakePorts> ports;
  std::optional<Profile> profile;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> keep;
  std::shared_ptr<PatchClashConfigSetting> patch;
  std::shared_ptr<CampusNetwork> mode;
};

TEST_F(CampusMode, EnablingPinsResolvedDomainsAndRemembersWhatItTook) {
  PatchClashConfig start;
  // A host of the user's own, which has to survive both enabling and disabling.
  start.hosts.insert("mine.example", "8.8.8.8");
  // Starts off, so that the remembered value can be told from the one the mode sets.
  start.dns.useHosts = false;
  start.dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::nameserver};
  patch->setValue(start);
  // The chosen line decides the client subnet sent with each query.
  container->notifier(campusOperatorProvider)->setState(CampusOperator::telecom);

  EXPECT_EQ(settle(mode->enable()), QString());
  const PatchClashConfig p = container->read(patchClashConfigProvider);
  // The user's host stays in front, followed by the resolved domains in the order of the profile.
  EXPECT_EQ(flat(p.hosts), flat(HostsMap{{"mine.example", "8.8.8.8"}, {"a.example", "1.1.1.1"}, {"b.example", "2.2.2.2"}}));
  EXPECT_TRUE(p.dns.useHosts);
  // Enabling clears the DNS override keys, and the warning checked below reports it.
  EXPECT_TRUE(p.dnsOverrideKeys.isEmpty());
  EXPECT_TRUE(container->read(campusNetworkEnabledProvider));
  EXPECT_EQ(stored(kCampusEnabledKey), "1");
  // What hosts use was before enabling: false is stored as "0".
  EXPECT_EQ(stored(kCampusPreUseHostsKey), "0");
  // Only the domains the mode added itself. This list is what disabling goes by, so mine.example
  // must not be in it.
  EXPECT_EQ(mode->managedKeys(), (QSet<QString>{"a.example", "b.example"}));
  EXPECT_EQ(QUrlQuery(ports->doh.asked[0]).queryItemValue("edns_client_subnet"), "202.96.128.0/24");
  // The failed re-download of the subscription is no failure of the mode.
  EXPECT_EQ(ports->events, (QStringList{"restart begins", "restart ends", "update"}));
  EXPECT_TRUE(warnings.join("\n").contains("campus: force overrideDns=false to preserve split routing"));

  // Disabling takes out what the mode put in; the DNS override it turned off stays off, also
  // when it was turned on again while the mode was on.
  PatchClashConfig overridden = container->read(patchClashConfigProvider);
  overridden.dnsOverrideKeys = {DnsOverrideKey::nameserver};
  patch->setValue(overridden);
  EXPECT_EQ(settle(mode->disable()), QString());
  const PatchClashConfig after = container->read(patchClashConfigProvider);
  // Both managed domains are gone; the entry that was there before is untouched.
  EXPECT_EQ(flat(after.hosts), flat(HostsMap{{"mine.example", "8.8.8.8"}}));
  EXPECT_TRUE(after.dns.useHosts);  // the user's own host stays, so hosts stay in use
  EXPECT_TRUE(after.dnsOverrideKeys.isEmpty());
  EXPECT_FALSE(container->read(campusNetworkEnabledProvider));
  // Off is stored as "0" and not by removing the key, since with nothing stored the settings
  // themselves decide whether the mode counts as on.
  EXPECT_EQ(stored(kCampusEnabledKey), "0");
  // The managed keys and the remembered hosts use are removed, not emptied, so the next enable
  // starts without leftovers.
  EXPECT_EQ(stored(kCampusManagedKeysKey), std::nullopt);
  EXPECT_EQ(stored(kCampusPreUseHostsKey), std::nullopt);
}

// A ready list from the operator is pinned as it is, before any profile is looked at.
TEST_F(CampusMode, TheRemoteListIsUsedAsItIs) {
  struct Case {
    const char* what;
    bool noProfile;
    QString text;
  };
  // These are profiles that give one domain, no profile at all, and a profile with nothing to
  // resolve; the last two make `enable` fail when there is no ready list.
  const Case cases[] = {
      {"the profile's servers", false, "proxies:\n  - server: a.example\n"},
      {"no profile", true, ""},
      {"a profile of address literals", false, "proxies:\n  - server: 1.2.3.4\n"},
  };
  const std::optional<Profile> subscription = profile;
  RemoteConfig remote;
  // The address part is not checked for being an address: "gateway.example b.example" pins
  // b.example to a name. stranger.example is pinned as well, although no profile mentions it.
  remote.campusHosts = {"5.5.5.5 a.example", "6.6.6.6 stranger.example", "gateway.example b.example"};
  const HostsMap expected{{"a.example", "5.5.5.5"}, {"stranger.example", "6.6.6.6"}, {"b.example", "gateway.example"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    profile = c.noProfile ? std::nullopt : subscription;
    ports->text = c.text;
    // Set anew for each case, because the refresh further down adds an entry to it.
    ports->remote = remote;
    ports->doh.asked.clear();
    makeContainer();
    // A line with a subnet is chosen, yet no query goes out to carry it.
    container->notifier(campusOperatorProvider)->setState(CampusOperator::mobile);
    EXPECT_EQ(settle(mode->enable()), QString());
    EXPECT_EQ(flat(container->read(patchClashConfigProvider).hosts), flat(expected));
    // No resolver is asked, not even for the domain in the profile.
    EXPECT_TRUE(ports->doh.asked.isEmpty());
    // The refresh after a sync takes a changed list the same way.
    ports->remote->campusHosts.push_back("9.9.9.9 c.example");
    bool refreshed = false;
    EXPECT_EQ(settle(mode->refreshHostsIfEnabled(), &refreshed), QString());
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(container->read(patchClashConfigProvider).hosts.value("c.example"), "9.9.9.9");
    // Takes out this round's hosts and stored keys, since the next round shares the same
    // preferences.
    EXPECT_EQ(settle(mode->disable()), QString());
  }
}

TEST_F(CampusMode, EnableFailuresChangeNothing) {
  struct Case {
    const char* what;
    bool noProfile;
    QString text;
    bool resolves;
    QString message;
  };
  // The case without a profile still has a usable server text, so its message can only come from
  // the missing profile. The second has a profile but no domain in it, and the third has a domain
  // that no resolver answers.
  const Case cases[] = {
      {"no profile", true, "proxies:\n  - server: a.example\n", true, "No found subscription"},
      {"only literals", false, "proxies:\n  - server: 1.2.3.4\n", true,
       "Failed to extract valid domain from configuration file"},
      {"nothing resolves", false, "proxies:\n  - server: a.example\n", false,
       "Domain IP resolution failed, please check network connection"},
  };
  const std::optional<Profile> subscription = profile;
  for (const Case& c : cases) {
    profile = c.noProfile ? std::nullopt : subscription;
    ports->text = c.text;
    // Not restored afterwards, so a case that needs the resolvers must come before this one.
    if (!c.resolves) ports->doh.resolvers.clear();
    makeContainer();
    EXPECT_EQ(settle(mode->enable()), c.message) << c.what;
    EXPECT_TRUE(container->read(patchClashConfigProvider).hosts.isEmpty()) << c.what;
    // The key must be absent, not "0": a failed enable leaves no trace that a later start could
    // read.
    EXPECT_EQ(stored(kCampusEnabledKey), std::nullopt) << c.what;
    // Neither a restart nor an update took place, so each failure comes before the running core is
    // touched.
    EXPECT_TRUE(ports->events.isEmpty()) << c.what;
  }
}

TEST_F(CampusMode, DisablingWithoutManagedKeysLeavesTheUsersHosts) {
  PatchClashConfig start;
  start.hosts.insert("mine.example", "8.8.8.8");
  patch->setValue(start);
  // Marks the mode as on without a list of managed keys. Disabling then cannot tell its hosts from
  // the user's and must leave them all.
  ports->prefs->setString(kCampusEnabledKey, "1");
  EXPECT_EQ(settle(mode->disable()), QString());
  EXPECT_EQ(flat(container->read(patchClashConfigProvider).hosts), flat(HostsMap{{"mine.example", "8.8.8.8"}}));
}

// After a relaunch the flag starts off and the line is auto again; the stored state still
// counts for the refresh after a sync, whose apply of changed hosts sets the flag again.
TEST_F(CampusMode, TheFlagStartsOffAtEveryLaunchWhileTheStoredStateStillCounts) {
  EXPECT_EQ(settle(mode->enable()), QString());
  // Waits for the write to reach the disk; otherwise the preferences opened below could miss the
  // enabled state.
  ports->prefs->flush().waitForFinished();
  // The listener has to go before its container, as in TearDown.
  keep.clear();
  container.reset();
  ports->prefs = openPrefs();
  makeContainer();
  EXPECT_FALSE(container->read(campusNetworkEnabledProvider));
  EXPECT_EQ(container->read(campusOperatorProvider), CampusOperator::auto_);
  // The two disagree here: the provider says off while the file still says on.
  EXPECT_EQ(stored(kCampusEnabledKey), std::optional<QString>("1"));
  // Gives the refresh a changed address to apply.
  ports->doh.resolvers["one.test"].answers["b.example"] = "3.3.3.3";
  bool refreshed = false;
  EXPECT_EQ(settle(mode->refreshHostsIfEnabled(), &refreshed), QString());
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(container->read(patchClashConfigProvider).hosts.value("b.example"), "3.3.3.3");
  // Set by the refresh itself; nothing else in this test turns the flag on after the relaunch.
  EXPECT_TRUE(container->read(campusNetworkEnabledProvider));
}

TEST_F(CampusMode, RefreshRewritesOnlyChangedHosts) {
  // An explicit "0" ends the refresh early, before the remote configuration is read.
  ports->prefs->setString(kCampusEnabledKey, "0");
  // Starts at the opposite of the expected answer, so an unwritten result would be noticed.
  bool result = true;
  EXPECT_EQ(settle(mode->refreshHostsIfEnabled(), &result), QString());
  EXPECT_FALSE(result);
  EXPECT_EQ(ports->remoteReads, 0);

  EXPECT_EQ(settle(mode->enable()), QString());
  // Drops the events of the enable, so that the lists below belong to the refreshes alone.
  ports->events.clear();
  EXPECT_EQ(settle(mode->refreshHostsIfEnabled(), &result), QString());
  // The same addresses came back: false means that nothing was applied, and the core is not
  // restarted.
  EXPECT_FALSE(result);
  EXPECT_TRUE(ports->events.isEmpty());

  ports->doh.resolvers["one.test"].answers["b.example"] = "3.3.3.3";
  EXPECT_EQ(settle(mode->refreshHostsIfEnabled(), &result), QString());
  EXPECT_TRUE(result);
  EXPECT_EQ(container->read(patchClashConfigProvider).hosts.value("b.example"), "3.3.3.3");
  // Changed hosts need a restart, but unlike an enable a refresh does not update the profile.
  EXPECT_EQ(ports->events, (QStringList{"restart begins", "restart ends"}));
}

TEST_F(CampusMode, HostsInUseWithOverriddenDnsCountAsOn) {
  // Nothing stored: hosts in use with DNS override keys set count as on, for the refresh and a
  // new line alike; hosts in use alone do not.
  struct Case {
    const char* what;
    bool useHosts;
    DnsOverrideKeys keys;
    bool on;
  };
  // Only both together count as on; each of the two settings alone is tried as well.
  const Case cases[] = {{"hosts and override", true, {DnsOverrideKey::enable}, true},
                        {"hosts alone", true, {}, false},
                        {"override alone", false, {DnsOverrideKey::enable}, false}};
  for (const Case& c : cases) {
    // Nothing may be stored here, as a stored flag would decide in place of the settings.
    ports->prefs->remove(kCampusEnabledKey);
    ports->prefs->remove(kCampusManagedKeysKey);
    makeContainer();
    PatchClashConfig start;
    start.dns.useHosts = c.useHosts;
    start.dnsOverrideKeys = c.keys;
    patch->setValue(start);
    // Preset to the wrong answer, so the check holds only when the task has written its result.
    bool refreshed = !c.on;
    EXPECT_EQ(settle(mode->refreshHostsIfEnabled(), &refreshed), QString()) << c.what;
    EXPECT_EQ(refreshed, c.on) << c.what;
    // The remote configuration is read only when the mode counts as on, so the counter shows how
    // far the refresh got.
    EXPECT_EQ(ports->remoteReads > 0, c.on) << c.what;
    // The refresh may have stored its own state, so the second half starts again without it and
    // with a new container.
    ports->prefs->remove(kCampusEnabledKey);
    ports->prefs->remove(kCampusManagedKeysKey);
    makeContainer();
    patch->setValue(start);
    bool applied = !c.on;
    EXPECT_EQ(settle(mode->changeOperator(CampusOperator::telecom), &applied), QString()) << c.what;
    EXPECT_EQ(applied, c.on) << c.what;
    // The ports outlive the container, so the counter has to be reset for the next case.
    ports->remoteReads = 0;
  }
}

// A source that holds nothing until fetched.
class FetchingSource final : public RemoteConfigSource {
 public:
  // While this is set it is returned as it is and no fetch is counted.
  std::optional<RemoteConfig> held;
  std::optional<RemoteConfig> fetched;
  // Mutable because the interface's fetching method is const.
  mutable int fetches = 0;
  std::optional<RemoteConfig> current() const override { return held; }
  QCoro::Task<std::optional<RemoteConfig>> currentOrFetch() const override {
    if (held) co_return held;
    ++fetches;
    // With nothing to fetch it throws, which is how the test plays a failed download.
    if (!fetched) throw files::MessageException(QStringLiteral("cannot get config"));
    co_return fetched;
  }
};

TEST_F(CampusMode, TheAppsPortsFetchTheRemoteConfigurationWhenNoneIsHeld) {
  FetchingSource source;
  RemoteConfig remote;
  remote.campusHosts = {"5.5.5.5 a.example"};
  source.fetched = remote;
  // The campus ports are not overridden in this container, so reading them gives the app's own
  // implementation on top of the source.
  sc::Container app({sc::overrideWithValue(remoteConfigSourceProvider, static_cast<const RemoteConfigSource*>(&source))});
  std::shared_ptr<CampusPorts> appPorts = app.read(campusPortsProvider);
  std::optional<RemoteConfig> got;
  EXPECT_EQ(settle(appPorts->remoteConfig(), &got), QString());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->campusHosts, remote.campusHosts);
  EXPECT_EQ(source.fetches, 1);
  // A failed fetch reaches the caller instead of passing for "no ready list".
  source.fetched.reset();
  // The source still holds nothing after the first fetch, so this call fetches again and meets the
  // failure; `got` keeps its earlier value and is not read again.
  EXPECT_EQ(settle(appPorts->remoteConfig(), &got), QStringLiteral("cannot get config"));
}

TEST_F(CampusMode, SequencesRunOneAfterAnother) {
  // Keeps the first restart open for 200 ms, so the other two sequences are asked for while it is
  // still running.
  ports->restartDelay = 200;
  bool enableDone = false, disableDone = false, pickDone = false;
  bool applied = true;
  // These coroutines capture nothing and get pointers as parameters, since they run on after the
  // call that spawned them. What the pointers refer to lives until the test ends.
  auto enable = [](CampusNetwork* m, bool* done) -> QCoro::Task<> {
    auto t = m->enable();
    co_await std::move(t);
    *done = true;
  };
  auto disable = [](CampusNetwork* m, QStringList* events, bool* done) -> QCoro::Task<> {
    auto t = m->disable();
    co_await std::move(t);
    *events << "disabled";
    *done = true;
  };
  auto pick = [](CampusNetwork* m, bool* applied, bool* done) -> QCoro::Task<> {
    auto t = m->changeOperator(CampusOperator::mobile);
    *applied = co_await std::move(t);
    *done = true;
  };
  // The order of these three calls is the order in which the sequences must run.
  rt::spawn(enable(mode.get(), &enableDone));
  rt::spawn(disable(mode.get(), &ports->events, &disableDone));
  rt::spawn(pick(mode.get(), &applied, &pickDone));
  loop->runUntilIdle();
  // At 50 ms the addresses are in, after 10 ms, but the restart of 200 ms has not ended.
  loop->advance(50);
  loop->runUntilIdle();
  // The disable waits for the enable's restart; the mode is on meanwhile.
  EXPECT_EQ(ports->events, QStringList{"restart begins"});
  // The flag is already set while the restart is still going on.
  EXPECT_TRUE(container->read(campusNetworkEnabledProvider));
  for (int i = 0; i < 100 && !(enableDone && disableDone && pickDone); ++i) {
    loop->advance(10);
    loop->runUntilIdle();
  }
  ASSERT_TRUE(enableDone && disableDone && pickDone);
  // The enable runs to its end, its failing update included, before the disable restarts the core;
  // the disable itself makes no update.
  EXPECT_EQ(ports->events,
            (QStringList{"restart begins", "restart ends", "update", "restart begins", "restart ends", "disabled"}));
  EXPECT_FALSE(applied);  // the pick came after the disable: only the choice changed
  // The choice is kept although the mode is off, ready for the next enable.
  EXPECT_EQ(container->read(campusOperatorProvider), CampusOperator::mobile);
  EXPECT_FALSE(container->read(campusNetworkEnabledProvider));
}

// A line picked while the mode is on enables again with its subnet only while the card that
// asked is still there; gone, the line is only stored for the next enable.
TEST_F(CampusMode, APickedLineEnablesAgainOnlyForACardStillShown) {
  struct Case {
    bool shown;
    bool applied;
    QString subnet;
  };
  // The case without a card comes first, with no subnet expected because no query is sent.
  for (const Case& c : {Case{false, false, QString()}, Case{true, true, QStringLiteral("123.123.123.0/24")}}) {
    SCOPED_TRACE(c.shown);
    ASSERT_EQ(settle(mode->enable()), QString());
    ASSERT_TRUE(container->read(campusNetworkEnabledProvider));
    // Puts the line back to auto, so that the change to unicom is a real one in both rounds.
    container->notifier(campusOperatorProvider)->setState(CampusOperator::auto_);
    ports->events.clear();
    // The enable above has made queries of its own; without this, index 0 would be one of those.
    ports->doh.asked.clear();
    bool applied = !c.applied;
    const bool shown = c.shown;
    // The callback tells whether the card that asked is still shown; the mode asks it before
    // enabling again.
    EXPECT_EQ(settle(mode->changeOperator(CampusOperator::unicom, [shown] { return shown; }), &applied), QString());
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(container->read(campusOperatorProvider), CampusOperator::unicom);
    EXPECT_EQ(ports->events.contains(QStringLiteral("restart begins")), c.applied);
    // `value(0)` on an empty list gives an empty URL, whose missing parameter reads as an empty
    // string and so matches the first case.
    EXPECT_EQ(QUrlQuery(ports->doh.asked.value(0)).queryItemValue("edns_client_subnet"), c.subnet);
  }
}

TEST(CampusNetworkCard, SwitchesAfterConfirmingAndPicksLines) {
  QTemporaryDir dir;
  auto ports = std::make_shared<FakePorts>();
  ports->prefs = std::make_unique<storage::Preferences>(dir.filePath("shared_preferences.json"));
  ports->prefs->open();
  ports->doh.resolvers["one.test"] = {{{"a.example", "1.1.1.1"}}, 10};
  ports->text = QStringLiteral("proxies:\n  - server: a.example\n");
  GlobalState global;
  // The app's dialogs over the host's navigator: its message dialog and its banners.
  auto nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs(nav, {});
  sc::Container root({sc::overrideWithValue(campusPortsProvider, std::static_pointer_cast<CampusPorts>(ports)),
                      sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(Profile::normal(7, "sub"))),
                      sc::overrideWithValue(globalStateProvider, &global),
                      sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))});
  // Done after the container exists, since each of the two refers to the other.
  global.setContainer(&root);
  auto keep = root.listen(patchClashConfigProvider, [](const auto&, const auto&) {});
  tk::test::Tester t({560, 640});
  QStringList uncaught;
  // Collects errors of tasks that nobody awaits, which would otherwise not fail the test. It
  // captures a local, so it is taken out again before the test ends.
  rt::setUncaughtErrorSink([&uncaught](const QString& label, std::exception_ptr e) { uncaught << label + ": " + rt::errorText(e); });
  testing::HostOptions options;
  options.navigatorKey = nav;
  t.pumpView(testing::host(mk<tk::SizedBox>(520, -1, mk<CampusNetworkCard>()), &root, options));
  t.pump(tk::ms(300));
  testing::saveToGallery(t.renderToImage(), "campus-card-off");
  ASSERT_TRUE(t.exists(tk::test::bySemanticsLabel("Campus Network Mode")));

  // Switching on asks first; confirming enables it.
  const auto switches = t.elements(tk::test::byType<DashboardSwitch>());
  ASSERT_EQ(switches.size(), 1u);
  // A long press anywhere on the header, on the switch too, opens the line picker and switches
  // nothing.
  for (const auto& where : {tk::test::byType<DashboardSwitch>(), tk::test::byText("Campus Network Mode")}) {
    // The switch is tried as well as the title, because it has a press action of its own that
    // could take the gesture.
    t.longPress(where);
    t.pump();
    // The pump before it builds the dialog; this one lets its opening animation finish before the
    // texts are looked up.
    t.pump(tk::ms(500));
    ASSERT_TRUE(t.exists(tk::test::byText("Select Operator")));
    EXPECT_FALSE(t.exists(tk::test::byText("Confirm")));
    t.tap(tk::test::byText("Cancel"));
    t.pump();
    t.pump(tk::ms(500));
    EXPECT_FALSE(t.exists(tk::test::byText("Select Operator")));
    EXPECT_FALSE(root.read(campusNetworkEnabledProvider));
  }
  {
    // Down and up again after 50 ms, short enough to count as a tap and not as the long press
    // tried above.
    auto g = t.startGesture(t.center(tk::test::byType<DashboardSwitch>()));
    t.pump(tk::ms(50));
    g.up();
  }
  t.pump();
  t.pump(tk::ms(500));
  ASSERT_TRUE(t.exists(tk::test::byText("Confirm"))) << uncaught.join("|").toStdString();
  testing::saveToGallery(t.renderToImage(), "campus-card-confirm");
  // The app's message dialog: the note, in bold red, can be selected and copied.
  const auto notes = t.elements(tk::test::byType<tk::SelectableText>());
  ASSERT_EQ(notes.size(), 1u);
  const auto& note = static_cast<const tk::SelectableText&>(notes.front()->view());
  EXPECT_TRUE(note.data.startsWith("Please note: Enabling campus network mode")) << note.data.toStdString();
  EXPECT_TRUE(note.style.fontWeight == 700);
  EXPECT_TRUE(note.style.color == tk::Color::fromQt(QColor(0xF4, 0x43, 0x36)));
  t.tap(tk::test::byText("Confirm"));
  // One second in steps of 50 ms, so that the query, the restart and the frames that follow each
  // get their turn.
  for (int i = 0; i < 20; ++i) t.pump(tk::ms(50));
  EXPECT_TRUE(root.read(campusNetworkEnabledProvider));
  // The line is still auto, which sends no client subnet.
  EXPECT_FALSE(QUrlQuery(ports->doh.asked.value(0)).hasQueryItem("edns_client_subnet"));
  const auto enabledBanner = tk::test::byText("Campus network mode enabled and effective");
  EXPECT_TRUE(t.exists(enabledBanner));
  for (int i = 0; i < 10; ++i) t.pump(tk::ms(500));  // the banner's hold ends
  EXPECT_FALSE(t.exists(enabledBanner));
  // A picked line while on enables again with its subnet.
  ports->doh.asked.clear();
  t.longPress(tk::test::byText("Campus Network Mode"));
  t.pump();
  t.pump(tk::ms(500));
  testing::saveToGallery(t.renderToImage(), "campus-card-picker");
  ASSERT_TRUE(t.exists(tk::test::byText("Line 2")));
  {
    // One of the app's list rows per line, in order, each led by its radio.
    const auto rows = t.elements(tk::test::byType<widgets::ListItem>());
    const QStringList labels{"Auto", "Line 1", "Line 2", "Line 3"};
    ASSERT_EQ(rows.size(), size_t(labels.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& row = static_cast<const widgets::ListItem&>(rows[i]->view());
      // A row's title can be any view, so the cast also checks that it is a plain text.
      const auto* title = dynamic_cast<const tk::Text*>(row.title.get());
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->data, labels[qsizetype(i)]);
      EXPECT_TRUE(row.leading);
      EXPECT_TRUE(row.onTap);
    }
  }
  t.tap(tk::test::byText("Line 2"));
  // Again a full second, enough for the picker to close and the mode to be enabled anew.
  for (int i = 0; i < 20; ++i) t.pump(tk::ms(50));
  EXPECT_EQ(root.read(campusOperatorProvider), CampusOperator::unicom);
  EXPECT_EQ(QUrlQuery(ports->doh.asked.value(0)).queryItemValue("edns_client_subnet"), "123.123.123.0/24");
  EXPECT_TRUE(t.exists(enabledBanner));  // enabled again
  EXPECT_TRUE(t.exists(tk::test::byText("Line 2")));  // the chip in the header
  t.pump(tk::ms(400));
  testing::saveToGallery(t.renderToImage(), "campus-card-on");
  rt::setUncaughtErrorSink({});
  // Checked last, so errors from any step of the flow fail the test with their label and text.
  EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join("|").toStdString();
}

// In the desktop grid's quick row the card gets the bar's height; the switch is the header's
// last item and keeps to the header's line inside the card, after the line's chip and a gap.
TEST(CampusNetworkCard, TheSwitchKeepsToTheHeaderLine) {
  QTemporaryDir dir;
  auto ports = std::make_shared<FakePorts>();
  ports->prefs = std::make_unique<storage::Preferences>(dir.filePath("shared_preferences.json"));
  ports->prefs->open();
  sc::Container root({sc::overrideWithValue(campusPortsProvider, std::static_pointer_cast<CampusPorts>(ports))});
  auto keep = root.listen(patchClashConfigProvider, [](const auto&, const auto&) {});
  root.notifier(campusOperatorProvider)->setState(CampusOperator::unicom);
  struct Case {
    tessel::Brightness brightness;
    DashboardDensity density;
    double height;
    const char* name;
  };
  // Two fixed heights, 56 for compact and 64 for standard, and one open height, given as -1, for
  // mobile. Only the cases with a name save a picture.
  for (const Case& c : {Case{tessel::Brightness::light, DashboardDensity::compact, 56, "campus-card-quick-light"},
                        Case{tessel::Brightness::dark, DashboardDensity::compact, 56, "campus-card-quick-dark"},
                        Case{tessel::Brightness::light, DashboardDensity::standard, 64, nullptr},
                        Case{tessel::Brightness::light, DashboardDensity::mobile, -1, nullptr}}) {
    SCOPED_TRACE(c.height);
    tk::test::Tester t({340, 120});
    testing::HostOptions options;
    options.brightness = c.brightness;
    options.density = c.density;
    t.pumpView(testing::host(mk<tk::SizedBox>(300, c.height, mk<CampusNetworkCard>()), &root, options));
    t.pump(tk::ms(300));
    if (c.name) testing::saveToGallery(t.renderToImage(), c.name);
    const tk::Rect card = t.globalRect(tk::test::byType<DashboardCard>());
    const tk::Rect header = t.globalRect(tk::test::byType<DashboardCardHeader>());
    const tk::Rect sw = t.globalRect(tk::test::byType<DashboardSwitch>());
    const tk::Rect chip = t.globalRect(tk::test::byText("Line 2"));
    if (c.height < 0) {
      EXPECT_EQ(header.height(), 26);  // the card at its own height: the header's own
    }
    // The margin of 0.01 allows for rounding in the layout; the switch must otherwise lie within
    // the header, not just within the card.
    EXPECT_GE(sw.top, header.top - 0.01);
    EXPECT_LE(sw.bottom, header.bottom + 0.01);
    EXPECT_LE(sw.right, header.right + 0.01);
    // The header in turn must stay inside the card, also where the fixed height leaves it less
    // room than its padding asks for.
    EXPECT_GE(header.top, card.top);
    EXPECT_LE(header.bottom, card.bottom);
    // Puts the switch strictly to the right of the line's text, so the two do not overlap.
    EXPECT_GT(sw.left, chip.right);
  }
}

TEST(CampusNetworkCard, TheSwitchFollowsHostsInUseWithOverriddenDns) {
  QTemporaryDir dir;
  auto ports = std::make_shared<FakePorts>();
  ports->prefs = std::make_unique<storage::Preferences>(dir.filePath("shared_preferences.json"));
  ports->prefs->open();
  sc::Container root({sc::overrideWithValue(campusPortsProvider, std::static_pointer_cast<CampusPorts>(ports))});
  auto keep = root.listen(patchClashConfigProvider, [](const auto&, const auto&) {});
  tk::test::Tester t({560, 200});
  t.pumpView(testing::host(mk<tk::SizedBox>(520, -1, mk<CampusNetworkCard>()), &root));
  // Looks the switch up again on each call, since a rebuild may put a new view in its place.
  auto shown = [&t] {
    return static_cast<const DashboardSwitch&>(t.element(tk::test::byType<DashboardSwitch>())->view()).value;
  };
  EXPECT_FALSE(shown());
  auto patch = root.notifier(patchClashConfigProvider);
  // A copy that is changed step by step and set as a whole; each `setValue` is followed by a pump
  // so that the card can rebuild.
  PatchClashConfig p = patch->state();
  // The steps go through hosts alone, both together and override alone, and only the middle one
  // shows the switch on. The mode itself is never enabled here: the switch follows the settings.
  p.dns.useHosts = true;
  patch->setValue(p);
  t.pump();
  EXPECT_FALSE(shown());
  p.dnsOverrideKeys = {DnsOverrideKey::nameserver};
  patch->setValue(p);
  t.pump();
  EXPECT_TRUE(shown());
  p.dns.useHosts = false;
  patch->setValue(p);
  t.pump();
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace ks::views
