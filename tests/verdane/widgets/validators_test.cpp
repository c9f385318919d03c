// The settings validators over tables of accepted and refused texts.
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/validators.h"

#include <gtest/gtest.h>

using namespace ks::widgets;

namespace {

// The expected messages below are written out in English, so the strings are asked for by
// language.
const ks::AppLocalizations& en() { return ks::appLocalizationsFor(ks::l10n::Language::en); }

// One row of a table for check; the refusal message is shared by the whole table.
struct Case {
  const char* text;
  bool ok;
};

// Runs one validator over its table. An accepted text must give nullopt and a refused one exactly
// message, so a changed wording fails here as much as a changed rule. It takes validators of two
// arguments; validateUrl has a third and gets its own loop.
void check(const char* name, std::optional<QString> (*validate)(const std::optional<QString>&, const ks::AppLocalizations&),
           const QString& message, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    std::optional<QString> r = validate(QString::fromUtf8(c.text), en());
    if (c.ok)
      EXPECT_EQ(r, std::nullopt) << name << " refused " << c.text;
    else
      EXPECT_EQ(r, std::optional<QString>(message)) << name << " accepted " << c.text;
  }
}

}  // namespace

TEST(Validators, Host) {
  check("host", validateHost, "Enter a domain or an IP address",
        {{"example.com", true}, {"10.0.0.1", true}, {"::1", true}, {"a_b.local", true}, {"xn--bcher-kva.de", true},
         {"1.2.3.com", true}, {"localhost", true},
         {"", false}, {"example.com.", false}, {".example.com", false}, {"a..b", false}, {"-a.com", false},
         {"a-.com", false}, {"ex ample.com", false}, {"::1%eth0", false}, {"1:2", false}, {"10..0.1", false},
         // A line feed, a final one too, is no part of a host or a port.
         {"example.com\n", false}, {"a\n.com", false},
         // A dotted address is labels of digits: its numbers are not range-checked.
         {"999.1.1.1", true}, {"10.0.0", true}, {"123", true}, {"1.2.3.4.5", true}, {"01.2.3.4", true}});
  // 253 characters pass, 254 fail, with every label within 63.
  const QString labels = QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + ".";
  // Three labels of 63 with their dots make 3 * 64 = 192 characters, and 61 more make 253.
  EXPECT_EQ(validateHost(labels + QString(61, 'd'), en()), std::nullopt);
  // 192 + 62 = 254. The last label is still within 63, so only the total length can refuse it.
  EXPECT_TRUE(validateHost(labels + QString(62, 'd'), en()).has_value());
  // A missing value is refused, as the empty text is.
  EXPECT_TRUE(validateHost(std::nullopt, en()).has_value());
}

TEST(Validators, Cidr) {
  // The prefix length is bounded by family: /32 passes and /33 fails for IPv4, /128 passes and
  // /129 fails for IPv6. Unlike in the host table, the numbers of the address are range-checked
  // and all four must be there.
  check("cidr", validateCidr, "Enter an IP range in CIDR form such as 192.168.0.0/16",
        {{"192.168.0.0/16", true}, {"fd00::/8", true}, {"0.0.0.0/0", true}, {"::/0", true}, {"10.0.0.1/32", true},
         {"2001:db8::/128", true},
         {"10.0.0.0/33", false}, {"10.0.0.0/08", false}, {"256.0.0.0/8", false}, {"fe80::1%eth0/64", false},
         {"10.0.0.0", false}, {"fd00::/129", false}, {"10.0.0/8", false}, {" 10.0.0.0/8", false}, {"", false}});
}

TEST(Validators, IpMatcher) {
  // A text without a known prefix has to be a range, hence the same message as for cidr. The
  // prefix counts in any letter case, but only at the very start.
  check("ip matcher", validateIpMatcher, "Enter an IP range in CIDR form such as 192.168.0.0/16",
        {{"GEOIP:CN", true}, {"geoip:private", true}, {"rule-set:private", true}, {"RULE-SET:ads", true},
         {"10.0.0.0/8", true},
         // Past the prefix nothing is examined.
         {"geoip:", true}, {"GeoIP:  ", true}, {"rule-set:", true},
         {"10.0.0.0", false}, {"geo:cn", false}, {" geoip:cn", false}});
}

TEST(Validators, ListenAddress) {
  // An IPv6 address needs brackets, and an IPv4 address may not have them. The host may be left
  // out but the port may not, and 0 and 65536 are refused.
  check("listen", validateListenAddress, "Enter an address and port such as 0.0.0.0:1053",
        {{":1053", true}, {"0.0.0.0:1053", true}, {"[::1]:53", true}, {"localhost:7890", true}, {"127.0.0.1:65535", true},
         {"::1:53", false}, {"0.0.0.0:0", false}, {"0.0.0.0:65536", false}, {"0.0.0.0", false}, {"[]:53", false},
         {"[10.0.0.1]:53", false}, {"0.0.0.0:", false}, {"0.0.0.0:12a", false}, {"999.0.0.0:53", true}, {"01.2.3.4:53", true},
         {"0.0.0.0:1053\n", false}, {":1053\n", false}});
}

TEST(Validators, PortRange) {
  // Unlike a listen port, 0 passes here, and a range may run backwards. Both ends are held to
  // 65535.
  check("ports", validatePortRange, "Enter a port or a range such as 443 or 8000-9000",
        {{"443", true}, {"8000-9000", true}, {"1", true}, {"65535", true}, {"8000-8000", true}, {"0", true}, {"0-80", true},
         {"9000-8000", true}, {"00443", true},
         {"65536", false}, {"80-65536", false}, {"99999", false}, {"8000-", false}, {"1-2-3", false},
         {"", false}, {"-80", false}, {" 80", false}, {"443\n", false}, {"8000-9000\n", false}, {"123456", false}});
}

TEST(Validators, UrlAcceptsOnlyWebUrlsWithAHost) {
  // The refusals differ in message here, so a row carries its own in place of a flag.
  struct UrlCase {
    const char* text;
    const char* message;  // null: accepted
  };
  const UrlCase cases[] = {
      {"https://example.com/sub?token=1", nullptr},
      {"http://10.0.0.1:8080/a", nullptr},
      {"HTTPS://Example.com", nullptr},
      {"", "URL cannot be empty"},
      {"ftp://example.com/file", "URL must be a URL"},
      {"file:///etc/passwd", "URL must be a URL"},
      {"https://", "URL must be a URL"},
      {"example.com", "URL must be a URL"},
      {"http://exa mple.com", "URL must be a URL"},
  };
  for (const UrlCase& c : cases) {
    // The messages in the table begin with the text passed here as the third argument.
    std::optional<QString> r = validateUrl(QString::fromUtf8(c.text), en(), "URL");
    EXPECT_EQ(r, c.message ? std::optional<QString>(c.message) : std::nullopt) << c.text;
  }
}
