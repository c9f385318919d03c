/*
 * Checks the parts of the address quality lookup that need no network: reading service replies,
 * building request URLs, rating a result and storing it as JSON. Most tests run a table of cases
 * through one function and name the failing row in the trace or message. A reply read by
 * readIpQualityReply ends in one of three ways, an IpQualitySourceFailure, an empty optional or a
 * record, and the tables tell these apart. The host settings test changes the environment of the
 * whole process, so it unsets its variables as soon as they have been read.
 */
#include "verdane/features/inspector/ip_quality.h"
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
using S = IpQualitySource;
using St = IpQualitySourceStatus;

namespace {

// The reply texts and expected URLs below spell this address out again, so a change here has to be
// made there too. With a different address the echo rows would turn into mismatches and the
// proxyDetection rows would find no record.
const QString kIp = QStringLiteral("203.0.113.9");

// Rows fill this by position and may stop early, the remaining members keeping their defaults. A
// new member therefore belongs at the end, with a default.
struct ReplyCase {
  const char* name;
  S source;
  const char* reply;
  // Expected: a status failure, no record, or a record of this type and inference.
  std::optional<St> failure;
  // Empty without a failure means that the service answered but the reader could make no record of
  // it. Not looked at when a failure is expected.
  std::optional<IpType> type;
  // True when the type is a fallback and not stated by the reply: a geoLookup success with neither
  // hosting nor mobile set reads as residential, inferred.
  bool inferred = false;
  std::optional<QString> organization = std::nullopt;
  std::optional<int64_t> asn = std::nullopt;
  // The order has to match the array built from the record in the loop below.
  std::array<bool, 4> flags{};  // proxy, vpn, tor, abuser
};

}  // namespace

// Each reader: what it checks first, the type it reads, organisation, ASN and flags.
TEST(IpQualityReplies, EachServiceReplyReadsAsItsRecord) {
  // Typed empties that keep the rows readable: "ok, none" expects an empty optional, while a
  // status followed by none expects an exception.
  const std::optional<IpType> none;
  const std::optional<St> ok;
  // Several rows set signals against each other to fix their precedence. For geoLookup, hosting
  // and mobile both true give hosting, and org "Cloud" is taken before isp "Ex". For
  // companyLookup, is_mobile overrides the declared "business". For proxyDetection, the hosting
  // detection overrides the network type "Residential".
  const ReplyCase cases[] = {
      {"echo isp", S::addressEcho, R"({"ip":"203.0.113.9","type":"isp","aso":"Example ISP","asn":64500})", ok,
       IpType::residential, false, "Example ISP", 64500},
      {"echo education", S::addressEcho, R"({"ip":"203.0.113.9","type":"education"})", ok, IpType::business},
      {"echo other address", S::addressEcho, R"({"ip":"198.51.100.1","type":"isp"})", St::ipMismatch, none},
      {"echo unknown type", S::addressEcho, R"({"ip":"203.0.113.9","type":"ISP"})", ok, none},
      {"geo plain", S::geoLookup, R"({"status":"success","isp":"Ex ISP","as":"AS64500 Ex","proxy":true})", ok,
       IpType::residential, true, "Ex ISP", 64500, {true, false, false, false}},
      {"geo hosting beats mobile", S::geoLookup,
       R"({"status":"success","org":"Cloud","isp":"Ex","hosting":true,"mobile":true})", ok, IpType::hosting, false,
       "Cloud"},
      {"geo mobile", S::geoLookup, R"({"status":"success","mobile":true})", ok, IpType::mobile},
      {"geo fail status", S::geoLookup, R"({"status":"fail"})", St::failed, none},
      {"risk datacenter", S::riskLookup,
       R"({"isp":{"isp":"Ex","asn":"AS64501"},"risk":{"is_datacenter":true,"is_vpn":true,"is_tor":true}})", ok,
       IpType::hosting, false, "Ex", 64501, {false, true, true, false}},
      {"risk nothing flagged", S::riskLookup, R"({"risk":"none"})", ok, IpType::residential, true},
      {"privacy company type", S::privacyLookup,
       R"({"company":{"type":"banking","name":"Bank"},"asn":{"type":"isp","asn":64502},"privacy":{"is_abuser":true}})",
       ok, IpType::business, false, "Bank", 64502, {false, false, false, true}},
      {"privacy hosting flag wins", S::privacyLookup,
       R"({"company":{"type":"isp"},"asn":{"name":"Net"},"privacy":{"is_hosting":true,"is_proxy":true}})", ok,
       IpType::hosting, false, "Net", std::nullopt, {true, false, false, false}},
      {"privacy asn type", S::privacyLookup, R"({"asn":{"type":"hosting"}})", ok, IpType::hosting},
      {"privacy no type", S::privacyLookup, R"({"company":{"type":"unknown"}})", ok, none},
      {"company mobile over declared", S::companyLookup,
       R"({"company":{"type":"business","name":"Co"},"is_mobile":true,"is_vpn":true})", ok, IpType::mobile, false, "Co",
       std::nullopt, {false, true, false, false}},
      {"company datacenter", S::companyLookup, R"({"asn":{"org":"Org","asn":64503},"is_datacenter":true})", ok,
       IpType::hosting, false, "Org", 64503},
      {"company none", S::companyLookup, R"({"is_mobile":false})", ok, none},
      {"proxy denied", S::proxyDetection, R"({"status":"denied"})", St::rateLimited, none},
      {"proxy error", S::proxyDetection, R"({"status":"error"})", St::failed, none},
      {"proxy residential hosting", S::proxyDetection,
       R"({"status":"warning","203.0.113.9":{"network":{"type":"Residential","organisation":"O","asn":"AS7"},
           "detections":{"hosting":true,"tor":true}}})",
       ok, IpType::hosting, false, "O", 7, {false, false, true, false}},
      {"proxy wireless", S::proxyDetection, R"({"status":"ok","203.0.113.9":{"network":{"type":"Wireless"}}})", ok,
       IpType::mobile},
      {"proxy other address only", S::proxyDetection,
       R"({"status":"ok","198.51.100.1":{"network":{"type":"Business"}}})", ok, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json reply = parseJson(std::string_view(c.reply));
    if (c.failure) {
      try {
        (void)readIpQualityReply(c.source, kIp, reply);
        // Without this a reader that returned normally would pass the row, as the catch block
        // would never run.
        ADD_FAILURE() << "no failure";
      } catch (const IpQualitySourceFailure& f) {
        EXPECT_EQ(f.status(), *c.failure);
      }
      // A failed reply leaves no record to compare.
      continue;
    }
    const auto a = readIpQualityReply(c.source, kIp, reply);
    // Has to be an assertion that stops the test: if a row expected no type but got a record, the
    // code below would dereference an empty c.type.
    ASSERT_EQ(a.has_value(), c.type.has_value());
    if (!a) continue;
    EXPECT_EQ(a->quality.type, *c.type);
    EXPECT_EQ(a->inferred, c.inferred);
    EXPECT_EQ(a->quality.ip, kIp);
    EXPECT_EQ(a->quality.source, c.source);
    EXPECT_EQ(a->quality.organization, c.organization);
    EXPECT_EQ(a->quality.asn, c.asn);
    EXPECT_EQ((std::array<bool, 4>{a->quality.isProxy, a->quality.isVpn, a->quality.isTor, a->quality.isAbuser}),
              c.flags);
  }
}

// The number reader takes a whole JSON number or the first run of digits in a string, so "x 12 y
// 34" gives 12, while "AS" and 13.5 give nothing. Declared types match by exact case: "hosting" is
// known, "Hosting" is not.
TEST(IpQualityReplies, AsnAndDeclaredTypeReaders) {
  const std::pair<const char*, std::optional<int64_t>> asns[] = {
      {"13335", 13335}, {R"("AS")", std::nullopt}, {R"("AS13335 Cloudflare")", 13335}, {R"("x 12 y 34")", 12},
      {"13.5", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
  };
  for (const auto& [json, want] : asns) EXPECT_EQ(ipQualityAsn(parseJson(std::string_view(json))), want) << json;
  const std::pair<const char*, std::optional<IpType>> types[] = {
      {R"("isp")", IpType::residential}, {R"("government")", IpType::business}, {R"("hosting")", IpType::hosting},
      {R"("Hosting")", std::nullopt},    {R"("mobile")", std::nullopt},         {"1", std::nullopt},
  };
  for (const auto& [json, want] : types) EXPECT_EQ(ipQualityDeclaredType(parseJson(std::string_view(json))), want) << json;
}

// Every service is asked over HTTPS but the free geolocation one, which serves nothing else.
TEST(IpQualityReplies, EachServiceIsAskedOverItsScheme) {
  const auto real = IpQualityHosts::real();
  // The echo URL carries no address, because that service reports the address the request came
  // from. This is why its reader compares the reply with the address asked about and fails with
  // ipMismatch when they differ.
  const std::vector<std::pair<S, const char*>> cases{
      {S::addressEcho, "https://ident.me/json"},
      {S::geoLookup, "http://ip-api.com/json/203.0.113.9?fields=status,isp,org,as,mobile,proxy,hosting"},
      {S::riskLookup, "https://api.ipquery.io/203.0.113.9?format=json"},
      {S::privacyLookup, "https://iplocate.io/api/lookup/203.0.113.9"},
      {S::proxyDetection, "https://proxycheck.io/v3/203.0.113.9"},
      {S::companyLookup, "https://api.ipapi.is/?q=203.0.113.9"},
  };
  for (const auto& [source, url] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(real.urlOf(source, kIp).toString(), QString::fromLatin1(url));
  }
  // The slash at the end of the base must not be doubled when a service path such as /json is
  // appended.
  const auto local = IpQualityHosts::at(QStringLiteral("https://127.0.0.1:9/probe/"));
  EXPECT_EQ(local.urlOf(S::companyLookup, kIp).toString(), QStringLiteral("https://127.0.0.1:9/probe/?q=203.0.113.9"));
  EXPECT_EQ(local.urlOf(S::addressEcho, kIp).toString(), QStringLiteral("https://127.0.0.1:9/probe/json"));
  // In order: plain HTTP, a foreign scheme, no host, a query of its own and no scheme. The base is
  // shared by all services, so HTTP is refused although geoLookup alone could use it.
  for (const char* refused : {"http://127.0.0.1:9/probe", "ftp://h.test", "https://", "https://h.test/?x=1", "h.test"})
    EXPECT_THROW(IpQualityHosts::at(QString::fromLatin1(refused)), FormatError) << refused;
  for (S source : enumValues<S>()) {
    SCOPED_TRACE(enumName(source).toStdString());
    EXPECT_TRUE(ipQualityAllowsScheme(source, QStringLiteral("https")));
    EXPECT_EQ(ipQualityAllowsScheme(source, QStringLiteral("http")), source == S::geoLookup);
    EXPECT_FALSE(ipQualityAllowsScheme(source, QStringLiteral("ftp")));
  }
}

// Only literals go out; what is escaped stays inside its path segment or query value.
TEST(IpQualityReplies, AddressesAreLiteralsAndPercentEncoded) {
  struct Case {
    const char* text;
    bool literal;
  };
  // The refused forms include ones that other parsers may accept: a leading zero, a port, brackets
  // and a zone suffix.
  for (const Case c : {Case{"203.0.113.9", true}, Case{"0.0.0.0", true}, Case{"2001:db8::1", true},
                       Case{"::ffff:192.0.2.1", true}, Case{"::", true}, Case{"256.1.1.1", false},
                       Case{"1.2.3", false}, Case{"01.2.3.4", false}, Case{" 1.2.3.4", false},
                       Case{"1.2.3.4:80", false}, Case{"[2001:db8::1]", false}, Case{"fe80::1%eth0", false},
                       Case{"2001:db8::1::2", false}, Case{"example.com", false}, Case{"1.2.3.4/../x", false},
                       Case{"", false}})
    EXPECT_EQ(isIpLiteral(QString::fromLatin1(c.text)), c.literal) << c.text;
  const auto real = IpQualityHosts::real();
  // The colons of an IPv6 address stay as they are within the path segment.
  EXPECT_EQ(real.urlOf(S::proxyDetection, QStringLiteral("2001:db8::1")).toString(QUrl::FullyEncoded),
            QStringLiteral("https://proxycheck.io/v3/2001:db8::1"));
  // Not a literal, so it is handed straight to urlOf to test the escaping alone. Left raw, "&"
  // would begin a second query item and "#" a fragment.
  const QUrl hostile = real.urlOf(S::companyLookup, QStringLiteral("1.2.3.4&key=x#y"));
  EXPECT_EQ(hostile.host(), QStringLiteral("api.ipapi.is"));
  EXPECT_EQ(QUrlQuery(hostile).queryItems(QUrl::FullyDecoded).size(), 1);
  EXPECT_FALSE(hostile.hasFragment());
  // With its slashes written as %2F the text remains one segment below /api/lookup/ and cannot
  // climb out of it.
  const QUrl climbing = real.urlOf(S::privacyLookup, QStringLiteral("../../admin"));
  EXPECT_TRUE(climbing.path(QUrl::FullyEncoded).startsWith(QStringLiteral("/api/lookup/..%2F..%2Fadmin")))
      << climbing.toString().toStdString();
}

// Each service's host is a setting of its own, over the shared base; a setting over a scheme the
// service is not asked over keeps the service's own host.
TEST(IpQualityReplies, HostSettingsKeepTheDefaultUnlessOverTheServicesScheme) {
  struct Env {
    const char* name;
    const char* value;
  };
  // One row for each outcome: a shared base, an own setting that is accepted, one over a scheme
  // its service may not use, and one that is no URL.
  const std::vector<Env> env{{"KESTROVA_IPQ_BASE", "https://127.0.0.1:8443/probe"},
                             {"KESTROVA_IPQ_GEO_LOOKUP", "https://geo.test:9443/"},
                             {"KESTROVA_IPQ_RISK_LOOKUP", "http://risk.test"},
                             {"KESTROVA_IPQ_COMPANY_LOOKUP", "not a url"}};
  for (const auto& e : env) qputenv(e.name, e.value);
  const IpQualityHosts hosts = IpQualityHosts::fromEnvironment();
  // Unset before the first expectation, as the variables would otherwise reach other tests in this
  // process. The hosts were already read into the value above.
  for (const auto& e : env) qunsetenv(e.name);
  EXPECT_EQ(IpQualityHosts::settingName(S::proxyDetection), QStringLiteral("KESTROVA_IPQ_PROXY_DETECTION"));
  EXPECT_EQ(hosts.urlOf(S::addressEcho, kIp).toString(), QStringLiteral("https://127.0.0.1:8443/probe/json"));
  EXPECT_EQ(hosts.urlOf(S::geoLookup, kIp).host(), QStringLiteral("geo.test"));
  // A refused setting leads back to the service's real host and not to the shared base, although
  // that base is set here too.
  EXPECT_EQ(hosts.urlOf(S::riskLookup, kIp).toString(), IpQualityHosts::real().urlOf(S::riskLookup, kIp).toString());
  EXPECT_EQ(hosts.urlOf(S::companyLookup, kIp).toString(), IpQualityHosts::real().urlOf(S::companyLookup, kIp).toString());
  // With the variables gone, a new read yields the defaults, so nothing is cached from the first
  // one.
  EXPECT_EQ(IpQualityHosts::fromEnvironment().bases, IpQualityHosts::real().bases);

  // The geolocation service's own setting may name a plain-HTTP stand-in; no other may.
  qputenv("KESTROVA_IPQ_GEO_LOOKUP", "http://geo.test:8080");
  // Set together with the geoLookup one to show that the same scheme is accepted for one service
  // and refused for another.
  qputenv("KESTROVA_IPQ_PRIVACY_LOOKUP", "http://privacy.test");
  const IpQualityHosts plain = IpQualityHosts::fromEnvironment();
  qunsetenv("KESTROVA_IPQ_GEO_LOOKUP");
  qunsetenv("KESTROVA_IPQ_PRIVACY_LOOKUP");
  EXPECT_EQ(plain.urlOf(S::geoLookup, kIp).toString(),
            QStringLiteral("http://geo.test:8080/json/203.0.113.9?fields=status,isp,org,as,mobile,proxy,hosting"));
  EXPECT_EQ(plain.urlOf(S::privacyLookup, kIp).toString(), IpQualityHosts::real().urlOf(S::privacyLookup, kIp).toString());
}

TEST(IpQualityVerdict, TorAndAbuseAreRiskyHostingIsNormal) {
  // Fixes the address, source, organisation and number, so that rows differ only in type and
  // flags.
  auto q = [](IpType type, bool proxy, bool vpn, bool tor, bool abuser) {
    return IpQuality{kIp, S::geoLookup, type, std::nullopt, std::nullopt, proxy, vpn, tor, abuser};
  };
  // Tor or abuse decides first, whatever the type. After that hosting is normal, even with proxy
  // and VPN set, and a proxy or VPN flag alone leaves the other types good.
  const std::pair<IpQuality, IpQualityLevel> cases[] = {
      {q(IpType::residential, false, false, true, false), IpQualityLevel::risky},
      {q(IpType::hosting, true, true, false, false), IpQualityLevel::normal},
      {q(IpType::mobile, false, false, false, true), IpQualityLevel::risky},
      {q(IpType::business, true, false, false, false), IpQualityLevel::good},
      {q(IpType::residential, false, true, false, false), IpQualityLevel::good},
  };
  for (const auto& [quality, level] : cases) EXPECT_EQ(ipQualityLevel(quality), level) << quality.toString().toStdString();
}

TEST(IpQualityJson, WritesAllKeysAndReadsItBack) {
  const IpQuality full{kIp, S::proxyDetection, IpType::business, QStringLiteral("Org"), 64500, true, false, true, false};
  const IpQuality bare{kIp, S::companyLookup, IpType::hosting, std::nullopt, std::nullopt, false, false, false, false};
  // Compared as text, so key order and spacing count as well as the values.
  EXPECT_EQ(ipQualityToSql(full), QStringLiteral(R"({"ip":"203.0.113.9","source":"proxyDetection","type":"business",)"
                                                 R"("organization":"Org","asn":64500,"isProxy":true,"isVpn":false,)"
                                                 R"("isTor":true,"isAbuser":false})"));
  // Absent optionals are written as null and not left out.
  EXPECT_EQ(jsonText(ipQualityToJson(bare)),
            QStringLiteral(R"({"ip":"203.0.113.9","source":"companyLookup","type":"hosting","organization":null,)"
                           R"("asn":null,"isProxy":false,"isVpn":false,"isTor":false,"isAbuser":false})"));
  for (const auto& q : {full, bare}) EXPECT_EQ(ipQualityFromJson(ipQualityToJson(q)), q);

  // Reading is more lenient than writing: missing or null flags become false, and a missing
  // organisation stays empty. The number 7.9 is cut to 7 here, whereas ipQualityAsn reads nothing
  // from a fraction.
  const IpQuality noFlags = ipQualityFromJson(
      parseJson(std::string_view(R"({"ip":"203.0.113.9","source":"geoLookup","type":"mobile","asn":7.9,"isTor":null})")));
  EXPECT_EQ(noFlags, (IpQuality{kIp, S::geoLookup, IpType::mobile, std::nullopt, 7, false, false, false, false}));
}

TEST(IpQualityJson, RefusesWhatIsNotTheStoredForm) {
  // Each object breaks a single rule: an unknown source, a missing type, or a value of the wrong
  // JSON kind for ip, isVpn, asn or organization. The last row is no object at all. A flag may be
  // missing, but not a string.
  const char* bad[] = {
      R"({"ip":"1.1.1.1","source":"serviceA","type":"mobile"})",
      R"({"ip":"1.1.1.1","source":"geoLookup"})",
      R"({"ip":7,"source":"geoLookup","type":"mobile"})",
      R"({"ip":"1.1.1.1","source":"geoLookup","type":"mobile","isVpn":"yes"})",
      R"({"ip":"1.1.1.1","source":"geoLookup","type":"mobile","asn":"AS1"})",
      R"({"ip":"1.1.1.1","source":"geoLookup","type":"mobile","organization":3})",
      R"([])",
  };
  for (const char* j : bad) EXPECT_THROW(ipQualityFromJson(parseJson(std::string_view(j))), FormatError) << j;
}
