/*
 * Checks the functions that analyse and import custom proxies and groups: dialer loops, issues of
 * groups, rules and proxies, the choice of free names, and the merging of definitions. Small
 * builders make the groups and proxies, and dataOf combines them into the record that the group
 * and rule checks read; the naming and import tests pass plain lists instead. Dialers are keyed by
 * proxy id in the input of that record but by proxy name in the graph, and the tests use both
 * forms. Expected lists are compared whole, so an extra issue or another order fails as well.
 */
#include "tests/support/log_capture.h"
#include "verdane/providers/custom_graph.h"
#include "verdane/providers/custom_issues.h"
#include "verdane/providers/custom_naming.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

// Without the last argument the group has an empty member list, which is not the same as having
// none; a test that needs none resets the field.
ProxyGroup group(int64_t id, const QString& name, QStringList proxies = {}) {
  ProxyGroup g;
  g.id = id;
  g.name = name;
  g.proxies = std::move(proxies);
  return g;
}

// Proxies built with the default server differ in name alone, so an import would treat them as the
// same proxy. Import tests that need distinct content pass their own server.
CustomProxy proxy(int64_t id, const QString& name, const QString& server = QStringLiteral("s.example")) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", toStd(name)}, {"type", "ss"}, {"server", toStd(server)}, {"port", 443},
                      {"cipher", "aes-128-gcm"}, {"password", "pw"}};
  return p;
}

// dialers maps a proxy's id to the name of what it dials; buildCustomProfileData turns that into a
// map by proxy name.
CustomProfileData dataOf(const QList<ProxyGroup>& groups, const QList<CustomProxy>& proxies,
                         const OrderedMap<int64_t, QString>& dialers = {}, OrderedSet<QString> proxyProviders = {},
                         OrderedSet<QString> ruleProviders = {}) {
  return buildCustomProfileData(groups, proxies, dialers, proxyProviders, ruleProviders);
}

// Keeps the set's iteration order, so comparisons against the result check order as well as
// content.
QStringList listOf(const OrderedSet<QString>& s) { return QStringList(s.begin(), s.end()); }

template <class T>
bool has(const QList<CustomIssue>& issues, const T& issue) {
  for (const auto& i : issues)
    if (const T* t = std::get_if<T>(&i); t && *t == issue) return true;
  return false;
}

}  // namespace

TEST(DialerGraph, ComponentsOfADeepChainNeedNoRecursion) {
  // 200,000 nodes in one chain and a closing edge: one component, found without call-stack growth.
  const int n = 200000;
  std::vector<std::vector<int>> adj(n);
  // The last node gets no edge, so the open chain has as many components as nodes.
  for (int i = 0; i + 1 < n; ++i) adj[size_t(i)] = {i + 1};
  auto open = componentsOf(adj);
  // Components are numbered as they complete: the far end has nothing after it and gets 0, and the
  // start gets 199999.
  EXPECT_EQ(open[0], n - 1);  // the chain's start completes last
  EXPECT_EQ(open[size_t(n - 1)], 0);
  adj[size_t(n - 1)] = {0};
  auto closed = componentsOf(adj);
  EXPECT_TRUE(std::all_of(closed.begin(), closed.end(), [](int c) { return c == 0; }));
}

TEST(DialerGraph, LoopsOfTheEdgeCases) {
  const auto g = group(1, "G", {"P1", "P2"});
  // P1 dials P2, P2 dials G, G lists both: both loop; G carries both issues in dialer-map order.
  DialLoops chain({g}, {{"P1", "P2"}, {"P2", "G"}});
  EXPECT_EQ(listOf(chain.loopingProxies), (QStringList{"P1", "P2"}));
  ASSERT_TRUE(chain.groupLoops.contains("G"));
  EXPECT_EQ(*chain.groupLoops.find("G"), (QList<CustomIssue>{DialerLoopIssue{"P1", "P2"}, DialerLoopIssue{"P2", "G"}}));

  // A proxy dialing itself loops; only a group of the same name gets an issue.
  DialLoops self({group(1, "G", {"P"})}, {{"P", "P"}});
  EXPECT_EQ(listOf(self.loopingProxies), (QStringList{"P"}));
  // G lists P, but the loop runs from P straight back to P and does not pass through G.
  EXPECT_TRUE(self.groupLoops.isEmpty());

  // A dialer naming something absent, or a proxy no group lists: no loop.
  EXPECT_TRUE(DialLoops({g}, {{"P1", "Nowhere"}}).loopingProxies.isEmpty());
  EXPECT_TRUE(DialLoops({g}, {{"Unlisted", "G"}}).loopingProxies.isEmpty());

  // A group that takes in every proxy leads to every dialed proxy; with a filter it does not.
  auto all = group(2, "All");
  all.includeAllProxies = true;
  const auto lister = group(3, "L", {"P"});
  EXPECT_EQ(listOf(DialLoops({lister, all}, {{"P", "All"}}).loopingProxies), (QStringList{"P"}));
  all.filter = QStringLiteral("HK");
  EXPECT_TRUE(DialLoops({lister, all}, {{"P", "All"}}).loopingProxies.isEmpty());
}

// Asks about a dialer before it is set: the first argument is the candidate and the last the proxy
// that would use it. In these cases the result is the candidate itself if it leads back to that
// proxy, and empty otherwise.
TEST(DialerGraph, LoopsOfACandidateDialer) {
  const auto g = group(1, "G", {"P"});
  EXPECT_EQ(listOf(dialerLoop("G", {g}, {}, "P")), (QStringList{"G"}));
  EXPECT_EQ(listOf(dialerLoop("P", {g}, {}, "P")), (QStringList{"P"}));
  EXPECT_TRUE(dialerLoop("DIRECT", {g}, {}, "P").isEmpty());
  EXPECT_TRUE(dialerLoop("G", {g}, {}, "Unlisted").isEmpty());
  // No dialer yet: a group that takes in every proxy would take P in once it has one.
  auto all = group(2, "All");
  all.includeAllProxies = true;
  EXPECT_EQ(listOf(dialerLoop("All", {g, all}, {}, "P")), (QStringList{"All"}));
}

TEST(DialerGraph, PayloadDropsLoopingDialersAndUnlistedProxies) {
  // Has to exist before the payload is built, since the warning is logged during that call.
  kstest::LogCapture log(LogLevel::warning);
  auto p = proxy(1, "P");
  p.definition["dialer-proxy"] = "stale";  // a stored link never reaches the core
  const auto q = proxy(2, "Q");
  const auto unlisted = proxy(3, "U");
  const auto payload = appProxiesPayload({p, q, unlisted}, {{1, "G"}, {2, "P"}, {3, "G"}}, {group(1, "G", {"P"}), group(2, "H", {"Q"})});
  ASSERT_EQ(payload.size(), 2);
  // Neither the stale link nor the mapped dialer G remains, because G lists P. U is absent from
  // the payload as no group lists it, which leaves two entries.
  EXPECT_FALSE(payload[0].contains("dialer-proxy"));
  // Q keeps its dialer: P would lead on to G, and G does not list Q.
  EXPECT_EQ(payload[1]["dialer-proxy"], "P");
  EXPECT_TRUE(log.has(QStringLiteral("Dropped the dialer of P: G leads back to it")));
}

TEST(GroupIssues, NamesSourcesMembersAndFallbacks) {
  auto providerOnly = group(1, "A");
  // Leaves no member list at all. The group asks for all providers, but the data has none, so it
  // ends up without a source.
  providerOnly.proxies.reset();
  providerOnly.includeAllProviders = true;
  auto global = group(2, "GLOBAL", {"DIRECT"});
  auto member = group(5, "M", {"GLOBAL", "DIRECT"});
  auto pass = group(3, "PASS", {"x"});
  auto fallback = group(4, "F", {"x"});
  fallback.emptyFallback = QStringLiteral("GLOBAL");
  const auto data = dataOf({providerOnly, global, pass, fallback}, {proxy(1, "PASS"), proxy(2, "x")});
  const auto& groups = data.proxyGroups;

  EXPECT_EQ(proxyGroupIssues(groups[0], data), QList<CustomIssue>{NoProxySourceIssue{}});
  // "GLOBAL" is no reserved group name, but as a member it is missing; "DIRECT" never is.
  EXPECT_TRUE(proxyGroupIssues(groups[1], data).isEmpty());
  const auto noGlobal = dataOf({member}, {});
  EXPECT_EQ(proxyGroupIssues(noGlobal.proxyGroups[0], noGlobal), QList<CustomIssue>{MissingProxiesIssue{{"GLOBAL"}}});
  // The same member resolves once a proxy has that name.
  const auto proxyGlobal = dataOf({member}, {proxy(1, "GLOBAL")});
  EXPECT_TRUE(proxyGroupIssues(proxyGlobal.proxyGroups[0], proxyGlobal).isEmpty());
  // A proxy named PASS exists too, but the reserved name is reported alone, without a duplicate
  // issue.
  EXPECT_EQ(proxyGroupIssues(groups[2], data), QList<CustomIssue>{ReservedNameIssue{"PASS"}});
  // GLOBAL is refused as a fallback even though the data contains a group of that name.
  EXPECT_EQ(proxyGroupIssues(groups[3], data), QList<CustomIssue>{InvalidEmptyFallbackIssue{"GLOBAL"}});

  // This group is no element of data. Its member "x" exists and REJECT is accepted as a fallback,
  // so the empty name is the one issue left.
  auto empty = group(9, "", {"x"});
  empty.emptyFallback = QStringLiteral("REJECT");
  EXPECT_EQ(proxyGroupIssues(empty, data), QList<CustomIssue>{EmptyNameIssue{}});
}

TEST(GroupIssues, LoopsAndDuplicatesOnBothPaths) {
  const auto data = dataOf({group(1, "A", {"B"}), group(2, "B", {"A"}), group(3, "C", {"DIRECT"}),
                            group(4, "C", {"DIRECT"})},
                           {});
  const auto& groups = data.proxyGroups;
  // The path begins and ends with the group being checked, so the same loop reads A, B, A here and
  // B, A, B for the other group.
  EXPECT_EQ(proxyGroupIssues(groups[0], data), (QList<CustomIssue>{GroupLoopIssue{{"A", "B", "A"}}}));
  EXPECT_EQ(proxyGroupIssues(groups[1], data), (QList<CustomIssue>{GroupLoopIssue{{"B", "A", "B"}}}));
  EXPECT_EQ(proxyGroupIssues(groups[2], data), QList<CustomIssue>{DuplicateNameIssue{"C"}});
  EXPECT_EQ(proxyGroupIssues(groups[3], data), QList<CustomIssue>{DuplicateNameIssue{"C"}});

  // A group under edit that closes a loop with stored groups that are on none yet.
  const auto open = dataOf({group(1, "X", {"Y"}), group(2, "Y", {"DIRECT"})}, {});
  // Carries the id of the stored Y and so stands in for it: the result is a loop, with no
  // duplicate name reported.
  const auto edited = group(2, "Y", {"X"});
  EXPECT_EQ(proxyGroupIssues(edited, open), (QList<CustomIssue>{GroupLoopIssue{{"Y", "X", "Y"}}}));
}

TEST(GroupIssues, AGroupOnADialLoopCarriesIt) {
  // The dialer is stored under id 7, while the issue names the proxy: P dials G, and G lists P.
  const auto data = dataOf({group(1, "G", {"P"})}, {proxy(7, "P")}, {{7, "G"}});
  EXPECT_EQ(proxyGroupIssues(data.proxyGroups[0], data), (QList<CustomIssue>{DialerLoopIssue{"P", "G"}}));
  // The edit path (a copy that is no element of the data) computes the same.
  const ProxyGroup copy = data.proxyGroups[0];
  EXPECT_EQ(proxyGroupIssues(copy, data), (QList<CustomIssue>{DialerLoopIssue{"P", "G"}}));
}

TEST(ProfileData, TargetsDialersAndValidity) {
  // Two proxies named alike: the later one's dialer wins, an absent later dialer keeps the earlier.
  const auto later = dataOf({group(1, "DIRECT"), group(2, "G", {"P"})}, {proxy(1, "P"), proxy(2, "P")}, {{2, "G"}});
  EXPECT_EQ(later.dialers.value("P"), "G");
  const auto earlier = dataOf({}, {proxy(1, "P"), proxy(2, "P")}, {{1, "X"}});
  EXPECT_EQ(earlier.dialers.value("P"), "X");
  // Built-in names come first and group names follow. The group called DIRECT adds no second
  // entry, and proxy P is left out even though a rule line may name it.
  EXPECT_EQ(later.ruleTargets.items(),
            (std::vector<QString>{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "G"}));
  EXPECT_FALSE(later.ruleTargets.contains("GLOBAL"));
  EXPECT_TRUE(isRuleLineTarget(later, QStringLiteral("GLOBAL")));
  EXPECT_TRUE(isRuleLineTarget(later, QStringLiteral("P")));
  EXPECT_FALSE(isRuleLineTarget(later, std::nullopt));
  const auto comma = dataOf({group(1, "a,b")}, {});
  // The group exists, but commas separate the fields of a rule line, so its name could not be read
  // back as one target.
  EXPECT_FALSE(isRuleLineTarget(comma, QStringLiteral("a,b")));
}

TEST(ProfileIssues, RulesTakeTheFirstIssueThatApplies) {
  const auto data = dataOf({group(1, "G", {"DIRECT"})}, {}, {}, {}, {"known"});
  auto rule = [](RuleAction action, std::optional<QString> content, std::optional<QString> target,
                 std::optional<QString> provider = std::nullopt, std::optional<QString> sub = std::nullopt) {
    Rule r;
    r.id = 1;
    r.ruleAction = action;
    r.content = std::move(content);
    r.ruleTarget = std::move(target);
    r.ruleProvider = std::move(provider);
    r.subRule = std::move(sub);
    return r;
  };
  // No expected value means the rule must produce an empty list; otherwise it must produce exactly
  // that one issue.
  struct Case {
    Rule rule;
    std::optional<CustomIssue> expected;
  };
  // The last row has two problems, a bad network payload and an unknown target, and the payload is
  // reported, so that check comes first. A rule set without a provider is reported with an empty
  // name.
  const Case cases[] = {
      {rule(RuleAction::RULE_SET, std::nullopt, "G"), MissingRuleSetIssue{""}},
      {rule(RuleAction::RULE_SET, std::nullopt, "G", "unknown"), MissingRuleSetIssue{"unknown"}},
      {rule(RuleAction::RULE_SET, std::nullopt, "G", "known"), std::nullopt},
      {rule(RuleAction::SUB_RULE, "(DOMAIN,a.com)", std::nullopt, std::nullopt, "sub"), MissingSubRuleIssue{"sub"}},
      {rule(RuleAction::DOMAIN, "a.com", "G,x"), MissingTargetIssue{"G,x"}},
      {rule(RuleAction::DOMAIN, "a.com", "Nowhere"), MissingTargetIssue{"Nowhere"}},
      {rule(RuleAction::DOMAIN, "a.com", "GLOBAL"), std::nullopt},
      {rule(RuleAction::NETWORK, "icmp", "Nowhere"), InvalidPayloadIssue{RulePayloadError::network}},
  };
  for (const auto& c : cases) {
    const QList<CustomIssue> expected = c.expected ? QList<CustomIssue>{*c.expected} : QList<CustomIssue>{};
    EXPECT_EQ(customRuleIssues(c.rule, data), expected) << c.rule.content.value_or("").toStdString() << " " << c.rule.ruleTarget.value_or("").toStdString();
  }
}

TEST(ProfileIssues, DialersDnsAndNtp) {
  const auto p = proxy(1, "P");
  const auto q = proxy(2, "Q");
  const auto unlisted = proxy(3, "U");
  const auto data = dataOf({group(1, "G", {"P", "Q"})}, {p, q, unlisted}, {{1, "Missing"}, {2, "DIRECT"}, {3, "Nope"}});

  ProfileOverrides none;
  // The default overrides name no DNS or NTP proxies, which is why both parts of the input come
  // out empty.
  const auto in = issuesInputOf(data, {p, q, unlisted}, {}, none);
  EXPECT_EQ(in.dialed.size(), 2);  // the unlisted proxy is not checked
  EXPECT_TRUE(in.dnsProxies.isEmpty());
  EXPECT_FALSE(in.ntpProxy);
  // Sets the names on a copy of the input, which spares the test from building overrides that
  // contain them.
  auto withDns = in;
  withDns.dnsProxies = {"G", "U", "GLOBAL"};
  withDns.ntpProxy = QStringLiteral("U");
  const auto issues = collectIssues(withDns);
  EXPECT_EQ(issues.dialers.value(1), QList<CustomIssue>{MissingDialerIssue{"Missing"}});
  EXPECT_FALSE(issues.dialers.contains(2));
  // U exists as a proxy, but no group lists it, so it counts as missing. G is a group, and GLOBAL
  // is accepted here.
  EXPECT_EQ(issues.dns, QList<CustomIssue>{MissingProxiesIssue{{"U"}}});
  // The same unlisted U is reported as a missing dialer for NTP, not as a missing proxy as for
  // DNS.
  EXPECT_EQ(issues.ntp, QList<CustomIssue>{MissingDialerIssue{"U"}});
}

TEST(ProfileIssues, GroupWorkCountsGroupsAndMembersOnce) {
  const auto data = dataOf({group(1, "A", {"x", "y"}), group(2, "B", {"z"})}, {});
  // Two groups plus their three members, x, y and z, make 5.
  EXPECT_EQ(groupWorkOf(data), 5);
  const CustomProfileData copy = data;  // a copy shares the record's cache
  EXPECT_EQ(groupWorkOf(copy), 5);
}

TEST(ProxyNaming, IssuesOfTheCustomProxyList) {
  const QList<CustomProxy> all{proxy(1, "GLOBAL"), proxy(2, "Twin"), proxy(3, "Twin"), proxy(4, ""), proxy(5, "G")};
  const QSet<QString> groups{"G"};
  // GLOBAL is reserved for a proxy, whereas a group may carry that name.
  EXPECT_EQ(customProxyIssues(all[0], groups, all), QList<CustomIssue>{ReservedNameIssue{"GLOBAL"}});
  // Both twins are flagged, not just the later one.
  EXPECT_EQ(customProxyIssues(all[1], groups, all), QList<CustomIssue>{DuplicateNameIssue{"Twin"}});
  EXPECT_EQ(customProxyIssues(all[2], groups, all), QList<CustomIssue>{DuplicateNameIssue{"Twin"}});
  EXPECT_EQ(customProxyIssues(all[3], groups, all), QList<CustomIssue>{EmptyNameIssue{}});
  // G collides with a group name rather than with another proxy. The name issue comes before the
  // message passed in from the core.
  EXPECT_EQ(customProxyIssues(all[4], groups, all, QStringLiteral("bad")),
            (QList<CustomIssue>{DuplicateNameIssue{"G"}, CoreRejectedIssue{"bad"}}));
}

TEST(ProxyNaming, FreeAndLinkNames) {
  QSet<QString> taken;
  // The call also adds the name it returns to taken. That is why the next request for "A" gets a
  // number although the test never inserts "A" itself.
  EXPECT_EQ(freeProxyName("A", taken), "A");
  taken.insert("A-01");
  EXPECT_EQ(freeProxyName("A", taken), "A-02");
  // Starts at 3 because A-01 was inserted above and A-02 was taken by the previous call.
  for (int i = 3; i <= 99; ++i) taken.insert(numberedName("A", i));
  // Numbers are padded to two digits but may grow past them.
  EXPECT_EQ(freeProxyName("A", taken), "A-100");

  struct Case {
    Json definition;
    QString name;
  };
  // The name is trimmed and used unless it is empty or just a dash and a number; then the server
  // is taken, and after that the type. "-3" gives way to the server, while "-3a" stays.
  const Case cases[] = {
      {Json{{"name", "-3"}, {"server", "h.example"}, {"type", "ss"}}, "h.example"},
      {Json{{"name", ""}, {"server", "h.example"}}, "h.example"},
      {Json{{"type", "ss"}}, "ss"},
      {Json{{"name", "  spaced  "}, {"server", "h"}}, "spaced"},
      {Json{{"name", "-3a"}, {"server", "h"}}, "-3a"},
  };
  for (const auto& c : cases) EXPECT_EQ(linkProxyName(c.definition), c.name) << c.definition.dump();
}

TEST(ProxyNaming, UnlinkedFieldsSurviveALinkEdit) {
  // What the old link produced; previous is the stored definition with two additions, udp and the
  // plugin host. The difference between them tells which fields did not come from the link and
  // must survive.
  const Json previousLink{{"type", "ss"}, {"server", "a"}, {"plugin-opts", {{"mode", "ws"}}}, {"tls", true}};
  const Json previous{{"type", "ss"}, {"server", "a"}, {"udp", true}, {"plugin-opts", {{"mode", "ws"}, {"host", "h"}}},
                      {"tls", true}};
  const Json updated{{"type", "ss"}, {"server", "b"}, {"plugin-opts", {{"mode", "grpc"}}}};
  const Json merged = withUnlinkedFields(updated, previousLink, previous);
  EXPECT_EQ(merged["udp"], true);
  EXPECT_EQ(merged["plugin-opts"]["host"], "h");
  EXPECT_EQ(merged["plugin-opts"]["mode"], "grpc");
  EXPECT_FALSE(merged.contains("tls"));  // the previous link produced it; the new one does not
  Json otherType = updated;
  otherType["type"] = "vmess";
  // Fields kept from before are tied to the proxy type, so changing it to vmess drops udp.
  EXPECT_FALSE(withUnlinkedFields(otherType, previousLink, previous).contains("udp"));
  // Without the old link there is nothing to tell additions apart, so the update is returned
  // unchanged.
  EXPECT_EQ(withUnlinkedFields(updated, std::nullopt, previous), updated);
}

TEST(ProxyImport, MatchesByContentThenIdentity) {
  Json stored = proxy(1, "Stored").definition;
  // Equal but for name, dialer and key order, with the port as text: the stored one.
  Json same{{"port", "443"}, {"password", "pw"}, {"cipher", "aes-128-gcm"}, {"server", "s.example"}, {"type", "ss"},
            {"name", "Other"}, {"dialer-proxy", "X"}};
  auto r = importProxy(same, {stored}, {});
  // An empty definition means there is nothing to add, and name then refers to the stored proxy to
  // use instead.
  EXPECT_FALSE(r.definition);
  EXPECT_EQ(r.name, "Stored");
  // Same name, type, server, port and credentials but other options: stored already, own name.
  Json options = proxy(1, "Stored").definition;
  options["udp"] = true;
  r = importProxy(options, {stored}, {});
  EXPECT_FALSE(r.definition);
  EXPECT_EQ(r.name, "Stored");
  // No server: never matched by identity.
  Json serverless{{"name", "Stored"}, {"type", "ss"}, {"password", "pw"}};
  // The stored entry has an extra udp field, so content does not match either. The proxy is added
  // as new and gets a number because "Stored" is taken.
  r = importProxy(serverless, {Json{{"name", "Stored"}, {"type", "ss"}, {"password", "pw"}, {"udp", true}}}, {});
  ASSERT_TRUE(r.definition);
  EXPECT_EQ(r.name, "Stored-01");
}

TEST(ProxyImport, NamesCollideWithNothing) {
  const Json a1 = proxy(0, "A", "one").definition;
  const Json a2 = proxy(0, "A", "two").definition;
  // The second a1 matches the first by content and adds nothing; a2 has another server, so it is
  // added under a free name.
  auto r = importProxies({a1, a1, a2}, {}, {});
  ASSERT_EQ(r.added.size(), 2);
  EXPECT_EQ(r.added[0]["name"], "A");
  EXPECT_EQ(r.added[1]["name"], "A-01");
  // The received name keeps pointing to the first proxy that had it, not to A-01.
  EXPECT_EQ(r.renames.value("A"), "A");

  // Named like a stored proxy of other content, like "DIRECT", like a reserved group, or unnamed.
  Json direct = proxy(0, "DIRECT", "d").definition;
  Json grp = proxy(0, "Grp", "g").definition;
  Json unnamed = proxy(0, "-7", "host.example").definition;
  // The results follow input order. "Stored" has another server than the stored proxy and so is
  // new, while "-7" is a bare number and gives way to its server.
  r = importProxies({proxy(0, "Stored", "elsewhere").definition, direct, grp, unnamed},
                    {proxy(1, "Stored").definition}, {"Grp"});
  QStringList names;
  for (const auto& d : r.added) names << toQ(d["name"].get<std::string>());
  EXPECT_EQ(names, (QStringList{"Stored-01", "DIRECT-01", "Grp-01", "host.example"}));
}

TEST(ProxyImport, ExtrasAndDialers) {
  Json p = proxy(0, "P", "p").definition;
  p["dialer-proxy"] = "Q";
  Json q = proxy(0, "Q", "q").definition;
  // Names something outside the import, so it has no new name to follow and is passed on as it is.
  q["dialer-proxy"] = "Elsewhere";
  Json stored = proxy(0, "Q", "stored-q").definition;
  // The spaces are trimmed before a free name is sought; "P" already belongs to the imported
  // proxy, which leaves "P-01".
  const Json groupP{{"name", " P "}, {"type", "select"}};
  auto r = importProxies({p, q}, {stored}, {}, {groupP});
  EXPECT_EQ(r.extraNames, QStringList{"P-01"});
  EXPECT_EQ(r.renames.value("P"), "P");      // the proxy's mapping of the name is kept
  EXPECT_EQ(r.renames.value(" P "), "P-01");  // the group's own received name
  EXPECT_EQ(r.renames.value("Q"), "Q-01");
  // P asked for "Q", but the imported Q was renamed because a stored proxy has that name. The link
  // must follow the new name, or P would dial the stored one.
  EXPECT_EQ(r.dialers.value("P"), "Q-01");
  EXPECT_EQ(r.dialers.value("Q-01"), "Elsewhere");
  // Links are returned in r.dialers under the final names, so they must not remain in the
  // definitions too.
  for (const auto& d : r.added) EXPECT_FALSE(d.contains("dialer-proxy"));
}

TEST(ProxyNaming, CanonicalDefinitionsIgnoreKeyOrder) {
  const Json a{{"name", "A"}, {"opts", {{"x", 1}, {"y", 2}}}};
  // The order is swapped at both levels, so the nested object has to be put in canonical form as
  // well.
  const Json b{{"opts", {{"y", 2}, {"x", 1}}}, {"name", "A"}};
  EXPECT_EQ(canonicalDefinition(a), canonicalDefinition(b));
  // A missing nested field must still make a difference.
  EXPECT_NE(canonicalDefinition(a), canonicalDefinition(Json{{"name", "A"}, {"opts", {{"x", 1}}}}));
}
