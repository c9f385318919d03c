/*
 * Builds profiles from a MakeRealProfileState and compares the finished configuration with what
 * the profile, the settings and the stored rows should give together. Cases start from baseState,
 * fill rawConfig and the options under test, then call buildRealProfileConfig for the JSON, or
 * buildRealProfile for the text with its md5 and counts. The text is parsed again with
 * loadPlainYaml before it is compared. A build also touches the disk, because cached provider
 * files move below profilesPath, so the provider case brings a folder of its own.
 */
#include "verdane/database/build/profile_build.h"
#include "verdane/common/panel/constant.h"
#include "verdane/common/yaml/yaml.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::build;

namespace {

// The profiles folder of the cases that bring none: the program's own, never a shared name.
QString ownProfilesFolder() {
  // Static, because QTemporaryDir deletes its folder when it is destroyed: a plain local would
  // leave the caller with a path to a folder already gone.
  static QTemporaryDir dir;
  return dir.path();
}

// The id 42 set here returns in the provider paths, as in "/providers/42/proxies/", so the
// provider case depends on it.
MakeRealProfileState baseState(const QString& dir = ownProfilesFolder()) {
  MakeRealProfileState s;
  s.profilesPath = dir;
  s.profileId = 42;
  s.defaultUA = "Kestrova/1.0";
  return s;
}

// Returns a copy, since callers pass the temporary that buildRealProfileConfig returned and a
// reference into it would dangle.
Json rulesOf(const Json& c) { return c["rules"]; }

// The customExit flag is no part of the rule line, so it is set after parsing. The shared id 1
// does no harm while a state holds a single added rule.
Rule added(const QString& line, bool customExit = false) {
  Rule r = Rule::parse(line, 1);
  r.customExit = customExit;
  return r;
}

}  // namespace

TEST(ProfileBuild, ControlSurfacesInterfaceAndIptables) {
  // A null iptables means that the case does not look at that section; iface is compared in every
  // case.
  struct Case { const char* name; Json raw; InterfaceNameMode mode; Json iface; Json iptables; };
  const QList<Case> cases{
      {"clear", Json{{"interface-name", "eth0"}}, InterfaceNameMode::clear, "", nullptr},
      {"follow", Json{{"interface-name", "eth0"}}, InterfaceNameMode::follow, "eth0", nullptr},
      {"custom", Json::object(), InterfaceNameMode::custom, "wlan9", nullptr},
      {"space", Json{{"iptables", {{"enable", true}, {"inbound-interface", "my if"}}}}, InterfaceNameMode::clear, "",
       Json{{"enable", false}}},
      {"nospace", Json{{"iptables", {{"enable", true}, {"inbound-interface", "eth0"}}}}, InterfaceNameMode::clear, "",
       Json{{"enable", true}, {"inbound-interface", "eth0"}}},
  };
  for (const auto& k : cases) {
    auto s = baseState();
    s.rawConfig = k.raw;
    // Only this one of the control keys is put into the profile. The loop at the end expects an
    // empty text for the others too, so the build has to write them even where the profile lacks
    // them.
    s.rawConfig["external-controller"] = "0.0.0.0:9090";
    s.realPatchConfig.interfaceNameMode = k.mode;
    // Set for every mode, to show that the mode decides: "follow" must still give the profile's
    // eth0 and "clear" an empty name, although wlan9 is at hand.
    s.realPatchConfig.interfaceName = "wlan9";
    const Json c = buildRealProfileConfig(s);
    EXPECT_EQ(c["interface-name"], k.iface) << k.name;
    // An inbound interface with a blank in it, "my if", costs the whole section: just enable=false
    // is left, without the name. With "eth0" the section passes unchanged.
    if (!k.iptables.is_null()) { EXPECT_EQ(c["iptables"], k.iptables) << k.name; }
    for (const char* key : {"external-controller", "secret", "external-ui-name", "external-doh-server", "external-controller-tls",
                            "external-controller-unix", "external-controller-pipe", "external-ui", "external-ui-url"})
      EXPECT_EQ(c[key], "") << k.name << " " << key;
  }
}

TEST(ProfileBuild, TunSnifferHostsDns) {
  auto s = baseState();
  s.rawConfig = Json{{"tun", {{"route-exclude-address", {"1.2.3.0/24"}}}},
                     {"sniffer", {{"sniff", {{"HTTP", {{"ports", {80, "8080-8090"}}}}}}}},
                     {"dns", {{"enable", false}, {"nameserver", {"system://"}}}}};
  s.bypassPrivateRoute = true;
  s.appendSystemDns = true;
  // Both comma and semicolon separate addresses, and blanks around them are dropped, so this text
  // becomes a list of three. The single address of b.test stays a plain text instead of a list of
  // one.
  s.realPatchConfig.hosts.insert("a.test", "1.1.1.1, 2.2.2.2;3.3.3.3");
  s.realPatchConfig.hosts.insert("b.test", "4.4.4.4");
  const Json c = buildRealProfileConfig(s);
  const Json& route = c["tun"]["route-exclude-address"];
  // One range from the profile plus 11 private ones; the profile's own stays in front at index 0
  // and the last private one lands at 11. ASSERT stops the case before a shorter list is indexed.
  ASSERT_EQ(route.size(), 12);
  EXPECT_EQ(route[0], "1.2.3.0/24");
  EXPECT_EQ(route[11], "ff00::/8");
  EXPECT_EQ(c["tun"]["dns-hijack"], Json::array({"any:53"}));
  EXPECT_EQ(c["tun"]["auto-route"], true);
  // The number 80 comes out as the text "80", so single ports and ranges share one type.
  EXPECT_EQ(c["sniffer"]["sniff"]["HTTP"]["ports"], Json::array({"80", "8080-8090"}));
  EXPECT_EQ(c["hosts"]["a.test"], Json::array({"1.1.1.1", "2.2.2.2", "3.3.3.3"}));
  EXPECT_EQ(c["hosts"]["b.test"], "4.4.4.4");
  EXPECT_EQ(c["dns"]["enable"], true);
  EXPECT_EQ(c["dns"]["enhanced-mode"], "fake-ip");
  EXPECT_EQ(c["dns"]["use-hosts"], true);
  const Json& ns = c["dns"]["nameserver"];
  EXPECT_EQ(std::count(ns.begin(), ns.end(), Json("system://")), 1);
  // The DNS laid under a profile whose DNS is off has the DNS settings' default nameservers.
  EXPECT_EQ(ns, Json::array({"https://doh.pub/dns-query", "tls://223.5.5.5:853", "system://"}));
  // A profile value that is not a list gets only the private ranges.
  s.rawConfig = Json{{"tun", {{"route-exclude-address", "x"}}}};
  EXPECT_EQ(buildRealProfileConfig(s)["tun"]["route-exclude-address"].size(), 11);
}

TEST(ProfileBuild, ProvidersAreConfinedMovedAndInjected) {
  QTemporaryDir dir;
  auto s = baseState(dir.path());
  // Each provider takes another route: "sub" has a url and a path leading out of the folder,
  // "shared" an absolute path, "inl" carries its payload inline and "local" has no path at all.
  s.rawConfig = Json{{"proxy-providers",
                      {{"sub", {{"type", "http"}, {"url", "https://x/sub"}, {"path", "../../etc/passwd"}}},
                       {"shared", {{"type", "file"}, {"path", "/abs"}}}}},
                     {"rule-providers", {{"inl", {{"type", "inline"}, {"payload", {"a.com"}}}}, {"local", {{"type", "file"}}}}}};
  // "shared" exists in the profile too and ends with the path derived from its name, not with
  // /injected. "extra" is new to the profile and comes in with its path untouched.
  s.injectedProxyProviders.insert("shared", Json{{"type", "file"}, {"path", "/injected"}});
  s.injectedProxyProviders.insert("extra", Json{{"type", "file"}, {"path", "/kept"}});
  // A file under the old naming (digest of the url alone) is moved to the new location.
  const QString oldPath = providerFilePath(dir.path(), 42, "proxies", "https://x/sub");
  // QFile creates no folders, so the parent must exist first. The block below closes the file
  // before the build moves it.
  QDir().mkpath(QFileInfo(oldPath).absolutePath());
  { QFile f(oldPath); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("cached"); }
  const Json c = buildRealProfileConfig(s);
  const QString newPath = providerFilePath(dir.path(), 42, "proxies", "sub@https://x/sub");
  EXPECT_EQ(c["proxy-providers"]["sub"]["path"], toStd(newPath));
  EXPECT_TRUE(QFileInfo::exists(newPath));
  EXPECT_FALSE(QFileInfo::exists(oldPath));
  EXPECT_EQ(c["proxy-providers"]["shared"]["path"], toStd(providerFilePath(dir.path(), 42, "proxies", "proxy-providers/shared")));
  EXPECT_EQ(c["proxy-providers"]["extra"]["path"], "/kept");
  EXPECT_FALSE(c["rule-providers"]["inl"].contains("path"));
  EXPECT_EQ(c["rule-providers"]["local"]["path"], toStd(providerFilePath(dir.path(), 42, "rules", "rule-providers/local")));
  // The checks above compute their paths with providerFilePath as well, so this one pins the
  // folder independently of that helper.
  EXPECT_TRUE(newPath.startsWith(dir.path() + "/providers/42/proxies/"));
}

TEST(ProfileBuild, AddedRulesAndExits) {
  // "Missing" is neither a group nor mapped: it becomes the default exit GroupA if there is one,
  // else GroupB from the MATCH rule, else DIRECT. A target that names an existing group stays,
  // even when exits maps it elsewhere ("own group"). The word MATCH, in whatever case, stands for
  // the MATCH rule's target unless exits has an entry for it.
  struct Case { const char* name; Rule rule; OrderedMap<QString, QString> exits; std::optional<QString> defaultExit; bool matchRule; const char* line; };
  const QList<Case> cases{
      {"mapped", added("DOMAIN,a.com,Exit", true), {{"Exit", "GroupA"}}, std::nullopt, true, "DOMAIN,a.com,GroupA"},
      {"own group", added("DOMAIN,a.com,GroupB", true), {{"GroupB", "Nowhere"}}, std::nullopt, true, "DOMAIN,a.com,GroupB"},
      {"direct", added("DOMAIN,a.com,Missing", true), {}, std::nullopt, false, "DOMAIN,a.com,DIRECT"},
      {"default", added("DOMAIN,a.com,Missing", true), {}, QString("GroupA"), true, "DOMAIN,a.com,GroupA"},
      {"last match", added("DOMAIN,a.com,Missing", true), {}, std::nullopt, true, "DOMAIN,a.com,GroupB"},
      {"match word", added("DOMAIN,a.com,mAtCh"), {}, std::nullopt, true, "DOMAIN,a.com,GroupB"},
      {"match entry", added("DOMAIN,a.com,MATCH"), {{"MATCH", "GroupA"}}, std::nullopt, true, "DOMAIN,a.com,GroupA"},
  };
  for (const auto& k : cases) {
    auto s = baseState();
    Json profileRules = Json::array({"DOMAIN,z.com,DIRECT"});
    if (k.matchRule) profileRules.push_back("MATCH,GroupB");
    s.rawConfig = Json{{"proxy-groups", {{{"name", "GroupA"}}, {{"name", "GroupB"}}}}, {"rules", profileRules}};
    s.addedRules = {k.rule};
    s.exitTargets = k.exits;
    s.defaultExitTarget = k.defaultExit;
    const Json rules = rulesOf(buildRealProfileConfig(s));
    // The added rule goes in front, where it is tried before the profile's own; the size check
    // then shows that none of those was lost.
    EXPECT_EQ(rules[0], k.line) << k.name;
    EXPECT_EQ(rules.size(), profileRules.size() + 1) << k.name;
  }
  // Stored rules of a custom profile win over added rules; non-injectable ones are dropped.
  auto s = baseState();
  // The second rule has an empty domain and is the one that must be missing from the result.
  s.rules = {Rule::parse("DOMAIN,b.com,DIRECT", 2), Rule::parse("DOMAIN,,DIRECT", 3)};
  s.addedRules = {added("DOMAIN,a.com,DIRECT")};
  EXPECT_EQ(rulesOf(buildRealProfileConfig(s)), Json::array({"DOMAIN,b.com,DIRECT"}));
}

TEST(ProfileBuild, SafeModeTestUrlCountsAndStableText) {
  auto s = baseState();
  ProxyGroup g;
  g.id = 1;
  g.name = "G";
  g.proxies = QStringList{"DIRECT"};
  s.proxyGroups = {g};
  s.rawConfig = Json{{"proxy-providers", {{"p", {{"type", "http"}, {"url", "https://u"}, {"health-check", {{"url", "x"}}}}}}},
                     {"ntp", {{"enable", true}}}};
  s.safeMode = true;
  // The blanks on both sides must be gone in the group and in the health check below.
  s.testUrlOverride = "  https://probe.example/gen_204  ";
  const auto r = buildRealProfile(s);
  const Json c = loadPlainYaml(r.yaml);
  EXPECT_EQ(c["listeners"], Json::array());
  EXPECT_EQ(c["tuic-server"], (Json{{"enable", false}}));
  EXPECT_EQ(c["ntp"]["write-to-system"], false);
  EXPECT_EQ(c["proxy-groups"][0]["url"], "https://probe.example/gen_204");
  EXPECT_EQ(c["proxy-providers"]["p"]["health-check"]["url"], "https://probe.example/gen_204");
  EXPECT_EQ(r.counts, (ConfigCounts{1, 0, 0}));
  EXPECT_EQ(r.md5.size(), 32);
  // Equal states must give equal text, or the md5 could not tell a changed configuration from an
  // unchanged one.
  EXPECT_EQ(buildRealProfile(s).md5, r.md5);
  s.testUrlOverride = "ftp://probe.example/";
  // value() gives "" both for a missing url and for an empty one, so either form passes for the
  // refused ftp address.
  EXPECT_EQ(buildRealProfileConfig(s)["proxy-groups"][0].value("url", ""), "");
  EXPECT_EQ(makeRealProfileTask(s).result().md5, buildRealProfile(s).md5);
}

// A test URL the app takes as its effective one is the one the groups and providers measure with,
// also where a strict reading of the address would refuse it (braces, a blank).
TEST(ProfileBuild, TheAppsTestUrlReachesTheGroupsAsWritten) {
  for (const QString& url : {QStringLiteral("https://probe.example/gen_204?from={client}"),
                            QStringLiteral("http://probe.example/generate 204")}) {
    SCOPED_TRACE(url.toStdString());
    // A precondition of the case: if validTestUrl changed or refused the address, the comparisons
    // below would not test what they claim.
    ASSERT_EQ(panel::validTestUrl(url), url);
    auto s = baseState();
    ProxyGroup g;
    g.name = "G";
    g.proxies = QStringList{"DIRECT"};
    s.proxyGroups = {g};
    s.rawConfig = Json{{"proxy-providers", {{"p", {{"type", "http"}, {"url", "https://u"}, {"health-check", {{"url", "x"}}}}}}}};
    s.testUrlOverride = url;
    const Json c = loadPlainYaml(buildRealProfile(s).yaml);
    EXPECT_EQ(c["proxy-groups"][0]["url"], url.toStdString());
    EXPECT_EQ(c["proxy-providers"]["p"]["health-check"]["url"], url.toStdString());
  }
}

// The module rules resolve their exits against the configuration as it is once the stored groups
// are in, even when the added rules were resolved against the profile's own groups before.
TEST(ProfileBuild, ModuleExitsSeeTheStoredGroups) {
  auto s = baseState();
  s.rawConfig = Json{{"proxy-groups", {{{"name", "Old"}}}}, {"rules", Json::array({"MATCH,Old"})}};
  // "Exit" is no group and has no mapping, so it falls back to the MATCH target Old.
  s.addedRules = {added("DOMAIN,b.com,Exit", true)};
  ProxyGroup g;
  g.id = 1;
  g.name = "PROXY";
  g.proxies = QStringList{"DIRECT"};
  s.proxyGroups = {g};
  MitmModuleSource m;
  // The module writes the target in lower case; the built rule must carry the stored group's
  // spelling, PROXY.
  m.content = "[Rule]\nDOMAIN,a.com,proxy";
  s.mitmModules = {m};
  const Json rules = rulesOf(buildRealProfileConfig(s));
  // Module rules come first, then the added ones, then the profile's own, so MATCH stays last and
  // cannot cut off the others.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0], "DOMAIN,a.com,PROXY");
  EXPECT_EQ(rules[1], "DOMAIN,b.com,Old");
  EXPECT_EQ(rules[2], "MATCH,Old");
}
