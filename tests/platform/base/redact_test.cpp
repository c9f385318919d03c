#include "platform/base/ip_address.h"
#include "platform/base/logger.h"
#include "platform/base/redact.h"
#include "platform/base/text_utils.h"
#include <gtest/gtest.h>

using namespace ks;

TEST(Redact, FilterSensitiveDomains) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"[DNS] resolve example.com --> 1.2.3.4", "[DNS] resolve **** --> 1.***.***.*4"},
      {"from 192.168.1.10 and 172.20.0.1", "from 192.168.1.10 and 172.20.0.1"},
      {"dial [2001:db8::1]:443", "dial [2001:****:****:****]:443"},
      {"hex [abcd] stays", "hex [abcd] stays"},
      {"get https://a.example.org/x?y now", "get **** now"},
      // Any white space ends an address and separates the words of a DNS line.
      {"get https://a.example.org/x\u3000\u5931\u8d25", "get ****\u3000\u5931\u8d25"},
      {"get https://a.example.org/x\u00a0later", "get ****\u00a0later"},
      {"[DNS]\u3000resolve db.internal1 --> 10.0.0.1", "[DNS]\u3000resolve **** --> 10.0.0.1"},
      // White space as a script engine has it: a byte-order mark is white space, a next-line control is not.
      {"get https://a.example.org/x\u0085tail", "get ****"},
      {"get https://a.example.org/x\ufefftail", "get ****\ufefftail"},
      {"[DNS]\ufeffresolve db.internal1 --> 10.0.0.1", "[DNS]\ufeffresolve **** --> 10.0.0.1"},
      {"plain word stays", "plain word stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::filterSensitiveDomains(c.in), c.out) << c.in;
}

// Credentials in any scheme, secret query values and key=value secrets in free text.
TEST(Redact, SecretsInLogLines) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"import ss://YWVzLTI1Ni1nY206c2VjcmV0@10.0.0.2:8388#Tokyo", "import ss://****@10.0.0.2:8388#Tokyo"},
      {"import ss://YWVzLTI1Ni1nY206c2VjcmV0QDEwLjAuMC4yOjgzODg#Tokyo", "import ss://****#Tokyo"},
      {"vmess://eyJhZGQiOiIxLjIuMy40IiwiaWQiOiJ4In0=", "vmess://****"},
      {"dial trojan://s3cr3t@192.168.1.5:443?sni=x", "dial trojan://****@192.168.1.5:443?sni=x"},
      {"trojan://p@ss@10.0.0.1:443", "trojan://****@10.0.0.1:443"},
      {"upstream socks5://user:pass@10.0.0.3:1080 up", "upstream socks5://****@10.0.0.3:1080 up"},
      {"ws wss://10.0.0.4/ws?key=abc123&mode=fast", "ws wss://10.0.0.4/ws?key=****&mode=fast"},
      {"login password=hunter2 user=bob", "login password=**** user=bob"},
      {"{name: Tokyo, type: ss, password: sample, port: 8388}", "{name: Tokyo, type: ss, password: ****, port: 8388}"},
      {R"({"token":"abc","apiKey": 'k1', "up":1})", R"({"token":"****","apiKey": '****', "up":1})"},
      {"obfs-password=x private-key=y auth_str=z psk=w uuid=u", "obfs-password=**** private-key=**** auth_str=**** psk=**** uuid=****"},
      {"Authorization: Bearer eyJhbGci.x", "Authorization: ****"},
      {"secret = 'a b' and access_token=t", "secret = '****' and access_token=****"},
      {"keyword=proxy monkey=1 mode: rule at 12:30", "keyword=proxy monkey=1 mode: rule at 12:30"},
      {"fetch example.com:443/x?token=t", "fetch ****:443/x?token=****"},
      {"password=**** stays", "password=**** stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::filterSensitiveDomains(c.in).toStdString(), c.out) << c.in;
}

// Every dotted name is masked, file and method names as much as host names; secrets too.
TEST(Redact, EveryDottedNameIsMasked) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"method config.decrypt is not supported by this core", "method **** is not supported by this core"},
      {"read config.yaml and main.cpp", "read **** and ****"},
      {"dial www.example.com and cdn.example.net:443", "dial **** and ****:443"},
      {"nas.lan, printer.local, git.corp.internal", "****, ****, ****"},
      {"Upstream WWW.Example.COM failed", "Upstream **** failed"},
      {"rule.list with password=hunter2 for api.example.org", "**** with password=**** for ****"},
      {"no dots here", "no dots here"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::filterSensitiveDomains(c.in).toStdString(), c.out) << c.in;
}

TEST(Redact, MaskDomainAndRemoteTarget) {
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"localhost", "l***"}, Case{"a", "*"}, Case{"", ""}, Case{"alpha.beta.gamma", "a***.b***.gamma"},
                 Case{"x.y.com", "*.*.com"}, Case{"..", ".."}})
    EXPECT_EQ(Utils::maskDomain(c.in), c.out) << c.in;
  for (auto c : {Case{"2001:db8::1", "2001:****:****:****"}, Case{"[2001:db8::1]:443", "[2001:****:****:****]:443"},
                 Case{"10.0.0.1:53", "10.0.0.1:53"}, Case{"8.8.8.8:53", "8.***.***.*8:53"},
                 Case{"host:http", "host:****:****:****"}, Case{"alpha.beta.gamma:80", "****.****.gamma:80"},
                 Case{"  ", ""}})
    EXPECT_EQ(Utils::maskRemoteTarget(c.in), c.out) << c.in;
}

TEST(Redact, RedactNetworkText) {
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"", ""}, Case{"1.2.3.4:443 via [::1]:53", "*** via ***"}, Case{"answer fe80::1", "answer ***"},
                 Case{"dns.google.com", "d***.g***.com"}, Case{"999.1.1.1", "999.1.1.1"}})
    EXPECT_EQ(Utils::redactNetworkText(c.in), c.out) << c.in;
}

TEST(Redact, IpAddressParsing) {
  struct Case { const char* in; bool ip; };
  for (auto c : {Case{"1.2.3.4", true}, Case{"[::1]", true}, Case{"::", true}, Case{"1.2.3", false},
                 Case{"256.1.1.1", false}, Case{"::ffff:1.2.3.4", true}, Case{"1:2:3:4:5:6:7:8", true},
                 Case{"1:2:3:4:5:6:7:8:9", false}, Case{"1::2::3", false}, Case{"example.com", false}, Case{"", false}})
    EXPECT_EQ(Utils::isIpAddress(c.in), c.ip) << c.in;
  EXPECT_EQ(formatIpv6(*parseIpv6(QStringLiteral("2001:0db8:0:0:0:0:0:1"))), "2001:db8::1");
  EXPECT_EQ(formatIpv6(*parseIpv6(QStringLiteral("::"))), "::");
}

TEST(Redact, LoggerUsesTheRedactorOnceInstalled) {
  QStringList lines;
  commonPrint().setConsoleLevel(LogLevel::silent);
  commonPrint().setSink([&](LogLevel, const QString& l) { lines << l; });
  installLogRedaction();
  commonPrint().log("resolved 8.8.4.4 for www.example.com");
  commonPrint().log("dial socks5://user:pass@10.0.0.2:1080 with token=abc");
  commonPrint().log("fetch https://x.example.org/a\u3000\u5931\u8d25");
  commonPrint().setRedactor({});
  commonPrint().setSink({});
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "[APP] resolved 8.***.***.*4 for ****");
  EXPECT_EQ(lines[1], "[APP] dial socks5://****@10.0.0.2:1080 with token=****");
  EXPECT_EQ(lines[2], "[APP] fetch ****\u3000\u5931\u8d25");
}

// The logger's own address filter, before any redactor: an address runs to the script engine's
// white space.
TEST(Redact, LoggerMasksAddressesUpToScriptWhiteSpace) {
  QStringList lines;
  commonPrint().setConsoleLevel(LogLevel::silent);
  commonPrint().setRedactor({});
  commonPrint().setSink([&](LogLevel, const QString& l) { lines << l; });
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"fetch https://x.example.org/a\u3000b", "[APP] fetch ****\u3000b"},
      {"fetch https://x.example.org/a\ufeffb", "[APP] fetch ****\ufeffb"},
      {"fetch https://x.example.org/a\u0085b", "[APP] fetch ****"},
  };
  for (const auto& c : cases) commonPrint().log(c.in);
  commonPrint().setSink({});
  ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[qsizetype(i)], QString::fromUtf8(cases[i].out)) << cases[i].in;
}

TEST(TextUtils, RandomSecretAndSplit) {
  const QString s = generateRandomSecret(32);
  EXPECT_EQ(s.size(), 32);
  for (QChar c : s) EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
  EXPECT_NE(generateRandomSecret(32), s);
  auto parts = splitByMultipleSeparators("a, b;;c");
  ASSERT_TRUE(std::holds_alternative<QStringList>(parts));
  EXPECT_EQ(std::get<QStringList>(parts), (QStringList{"a", "b", "c"}));
  auto single = splitByMultipleSeparators(",,word,");
  ASSERT_TRUE(std::holds_alternative<QString>(single));
  EXPECT_EQ(std::get<QString>(single), ",,word,");
}
