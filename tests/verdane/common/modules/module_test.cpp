/*
 * Reads module texts of several dialects and compares the resulting record with the lines expected
 * for the core. A test hands read a text, often with a map from resource names to stored file
 * names and a second map with argument values. Lines that give nothing usable are mostly expected
 * in the skipped list, so many tests check its size or reasons next to the results, which shows
 * that a line was not lost silently. The merge tests then combine several records with the user's
 * own hostnames, and the last tests feed generated and very long text.
 */
#include "module_test_util.h"
#include "verdane/common/modules/mitm_builders.h"

using namespace ks;
using test::read;

namespace {

// Builds an ordered map from literal pairs. The same helper serves read's second argument,
// resource name to file name, and its third, argument name to value.
OrderedMap<QString, QString> res(std::initializer_list<std::pair<QString, QString>> l) {
  OrderedMap<QString, QString> m;
  for (const auto& [k, v] : l) m.insert(k, v);
  return m;
}

// Joins line number and reason, so one comparison covers what was refused, where and in which
// order. The white-space test also passes this function as a View pointer, so its signature has to
// keep matching that type.
QStringList reasons(const MitmModuleContent& c) {
  QStringList out;
  for (const auto& s : c.skipped) out << QString::number(s.line) + QLatin1Char(':') + s.reason;
  return out;
}

// ---------------------------------------------------------------- fixtures, one per dialect

TEST(ModuleFixtures, SurgeModule) {
  // The map gives file names for three resources. A script whose link has no entry cannot get a
  // line, which is the source of the "resource is not available" reason below.
  const auto c = read(test::fixture("surge.sgmodule"),
                      res({{"https://scripts.example.com/fix.js", "fix.js"},
                           {"https://scripts.example.com/daily.js", "daily.js"},
                           {"config.json", "cfg.json"}}));
  EXPECT_EQ(c.name, QStringLiteral("Sample Cleaner"));
  EXPECT_EQ(c.description, QStringLiteral("Blocks trackers\nand rewrites one API"));
  EXPECT_EQ(c.appendedHostnames, (QStringList{"engine.example.com", "api.example.com", "*.cdn.example.com"}));
  EXPECT_TRUE(c.h2);
  // Rule sets appear under derived names. A link is its own key, a built-in set gets the prefix
  // "surge:" and a set declared in the module "ruleset:", so sets of equal name but different
  // origin do not collide. The falling range 2000-1000 is passed on as written.
  EXPECT_EQ(c.rules, (QStringList{"DOMAIN-SUFFIX,ads.example.com,REJECT", "DOMAIN,tracker.example.com,REJECT-DROP",
                                  "IP-CIDR,198.51.100.0/24,DIRECT,no-resolve", "IP-CIDR,203.0.113.7/32,Proxy",
                                  "DST-PORT,1025-65535,DIRECT", "DST-PORT,2000-1000,DIRECT",
                                  "AND,((DOMAIN,a.example.com),(NETWORK,UDP)),REJECT",
                                  "RULE-SET," + mitmRuleSetName("https://rules.example.com/list.txt") + ",PROXY",
                                  "RULE-SET," + mitmRuleSetName("surge:LAN") + ",DIRECT",
                                  "RULE-SET," + mitmRuleSetName("ruleset:Blocked") + ",REJECT",
                                  "DOMAIN,us.example.com,DIRECT", "DOMAIN,new-core.example.com,DIRECT"}));
  // Exits are the policies left to be resolved later. They are compared by case, so Proxy and
  // PROXY are two entries, while DIRECT and the REJECT forms are not listed.
  EXPECT_EQ(c.exits.items(), (std::vector<QString>{"Proxy", "PROXY"}));
  EXPECT_EQ(c.urlRewrites, (QStringList{R"(^https?://ad\.example\.com/ reject-img)",
                                        R"(^https?://old\.example\.com/(.*) https://new.example.com/$1 302)"}));
  EXPECT_EQ(c.mapLocals.front(),
            QStringLiteral(R"(^https?://api\.example\.com/config data-type="file" data="cfg.json" header="Content-Type:application/json")"));
  EXPECT_EQ(c.scripts, (QStringList{
                           R"(api-fix = type=http-response,pattern=^https?://api\.example\.com/v1,script-path=fix.js,requires-body=1,argument="mode=fast")",
                           R"(daily = type=cron,cronexp="0 8 * * *",script-path=daily.js)"}));
  // Declared scripts are counted whether or not their resource can be found, so there are more of
  // them than finished script lines.
  EXPECT_EQ(c.declaredScripts.size(), 3);
  const Json blocked = c.ruleProviders.value(mitmRuleSetName("ruleset:Blocked"));
  EXPECT_EQ(blocked["payload"], Json::parse(R"(["DOMAIN,blocked.example.com","DOMAIN-SUFFIX,blocked.example.net"])"));
  EXPECT_EQ(c.ruleProviders.value(mitmRuleSetName("https://rules.example.com/list.txt"))["interval"], 3600);
  ASSERT_TRUE(c.network.routeExcludeAddress);
  EXPECT_EQ(c.network.routeExcludeAddress->insert, (QStringList{"192.0.2.0/24", "2001:db8::1/128"}));
  EXPECT_EQ(c.network.nameserverPolicy.value("*.corp.example"), QStringList{"https://corp-dns.example/dns-query"});
  EXPECT_EQ(c.network.hosts.value("api.example.com"), QStringList{"192.0.2.10"});
  EXPECT_EQ(reasons(c), (QStringList{"15:[General] key is not supported: wifi-assist",
                                     "30:a final rule is not taken over", "31:rule type is not supported: CELLULAR-RADIO",
                                     "32:requirement not met: SYSTEM=='iOS'", "34:requirement not met: CORE_VERSION < 1",
                                     "43:expected host = addresses",
                                     "58:resource is not available: https://scripts.example.com/missing.js",
                                     "65:section [Proxy] is not supported"}));
  EXPECT_TRUE(c.asksConsent());
  EXPECT_FALSE(c.isEmpty());
}

TEST(ModuleFixtures, LoonPlugin) {
  const auto c = read(test::fixture("loon.plugin"), res({{"https://scripts.example.com/morning.js", "morning.js"},
                                                         {"https://scripts.example.com/v3.js", "v3.js"}}));
  EXPECT_EQ(c.name, QStringLiteral("Loon Sample"));
  EXPECT_EQ(c.urlRewrites, (QStringList{R"(^https?://ads\.example\.com/ reject-img)", R"(^https?://img\.example\.com/x.png reject)",
                                        R"(^https?://old\.example\.com/ https://new.example.com/ 302)",
                                        R"(^https:\/\/q\.example\.com\/(\d+) https://r.example.com/$1 header)"}));
  EXPECT_EQ(c.headerRewrites, (QStringList{R"(http-response ^https?://api\.example\.com/ header-add X-A 1)",
                                           R"(http-response ^https?://api\.example\.com/ header-add X-B 2)",
                                           R"(http-response ^https:\/\/h\.example\.com\/ header-del Cache-Control)",
                                           R"(http-response ^https:\/\/h\.example\.com\/ header-add Cache-Control no-store)"}));
  EXPECT_EQ(c.bodyRewrites, QStringList{R"(http-response-jq ^https?://api\.example\.com/v2 del(.data.ads))"});
  EXPECT_EQ(c.mapLocals, QStringList{R"(^https?://api\.example\.com/mock data-type="text" data="{}" status-code="200" header="Content-Type:application/json")"});
  EXPECT_EQ(c.scripts, (QStringList{R"(Morning = type=cron,cronexp="0 9 * * *",script-path=morning.js,timeout=300,argument=hd)",
                                    R"(V3 = type=http-response,pattern=^https?://api\.example\.com/v3,script-path=v3.js,requires-body=true)"}));
  EXPECT_EQ(c.rules, QStringList{"RULE-SET," + mitmRuleSetName("https://rules.example.com/loon.list") + ",REJECT"});
  EXPECT_EQ(reasons(c), (QStringList{"17:conditional rewrite cannot be expressed for the core", "21:remote rule is turned off"}));
  // A toggle argument with a value that says true picks it up as the default.
  const auto off = read(test::fixture("loon.plugin"), {}, res({{"quality", "sd"}}));
  // Without a resource map no script line can name a file, so none is produced. The links that
  // would have to be fetched are still listed.
  EXPECT_TRUE(off.scripts.isEmpty());
  EXPECT_EQ(off.resourceUrls.size(), 2);
}

TEST(ModuleFixtures, QuantumultXSnippet) {
  const auto c = read(test::fixture("quanx.snippet"), res({{"https://scripts.example.com/qx.js", "qx.js"},
                                                           {"https://scripts.example.com/task.js", "task.js"}}));
  // The leading dash marks a host to be left out, and it is kept as part of the entry.
  EXPECT_EQ(c.appendedHostnames, (QStringList{"api.example.com", "-pinned.example.com"}));
  EXPECT_EQ(c.clientSourceAddresses, QStringList{"-192.0.2.5, -192.0.2.6"});
  EXPECT_EQ(c.urlRewrites, (QStringList{R"(^https?://ads\.example\.com/ reject-200)",
                                        R"(^https?://old\.example\.com/(.*) https://new.example.com/$1 302)",
                                        R"(^https?://img\.example\.com/ reject-img)"}));
  // The replacement puts the two captured line breaks back through $1 and $2. Without them the new
  // header would run into its neighbours.
  EXPECT_EQ(c.headerRewrites,
            QStringList{R"(http-request ^https?://api\.example\.com/h header-text-replace (\r\n)User-Agent:.+(\r\n) "$1User-Agent: Fake$2")"});
  EXPECT_EQ(c.scripts, (QStringList{R"(qx.js = type=http-response,pattern=^https?://api\.example\.com/v1,requires-body=true,script-path=qx.js)",
                                    R"(Task = type=cron,cronexp="0 7 * * *",script-path=task.js,timeout=120)"}));
  EXPECT_EQ(c.rules, QStringList{"DOMAIN-SUFFIX,tracker.example.com,REJECT"});
  // Lines before any section that mean nothing are ignored; inside [rewrite_local] they count.
  EXPECT_EQ(reasons(c), QStringList{"14:rewrite type is not supported: teleport"});
}

TEST(ModuleFixtures, StashOverride) {
  const QString text = test::fixture("stash.stoverride");
  ASSERT_TRUE(mitmStashOverride(text));
  const auto c = read(text, res({{"https://scripts.example.com/stash-fixer.js", "fixer.js"}}));
  EXPECT_EQ(c.name, QStringLiteral("Stash Sample"));
  EXPECT_EQ(c.appendedHostnames, (QStringList{"api.example.com", "cdn.example.com"}));
  EXPECT_EQ(c.urlRewrites, (QStringList{R"(^https?://ads\.example\.com/ reject-img)",
                                        R"(^https?://old\.example\.com/ https://new.example.com/ header)"}));
  EXPECT_EQ(c.headerRewrites, QStringList{R"(http-request ^https?://api\.example\.com/ header-add X-Token abc)"});
  EXPECT_EQ(c.bodyRewrites, QStringList{R"(http-response-jq ^https?://api\.example\.com/v1 if (.data.ads | . != null and . != false) then del(.data.ads) else . end)"});
  EXPECT_EQ(c.mapLocals, QStringList{R"(^https?://api\.example\.com/hello data-type="text" data="hello" status-code="200" header="Content-Type:text/plain")"});
  EXPECT_EQ(c.scripts, QStringList{R"(fixer = type=http-response,pattern=^https?://api\.example\.com/v2,script-path=fixer.js,requires-body=true,timeout=10)"});
  ASSERT_EQ(c.rules.size(), 2);
  // The provider name is derived, so it is taken from the rule itself: section counts from zero,
  // and field 1 of "RULE-SET,name,policy" is the name.
  const QString provider = c.rules[0].section(QLatin1Char(','), 1, 1);
  EXPECT_FALSE(c.ruleProviders.value(provider).contains("path"));
  EXPECT_EQ(c.rules[1], QStringLiteral("DOMAIN-SUFFIX,example.org,DIRECT"));
  ASSERT_TRUE(c.network.nameserver);
  // Name servers arrive in the replace part of the edit, whereas the fake IP filter below only
  // inserts its entry.
  EXPECT_TRUE(c.network.nameserver->replace);
  ASSERT_TRUE(c.network.fakeIpFilter);
  EXPECT_EQ(c.network.fakeIpFilter->insert, QStringList{"*.lan"});
  EXPECT_EQ(c.network.nameserverPolicy.value("+.corp.example"), QStringList{"192.0.2.53"});
  EXPECT_EQ(c.skipped.size(), 4);  // file provider, REJECT-TINYGIF kind, rule on the file provider, proxies
}

// ---------------------------------------------------------------- frame

TEST(ModuleFrame, LineEndingsGiveTheSameRecord) {
  const QString lf = QStringLiteral("#!name=N\n[Rule]\nDOMAIN,a.com,DIRECT\n[MITM]\nhostname = a.com\n");
  const auto expected = read(lf);
  // The whole record is compared, so the line numbers kept in it must not depend on the kind of
  // line ending either.
  EXPECT_EQ(read(QString(lf).replace("\n", "\r\n")), expected);
  EXPECT_EQ(read(QString(lf).replace("\n", "\r")), expected);
  // Equality alone would also hold for three empty records, so one field is checked for its
  // content.
  EXPECT_EQ(expected.rules, QStringList{"DOMAIN,a.com,DIRECT"});
}

// Only the counts are compared. A case therefore shows whether a line was used, refused or
// ignored, but not which reason was given.
struct FrameCase {
  const char* text;
  qsizetype rules;
  qsizetype skipped;
};

// Three outcomes are told apart. A used line gives a rule, a refused one gives a skip, and a
// comment or a line before any section gives neither. Section names are matched in any case and
// with blanks inside the brackets.
TEST(ModuleFrame, SectionsCommentsAndGuards) {
  // The guard word must be in upper case: "#!requirement" is a plain comment, so its line vanishes
  // with no reason given. The variable is matched by case as well, but there the guard has been
  // recognised, so core_version counts as a requirement not met and leaves one skip. A guard with
  // no line behind it does nothing. In the ruleset case the nested RULE-SET is the skip, and the
  // rule using set A is the one result.
  const FrameCase cases[] = {
      {"[ rule ]\nDOMAIN,a.com,DIRECT", 1, 0},
      {"[RULE]\nDOMAIN,a.com,DIRECT", 1, 0},
      {"[]\nDOMAIN,a.com,DIRECT", 0, 0},  // not a header: a line before any section, ignored
      {"[Rule]\nFINAL,DIRECT", 0, 1},
      {"nonsense before any header", 0, 0},
      {"[Rule]\n#!REQUIREMENT CORE_VERSION>=1", 0, 0},
      {"[Rule]\n#!requirement CORE_VERSION>=1 DOMAIN,a.com,DIRECT", 0, 0},
      {"[Rule]\nDOMAIN,a.com,DIRECT #!MACOS-ONLY", 0, 1},
      {"[Rule]\nDOMAIN,a.com,DIRECT //!REQUIREMENT CORE_VERSION>=1", 1, 0},
      {"[Rule]\n#!REQUIREMENT core_version>=1 DOMAIN,a.com,DIRECT", 0, 1},
      {"[Rule]\n; comment\n// comment\n# comment", 0, 0},
      {"[Ruleset A]\nDOMAIN,x.com\nRULE-SET,https://x/y,DIRECT\n[Rule]\nRULE-SET,A,DIRECT", 1, 1},
      {"[Panel]\nfoo = bar", 0, 1},
  };
  for (const auto& c : cases) {
    const auto r = read(QString::fromUtf8(c.text));
    EXPECT_EQ(r.rules.size(), c.rules) << c.text;
    EXPECT_EQ(r.skipped.size(), c.skipped) << c.text;
  }
}

TEST(ModuleFrame, ArgumentSubstitution) {
  // Arguments from "#!arguments" are filled in only in triple braces, so {host}.x stays as it
  // stands. Those from "#!input" work as ${word} and {word}. The default of lead is "#", which
  // turns the last line into a comment, so neither a fifth rule nor a skip appears.
  const QString text = QStringLiteral(
      "#!arguments=host:a.com,flag:true\n#!input=word\n[Argument]\nlead = input, \"#\"\n"
      "[Rule]\nDOMAIN,{{{host}}},DIRECT\nDOMAIN,{host}.x,DIRECT\nDOMAIN,${word}.y,DIRECT\nDOMAIN,{word}.z,DIRECT\n{lead}DOMAIN,c.com,DIRECT\n");
  // The value for word comes from the third argument, while host and lead use what the module text
  // gives them.
  const auto c = read(text, {}, res({{"word", "w"}}));
  EXPECT_EQ(c.rules, (QStringList{"DOMAIN,a.com,DIRECT", "DOMAIN,{host}.x,DIRECT", "DOMAIN,w.y,DIRECT", "DOMAIN,w.z,DIRECT"}));
  EXPECT_TRUE(c.skipped.isEmpty());
}

TEST(ModuleFrame, EmptinessAndConsent) {
  // A name and comments alone leave the record empty. An unknown section does not, because it is
  // reported as skipped.
  EXPECT_TRUE(read(QStringLiteral("#!name=x\n# only comments\n")).isEmpty());
  EXPECT_FALSE(read(QStringLiteral("[Whatever]\nx")).isEmpty());
  // The %APPEND% mark is removed and the two addresses stay together in one entry. Client
  // addresses by themselves are enough to need consent.
  const auto csa = read(QStringLiteral("[MITM]\nclient-source-address = %APPEND% 10.0.0.1, 10.0.0.2\n"));
  EXPECT_TRUE(csa.asksConsent());
  EXPECT_FALSE(csa.isEmpty());
  EXPECT_EQ(csa.clientSourceAddresses, QStringList{"10.0.0.1, 10.0.0.2"});
  const auto lines = read(QStringLiteral("[MITM]\nhostname = %INSERT% a.com\nhostname = b.com\n[URL Rewrite]\nx reject\n")).lines();
  // Inserted hostnames come before appended ones, and the rewrite lines follow the hostnames.
  EXPECT_EQ(lines, (QStringList{"a.com", "b.com", "x reject"}));
  const auto rules = read(QStringLiteral("[MITM]\nhostname = %INSERT% a.com\nhostname = b.com\nh2 = true\n")).mitm();
  EXPECT_EQ(rules.toJson()["hostname"], Json::parse(R"(["a.com", "b.com"])"));
  EXPECT_TRUE(rules.h2);
}

TEST(ModuleFrame, ScriptDeclarationsPrecedeSubstitution) {
  // The value "#" turns the first line into a comment, so no script results, yet the declaration
  // is listed with its placeholder still in place. The guarded second line is not listed at all,
  // which means guards are applied before declarations are collected.
  const auto c = read(QStringLiteral("#!input=off\n[Script]\n{off}s = type=generic,script-path=a.js\n"
                                     "s2 = type=generic,script-path=a.js #!IOS-ONLY\n"),
                      {}, res({{"off", "#"}}));
  EXPECT_EQ(c.declaredScripts, QStringList{"{off}s = type=generic,script-path=a.js"});
  EXPECT_TRUE(c.scripts.isEmpty());
}

// A module names its files through the resource map; whatever the map holds, a file outside
// the module resource folder is never handed to the core.
TEST(ModuleFrame, ResourcePathsStayInTheResourceFolder) {
  const QString text = QStringLiteral("[Script]\ns = type=generic,script-path=https://x/s.js\n[Rule]\nRULE-SET,local.list,DIRECT\n");
  // The stored name must be a bare file name. Parent steps, absolute paths, a drive letter and
  // even a plain subfolder are refused.
  for (const char* bad : {"../../etc/passwd", "/etc/passwd", "C:\\Windows\\x.js", "sub/dir.js", ".."}) {
    const auto c = read(text, res({{"https://x/s.js", bad}, {"local.list", bad}}));
    EXPECT_TRUE(c.scripts.isEmpty()) << bad;
    EXPECT_TRUE(c.rules.isEmpty()) << bad;
    // One skip belongs to the script and one to the rule, so both users of the map apply the same
    // check.
    EXPECT_EQ(c.skipped.size(), 2) << bad;
  }
  const auto good = read(text, res({{"https://x/s.js", "ab12.js"}, {"local.list", "cd34.list"}}));
  EXPECT_EQ(good.scripts, QStringList{"s = type=generic,script-path=ab12.js"});
  // A script line carries the bare file name, while a rule provider gets the path with the
  // resource folder in front.
  EXPECT_EQ(good.ruleProviders.value(good.rules[0].section(',', 1, 1))["path"], "mitm/resources/cd34.list");
}

// ---------------------------------------------------------------- rules

struct RuleCase {
  const char* line;
  const char* rule;  // nullptr: skipped
};

TEST(ModuleRules, Translates) {
  // One unsupported rule inside AND spoils the whole line, and NOT takes exactly one inner rule.
  // The policy proxy is written PROXY, but Proxy is kept as it is, since it may be the name of a
  // group. A placeholder left unfilled, such as ${policy}, refuses the rule rather than becoming a
  // policy name.
  const RuleCase cases[] = {
      {"DOMAIN,a.com", "DOMAIN,a.com,DIRECT"},
      {"DOMAIN,a.com,no-resolve", "DOMAIN,a.com,DIRECT"},
      {"IP-CIDR,10.0.0.0/8,no-resolve", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"},
      {"SRC-IP-CIDR,10.0.0.1,DIRECT,no-resolve", "SRC-IP-CIDR,10.0.0.1/32,DIRECT"},
      {"IP-CIDR6,2001:db8::,DIRECT", "IP-CIDR6,2001:db8::/128,DIRECT"},
      {"IP-CIDR,10.0.0.0/33,DIRECT", nullptr},
      {"IP-CIDR,010.0.0.1,DIRECT", nullptr},
      {"IP-CIDR,fe80::1%eth0,DIRECT", nullptr},
      {"IP-CIDR,example.com,DIRECT", nullptr},
      {"DST-PORT,>1024,DIRECT", "DST-PORT,1025-65535,DIRECT"},
      {"DST-PORT,<1,DIRECT", "DST-PORT,0-0,DIRECT"},
      {"DST-PORT,<0,DIRECT", nullptr},
      {"DST-PORT,>65535,DIRECT", nullptr},
      {"DEST-PORT,80/443/8000-9000,DIRECT", "DST-PORT,80/443/8000-9000,DIRECT"},
      {"DST-PORT,9000-8000,DIRECT", "DST-PORT,9000-8000,DIRECT"},
      {"SRC-PORT,80/9000-8000,DIRECT", "SRC-PORT,80/9000-8000,DIRECT"},
      {"SRC-PORT,80/65536,DIRECT", nullptr},
      {"IN-PORT,70000,DIRECT", nullptr},
      {"PROTOCOL,QUIC,REJECT", nullptr},
      {"PROTOCOL,tcp,REJECT", "NETWORK,TCP,REJECT"},
      {"NETWORK,udp,REJECT", "NETWORK,UDP,REJECT"},
      {"NOT,((DOMAIN,a.com),(DOMAIN,b.com)),REJECT", nullptr},
      {"AND,((DOMAIN,a.com),(CELLULAR-RADIO,LTE)),REJECT", nullptr},
      {"OR,((DOMAIN,a.com),(AND,((DOMAIN-SUFFIX,b.com),(DST-PORT,443)))),Proxy",
       "OR,((DOMAIN,a.com),(AND,((DOMAIN-SUFFIX,b.com),(DST-PORT,443)))),Proxy"},
      {"GEOIP,CN,DIRECT,no-resolve", "GEOIP,CN,DIRECT,no-resolve"},
      {"IP-ASN,13335,DIRECT", "IP-ASN,13335,DIRECT"},
      {"IP-ASN,abc,DIRECT", nullptr},
      {"PROCESS-NAME,\"My App\",DIRECT", "PROCESS-NAME,My App,DIRECT"},
      {"DOMAIN,a.com,proxy", "DOMAIN,a.com,PROXY"},
      {"DOMAIN,a.com,Proxy", "DOMAIN,a.com,Proxy"},
      {"DOMAIN,a.com,${policy}", nullptr},
      {"DOMAIN,a.com,reject-tinygif", "DOMAIN,a.com,REJECT"},
      {"MATCH,DIRECT", nullptr},
      {"URL-REGEX,^http://a,DIRECT", nullptr},
      {"DOMAIN,a b.com,DIRECT", nullptr},
  };
  for (const auto& c : cases) {
    const auto r = read(QStringLiteral("[Rule]\n") + QString::fromUtf8(c.line));
    if (c.rule) {
      EXPECT_EQ(r.rules, QStringList{QString::fromUtf8(c.rule)}) << c.line;
      EXPECT_TRUE(r.skipped.isEmpty()) << c.line;
    } else {
      EXPECT_TRUE(r.rules.isEmpty()) << c.line;
      // Exactly one skip is wanted: zero would mean that the line was lost silently, two that it
      // was reported twice.
      EXPECT_EQ(r.skipped.size(), 1) << c.line;
    }
  }
  // The exit carries the spelling used in the finished rule, not the one in the module, so that
  // the two can be matched later.
  EXPECT_EQ(read(QStringLiteral("[Rule]\nDOMAIN,a.com,proxy")).exits.items(), std::vector<QString>{"PROXY"});
  EXPECT_TRUE(read(QStringLiteral("[Rule]\nDOMAIN,a.com,REJECT-DROP")).exits.isEmpty());
}

TEST(ModuleRules, RejectRulesBecomeUrlRewrites) {
  // A URL rule can be taken over only as a rewrite, and only with a rejecting policy. The table
  // above shows the same type with DIRECT being skipped.
  EXPECT_EQ(read(QStringLiteral("[Rule]\nURL-REGEX,^http://a\\.com/ad,REJECT-TINYGIF")).urlRewrites,
            QStringList{R"(^http://a\.com/ad reject-img)"});
  // The wildcards become [^\r\n]* and [^\r\n], which cannot run past the header line, and the dot
  // is escaped. The line breaks at both ends make the text cover the whole header, and ^https?://
  // lets the rule apply to every address.
  EXPECT_EQ(read(QStringLiteral("[Rule]\nUSER-AGENT,Bad*Bot?1.0,REJECT")).urlRewrites,
            QStringList{R"x(^https?:// "\r\nUser-Agent: Bad[^\r\n]*Bot[^\r\n]1\.0\r\n" url-and-header reject)x"});
}

TEST(ModuleRules, RuleSets) {
  // The module declares a set called LAN and also refers to "lan". The built-in set wins and is
  // found in any case.
  const auto c = read(QStringLiteral("[Ruleset LAN]\nDOMAIN,x.com\n[Rule]\nRULE-SET,lan,DIRECT\n"
                                     "RULE-SET,https://r/a.list,DIRECT\nDOMAIN-SET,https://r/a.list,REJECT,update-interval=-5\n"
                                     "https://r/a.list,Proxy,no-resolve\nRULE-SET,https://r/b.list,DIRECT,update-interval = 60\n"));
  const QString lan = mitmRuleSetName("surge:LAN");
  ASSERT_EQ(c.rules.size(), 5);
  EXPECT_EQ(c.rules[0], "RULE-SET," + lan + ",DIRECT");
  // The built-in set has 14 entries. The section in the module holds a single line, so the size
  // tells which of the two was used.
  EXPECT_EQ(c.ruleProviders.value(lan)["payload"].size(), 14);
  const QString remote = mitmRuleSetName("https://r/a.list");
  EXPECT_EQ(c.rules[1], "RULE-SET," + remote + ",DIRECT");
  // The line that starts directly with the link is read as a RULE-SET line, and its no-resolve
  // option stays after the policy.
  EXPECT_EQ(c.rules[3], "RULE-SET," + remote + ",Proxy,no-resolve");
  // No interval was given on this link's RULE-SET line, so the default of one day in seconds
  // applies.
  EXPECT_EQ(c.ruleProviders.value(remote)["interval"], 86400);
  // The same link used as a domain set needs a provider of its own, because behavior and format
  // differ. The prefix in the key keeps the two names apart.
  const Json domainSet = c.ruleProviders.value(mitmRuleSetName("domain-set:https://r/a.list"));
  // The negative interval -5 is raised to zero instead of being refused.
  EXPECT_EQ(domainSet["interval"], 0);
  EXPECT_EQ(domainSet["behavior"], "domain");
  EXPECT_EQ(domainSet["format"], "domain-set");
  EXPECT_EQ(c.ruleProviders.value(mitmRuleSetName("https://r/b.list"))["interval"], 60);
  // Pins the derived name itself. The other checks call the same function on both sides and would
  // not notice a change in the derivation.
  EXPECT_EQ(mitmRuleSetName("x"), QStringLiteral("mitm-11f6ad8ec52a"));
  const auto systemSet = read(QStringLiteral("[Rule]\nRULE-SET,SYSTEM,DIRECT")).ruleProviders.value(mitmRuleSetName("surge:SYSTEM"));
  EXPECT_EQ(systemSet["payload"].size(), 20);
}

// ---------------------------------------------------------------- section readers

TEST(SectionReaders, General) {
  // When both marks are given, the later %APPEND% decides. The text also holds one server list
  // with a bad entry, one bad route and one line without an equals sign, which are the three
  // skips.
  const auto c = read(QStringLiteral(
      "[General]\nskip-proxy = %INSERT%%APPEND% a.local\ndns-server = 1.1.1.1, nonsense\n"
      "tun-included-routes = 10.0.0.0/8, 192.0.2.1\ntun-excluded-routes = bad\nnoequals\n"));
  ASSERT_TRUE(c.network.bypassDomain);
  EXPECT_EQ(c.network.bypassDomain->append, QStringList{"a.local"});
  EXPECT_FALSE(c.network.nameserver);
  EXPECT_FALSE(c.network.routeExcludeAddress);
  EXPECT_EQ(c.network.routeAddress, (QStringList{"10.0.0.0/8", "192.0.2.1/32"}));
  EXPECT_EQ(c.skipped.size(), 3);
}

TEST(SectionReaders, Host) {
  // A value starting with SERVER: names a resolver for the host, so it goes to the name server
  // policy instead of the host table. The skips are the key with a blank, the empty value and the
  // value that is neither an address nor a host name.
  const auto c = read(QStringLiteral("[Host]\na.com = 1.2.3.4, b.com\n*.x = SERVER:1.1.1.1\nbad key = 1.2.3.4\nempty =\nc.com = not an ip\n"));
  EXPECT_EQ(c.network.hosts.value("a.com"), (QStringList{"1.2.3.4", "b.com"}));
  EXPECT_EQ(c.network.nameserverPolicy.value("*.x"), QStringList{"1.1.1.1"});
  EXPECT_EQ(c.skipped.size(), 3);
}

TEST(SectionReaders, MitmSkipVerify) {
  // Skipping verification applies only to hosts listed by name. The star is refused with a reason,
  // and the excluded host is left out without one.
  const auto c = read(QStringLiteral("[MITM]\nhostname = *, named.com, -excluded.com\nskip-server-cert-verify = true\n"
                                     "ca-p12 = xyz\nca-passphrase = a\nkeystore = b\nh2 = false\n"));
  EXPECT_EQ(c.skipVerifyHostnames, QStringList{"named.com"});
  EXPECT_EQ(c.skipped.size(), 4);  // three certificate keys and the all-hosts name
  EXPECT_FALSE(c.h2);
  // Any value other than a true one, here "no", must leave the list empty.
  EXPECT_TRUE(read(QStringLiteral("[MITM]\nhostname = a.com\nskip-server-cert-verify = no\n")).skipVerifyHostnames.isEmpty());
}

struct ScriptCase {
  const char* line;
  const char* script;  // nullptr: skipped
};

TEST(SectionReaders, Scripts) {
  // Only one link is known, so a case naming another script is bound to be skipped.
  const auto r = res({{"https://s/a.js", "a.js"}});
  // A line without a type becomes generic. Fields are written in a fixed order with the argument
  // last, whatever their order in the module. Commas inside brackets, braces or quotes do not end
  // a field, so [a,b] stays one argument, and quotes within it are escaped on output. An
  // unsupported event or type, a script turned off in any case, and an http-response line without
  // a pattern are refused. In the cron form the tag supplies the name.
  const ScriptCase cases[] = {
      {"x = script-path=https://s/a.js", "x = type=generic,script-path=a.js"},
      {"x = type=event,event-name=network-changed,script-path=https://s/a.js",
       "x = type=event,event-name=network-changed,script-path=a.js"},
      {"x = type=event,event-name=wake,script-path=https://s/a.js", nullptr},
      {"x = type=generic,enable=FALSE,script-path=https://s/a.js", nullptr},
      {"x = type=dns,script-path=https://s/a.js", nullptr},
      {"x = type=generic,script-path=https://s/missing.js", nullptr},
      {"http-response script-path=https://s/a.js", nullptr},
      {"cron 0 8 * * * script-path=https://s/a.js, tag=Daily", "Daily = type=cron,cronexp=\"0 8 * * *\",script-path=a.js"},
      {"x = type=http-request,pattern=^http://a/,argument=[a,b],script-path=https://s/a.js",
       "x = type=http-request,pattern=^http://a/,script-path=a.js,argument=\"[a,b]\""},
      {"x = type=http-request,pattern=^http://a/,argument=\"p, q\",timeout=5,script-path=https://s/a.js",
       "x = type=http-request,pattern=^http://a/,script-path=a.js,timeout=5,argument=\"p, q\""},
      {"x = type=generic,argument={\"a\": 1, \"b\": 2},script-path=https://s/a.js",
       "x = type=generic,script-path=a.js,argument=\"{\\\"a\\\": 1, \\\"b\\\": 2}\""},
  };
  for (const auto& c : cases) {
    const auto m = read(QStringLiteral("[Script]\n") + QString::fromUtf8(c.line), r);
    if (c.script) {
      EXPECT_EQ(m.scripts, QStringList{QString::fromUtf8(c.script)}) << c.line;
    } else {
      EXPECT_TRUE(m.scripts.isEmpty()) << c.line;
      EXPECT_EQ(m.skipped.size(), 1) << c.line;
    }
  }
}

// A no-break or ideographic space (what a module copied from a web page or typed with an input
// method holds) separates script fields as a blank does, and makes a value quoted.
TEST(SectionReaders, ScriptLinesTakeAnyWhiteSpace) {
  // The file is known by its link and by its bare name, because the second case refers to a.js
  // directly.
  const auto r = res({{"https://s/a.js", "a.js"}, {"a.js", "a.js"}});
  // The first two cases put the no-break space where a separator is needed, so the line falls
  // apart wrongly if only the plain blank counts. In the third the ideographic space lies inside a
  // value, where it must be kept and force quotes.
  const ScriptCase cases[] = {
      {"cron 0 8 * * *\u00a0script-path=https://s/a.js, tag=Daily",
       "Daily = type=cron,cronexp=\"0 8 * * *\",script-path=a.js"},
      {"cron \"0 8 * * *\" then\u00a0script(a.js) with tag=T",
       "T = type=cron,cronexp=\"0 8 * * *\",script-path=a.js,timeout=300"},
      {"x = type=generic,argument=a\u3000b,script-path=https://s/a.js",
       "x = type=generic,script-path=a.js,argument=\"a\u3000b\""},
  };
  for (const auto& c : cases) {
    const auto m = read(QStringLiteral("[Script]\n") + QString::fromUtf8(c.line), r);
    EXPECT_EQ(m.scripts, QStringList{QString::fromUtf8(c.script)}) << c.line;
    EXPECT_TRUE(m.skipped.isEmpty()) << c.line;
  }
}

// The same blanks in the other line forms: requirement guards, Quantumult X lines, YAML rewrite
// lines and DNS servers. A server holding one is not a server.
TEST(SectionReaders, OtherLineFormsTakeAnyWhiteSpace) {
  using View = QStringList (*)(const MitmModuleContent&);
  // The view picks the list to compare, which lets one table cover sections whose results end up
  // in different fields. The skip count is kept apart, since a refused line shows up there and not
  // in the view.
  struct Case {
    const char* text;
    View view;
    QStringList expected;
    qsizetype skipped;
  };
  // These lambdas capture nothing, which is what allows them to convert to the plain function
  // pointer type View.
  const View rules = [](const MitmModuleContent& c) { return c.rules; };
  const View urls = [](const MitmModuleContent& c) { return c.urlRewrites; };
  const View headers = [](const MitmModuleContent& c) { return c.headerRewrites; };
  const View bodies = [](const MitmModuleContent& c) { return c.bodyRewrites; };
  const View scripts = [](const MitmModuleContent& c) { return c.scripts; };
  const View inserted = [](const MitmModuleContent& c) { return c.insertedHostnames; };
  // The server edit is optional. An absent one is shown as an empty list, so a refused setting can
  // be compared without a special case.
  const View servers = [](const MitmModuleContent& c) {
    return c.network.nameserver ? c.network.nameserver->values() : QStringList{};
  };
  // Intervals are numbers inside JSON, so they are read as int and written as text to fit the
  // common list type.
  const View intervals = [](const MitmModuleContent& c) {
    QStringList out;
    for (const auto& k : c.ruleProviders.keys()) out << QString::number(c.ruleProviders.value(k)["interval"].get<int>());
    return out;
  };
  // The first case puts wide blanks between all parts of a guard and a byte order mark at its end.
  // The second has no section header: a rewrite line is still recognised there. A skipped
  // destination address turns into an excluded hostname, -192.0.2.1. The range >= 443 includes its
  // limit and gives 443-65535. Where the blank is part of a value that allows none, as in the
  // domain or the server address, the entry is refused, and a bad server again takes the whole
  // list with it.
  const Case cases[] = {
      {"[Rule]\n#!REQUIREMENT \"CORE_VERSION\u00a0>=\u30001\u00a0AND\u00a0LANGUAGE\u00a0!=\u00a0'x'\ufeff\" DOMAIN,a.com,DIRECT",
       rules, {"DOMAIN,a.com,DIRECT"}, 0},
      {"^http://a/\u00a0url\u00a0reject-200", urls, {"^http://a/ reject-200"}, 0},
      {"[rewrite_local]\n^http://h/\u3000^GET\u3000url-and-header\u3000302 https://b/", urls,
       {"^http://h/ ^GET url-and-header 302 https://b/"}, 0},
      {"[filter_local]\nhost-suffix\u00a0, a.com, proxy", rules, {"DOMAIN-SUFFIX,a.com,PROXY"}, 0},
      {"[rewrite_local]\nskip_dst_ip\u00a0= 192.0.2.1", inserted, {"-192.0.2.1"}, 0},
      {"[task_local]\n0 8 * * *\u00a0https://s/t.js, tag=T", scripts,
       {"T = type=cron,cronexp=\"0 8 * * *\",script-path=t.js,timeout=120"}, 0},
      {"http:\n  header-rewrite:\n    - ^http://a/\u00a0request-add\u00a0X 1\n", headers,
       {"http-request ^http://a/ header-add X 1"}, 0},
      {"http:\n  body-rewrite:\n    - ^http://a/\u00a0response-replace-regex\u00a0a b\n", bodies,
       {"http-response ^http://a/ a b"}, 0},
      {"dns:\n  nameserver:\n    - https://a/q\n    - \"https://a/q\u00a0x\"\n", servers, {}, 1},
      {"[Rule]\n#!REQUIREMENT\u00a0CORE_VERSION>=1\u3000DOMAIN,a.com,DIRECT", rules, {"DOMAIN,a.com,DIRECT"}, 0},
      {"[Rule]\nDOMAIN,a.com,DIRECT\u00a0//!REQUIREMENT\u00a0CORE_VERSION>=1", rules, {"DOMAIN,a.com,DIRECT"}, 0},
      {"[Ruleset LAN]\nRULE-SET\u00a0,https://r/x\nDOMAIN,x.com\n", reasons, {"2:rule sets cannot nest inside a ruleset section"},
       1},
      {"[Rule]\nDOMAIN,a\u00a0b.com,DIRECT", rules, {}, 1},
      {"[Rule]\nDST-PORT,>=\u00a0443,DIRECT", rules, {"DST-PORT,443-65535,DIRECT"}, 0},
      {"[Rule]\nRULE-SET,https://r/b.list,DIRECT,update-interval\u00a0=\u00a060", intervals, {"60"}, 0},
      {"[Argument]\nn = input, 5, type\u00a0=\u00a0number\n[Script]\nx = type=generic,argument=[{n}],script-path=a.js\n",
       scripts, {"x = type=generic,script-path=a.js,argument-json=\"{\\\"n\\\":5}\""}, 0},
  };
  for (const auto& c : cases) {
    // Only two cases use a stored file. The map is passed to all of them because an entry that
    // nobody names has no effect.
    const auto m = read(QString::fromUtf8(c.text), res({{"https://s/t.js", "t.js"}, {"a.js", "a.js"}}));
    EXPECT_EQ(c.view(m), c.expected) << c.text;
    EXPECT_EQ(m.skipped.size(), c.skipped) << c.text;
  }
}

TEST(SectionReaders, ObjectArguments) {
  // The bracketed list becomes a JSON object whose value types follow the declarations: the switch
  // gives true, the input of type number gives 5 and the plain input gives "hi". The undeclared
  // name is kept with null, so the script still sees its key.
  const auto c = read(QStringLiteral("[Argument]\non = switch, true\nn = input, 5, type=number\ns = input, hi\n"
                                     "[Script]\nx = type=generic,argument=[{on},{n},{s},{ghost}],script-path=a.js\n"),
                      res({{"a.js", "a.js"}}));
  ASSERT_EQ(c.scripts.size(), 1);
  // The JSON text is itself a quoted field, so each inner quote carries a backslash.
  EXPECT_TRUE(c.scripts[0].contains(R"(argument-json="{\"on\":true,\"n\":5,\"s\":\"hi\",\"ghost\":null}")"))
      << c.scripts[0].toStdString();
}

TEST(SectionReaders, MapLocalAndIpRewrite) {
  // Without a data type the quoted data is taken as a resource name, which is not in the map here.
  // Address rewrites have no lines of their own and become address rules, with the family choosing
  // IP-CIDR6 or IP-CIDR. The skips are the unknown resource, the entry without a key and the
  // action "reflect".
  const auto c = read(QStringLiteral("[Map Local]\n^http://a/ data-type=text data=\"x y\"\n^http://b/ data=\"missing.json\"\n"
                                     "^http://c/ nokey\n[IP Rewrite]\n2001:db8::/32 = reject\n10.0.0.0/8 = drop\n"
                                     "10.1.0.0/16 = reflect\n"));
  EXPECT_EQ(c.mapLocals, QStringList{R"(^http://a/ data-type="text" data="x y")"});
  EXPECT_EQ(c.rules, (QStringList{"IP-CIDR6,2001:db8::/32,REJECT,no-resolve", "IP-CIDR,10.0.0.0/8,REJECT-DROP,no-resolve"}));
  EXPECT_EQ(c.skipped.size(), 3);
}

// ---------------------------------------------------------------- Loon and Quantumult X lines

struct RewriteCase {
  const char* line;
  // For url, header and body, nullptr means that the list must come out empty, so a line ending up
  // in the wrong list also fails.
  const char* url;
  const char* header;
  const char* body;
  int skipped;
};

TEST(LoonSections, RewriteLines) {
  // A dash only holds the place of the target and needs an action after it. The redirect status
  // may stand before or after its target and is always written last. Header arguments come in
  // pairs, so "A 1 B" refuses the line as a whole instead of adding the first pair. A JSON value
  // is written compactly, [1, 2] as [1,2], while an unclosed bracket or quote is refused.
  const RewriteCase cases[] = {
      {"^http://a/ REJECT-TINYGIF", "^http://a/ reject-img", nullptr, nullptr, 0},
      {"^http://a/ - reject", "^http://a/ reject", nullptr, nullptr, 0},
      {"^http://a/ -", nullptr, nullptr, nullptr, 1},
      {"^http://a/ 302 https://b/", "^http://a/ https://b/ 302", nullptr, nullptr, 0},
      {"^http://a/ https://b/ 302", "^http://a/ https://b/ 302", nullptr, nullptr, 0},
      {"^http://a/ request-header-add A 1 B", nullptr, nullptr, nullptr, 1},
      {"^http://a/ request-header-add A 1", nullptr, "http-request ^http://a/ header-add A 1", nullptr, 0},
      {"^http://a/ response-header-del X", nullptr, "http-response ^http://a/ header-del X", nullptr, 0},
      {"^http://a/ response-body-json-add a.b [1, 2]", nullptr, nullptr, "http-response-jq ^http://a/ .a.b = [1,2]", 0},
      {"^http://a/ response-body-json-add a.b [1, 2", nullptr, nullptr, nullptr, 1},
      {"^http://a/ request-body-replace-regex x y", nullptr, nullptr, "http-request ^http://a/ x y", 0},
      {"^http://a/ teleport x", nullptr, nullptr, nullptr, 1},
      {"^http://a/ \"unclosed", nullptr, nullptr, nullptr, 1},
  };
  for (const auto& c : cases) {
    const auto m = read(QStringLiteral("[Rewrite]\n") + QString::fromUtf8(c.line));
    EXPECT_EQ(m.urlRewrites, c.url ? QStringList{QString::fromUtf8(c.url)} : QStringList{}) << c.line;
    EXPECT_EQ(m.headerRewrites, c.header ? QStringList{QString::fromUtf8(c.header)} : QStringList{}) << c.line;
    EXPECT_EQ(m.bodyRewrites, c.body ? QStringList{QString::fromUtf8(c.body)} : QStringList{}) << c.line;
    EXPECT_EQ(m.skipped.size(), c.skipped) << c.line;
  }
  // The declared type json only chooses the Content-Type header. The data comes from a stored
  // file, so the entry itself is of type "file".
  const auto mock = read(QStringLiteral("[Rewrite]\n^http://a/ mock-response-body data-type=json data-path=https://d/x.json"),
                         res({{"https://d/x.json", "x.json"}}));
  EXPECT_EQ(mock.mapLocals, QStringList{R"(^http://a/ data-type="file" data="x.json" header="Content-Type:application/json")"});
}

TEST(LoonSections, ArgumentsRemoteRulesAndScripts) {
  // An option without an equals sign, "oops", refuses its whole script line and is not just left
  // out. The scheme in the remote rule has to be in lower case.
  const auto c = read(QStringLiteral(
      "[Argument]\nsw = switch, on, off\n[Remote Rule]\nHTTPS://r/a.list, policy=DIRECT\n"
      "[Script]\ncron 0 8 * * * then script(a.js) with tag=A, oops\n"
      "generic then script(a.js, {${sw}}) with tag=G\n"
      "request if ${url} ~= /a/ then script(\"a.js\") with enable=false\n"
      "request if ${url} ~= /b/ then script(\"a.js\")\n"),
      res({{"a.js", "a.js"}}));
  ASSERT_EQ(c.scripts.size(), 2);
  EXPECT_EQ(c.scripts[0].toStdString(), std::string(R"(G = type=generic,script-path=a.js,timeout=300,argument-json="{\"sw\":false}")"));
  // Without a tag the script is named after its file. The default timeout also depends on the kind
  // of line: 20 for this triggered script and 300 for the generic one.
  EXPECT_EQ(c.scripts[1], QStringLiteral("a.js = type=http-request,pattern=b,script-path=a.js,timeout=20"));
  EXPECT_EQ(c.skipped.size(), 3);  // upper-case scheme, option without "=", turned-off script
}

// Only the option key "enable" as written turns a triggered script off; its value is read in any case.
TEST(LoonSections, ATriggeredScriptIsTurnedOffByTheKeyEnableAsWritten) {
  struct Case {
    const char* option;
    bool kept;
  } cases[] = {{"enable=false", false}, {"enable = FALSE", false}, {"Enable=false", true}, {"ENABLE=false", true},
               {"enable=true", true}};
  for (const Case& c : cases) {
    const auto m = read(QStringLiteral("[Script]\ngeneric then script(a.js) with tag=G, ") + QString::fromLatin1(c.option) +
                            QStringLiteral("\n"),
                        res({{"a.js", "a.js"}}));
    EXPECT_EQ(m.scripts.size(), c.kept ? 1 : 0) << c.option;
    // A key in another spelling is passed over without a reason, so a script that is kept must
    // leave the skipped list empty.
    EXPECT_EQ(m.skipped.size(), c.kept ? 0 : 1) << c.option;
  }
}

TEST(QuantumultXLines, TasksFiltersAndRewrites) {
  // One script is known by link and by bare name, because the second task refers to t.js without a
  // link.
  const auto r = res({{"https://s/t.js", "t.js"}, {"t.js", "t.js"}, {"https://s/e.html", "e.html"}});
  // Schedules of five and six fields are both read, so the reader has to find where the schedule
  // ends and the path begins. A body replacement needs its keyword twice, once before the old text
  // and once before the new one. The written \r\n in the echo line separates two headers.
  const auto c = read(QStringLiteral(
      "[task_local]\n0 8 * * * https://s/t.js, tag=T, enabled=false\n0 0 8 * * * t.js, tag=Six\n"
      "event-network https://s/t.js, tag=Net\n"
      "[filter_local]\nhost-suffix, a.com, proxy\nhost, only-two\nfinal, direct\nip6-cidr, 2001:db8::/32, reject, no-resolve\n"
      "[rewrite_local]\n^http://a/ url 302 https://b/ c\n^http://a/ url request-body x y\n"
      "^http://a/ url request-body x request-body y\n^http://a/ url script-response-body https://s/t.js\n"
      "^http://e/ url echo-response text/html\\r\\nX-A: 1 echo-response https://s/e.html\n"
      "^http://h/ ^GET url-and-header 302 https://b/\n"),
      r);
  // The disabled task is still counted as declared, so four declarations stand against three
  // finished scripts.
  EXPECT_EQ(c.declaredScripts.size(), 4);
  // The rewrite script has no tag and takes its file name. Tasks and events get a timeout of 120,
  // while the rewrite script gets none.
  EXPECT_EQ(c.scripts, (QStringList{"Six = type=cron,cronexp=\"0 0 8 * * *\",script-path=t.js,timeout=120",
                                    "Net = type=event,event-name=network-changed,script-path=t.js,timeout=120",
                                    "t.js = type=http-response,pattern=^http://a/,requires-body=true,script-path=t.js"}));
  EXPECT_EQ(c.rules, (QStringList{"DOMAIN-SUFFIX,a.com,PROXY", "IP-CIDR6,2001:db8::/32,REJECT,no-resolve"}));
  EXPECT_EQ(c.bodyRewrites, QStringList{"http-request ^http://a/ x y"});
  // The headers are joined by a bar. The media type at the start of the echo text had no name in
  // the module and becomes Content-Type.
  EXPECT_EQ(c.mapLocals, QStringList{R"(^http://e/ data-type="file" data="e.html" header="Content-Type:text/html|X-A:1")"});
  EXPECT_EQ(c.urlRewrites, QStringList{"^http://h/ ^GET url-and-header 302 https://b/"});
  EXPECT_EQ(c.skipped.size(), 5);  // disabled task, short filter, final, 302 with a space, request-body once
}

// ---------------------------------------------------------------- YAML modules

TEST(StashModules, Detection) {
  // A name and a description are not enough, a section header in brackets rules the format out,
  // and text that is not valid YAML gives false instead of throwing. One known key such as rules
  // is sufficient.
  EXPECT_FALSE(mitmStashOverride(QStringLiteral("name: x\ndesc: y\n")));
  EXPECT_FALSE(mitmStashOverride(QStringLiteral("[Script]\nhttp:\n  mitm: [a]\n")));
  EXPECT_FALSE(mitmStashOverride(QStringLiteral("http: [unclosed\n")));
  EXPECT_TRUE(mitmStashOverride(QStringLiteral("rules:\n  - DOMAIN,a.com,DIRECT\n")));
}

TEST(StashModules, EscapedTextsUnderATagAreRead) {
  // In YAML, \N and \_ stand for the next-line character and the no-break space. Both entries are
  // maps where a rewrite line is expected, so each gives one skip, and the escapes under a tag
  // must not stop the reading before that.
  for (const char* text : {"http:\n  url-rewrite:\n    - {a: !!str \"\\N\"}\n", "http:\n  header-rewrite:\n    - {a: !x \"\\_\"}\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(QString::fromUtf8(text)).skipped.size(), 1);
  }
}

TEST(StashModules, ArgumentReferences) {
  // A doubled dollar sign is an escape and yields the literal ${args.w}. A reference to an unknown
  // name is left as it stands. The json form writes the value with its declared type: the switch
  // gives false for the text 'yes', the integer gives a bare 5, and the select without a default
  // takes its first option and is quoted.
  const QString text = QStringLiteral(
      "#!name=Declared\nname: Yaml Name\narguments:\n  flag: {type: switch, default: 'yes'}\n  n: {type: input, default: 5, value-type: integer}\n"
      "  w: {type: select, options: [{value: first}, second]}\n"
      "http:\n  header-rewrite:\n    - ^http://a/ request-add X $${args.w}\n    - ^http://a/ request-add X ${args.ghost}\n"
      "    - ^http://a/ request-add X ${args.flag|json}\n    - ^http://a/ request-add X ${args.n|json}\n"
      "    - ^http://a/ request-add X ${args.w|json}\n");
  const auto c = read(text);
  // The name in the YAML document wins over the one in the "#!name" comment.
  EXPECT_EQ(c.name, QStringLiteral("Yaml Name"));
  EXPECT_EQ(c.headerRewrites, (QStringList{"http-request ^http://a/ header-add X ${args.w}",
                                           "http-request ^http://a/ header-add X ${args.ghost}",
                                           "http-request ^http://a/ header-add X false",
                                           "http-request ^http://a/ header-add X 5",
                                           "http-request ^http://a/ header-add X \"first\""}));
}

TEST(StashModules, DnsMocksAndProviders) {
  // The bogus server drops the nameserver list but leaves the default servers alone, since each
  // list is judged by itself. The other two skips are the mock without a match and the rewrite
  // with an unclosed quote.
  const auto c = read(QStringLiteral("dns:\n  nameserver:\n    - https://a/q\n    - bogus\n  default-nameserver:\n    - 1.1.1.1\n"
                                     "http:\n  mock:\n    - match: ^http://a/\n      text: \"two\\nlines\"\n    - text: no match\n"
                                     "  url-rewrite:\n    - ^http://a/ reject-dict\n    - '\"unclosed'\n"));
  EXPECT_FALSE(c.network.nameserver);
  ASSERT_TRUE(c.network.defaultNameserver);
  EXPECT_EQ(c.network.defaultNameserver->insert, QStringList{"1.1.1.1"});
  // An entry must fit on one line, so text with a line break is carried as base64 instead of
  // quoted text.
  EXPECT_EQ(c.mapLocals, QStringList{R"(^http://a/ data-type="base64" data="dHdvCmxpbmVz")"});
  EXPECT_EQ(c.urlRewrites, QStringList{"^http://a/ reject-dict"});
  EXPECT_EQ(c.skipped.size(), 3);

  // The two documents differ only in the provider's local path. Equal names show that the path
  // plays no part in the derived name.
  const QString a = QStringLiteral("rule-providers:\n  p: {type: http, behavior: domain, url: 'https://r/x', path: ./a}\nrules:\n  - RULE-SET,p,DIRECT\n");
  const QString b = QStringLiteral("rule-providers:\n  p: {type: http, behavior: domain, url: 'https://r/x', path: ./b}\nrules:\n  - RULE-SET,p,DIRECT\n");
  EXPECT_EQ(read(a).rules, read(b).rules);
  EXPECT_EQ(read(a).ruleProviders.keys(), read(b).ruleProviders.keys());
}

// A real number in the document is written in its shortest decimal form.
TEST(StashModules, RealNumbersKeepTheirShortForm) {
  const auto c = read(QStringLiteral("http:\n  mock:\n    - {match: ^http://a/, text: 0.1}\n"));
  EXPECT_EQ(c.mapLocals, QStringList{R"(^http://a/ data-type="text" data="0.1")"});
}

TEST(StashModules, InlineScripts) {
  // The script is given as text, so there is no link to fetch. It is handed out under a generated
  // key, and its script line has to wait until a file exists for that key.
  const auto c = read(QStringLiteral("script-providers:\n  s:\n    payload: \"console.log(1)\"\n"
                                     "cron:\n  script:\n    - {name: s, cron: '0 * * * *'}\n  other: 1\n"));
  ASSERT_EQ(c.inlineResources.size(), 1);
  const QString key = c.inlineResources.keys().front();
  // The size is the 7 characters of "inline:", 16 for the generated part and 3 for ".js", 26 in
  // all.
  EXPECT_TRUE(key.startsWith("inline:") && key.endsWith(".js") && key.size() == 7 + 16 + 3);
  EXPECT_EQ(c.declaredScripts.size(), 1);
  EXPECT_TRUE(c.scripts.isEmpty());  // the inline script is written as a file first
  // The second reading must arrive at the same key from the same payload. Otherwise the entry
  // added to the map would not be found and the script would stay without a file.
  const auto installed = read(QStringLiteral("script-providers:\n  s:\n    payload: \"console.log(1)\"\n"
                                             "cron:\n  script:\n    - {name: s, cron: '0 * * * *'}\n"),
                              res({{key, "abc.js"}}));
  EXPECT_EQ(installed.scripts, QStringList{"s = type=cron,cronexp=\"0 * * * *\",script-path=abc.js"});
}

// ---------------------------------------------------------------- merge

TEST(ModuleMerge, NoModules) {
  // With no modules the result is the user's own hostnames. The script list must still be present
  // as an empty array and not be left out of the JSON.
  const auto r = mergeMitmModules({"u.com"}, {});
  EXPECT_EQ(r.mitm.list(MitmList::hostname), Json::parse(R"(["u.com"])"));
  EXPECT_EQ(r.mitm.toJson()["script"], Json::array());
  EXPECT_FALSE(r.mitm.h2);
  EXPECT_TRUE(r.rules.isEmpty() && r.exits.isEmpty() && r.ruleProviders.isEmpty() && r.network.isEmpty());
}

TEST(ModuleMerge, OrderAndProviders) {
  // Both modules declare a set S with one line in common and use the same link under different
  // policies, so the merge has to join the sets and share the provider.
  const auto a = read(QStringLiteral("[MITM]\nhostname = %INSERT% ia.com\nhostname = aa.com, u.com\n[Ruleset S]\nDOMAIN,a\nDOMAIN,b\n"
                                     "[Rule]\nRULE-SET,S,DIRECT\nRULE-SET,https://r/x,Proxy\n"));
  const auto b = read(QStringLiteral("[MITM]\nhostname = %INSERT% ib.com\nh2 = true\n[Ruleset S]\nDOMAIN,b\nDOMAIN,c\n"
                                     "[Rule]\nRULE-SET,https://r/x,DIRECT\nDOMAIN,z.com,Other,no-resolve\n"));
  const auto r = mergeMitmModules({"u.com"}, {a, b});
  // The user's names come first, then the inserted names of both modules in module order, then the
  // appended ones. The second u.com stays, so this list is not freed of duplicates.
  EXPECT_EQ(r.mitm.list(MitmList::hostname), Json::parse(R"(["u.com", "ia.com", "ib.com", "aa.com", "u.com"])"));
  EXPECT_TRUE(r.mitm.h2);
  // Four rules need only two providers, the joined set S and the shared link. The policy is part
  // of the rule and not of the provider.
  EXPECT_EQ(r.ruleProviders.size(), 2);
  // Entries are joined in module order and the repeated DOMAIN,b is kept once.
  EXPECT_EQ(r.ruleProviders.value(mitmRuleSetName("ruleset:S"))["payload"], Json::parse(R"(["DOMAIN,a","DOMAIN,b","DOMAIN,c"])"));
  EXPECT_EQ(r.rules.size(), 4);
  EXPECT_EQ(r.exits.items(), (std::vector<QString>{"Proxy", "Other"}));
  // Only the policy field is exchanged. In "DOMAIN,Proxy,Proxy" the first Proxy is a host name and
  // stays, and with no-resolve at the end the policy is not the last field. DIRECT is not among
  // the exits and is left alone.
  const auto resolved = mitmRulesWithExits(QStringList{"DOMAIN,Proxy,Proxy", "DOMAIN,z.com,Other,no-resolve", "DOMAIN,a,DIRECT"},
                                           r.exits, [](const QString& n) { return QStringLiteral("EXIT-") + n; });
  EXPECT_EQ(resolved, (QStringList{"DOMAIN,Proxy,EXIT-Proxy", "DOMAIN,z.com,EXIT-Other,no-resolve", "DOMAIN,a,DIRECT"}));
}

}  // namespace

namespace {

// Module text is outside input: whatever the lines hold, reading completes, never throws, and
// every line in a known section ends up used or skipped with a reason.
TEST(ModuleRobustness, ArbitraryLinesNeverAbortTheModule) {
  // The pieces are section names, half-open quotes and brackets, keywords and placeholders. Joined
  // at random they give lines that start like valid ones and break off in the middle.
  const QStringList pieces = {"[Rule]", "[Script]", "[Rewrite]", "[MITM]", "[General]", "[Map Local]", "[rewrite_local]",
                              "DOMAIN,", "AND,((", "))", "\"", "'", "{", "}", "${", "{{{", "=", ",", "#!", "//!REQUIREMENT",
                              "cron", "then script(", "request if", "${url}", "~=", "/", "url", "reject", "302", "-",
                              "hostname", "%INSERT%", "data-type=file", "type=cron", "é", "\t", " "};
  // The fixed seed makes every run produce the same 200 texts, so a failure can be repeated.
  quint32 seed = 12345;
  auto next = [&seed]() {
    // Unsigned arithmetic wraps around by definition, so the overflow here is intended. The value
    // is taken from the upper bits, because the low bits of such a generator repeat after few
    // steps, and it lies between 0 and 32767.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 200; ++round) {
    QStringList lines;
    for (int l = 0; l < 12; ++l) {
      QString line;
      // Zero to seven pieces, so empty lines occur as well.
      const int n = int(next() % 8);
      for (int k = 0; k < n; ++k) line += pieces[int(next() % pieces.size())];
      lines << line;
    }
    const QString text = lines.join('\n');
    MitmModuleContent c;
    // ASSERT leaves the test at the first text that throws, as c would hold no result for it, and
    // prints the text to reproduce the case.
    ASSERT_NO_THROW(c = read(text)) << text.toStdString();
    for (const auto& s : c.skipped) {
      EXPECT_FALSE(s.reason.isEmpty());
      EXPECT_GE(s.line, 0);
      // Line numbers count from one, so the last of the 12 lines has the number 12 and the limit
      // is inclusive.
      EXPECT_LE(s.line, lines.size());
    }
  }
}

TEST(ModuleRobustness, LongLinesComplete) {
  // The script line is long and also unfinished, so it has to be refused after all of it was read.
  // The rule in the next section shows that reading goes on afterwards and that a long value is
  // not a reason to refuse.
  const QString longLine = QStringLiteral("cron ") + QString(20000, QLatin1Char('a')) + QStringLiteral(" then script(");
  const auto c = read(QStringLiteral("[Script]\n") + longLine + QStringLiteral("\n[Rule]\nDOMAIN,") + QString(20000, 'b') +
                      QStringLiteral(",DIRECT\n"));
  EXPECT_EQ(c.rules.size(), 1);
  EXPECT_EQ(c.skipped.size(), 1);
}

TEST(ModuleFrame, TwoRulesetSectionsShareOnePayload) {
  // The second section stands after the rule that uses the set and spells its header in lower
  // case. Its entry is still part of the payload, so the set is filled from all sections of that
  // name and not just from those above the rule.
  const auto c = read(QStringLiteral("[Ruleset S]\nDOMAIN,a\n[Rule]\nRULE-SET,S,DIRECT\n[ruleset S]\nDOMAIN,b\n"));
  EXPECT_EQ(c.ruleProviders.size(), 1);
  EXPECT_EQ(c.ruleProviders.value(mitmRuleSetName("ruleset:S"))["payload"], Json::parse(R"(["DOMAIN,a","DOMAIN,b"])"));
}

}  // namespace
