/*
 * Feeds log lines to LogPayload::parse and compares the tag, the remaining payload and the
 * optional route, then checks that LogExt::parsed returns the same result for shared log lines.
 * The route table covers two shapes, a routed connection ("source --> destination ... using
 * chain") and a failed dial ("dial chain ... error: text"). A line that fits neither shape still
 * gives its tag and payload, only without a route.
 */
#include "verdane/models/app/log_payload.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

TEST(LogPayload, ParsesTagsRoutesAndDials) {
  // One input with its expected parts. The strings of a LogRoute are, in order, source, process,
  // destination, rule, chain and dial error; a part the line lacks is an empty string, whereas a
  // line that is no route at all has an empty optional.
  struct Case {
    const char* name;
    QString text;
    QString tag, payload;
    std::optional<LogRoute> route;
  };
  const QString dns = QStringLiteral("[DNS] resolve example.com from 1.1.1.1");
  const QList<Case> cases = {
      {"no tag, even on a route shape", "1.2.3.4:5 --> a.com:443 using DIRECT", "",
       "1.2.3.4:5 --> a.com:443 using DIRECT", std::nullopt},
      {"tag without a route", dns, "DNS", "resolve example.com from 1.1.1.1", std::nullopt},
      {"routed with process and rule", "[TCP] 192.168.1.2:50123(chrome.exe) --> www.a.com:443 match DomainSuffix(a.com) using Proxy[HK 1]",
       "TCP", "192.168.1.2:50123(chrome.exe) --> www.a.com:443 match DomainSuffix(a.com) using Proxy[HK 1]",
       LogRoute{"192.168.1.2:50123", "chrome.exe", "www.a.com:443", "DomainSuffix(a.com)", "Proxy[HK 1]", ""}},
      {"routed without process", "[UDP] 10.0.0.1:53 --> 8.8.8.8:53 match Match using DIRECT", "UDP",
       "10.0.0.1:53 --> 8.8.8.8:53 match Match using DIRECT",
       LogRoute{"10.0.0.1:53", "", "8.8.8.8:53", "Match", "DIRECT", ""}},
      {"no rule matched", "[TCP] 10.0.0.1:1 --> b.com:80 doesn't match any rule using DIRECT", "TCP",
       "10.0.0.1:1 --> b.com:80 doesn't match any rule using DIRECT",
       LogRoute{"10.0.0.1:1", "", "b.com:80", "doesn't match any rule", "DIRECT", ""}},
      {"no rule part", "[TCP] 10.0.0.1:1 --> b.com:80 using GLOBAL", "TCP", "10.0.0.1:1 --> b.com:80 using GLOBAL",
       LogRoute{"10.0.0.1:1", "", "b.com:80", "", "GLOBAL", ""}},
      {"bracketed IPv6 source", "[TCP] [::1]:7890 --> c.com:443 using DIRECT", "TCP",
       "[::1]:7890 --> c.com:443 using DIRECT", LogRoute{"[::1]:7890", "", "c.com:443", "", "DIRECT", ""}},
      {"source without port", "[TCP] 10.0.0.1 --> c.com:443 using DIRECT", "TCP",
       "10.0.0.1 --> c.com:443 using DIRECT", std::nullopt},
      {"mihomo as source", "[TCP] mihomo --> d.com:443 using Proxy", "TCP", "mihomo --> d.com:443 using Proxy",
       LogRoute{"mihomo", "", "d.com:443", "", "Proxy", ""}},
      {"line break in a routed chain", "[TCP] 10.0.0.1:1 --> b.com:80 using A\nB", "TCP",
       "10.0.0.1:1 --> b.com:80 using A\nB", std::nullopt},
      {"failed dial over several lines", "[TCP] dial Proxy (match Match) 10.0.0.1:1(app) --> e.com:443 error: timeout\nretry later",
       "TCP", "dial Proxy (match Match) 10.0.0.1:1(app) --> e.com:443 error: timeout\nretry later",
       LogRoute{"10.0.0.1:1", "app", "e.com:443", "Match", "Proxy", "timeout\nretry later"}},
      {"routed line ending in a line break is no route", "[TCP] 10.0.0.1:1 --> b.com:80 using DIRECT\n", "TCP",
       "10.0.0.1:1 --> b.com:80 using DIRECT\n", std::nullopt},
      // A carriage return and the Unicode line and paragraph separators break a line as a line feed does.
      {"carriage return in a routed chain", "[TCP] 10.0.0.1:1 --> b.com:80 using A\rB", "TCP",
       "10.0.0.1:1 --> b.com:80 using A\rB", std::nullopt},
      {"routed line ending in a carriage return is no route", "[TCP] 10.0.0.1:1 --> b.com:80 using DIRECT\r", "TCP",
       "10.0.0.1:1 --> b.com:80 using DIRECT\r", std::nullopt},
      {"line separator in a routed process", QStringLiteral("[TCP] 10.0.0.1:1(a\u2028b) --> b.com:80 using DIRECT"), "TCP",
       QStringLiteral("10.0.0.1:1(a\u2028b) --> b.com:80 using DIRECT"), std::nullopt},
      {"paragraph separator in a routed rule", QStringLiteral("[TCP] 10.0.0.1:1 --> b.com:80 match A\u2029B using DIRECT"),
       "TCP", QStringLiteral("10.0.0.1:1 --> b.com:80 match A\u2029B using DIRECT"), std::nullopt},
      {"failed dial with rule and process", "[TCP] dial Proxy (match GeoIP(CN)) 10.0.0.2:40000(curl) --> f.com:443 error: connect refused",
       "TCP", "dial Proxy (match GeoIP(CN)) 10.0.0.2:40000(curl) --> f.com:443 error: connect refused",
       LogRoute{"10.0.0.2:40000", "curl", "f.com:443", "GeoIP(CN)", "Proxy", "connect refused"}},
      {"failed dial from mihomo, no rule", "[TCP] dial HK mihomo --> f.com:443 error: refused", "TCP",
       "dial HK mihomo --> f.com:443 error: refused", LogRoute{"mihomo", "", "f.com:443", "", "HK", "refused"}},
      // Any white space counts as white space: a no-break or ideographic space is no part of an address.
      {"ideographic space after the destination", QStringLiteral("[TCP] 10.0.0.1:1 --> b.com:80\u3000x using DIRECT"),
       "TCP", QStringLiteral("10.0.0.1:1 --> b.com:80\u3000x using DIRECT"), std::nullopt},
      {"no-break space in the source", QStringLiteral("[TCP] 10.0.0.1\u00a0:1 --> b.com:80 using DIRECT"), "TCP",
       QStringLiteral("10.0.0.1\u00a0:1 --> b.com:80 using DIRECT"), std::nullopt},
      {"failed dial to a destination with a no-break space",
       QStringLiteral("[TCP] dial HK mihomo --> f.com:443\u00a0x error: refused"), "TCP",
       QStringLiteral("dial HK mihomo --> f.com:443\u00a0x error: refused"), std::nullopt},
      {"empty", "", "", "", std::nullopt},
  };
  // Rows run in one test, so the trace names the row that failed; the checks do not stop at the
  // first mismatch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogPayload p = LogPayload::parse(c.text);
    EXPECT_EQ(p.tag, c.tag);
    EXPECT_EQ(p.payload, c.payload);
    // The route is compared as a whole optional, so a route found where none is expected fails as
    // well as a wrong field. The printed parse shows which part differs.
    EXPECT_EQ(p.route, c.route) << p.toString().toStdString();
  }
}

TEST(LogPayload, ParsedIsTheParseOfThePayload) {
  // LogExt::parsed takes the shared line object and not its text, because its cache belongs to the
  // line. One routed line and one plain line are held here, so that two entries exist side by
  // side.
  auto a = std::make_shared<const Log>(Log{LogLevel::info, QStringLiteral("[TCP] mihomo --> d.com:443 using Proxy"), QStringLiteral("t")});
  auto b = std::make_shared<const Log>(Log{LogLevel::error, QStringLiteral("plain line"), QStringLiteral("t")});
  for (int i = 0; i < 2; ++i) {  // the second round comes from the lines' cache
    // Comparing with a direct parse in both rounds shows that the first result and the cached one
    // are equal.
    EXPECT_EQ(LogExt::parsed(a), LogPayload::parse(a->payload));
    EXPECT_EQ(LogExt::parsed(b).payload, QStringLiteral("plain line"));
  }
  // A new line object at a freed address is parsed anew, not served the old line's parse.
  b.reset();
  // The allocator may give this line the block that b has just released. A cache that went by
  // address alone would then return the parse of "plain line", whose tag is empty, so expecting
  // UDP tells the two apart.
  auto c = std::make_shared<const Log>(Log{LogLevel::info, QStringLiteral("[UDP] other"), QStringLiteral("t")});
  EXPECT_EQ(LogExt::parsed(c).tag, QStringLiteral("UDP"));
}

}  // namespace
