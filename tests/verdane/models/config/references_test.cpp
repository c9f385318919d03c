/*
 * Checks that names of rule sets, proxies and providers are found wherever settings mention them,
 * and that a rename changes those mentions and nothing else. The basic functions work on one text,
 * such as a DNS server entry or a rule; RuleReferences, ProfileOverridesReferences and
 * ProxyGroupReferences apply them to whole objects. Collecting and renaming differ in scope:
 * collectors count the fields named in the override key sets, whereas renamers also change fields
 * without a key. Renames return a new value, and where two keys end up equal, the later value wins
 * at the first key's place.
 */
#include "test_support.h"
#include "verdane/models/config/references.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;

TEST(References, RuleSetLists) {
  EXPECT_EQ(References::ruleSetNames("rule-set:a,b", true), (QStringList{"a", "b"}));
  // The flag decides whether a colon belongs to the name. With true the whole rest is a list of
  // names, so a:b is one name; with false the name ends at the second colon, leaving a.
  EXPECT_EQ(References::ruleSetNames("rule-set:a:b", true), QStringList{"a:b"});
  EXPECT_EQ(References::ruleSetNames("rule-set:a:b", false), QStringList{"a"});
  EXPECT_EQ(References::ruleSetNames("RULE-SET:cn", false), QStringList{"cn"});
  EXPECT_TRUE(References::ruleSetNames("geosite:cn", false).isEmpty());
  const RenameMap m{{"cn", "china"}};
  // Everything around the name stays as typed: the case of the prefix, the unaffected x and the
  // part after the second colon.
  EXPECT_EQ(References::renamedRuleSetsIn("RULE-SET:cn,x:rest", m, false), "RULE-SET:china,x:rest");
  EXPECT_EQ(References::renamedRuleText("RULE-SET , cn ,fake-ip", m), "RULE-SET , china ,fake-ip");
  EXPECT_EQ(References::renamedRuleText("AND,((RULE-SET, cn),(NETWORK,udp))", m), "AND,((RULE-SET, china),(NETWORK,udp))");
}

// A no-break or full-width space (pasted, or typed by an input method) is white space around a
// rule set's name like any other: the name is found and renamed, and the spacing stays.
TEST(References, RuleSetRulesTakeAnyWhiteSpace) {
  const RenameMap m{{"cn", "china"}};
  const struct {
    QString text, renamed;
  } rows[] = {
      {QStringLiteral("RULE-SET,\u00A0cn,fake-ip"), QStringLiteral("RULE-SET,\u00A0china,fake-ip")},
      {QStringLiteral("\u3000RULE-SET\u3000,cn\u00A0,fake-ip"), QStringLiteral("\u3000RULE-SET\u3000,china\u00A0,fake-ip")},
      {QStringLiteral("AND,((RULE-SET,\u3000cn\u00A0),(NETWORK,udp))"),
       QStringLiteral("AND,((RULE-SET,\u3000china\u00A0),(NETWORK,udp))")},
      {QStringLiteral("AND,((\u00A0RULE-SET,cn),(NETWORK,udp))"), QStringLiteral("AND,((\u00A0RULE-SET,china),(NETWORK,udp))")},
      // A byte-order mark is white space to a script pattern; a next-line control is not.
      {QStringLiteral("RULE-SET,\uFEFFcn,fake-ip"), QStringLiteral("RULE-SET,\uFEFFchina,fake-ip")},
      {QStringLiteral("RULE-SET,\u0085cn,fake-ip"), QStringLiteral("RULE-SET,\u0085cn,fake-ip")},
  };
  for (const auto& row : rows) EXPECT_EQ(References::renamedRuleText(row.text, m), row.renamed) << row.text.toStdString();

  // The nested condition is found behind its full-width space, and the renamed content keeps that
  // space. The content covers the conditions alone, without the REJECT target.
  const Rule nested = Rule::parse(QStringLiteral("AND,((\u3000RULE-SET,cn),(NETWORK,udp)),REJECT"), 1);
  EXPECT_EQ(RuleReferences::ruleSets(nested), QStringList{"cn"});
  EXPECT_EQ(RuleReferences::renamedRuleSets(nested, m).content, QStringLiteral("((\u3000RULE-SET,china),(NETWORK,udp))"));

  ProfileOverrides o;
  // No override key is set, yet the filter is renamed, so a rename does not miss a field that is
  // switched off at the moment.
  o.dns.fakeIpFilter = {QStringLiteral("RULE-SET,\u00A0cn,fake-ip")};
  EXPECT_EQ(ProfileOverridesReferences::renamedRuleSets(o, m).dns.fakeIpFilter,
            QStringList{QStringLiteral("RULE-SET,\u00A0china,fake-ip")});
}

TEST(References, DnsServerEntries) {
  struct Case { const char* entry; QStringList proxies; };
  // Proxies are named after the #, in parts split at &; a part with = is a parameter and is
  // skipped. A tailscale or ts entry also names a node as its host, unless the host is empty.
  // Names are percent-decoded, so p%20a gives "p a", but a broken escape such as p% is taken
  // literally.
  for (auto c : {Case{"tailscale://node-a/dns-query#p1", {"node-a", "p1"}}, Case{"ts:///x#p1", {"p1"}},
                 Case{"1.1.1.1#p%20a", {"p a"}}, Case{"1.1.1.1#a=b&px", {"px"}}, Case{"1.1.1.1#a=b", {}},
                 Case{"1.1.1.1#p%", {"p%"}}, Case{"https://x/dns#h3=true&p", {"p"}}, Case{"://x#q", {"q"}}})
    EXPECT_EQ(References::dnsServerProxies(c.entry), c.proxies) << c.entry;
  // The new name holds the characters that separate servers and mark escapes. It has to be encoded
  // when written, or a server list would be split inside the name; reading the entry back below
  // gives the plain name again.
  const RenameMap m{{"p1", "new name,;%"}, {"node-a", "node-b"}, {"p%", "fixed"}};
  const QString renamed = References::renamedDnsServer("tailscale://node-a/dns-query#p1&x=1", m);
  EXPECT_EQ(renamed, "tailscale://node-b/dns-query#new%20name%2C%3B%25&x=1");
  EXPECT_EQ(References::dnsServerProxies(renamed), (QStringList{"node-b", "new name,;%"}));
  EXPECT_EQ(References::renamedDnsServer("1.1.1.1#p%", m), "1.1.1.1#fixed");
  EXPECT_EQ(References::renamedDnsServer("1.1.1.1", m), "1.1.1.1");
  // With nothing to rename the text comes back untouched, including its semicolon and double
  // space. Once one server changes, the list is put together again and joined with a comma and a
  // space, so a semicolon does not survive.
  EXPECT_EQ(References::renamedPolicyServers("a#p9;  b#p2", m), "a#p9;  b#p2");
  EXPECT_EQ(References::renamedPolicyServers("a#p1;b#p2", {{"p2", "q"}}), "a#p1, b#q");
}

TEST(References, RuleReferences) {
  const RenameMap m{{"ads", "block"}};
  const Rule set = Rule::parse("RULE-SET,ads,REJECT", 1);
  // A simple RULE-SET rule keeps its name in ruleProvider, a combined rule inside its content, so
  // collecting and renaming must handle both places.
  EXPECT_EQ(RuleReferences::ruleSets(set), QStringList{"ads"});
  EXPECT_EQ(RuleReferences::renamedRuleSets(set, m).ruleProvider, QString("block"));
  const Rule nested = Rule::parse("AND,((RULE-SET,ads),(RULE-SET, x)),REJECT", 1);
  EXPECT_EQ(RuleReferences::ruleSets(nested), (QStringList{"ads", "x"}));
  // The space before x is absent from this content, unlike in renamedRuleText, which keeps
  // spacing.
  EXPECT_EQ(RuleReferences::renamedRuleSets(nested, m).content, QString("((RULE-SET,block),(RULE-SET,x))"));
  // The domain happens to equal a renamed set, but it is no reference, so the rule stays the same.
  const Rule plain = Rule::parse("DOMAIN,ads,DIRECT", 1);
  EXPECT_TRUE(RuleReferences::ruleSets(plain).isEmpty());
  EXPECT_EQ(RuleReferences::renamedRuleSets(plain, m), plain);
}

TEST(References, OverrideCollectors) {
  ProfileOverrides o;
  o.dns.nameserverPolicy.insert("rule-set:a,b", "1.1.1.1#px, 8.8.8.8");
  o.dns.fakeIpFilter = {"RULE-SET,cn,fake-ip", "rule-set:lan"};
  o.dns.nameserver = {"https://x/dns#p1"};
  o.sniffer.skipDomain = {"rule-set:skip"};
  o.ntp.dialerProxy = "ntpP";
  // The fields are filled in but no key is set, so they are not in use and nothing is collected.
  EXPECT_TRUE(ProfileOverridesReferences::ruleSets(o).isEmpty());
  EXPECT_TRUE(ProfileOverridesReferences::dnsProxies(o).isEmpty());
  EXPECT_FALSE(ProfileOverridesReferences::ntpProxy(o).has_value());
  o.dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::fakeIpFilter, DnsOverrideKey::nameserver};
  o.snifferOverrideKeys = {SnifferOverrideKey::skipDomain};
  o.ntpOverrideKeys = {NtpOverrideKey::dialerProxy};
  // Outside rule mode the filter holds patterns: rule-set:lan counts, and the RULE-SET,cn line
  // does not. Rule mode, switched on below, reverses this, so cn takes the place of lan.
  EXPECT_EQ(ProfileOverridesReferences::ruleSets(o).items(), (std::vector<QString>{"a", "b", "lan", "skip"}));
  o.dnsOverrideKeys.insert(DnsOverrideKey::fakeIpFilterMode);
  o.dns.fakeIpFilterMode = FakeIpFilterMode::rule;
  EXPECT_EQ(ProfileOverridesReferences::ruleSets(o).items(), (std::vector<QString>{"a", "b", "cn", "skip"}));
  // Both server lists are searched. The result follows the order of the fields, nameserver before
  // the policy, although the key set names the policy first.
  EXPECT_EQ(ProfileOverridesReferences::dnsProxies(o).items(), (std::vector<QString>{"p1", "px"}));
  EXPECT_EQ(ProfileOverridesReferences::ntpProxy(o), QString("ntpP"));
}

TEST(References, OverrideRenamers) {
  ProfileOverrides o;
  o.dns.nameserverPolicy.insert("rule-set:a", "1.1.1.1");
  o.dns.nameserverPolicy.insert("rule-set:c", "9.9.9.9");
  o.dns.nameserverPolicy.insert("rule-set:b", "8.8.8.8, 1.1.1.1");
  o.dns.fakeIpFilter = {"RULE-SET,a,x", "rule-set:a,c"};
  o.sniffer.forceDomain = {"rule-set:a"};
  const auto r = ProfileOverridesReferences::renamedRuleSets(o, {{"a", "b"}});
  // Both policy keys now name set b: the later servers win at the first key's place.
  EXPECT_EQ(r.dns.nameserverPolicy.entries(),
            (std::vector<std::pair<QString, QString>>{{"rule-set:b", "8.8.8.8, 1.1.1.1"}, {"rule-set:c", "9.9.9.9"}}));
  // Both spellings are renamed in the same list, without regard to the filter mode that matters
  // for collecting.
  EXPECT_EQ(r.dns.fakeIpFilter, (QStringList{"RULE-SET,b,x", "rule-set:b,c"}));
  EXPECT_EQ(r.sniffer.forceDomain, QStringList{"rule-set:b"});

  ProfileOverrides p;
  p.dns.nameserver = {"1.1.1.1#old"};
  p.dns.proxyServerNameserverPolicy.insert("k", "a#old;b");
  p.ntp.dialerProxy = "old";
  const auto q = ProfileOverridesReferences::renamedProxies(p, {{"old", "new"}});
  EXPECT_EQ(q.dns.nameserver, QStringList{"1.1.1.1#new"});
  // The rename touched one server, so the list is rejoined and its semicolon becomes a comma and a
  // space.
  EXPECT_EQ(q.dns.proxyServerNameserverPolicy.value("k"), "a#new, b");
  EXPECT_EQ(q.ntp.dialerProxy, "new");

  ProfileOverrides providers;
  providers.proxyProviders.insert("sub1", ProxyProviderOptions{});
  ProxyProviderOptions filtered;
  filtered.filter = "HK";
  providers.proxyProviders.insert("sub2", filtered);
  const auto moved = ProfileOverridesReferences::renamedProxyProviders(providers, {{"sub1", "main"}});
  // The renamed provider keeps its place in the map and does not move to the end.
  EXPECT_EQ(moved.proxyProviders.keys(), (std::vector<QString>{"main", "sub2"}));
  // Renaming onto a provider that already has options: the later options win at the first
  // key's place.
  const auto merged = ProfileOverridesReferences::renamedProxyProviders(providers, {{"sub1", "sub2"}});
  EXPECT_EQ(merged.proxyProviders.keys(), (std::vector<QString>{"sub2"}));
  EXPECT_EQ(merged.proxyProviders.find("sub2")->filter, filtered.filter);
  // The source still has both providers after two renames, so the renamers work on a copy.
  EXPECT_EQ(providers.proxyProviders.size(), 2);
}

namespace {
// A minimal type for renamedPicks, which must be generic to accept it: the fields it works on have
// to exist here under these names.
struct Picks {
  OrderedMap<QString, QString> selectedMap;
  std::optional<QString> currentGroupName;
  OrderedSet<QString> unfoldSet;
};
}  // namespace

TEST(References, GroupsPicksAndNamesInUse) {
  const ProxyGroup g = ProxyGroup::fromJson(J(
      R"({"name":"g","type":"select","proxies":["a","b","a"],"use":["a"],"default-selected":"a","empty-fallback":"a"})"));
  const auto r = ProxyGroupReferences::renamedProxies(g, {{"a", "z"}});
  EXPECT_EQ(r.proxies, (QStringList{"z", "b", "z"}));
  // The entries of use name providers, not proxies, so an equal name there must stay. The default
  // selection and the empty fallback do name proxies and follow the rename.
  EXPECT_EQ(r.use, QStringList{"a"});
  EXPECT_EQ(r.defaultSelected, QString("z"));
  EXPECT_EQ(r.emptyFallback, QString("z"));

  Picks p{{{"G1", "a"}, {"G2", "x"}}, QString("G1"), {"G1", "G2"}};
  const OrderedMap<QString, QStringList> members{{"G1", {"a", "b"}}, {"G2", {"y"}}};
  // With false the map renames proxies, so G1 stays although the map lists it. A pick changes if
  // it is a member of its group: a belongs to G1 and becomes A, while x is not in G2 and stays.
  const auto onlyPicks = ProfileReferences::renamedPicks(p, {{"a", "A"}, {"x", "X"}, {"G1", "H1"}}, false, members);
  EXPECT_EQ(onlyPicks.selectedMap.entries(), (std::vector<std::pair<QString, QString>>{{"G1", "A"}, {"G2", "x"}}));
  EXPECT_EQ(onlyPicks.currentGroupName, QString("G1"));
  const auto groups = ProfileReferences::renamedPicks(p, {{"G1", "H1"}}, true, members);
  EXPECT_EQ(groups.selectedMap.keys(), (std::vector<QString>{"H1", "G2"}));
  EXPECT_EQ(groups.currentGroupName, QString("H1"));
  EXPECT_EQ(groups.unfoldSet.items(), (std::vector<QString>{"H1", "G2"}));
  // Both picks now belong to G1 and the later one, x, wins. It does not become X, because the
  // membership test uses the old group, G2, which does not list it.
  const auto onto = ProfileReferences::renamedPicks(p, {{"G2", "G1"}, {"x", "X"}}, true, members);
  EXPECT_EQ(onto.selectedMap.entries(), (std::vector<std::pair<QString, QString>>{{"G1", "x"}}));

  ProfileOverrides o;
  o.dns.nameserver = {"1.1.1.1#dnsP"};
  o.dnsOverrideKeys = {DnsOverrideKey::nameserver};
  const QList<ProxyGroup> gs{g};
  // Each name is held by a different source: a and b by the group, c by the last argument, d by
  // the second and dnsP by the keyed DNS override. No source mentions e, so it is left out, and
  // the rest keep the order of the first list.
  EXPECT_EQ(proxyNamesInUse({"a", "b", "c", "d", "e", "dnsP"}, {"d"}, gs, o, {"c"}),
            (QStringList{"a", "b", "c", "d", "dnsP"}));
}
