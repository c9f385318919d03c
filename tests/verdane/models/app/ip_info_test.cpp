/*
 * Covers reading an address and country from several reply formats, then the probe statuses,
 * service targets and route stamps used around those readings. Each JSON reader takes the country
 * from its own key, and a reply of the wrong shape ends in a FormatError.
 */
#include "verdane/models/app/ip_info.h"
#include <gtest/gtest.h>

using namespace ks;
using J = ks::Json;

TEST(IpInfo, ServiceReplies) {
  // An empty country code is accepted, while the null in the refusals below is not.
  EXPECT_EQ(IpInfo::fromCcJson(J::parse(R"({"ip":"1.2.3.4","cc":""})")), (IpInfo{"1.2.3.4", ""}));
  EXPECT_EQ(IpInfo::fromLocationJson(J::parse(R"({"ip":"1.2.3.4","location":{"country_code":"JP"}})")).countryCode, "JP");
  EXPECT_EQ(IpInfo::fromCountryJson(J::parse(R"({"ip":"a","country":"DE"})")).countryCode, "DE");
  EXPECT_EQ(IpInfo::fromCountryCodeJson(J::parse(R"({"ip":"a","country_code":"US"})")).countryCode, "US");
  for (const char* bad : {R"({"ip":"1.2.3.4","cc":null})", R"({"cc":"US"})", R"({"ip":5,"cc":"US"})", R"([1])"}) {
    try {
      IpInfo::fromCcJson(J::parse(bad));
      ADD_FAILURE() << bad;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("invalid json"));
    }
  }
  EXPECT_THROW(IpInfo::fromLocationJson(J::parse(R"({"ip":"a","location":"JP"})")), FormatError);

  // Lines may end in CR, LF or both. The key stops at the first equals sign, so "ip=1=2" gives
  // "1=2"; the line with an empty key does no harm, and the later loc replaces SG with HK.
  EXPECT_EQ(IpInfo::fromCloudflareTrace(QStringLiteral("fl=1\r\nip=1=2\n=x\rloc=SG\nloc=HK")), (IpInfo{"1=2", "HK"}));
  EXPECT_THROW(IpInfo::fromCloudflareTrace(QStringLiteral("ip=1.1.1.1")), FormatError);
}

TEST(IpInfo, ProbeStatusesTargetsAndStamps) {
  struct Case { const char* id; ServiceProbeStatus want; };
  // Ids match by exact case, so "Blocked" is as unknown as "nope", and an unknown id reads as
  // failed.
  for (auto c : {Case{"available", ServiceProbeStatus::available}, Case{"disallowed-isp", ServiceProbeStatus::disallowedIsp},
                 Case{"Blocked", ServiceProbeStatus::failed}, Case{"nope", ServiceProbeStatus::failed},
                 Case{"coming-soon", ServiceProbeStatus::comingSoon}})
    EXPECT_EQ(serviceProbeStatusById(c.id), c.want) << c.id;
  EXPECT_TRUE(isFailedProbe(ServiceProbeStatus::timeout));
  EXPECT_FALSE(isFailedProbe(ServiceProbeStatus::blocked));
  EXPECT_EQ(serviceTargetId(ServiceTarget::disneyPlus), QStringLiteral("disney-plus"));
  EXPECT_EQ(serviceTargetIcon(ServiceTarget::chatgpt), QStringLiteral("openai"));
  EXPECT_EQ(serviceTargetLabel(ServiceTarget::primeVideo), QStringLiteral("Prime Video"));
  EXPECT_EQ(enumValues<ServiceTarget>().size(), 13u);

  using Stamp = BasicRouteStamp<QString>;
  // The order of the names in the list counts for equality.
  Stamp a{1, 2, 3, true, {"x", "y"}}, b{1, 2, 3, true, {"y", "x"}};
  EXPECT_NE(a, b);
  EXPECT_EQ(a, (Stamp{1, 2, 3, true, {"x", "y"}}));
  ProbeAnswer<IpInfo, QString> answer{IpInfo{"1.1.1.1", "US"}, std::nullopt, 9, {"h"}, false};
  const Stamp s = stampAnswer(answer, 4, 5, 6, false);
  // The 9 carried by the answer takes the place of the 5 passed in, and the answer's own list
  // becomes the stamp's.
  EXPECT_EQ(s, (Stamp{4, 9, 6, false, {"h"}}));
  ProbeEntry<IpInfo, Stamp> e1{ProbePhase::fresh, IpInfo{"1.1.1.1", "US"}, s}, e2 = e1;
  EXPECT_EQ(e1, e2);
  EXPECT_EQ(e1.hashCode(), e2.hashCode());
  EXPECT_EQ(CoreCapabilities{}, CoreCapabilities{});
  EXPECT_TRUE(CoreCapabilities{}.supportsTunCongestionController("bbr"));
}
