/*
 * Runs lookupIpQuality against the scripted services and checks which source wins, when the result
 * settles, how failures are classified and which requests go out. The fixture holds the services,
 * the cancel token and the result; a test scripts the services, starts the lookup, moves the
 * virtual clock and then reads the outcome through value or failures. Tests that loop over cases
 * replace the services before each lookup, so that scripts and logged requests do not carry over.
 */
#include "tests/support/state_test.h"
#include "tests/verdane/features/inspector/ip_quality_fake.h"
#include "verdane/features/inspector/ip_quality_lookup.h"

using namespace ks;
using namespace ks::features;
using kstest::IpqScript;
using S = IpQualitySource;
using St = IpQualitySourceStatus;

namespace {

const QString kIp = QStringLiteral("203.0.113.9");
// Names the asked address and declares a type, which the lookup reports as residential.
const QByteArray kEchoIsp = R"({"ip":"203.0.113.9","type":"isp"})";
// Holds a provider name but no type, so the lookup can only assume one; the risk reply below is of
// the same kind.
const QByteArray kGeoPlain = R"({"status":"success","isp":"Geo ISP"})";
const QByteArray kRiskPlain = R"({"isp":{"isp":"Risk ISP"}})";
const QByteArray kCompanyHosting = R"({"company":{"type":"hosting","name":"Cloud"}})";

class IpQualityLookupTest : public kstest::StateTest {
 protected:
  kstest::IpqFakeServices services;
  files::CancelToken cancel;
  rt::Future<IpQuality> result;

  void start() { result = lookupIpQuality(services, kIp, cancel, kstest::IpqFakeServices::hosts()); }
  // The expectation does not stop the test, so a lookup that failed still throws from get.
  IpQuality value() {
    EXPECT_TRUE(result.isDone());
    return result.get();
  }
  // Gets at the statuses by letting get throw. A result that did not fail is reported as a test
  // failure with an empty list, and an exception of another type escapes to the test.
  QList<IpQualitySourceResult> failures() {
    EXPECT_TRUE(result.hasError());
    try {
      result.get();
    } catch (const IpQualityLookupException& e) {
      return e.sourceStatuses();
    }
    ADD_FAILURE() << "not a lookup failure";
    return {};
  }
};

}  // namespace

TEST_F(IpQualityLookupTest, ADeclaredFirstTierAnswerSettlesAndAbortsTheRest) {
  services.script(S::addressEcho, IpqScript::reply(kEchoIsp, 100));
  services.script(S::geoLookup, IpqScript::hanging());
  services.script(S::riskLookup, IpqScript::hanging());
  start();
  // Stopping at 99 ms and then adding 1 pins the settling to exactly 100 ms.
  loop->advance(99);
  EXPECT_FALSE(result.isDone());
  loop->advance(1);
  EXPECT_EQ(value(),
            (IpQuality{kIp, S::addressEcho, IpType::residential, std::nullopt, std::nullopt, false, false, false, false}));
  // The lookup cancels the token it was given, and that is what ends the two hanging requests.
  EXPECT_TRUE(cancel.isCancelled());
  EXPECT_TRUE(services.of(S::geoLookup)->cancelled);
  EXPECT_TRUE(services.of(S::riskLookup)->cancelled);
  // Well past the time when later tiers would start, the log must still hold the first tier's
  // three requests and no more.
  loop->advance(10000);
  EXPECT_EQ(services.sources(), (QList<S>{S::addressEcho, S::geoLookup, S::riskLookup}));
}

// An assumed type is held while later tiers run; the first one that arrived is the fallback.
TEST_F(IpQualityLookupTest, InferredAnswersFallBackInArrivalOrder) {
  struct Case {
    const char* name;
    QList<std::pair<S, IpqScript>> scripts;
    S winner;
    rt::Millis settledAt;
  };
  // In the second case the first tier ends at 200 with geo, the later tiers fail at once, and risk
  // wins for having arrived at 100. In the third the first tier ends at 100, privacy fails at
  // once, and company starts at 100 and replies 50 ms later, at 150.
  const Case cases[] = {
      {"only geo, all else fails", {{S::geoLookup, IpqScript::reply(kGeoPlain, 100)}}, S::geoLookup, 100},
      {"risk arrives first",
       {{S::geoLookup, IpqScript::reply(kGeoPlain, 200)}, {S::riskLookup, IpqScript::reply(kRiskPlain, 100)}},
       S::riskLookup, 200},
      {"a later declared type wins",
       {{S::geoLookup, IpqScript::reply(kGeoPlain, 100)}, {S::companyLookup, IpqScript::reply(kCompanyHosting, 50)}},
       S::companyLookup, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services = {};
    // Settling can leave the token cancelled, and a lookup started on it would have its requests
    // refused.
    cancel = {};
    for (const auto& [s, sc] : c.scripts) services.script(s, sc);
    // The clock runs on from case to case, so the time is measured from here.
    const rt::Millis t0 = rt::Clock::now();
    start();
    loop->advance(c.settledAt - 1);
    EXPECT_FALSE(result.isDone());
    loop->advance(1);
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(value().source, c.winner);
    EXPECT_EQ(rt::Clock::now() - t0, c.settledAt);
    // Lets timers of this lookup run out before the next case replaces the services and the token.
    loop->advance(20000);
  }
}

// Each way a service fails gives its status; every other service answers HTTP 500.
TEST_F(IpQualityLookupTest, EachFailureGivesItsStatus) {
  struct Case {
    S source;
    IpqScript script;
    St status;
  };
  // Replies with status 200 can fail as well: "[1,2]" is JSON but no object, an empty body is no
  // JSON, and an echo of another address is a mismatch even though it declares a type.
  const Case cases[] = {
      {S::geoLookup, IpqScript::code(429), St::rateLimited},
      {S::riskLookup, IpqScript::code(500), St::failed},
      {S::privacyLookup, IpqScript::reply("[1,2]"), St::failed},
      {S::companyLookup, IpqScript::reply(""), St::failed},
      {S::proxyDetection, IpqScript::reply(R"({"status":"denied"})"), St::rateLimited},
      {S::addressEcho, IpqScript::reply(R"({"ip":"198.51.100.1","type":"isp"})"), St::ipMismatch},
      {S::addressEcho, IpqScript::reply(R"({"ip":"203.0.113.9"})"), St::noType},
      {S::privacyLookup, IpqScript::hanging(), St::timeout},
      {S::riskLookup, IpqScript::failing(files::HttpErrorKind::receiveTimeout), St::timeout},
      {S::geoLookup, IpqScript::failing(files::HttpErrorKind::connectionError), St::failed},
      {S::companyLookup, IpqScript::failing(files::HttpErrorKind::badCertificate), St::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(enumName(c.source).toStdString() + " " + enumName(c.status).toStdString());
    services = {};
    cancel = {};
    services.script(c.source, c.script);
    start();
    // Long enough for the hanging case: privacy starts at once, because the first tier fails
    // without delay, and times out 8 s later.
    loop->advance(30000);
    const auto got = failures();
    ASSERT_EQ(got.size(), 6);
    // The scripted source alone may differ; the other five show the plain failure of HTTP 500.
    for (const auto& f : got) EXPECT_EQ(f.status, f.source == c.source ? c.status : St::failed);
  }
}

// Hanging services: tiers start 1 s apart, each request ends at 8 s, and the failures are listed in
// source order although proxy detection (tier 4) ended after company lookup (tier 3).
TEST_F(IpQualityLookupTest, HangingServicesTimeOutAndAreListedInSourceOrder) {
  for (int i = 0; i < 6; ++i) services.script(S(i), IpqScript::hanging());
  start();
  loop->advance(3000);
  QList<std::pair<S, rt::Millis>> starts;
  for (const auto& s : services.sent) starts << std::pair{s.source, s.at};
  EXPECT_EQ(starts, (QList<std::pair<S, rt::Millis>>{{S::addressEcho, 0},
                                                     {S::geoLookup, 0},
                                                     {S::riskLookup, 0},
                                                     {S::privacyLookup, 1000},
                                                     {S::companyLookup, 2000},
                                                     {S::proxyDetection, 3000}}));
  // Proxy detection started at 3000 and so ends at 11000. This step reaches 10999, when company
  // lookup, started at 2000, has already timed out.
  loop->advance(7999);
  EXPECT_FALSE(result.isDone());
  loop->advance(1);
  const QList<IpQualitySourceResult> want{{S::addressEcho, St::timeout},   {S::geoLookup, St::timeout},
                                          {S::riskLookup, St::timeout},    {S::privacyLookup, St::timeout},
                                          {S::proxyDetection, St::timeout}, {S::companyLookup, St::timeout}};
  EXPECT_EQ(failures(), want);
  try {
    result.get();
  } catch (const IpQualityLookupException& e) {
    EXPECT_EQ(e.summary(), QStringLiteral("ident.me timeout, ip-api.com timeout, ipquery.io timeout, iplocate.io "
                                          "timeout, proxycheck.io timeout, ipapi.is timeout"));
  }
  // A timeout must cancel its request, not merely stop waiting for it.
  for (const auto& s : services.sent) EXPECT_TRUE(s.cancelled);
}

// Without a declared answer the next tier starts as soon as every earlier request ended.
TEST_F(IpQualityLookupTest, TheNextTierStartsOnceEarlierRequestsEnded) {
  services.script(S::addressEcho, IpqScript::code(500, 100));
  services.script(S::geoLookup, IpqScript::code(500, 200));
  services.script(S::riskLookup, IpqScript::code(500, 300));
  services.script(S::privacyLookup, IpqScript::code(500, 50));
  start();
  // The first tier ends with its slowest request at 300, so privacy starts then; it fails 50 ms
  // later and company starts at 350. Both come well before the 1 s stagger would have started
  // them.
  loop->advance(400);
  // Guards the pointers below, which are null for a source that was not asked.
  ASSERT_GE(services.sent.size(), 5);
  EXPECT_EQ(services.of(S::privacyLookup)->at, 300);
  EXPECT_EQ(services.of(S::companyLookup)->at, 350);
}

// After the caller cancels, the remaining tiers start at once and fail on the cancelled token.
TEST_F(IpQualityLookupTest, ACancelledLookupRunsOutAtOnce) {
  for (int i = 0; i < 6; ++i) services.script(S(i), IpqScript::hanging());
  start();
  // Before the 1 s stagger, so just the first tier's three requests are out when the caller
  // cancels.
  loop->advance(500);
  cancel.cancel();
  loop->checkpoint();
  loop->runUntilIdle();
  EXPECT_EQ(failures().size(), 6);
  // The later tiers still reach the client, which logs and then refuses them: three waiting
  // requests and three refused ones.
  EXPECT_EQ(services.sent.size(), 6);
  // Still the moment of cancelling, so the lookup waited for no stagger or timeout on its way out.
  EXPECT_EQ(rt::Clock::now(), 500);
}

// A text that is not an IP literal sends nothing: every service counts as failed at once.
TEST_F(IpQualityLookupTest, ANonLiteralAddressFailsEveryServiceAtOnce) {
  // An address with a path or a port attached is refused as a whole rather than cut down to its
  // valid front part.
  for (const char* text : {"example.com", "203.0.113.9/../x", "203.0.113.9:443", ""}) {
    SCOPED_TRACE(text);
    services = {};
    result = lookupIpQuality(services, QString::fromLatin1(text), cancel, kstest::IpqFakeServices::hosts());
    // Done before the loop is advanced, so the failure does not depend on a timer.
    ASSERT_TRUE(result.isDone());
    QList<IpQualitySourceResult> expected;
    for (S s : enumValues<S>()) expected.append({s, St::failed});
    EXPECT_EQ(failures(), expected);
    EXPECT_TRUE(services.sent.isEmpty());
  }
}

// A service is only asked over a scheme it allows: plain http reaches the geolocation service
// alone; the others still are asked.
TEST_F(IpQualityLookupTest, AServiceOutsideItsSchemeIsNotAsked) {
  IpQualityHosts hosts = kstest::IpqFakeServices::hosts();
  hosts.bases[size_t(S::addressEcho)] = QStringLiteral("http://s0.test");
  hosts.bases[size_t(S::geoLookup)] = QStringLiteral("http://s1.test");
  // The hosting flag counts as a declared type, so this reply settles the lookup without waiting
  // for later tiers.
  services.script(S::geoLookup, IpqScript::reply(R"({"status":"success","hosting":true})"));
  result = lookupIpQuality(services, kIp, cancel, hosts);
  // The clock stays where it is, but the reply's zero-delay timer is due and gets to run.
  loop->advance(0);
  EXPECT_EQ(value().source, S::geoLookup);
  EXPECT_EQ(value().type, IpType::hosting);
  EXPECT_EQ(services.of(S::addressEcho), nullptr);
  ASSERT_NE(services.of(S::geoLookup), nullptr);
  EXPECT_EQ(services.of(S::geoLookup)->url.scheme(), QStringLiteral("http"));
}
