#include "test_support.h"
#include "verdane/models/config/clash_config.h"
#include "verdane/models/config/rule.h"
#include "tests/support/task_loop.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;
using O = std::optional<QString>;


namespace {
// The worker's decode, waited for on the test's own event loop; its failure is rethrown.
ClashConfig decodeInWorker(Json outbounds) {
  kstest::app();
  return kstest::finishThrough(clashConfigTask(std::move(outbounds)),
                               [](const std::function<bool()>& done) { return kstest::pumpUntil(done); });
}
}  // namespace

TEST(Rule, ParseLines) {
  struct Case {
    const char* line;
    RuleAction action;
    O content, target, provider, subRule;
    bool noResolve, src;
    const char* raw;
  };
  const O none;
  const Case cases[] = {
      {"IP-CIDR,1.2.3.0/24,Proxy,no-resolve", RuleAction::IP_CIDR, "1.2.3.0/24", "Proxy", none, none, true, false,
       "IP-CIDR,1.2.3.0/24,Proxy,no-resolve"},
      {"IP-CIDR,1.2.3.0/24,Proxy,NO-RESOLVE", RuleAction::IP_CIDR, "1.2.3.0/24", "Proxy", none, none, false, false,
       "IP-CIDR,1.2.3.0/24,Proxy"},
      {"domain-suffix, example.com , DIRECT", RuleAction::DOMAIN_SUFFIX, "example.com", "DIRECT", none, none, false,
       false, "DOMAIN-SUFFIX,example.com,DIRECT"},
      {"DOMAIN,,DIRECT", RuleAction::DOMAIN, "DIRECT", none, none, none, false, false, "DOMAIN,DIRECT"},
      {"AND,((DOMAIN,a.com),(NETWORK,udp)),REJECT", RuleAction::AND, "((DOMAIN,a.com),(NETWORK,udp))", "REJECT", none,
       none, false, false, "AND,((DOMAIN,a.com),(NETWORK,udp)),REJECT"},
      {"AND,((DOMAIN, a.com), (NETWORK, udp)),REJECT", RuleAction::AND, "((DOMAIN,a.com),(NETWORK,udp))", "REJECT",
       none, none, false, false, "AND,((DOMAIN,a.com),(NETWORK,udp)),REJECT"},
      {"SUB-RULE,(NETWORK,tcp),sub1", RuleAction::SUB_RULE, "(NETWORK,tcp)", none, none, "sub1", false, false,
       "SUB-RULE,(NETWORK,tcp),sub1"},
      {"RULE-SET,ads,REJECT", RuleAction::RULE_SET, none, "REJECT", "ads", none, false, false, "RULE-SET,ads,REJECT"},
      {"MATCH,DIRECT", RuleAction::MATCH, none, "DIRECT", none, none, false, false, "MATCH,DIRECT"},
      {"FOO,x,y", RuleAction::DOMAIN, "x", "y", none, none, false, false, "DOMAIN,x,y"},
      {"", RuleAction::DOMAIN, none, "DIRECT", none, none, false, false, "DOMAIN,DIRECT"},
      {"GEOIP,CN,DIRECT,src,no-resolve", RuleAction::GEOIP, "CN", "DIRECT", none, none, true, true,
       "GEOIP,CN,DIRECT,src,no-resolve"},
      {"DOMAIN,a.com,DIRECT,src,no-resolve", RuleAction::DOMAIN, "a.com", "DIRECT", none, none, true, true,
       "DOMAIN,a.com,DIRECT"},
  };
  for (const auto& c : cases) {
    const Rule r = Rule::parse(c.line, 1);
    EXPECT_EQ(r.ruleAction, c.action) << c.line;
    EXPECT_EQ(r.content, c.content) << c.line;
    EXPECT_EQ(r.ruleTarget, c.target) << c.line;
    EXPECT_EQ(r.ruleProvider, c.provider) << c.line;
    EXPECT_EQ(r.subRule, c.subRule) << c.line;
    EXPECT_EQ(r.noResolve, c.noResolve) << c.line;
    EXPECT_EQ(r.src, c.src) << c.line;
    EXPECT_EQ(r.rawValue(), c.raw) << c.line;
  }
  EXPECT_FALSE(Rule::parse("DOMAIN,,DIRECT").isInjectable());
  EXPECT_TRUE(Rule::parse("MATCH,DIRECT").isInjectable());
  EXPECT_FALSE(Rule::parse("MATCH").isInjectable());
  EXPECT_NE(Rule::parse("DOMAIN,a,b").id, Rule::parse("DOMAIN,a,b").id);
}

TEST(Rule, PayloadChecks) {
  struct Case { const char* line; std::optional<RulePayloadError> error; };
  const Case cases[] = {
      {"DST-PORT,80,443/8000-9000,DIRECT", std::nullopt}, {"DST-PORT,*,DIRECT", RulePayloadError::numberRange},
      {"DST-PORT,0x50,DIRECT", std::nullopt}, {"DST-PORT,0X50,DIRECT", RulePayloadError::numberRange},
      {"SRC-PORT,1-2-3,DIRECT", RulePayloadError::numberRange}, {"DSCP,64,DIRECT", RulePayloadError::dscpRange},
      {"DSCP,1-63,DIRECT", std::nullopt}, {"NETWORK,UDP,DIRECT", std::nullopt},
      {"NETWORK,icmp,DIRECT", RulePayloadError::network}, {"UID,abc,DIRECT", RulePayloadError::numberRange},
      {"DST-PORT", std::nullopt}, {"DOMAIN,anything at all,DIRECT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Rule::parse(c.line, 1).payloadError(), c.error) << c.line;
}

TEST(Rule, JsonAndOrder) {
  Rule r = Rule::parse("DOMAIN-SUFFIX,a.com,DIRECT", 5);
  r.profileId = 9;
  const Json j = r.toJson();
  EXPECT_EQ(j.dump(), R"({"id":5,"ruleAction":"DOMAIN_SUFFIX","content":"a.com","ruleTarget":"DIRECT","ruleProvider":null,"subRule":null,"noResolve":false,"src":false,"order":null,"customExit":false})");
  Rule back = Rule::fromJson(j);
  EXPECT_FALSE(back.profileId.has_value());
  back.profileId = 9;
  EXPECT_EQ(back, r);
  const Rule ordered = r.autoOrder(QString("a0"));
  EXPECT_EQ(ordered.order, QString("Zz"));
  EXPECT_EQ(ordered.autoOrder(QString("a0")), ordered);
  EXPECT_EQ(r.autoOrder(std::nullopt).order, QString("a0"));
  EXPECT_EQ(Rule::init().ruleTarget, QString("DIRECT"));
  EXPECT_EQ(Rule::init().id, -1);
  EXPECT_EQ(r.searchFields(), (QStringList{"DOMAIN-SUFFIX", "DOMAIN-SUFFIX,a.com,DIRECT"}));
  EXPECT_TRUE(r.toString().startsWith("Rule(id: 5, profileId: 9, ruleAction: RuleAction.DOMAIN_SUFFIX"));
}

TEST(RuleList, Decode) {
  const QString text = "rules:\n# comment\n\n- 'DOMAIN,a.com,DIRECT' # trailing\n";
  const auto rules = decodeRuleList(text, {});
  ASSERT_EQ(rules.size(), 1);
  EXPECT_EQ(rules[0].first, 4);
  EXPECT_EQ(rules[0].second.rawValue(), "DOMAIN,a.com,DIRECT");
  try {
    decodeRuleList("- DOMAIN,a,b\n- NOPE,x,y\n- ALSO,bad", {});
    ADD_FAILURE();
  } catch (const RuleLineException& e) {
    EXPECT_EQ(e.line(), 2);
  }
  struct Case { const char* line; const char* raw; };
  for (auto c : {Case{"- DOMAIN,a.com,DIRECT\r", "DOMAIN,a.com,DIRECT"}, Case{"-DOMAIN,a#b,DIRECT", "DOMAIN,a#b,DIRECT"},
                 Case{"- DOMAIN,a.com,DIRECT # note", "DOMAIN,a.com,DIRECT"}, Case{"RULES\xEF\xBC\x9A", nullptr},
                 Case{"- \"DOMAIN,x,\\\"y\\\"\"", "DOMAIN,x,\"y\""}, Case{"  Rules :", nullptr},
                 Case{"rules\xE3\x80\x80\xEF\xBC\x9A", nullptr}, Case{"Rules\xC2\xA0:", nullptr}}) {
    const auto got = decodeRuleList(QString::fromUtf8(c.line), {});
    if (!c.raw) {
      EXPECT_TRUE(got.isEmpty()) << c.line;
      continue;
    }
    ASSERT_EQ(got.size(), 1) << c.line;
    EXPECT_EQ(got[0].second.rawValue(), QString::fromUtf8(c.raw)) << c.line;
  }
  EXPECT_TRUE(decodeRuleList("", {}).isEmpty());
  // A broken quoted item is used as written, so its type is not recognised.
  EXPECT_THROW(decodeRuleList("- \"DOMAIN,x,y", {}), RuleLineException);
}

TEST(RuleList, UnchangedLinesKeepTheirIds) {
  const Rule a = Rule::parse("DOMAIN,a.com,DIRECT", 100);
  const Rule b = Rule::parse("DOMAIN,b.com,DIRECT", 200);
  const auto got = decodeRuleList("- DOMAIN,a.com,DIRECT\n- DOMAIN,a.com,DIRECT\n- DOMAIN,b.com,REJECT\n", {a, b});
  ASSERT_EQ(got.size(), 3);
  EXPECT_EQ(got[0].second.id, 100);
  EXPECT_NE(got[1].second.id, 100);
  EXPECT_NE(got[2].second.id, 200);
}

TEST(RuleList, EncodeRoundTrips) {
  EXPECT_EQ(encodeRuleList({}), "");
  Rule odd = Rule::parse("DOMAIN-KEYWORD,it's: odd,DIRECT", 1);
  Rule plain = Rule::parse("MATCH,DIRECT", 2);
  const QString text = encodeRuleList({odd, plain});
  EXPECT_EQ(text, "- 'DOMAIN-KEYWORD,it''s: odd,DIRECT'\n- MATCH,DIRECT\n");
  const auto back = decodeRuleList(text, {});
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0].second.rawValue(), odd.rawValue());
  EXPECT_EQ(back[1].second.rawValue(), plain.rawValue());
}

TEST(RuleTable, HashesAndHolds) {
  const RuleTable t = RuleTable::fromJson(J(R"({"rules":[{"type":"DOMAIN","payload":"a"},{"type":"MATCH","payload":""}]})"));
  EXPECT_EQ(t.size(), 2);
  EXPECT_TRUE(t.holds(0, "DOMAIN", "a"));
  EXPECT_FALSE(t.holds(0, "DOMAI", "Na"));
  EXPECT_NE(RuleTable::hashOf("DOMAIN", "a"), RuleTable::hashOf("DOMAI", "Na"));
  EXPECT_TRUE(t.holds(1, "MATCH", ""));
  EXPECT_FALSE(t.holds(2, "MATCH", ""));
  EXPECT_FALSE(t.holds(-1, "DOMAIN", "a"));
  EXPECT_EQ(RuleTable::hashOf("", ""), 14695981039346656037ULL * 1099511628211ULL);
  for (const char* bad : {"{}", R"({"rules":{}})", R"({"rules":[{"type":"DOMAIN"}]})", R"({"rules":[{"type":1,"payload":"a"}]})"})
    EXPECT_THROW(RuleTable::fromJson(J(bad)), FormatError) << bad;
}

TEST(ClashConfig, Reading) {
  EXPECT_EQ(ClashConfig::fromJson(J("{}")), ClashConfig::empty());
  const auto c = ClashConfig::fromJson(J(R"({"proxy-providers":{"p1":{"type":"file"},"p2":{}},"rules":["MATCH,DIRECT"],
    "proxies":[{"name":"a","type":"ss"}],"proxy-groups":[{"name":"g","type":"select","proxies":["a"]}],"sub-rules":{"s":[]}})"));
  EXPECT_EQ(c.proxyProviders, (QStringList{"p1", "p2"}));
  EXPECT_EQ(c.toJson()["proxy-providers"], J(R"(["p1","p2"])"));
  EXPECT_EQ(c.rules.size(), 1);
  EXPECT_EQ(c.proxies[0].name, "a");
  EXPECT_EQ(c.proxyGroups[0].proxies, QStringList{"a"});
  EXPECT_EQ(c.subRules, QStringList{"s"});
  for (const char* bad : {R"({"rules":[1]})", R"({"proxies":[{"name":"a"}]})", R"({"rule-providers":[]})",
                          R"({"proxy-groups":[{"name":"g","type":"nope"}]})", R"({"proxies":{}})"})
    EXPECT_ANY_THROW(ClashConfig::fromJson(J(bad))) << bad;
  EXPECT_EQ(decodeInWorker(J(R"({"sub-rules":{"x":1}})")).subRules, QStringList{"x"});
  // The background decode hands back the decoder's own error, message included.
  try {
    decodeInWorker(J(R"({"rules":[1]})"));
    ADD_FAILURE() << "a rule that is no text must fail the task";
  } catch (const FormatError& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
}
