// Reading core log lines: the tag, and the two routing shapes with their edge cases.
#include "verdane/common/shared/log_payload.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {
// The error defaults to empty because lines of the "using" shape carry none; the failed dials pass
// it.
LogRoute route(QString source, QString process, QString destination, QString rule, QString chain, QString error = {}) {
  return LogRoute{std::move(source), std::move(process), std::move(destination), std::move(rule), std::move(chain),
                  std::move(error)};
}
}  // namespace

// A line is read in two steps: the bracketed tag is cut off, then the rest is tried as a route.
// Without a tag the second step gives no route, even if the text has the right shape.
TEST(LogPayload, ReadsTagsAndRoutingLines) {
  struct Case {
    const char* name;
    QString line;
    QString tag;
    // The text after the tag and its space, kept whole even when a route was read from it.
    QString payload;
    // Empty when the payload fits neither shape; the line is then plain text and not an error.
    std::optional<LogRoute> route;
  };
  // A source needs a port, or must be the bare word mihomo; a process in parentheses is split off
  // it. A failed dial takes its chain from the word after "dial", and its rule loses the outer
  // parentheses but keeps inner ones: "(match GeoIP(CN))" gives "GeoIP(CN)". A line break is
  // allowed in the error text of a failed dial but not in the chain of a "using" line.
  const Case cases[] = {
      {"untagged line keeps everything, even a routing shape", "127.0.0.1:5000 --> a.com:443 using DIRECT", "",
       "127.0.0.1:5000 --> a.com:443 using DIRECT", std::nullopt},
      {"tagged plain text", "[DNS] resolve example.com", "DNS", "resolve example.com", std::nullopt},
      {"routed with process and rule", "[TCP] 192.168.1.5:51000(chrome.exe) --> www.a.com:443 match DomainSuffix(a.com) using Proxy[HK 01]",
       "TCP", "192.168.1.5:51000(chrome.exe) --> www.a.com:443 match DomainSuffix(a.com) using Proxy[HK 01]",
       route("192.168.1.5:51000", "chrome.exe", "www.a.com:443", "DomainSuffix(a.com)", "Proxy[HK 01]")},
      {"routed without process", "[UDP] 10.0.0.2:53 --> 8.8.8.8:53 match Match using DIRECT", "UDP",
       "10.0.0.2:53 --> 8.8.8.8:53 match Match using DIRECT", route("10.0.0.2:53", "", "8.8.8.8:53", "Match", "DIRECT")},
      {"no rule matched", "[TCP] 10.0.0.2:1000 --> b.com:80 doesn't match any rule using DIRECT", "TCP",
       "10.0.0.2:1000 --> b.com:80 doesn't match any rule using DIRECT",
       route("10.0.0.2:1000", "", "b.com:80", "doesn't match any rule", "DIRECT")},
      {"no rule part", "[TCP] 10.0.0.2:1000 --> b.com:80 using GLOBAL", "TCP", "10.0.0.2:1000 --> b.com:80 using GLOBAL",
       route("10.0.0.2:1000", "", "b.com:80", "", "GLOBAL")},
      {"bracketed IPv6 source", "[TCP] [::1]:7890 --> c.com:443 using DIRECT", "TCP", "[::1]:7890 --> c.com:443 using DIRECT",
       route("[::1]:7890", "", "c.com:443", "", "DIRECT")},
      {"source without port is no route", "[TCP] 10.0.0.2 --> c.com:443 using DIRECT", "TCP",
       "10.0.0.2 --> c.com:443 using DIRECT", std::nullopt},
      {"mihomo as route source", "[TCP] mihomo --> d.com:443 using DIRECT", "TCP", "mihomo --> d.com:443 using DIRECT",
       route("mihomo", "", "d.com:443", "", "DIRECT")},
      {"line break in a route's chain is no route", "[TCP] 10.0.0.2:1 --> e.com:443 using A\nB", "TCP",
       "10.0.0.2:1 --> e.com:443 using A\nB", std::nullopt},
      {"failed dial with rule and process", "[TCP] dial Proxy (match GeoIP(CN)) 10.0.0.2:40000(curl) --> f.com:443 error: connect refused",
       "TCP", "dial Proxy (match GeoIP(CN)) 10.0.0.2:40000(curl) --> f.com:443 error: connect refused",
       route("10.0.0.2:40000", "curl", "f.com:443", "GeoIP(CN)", "Proxy", "connect refused")},
      {"failed dial over several lines", "[TCP] dial HK mihomo --> g.com:443 error: first\nsecond", "TCP",
       "dial HK mihomo --> g.com:443 error: first\nsecond", route("mihomo", "", "g.com:443", "", "HK", "first\nsecond")},
  };
  for (const auto& c : cases) {
    // Puts the case's name into each failure message of this round, as the checks below do not
    // name it.
    SCOPED_TRACE(c.name);
    const LogPayload p = LogPayload::parse(c.line);
    EXPECT_EQ(p.tag, c.tag);
    EXPECT_EQ(p.payload, c.payload);
    // Compares the optionals whole, so a route where none is expected fails too; the text is built
    // from the route that was read, if there is one.
    EXPECT_EQ(p.route, c.route) << (p.route ? p.route->toString().toStdString() : "none");
  }
}
