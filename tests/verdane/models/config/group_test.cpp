/*
 * Covers proxy groups from stored JSON to the definition a user edits, and the walks that follow
 * names from group to group. The group helper turns a literal into a ProxyGroup; the cases then
 * check its reading rules, the fields its definition keeps for a given type, and how
 * withDefinitionYaml merges edited text back into an existing group. The rest follows selections,
 * group members and dialers through chains that may loop, and checks which names a custom profile
 * accepts as targets. Each walk must end on a cycle, so the data includes loops of one, two and
 * three members.
 */
#include "test_support.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/proxy_group.h"
#include "verdane/common/yaml/yaml.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::J;

namespace {
ProxyGroup group(const char* json) { return ProxyGroup::fromJson(J(json)); }
}  // namespace

TEST(ProxyGroup, Reading) {
  // A true include-all switches both flags on, even over the explicit false for proxies. A false
  // one changes nothing, so in the next group the proxies flag stays true and the providers flag
  // stays unset.
  const auto all = group(R"({"name":"g","type":"select","include-all":true,"include-all-proxies":false})");
  EXPECT_EQ(all.includeAllProxies, true);
  EXPECT_EQ(all.includeAllProviders, true);
  const auto own = group(R"({"name":"g","type":"select","include-all":false,"include-all-proxies":true})");
  EXPECT_EQ(own.includeAllProxies, true);
  EXPECT_FALSE(own.includeAllProviders.has_value());
  // The combined key is not written back; its effect lives on in the two separate flags.
  EXPECT_FALSE(own.toJson().contains("include-all"));
  // A group stored without an id is given a nonzero one on reading.
  EXPECT_NE(group(R"({"name":"g","type":"select"})").id, 0);
  // A fractional number is cut, not rounded: 12.7 gives 12.
  EXPECT_EQ(group(R"({"name":"g","type":"select","id":12.7,"interval":300.5})").id, 12);
  // Name and type are required and the type must match its stored name exactly, so Selector fails
  // although the engine knows it. The loop pins that reading throws, not which exception it
  // throws.
  for (const char* bad : {R"({"type":"select"})", R"({"name":"g"})", R"({"name":3,"type":"select"})",
                          R"({"name":"g","type":"Selector"})", R"({"name":"g","type":"select","proxies":[1]})",
                          R"({"name":"g","type":"select","lazy":"yes"})", R"({"name":"g","type":"load-balance","strategy":"random"})"})
    EXPECT_ANY_THROW(group(bad)) << bad;
  // The stored form writes its full set of 28 keys even when just two were given, unlike
  // definition(), which leaves out what does not apply.
  EXPECT_EQ(group(R"({"name":"g","type":"select"})").toJson().size(), 28u);
}

TEST(ProxyGroup, DefinitionFollowsTheTypeRules) {
  struct Case { const char* json; const char* definition; };
  // Fields that do not fit the type are dropped: tolerance from a select group, hash-key once the
  // strategy is round-robin, though it stays when no strategy is set. Empty lists, empty texts, a
  // false include-all-proxies, the order and the member layout go too. A false lazy or hidden is
  // kept, because false is a setting of its own there.
  const Case cases[] = {
      {R"({"name":"g","type":"select","tolerance":100,"strategy":"round-robin"})", R"({"name":"g","type":"select"})"},
      {R"({"name":"g","type":"url-test","tolerance":100})", R"({"name":"g","type":"url-test","tolerance":100})"},
      {R"({"name":"g","type":"load-balance","strategy":"round-robin","hash-key":"k"})",
       R"({"name":"g","type":"load-balance","strategy":"round-robin"})"},
      {R"({"name":"g","type":"load-balance","hash-key":"k"})", R"({"name":"g","type":"load-balance","hash-key":"k"})"},
      {R"({"name":"g","type":"select","proxies":[],"default-selected":"a","order":"a0","memberLayout":["p"]})",
       R"({"name":"g","type":"select","default-selected":"a"})"},
      {R"({"name":"g","type":"fallback","lazy":false,"hidden":false,"include-all-proxies":false,"url":"","filter":"x"})",
       R"({"name":"g","type":"fallback","lazy":false,"filter":"x","hidden":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(group(c.json).definition().dump(), c.definition) << c.json;
  EXPECT_EQ(group(R"({"name":"g","type":"select","proxies":["a"]})").definitionYaml(),
            "name: \"g\"\ntype: \"select\"\nproxies:\n  - \"a\"\n");
}

TEST(ProxyGroup, EffectiveUsePosition) {
  // Positions count places among the three proxies. C keeps 1, B is raised from -2 to 0, A is
  // dropped because 5 lies past the end, and D has no position. The result follows the order of
  // use (C, B), not that of the position map.
  auto g = group(R"({"name":"g","type":"select","proxies":["x","y","z"],"use":["C","B","A","D"],
                     "use-position":{"A":5,"B":-2,"C":1}})");
  auto pos = g.effectiveUsePosition();
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(pos->entries(), (std::vector<std::pair<QString, int64_t>>{{"C", 1}, {"B", 0}}));
  g.proxies.reset();
  EXPECT_FALSE(g.effectiveUsePosition().has_value());
  // Numbers stored as text are accepted, so "2" becomes 2, and "x" is skipped. The second argument
  // renames providers on the way, which moves the 3 from r to s.
  const auto up = usePositionOf(J(R"({"p":"2","q":"x","r":3})"), {{"r", "s"}});
  EXPECT_EQ(up->entries(), (std::vector<std::pair<QString, int64_t>>{{"p", 2}, {"s", 3}}));
  // Something other than a map gives no positions at all, while an empty map gives a present but
  // empty result.
  EXPECT_FALSE(usePositionOf(J("[1]")).has_value());
  EXPECT_TRUE(usePositionOf(J("{}"))->isEmpty());
}

TEST(ProxyGroup, QuickEdit) {
  auto g = group(R"({"profileId":3,"id":77,"name":"g","type":"select","url":"http://t","order":"a1","tolerance":5})");
  // The edited text replaces what a definition can show, so the missing url is removed. Identity
  // stays with the original group: the id, order and profileId in the text are ignored. The
  // tolerance of 5 survives because a select group's definition does not show it, so its absence
  // from the text is no deletion.
  const auto edited = g.withDefinitionYaml("name: g\ntype: select\nmemberLayout: [a]\nid: 1\norder: zz\nprofileId: 9\n");
  EXPECT_FALSE(edited.url.has_value());
  EXPECT_EQ(edited.memberLayout, QStringList{"a"});
  EXPECT_EQ(edited.id, 77);
  EXPECT_EQ(edited.profileId, 3);
  EXPECT_EQ(edited.order, QString("a1"));
  EXPECT_EQ(edited.tolerance, 5);
  // Plain YAML numbers are taken as text for names here, whereas a numeric name in stored JSON
  // makes the read fail.
  const auto numbered = g.withDefinitionYaml("name: 7\ntype: select\nproxies: [1, b]\n");
  EXPECT_EQ(numbered.name, "7");
  EXPECT_EQ(numbered.proxies, (QStringList{"1", "b"}));
  const auto positioned = g.withDefinitionYaml(
      "name: g\ntype: select\nproxies: [a, b, c]\nuse: [p, q]\nuse-position: {p: '2', q: x}\n");
  EXPECT_EQ(positioned.usePosition->entries(), (std::vector<std::pair<QString, int64_t>>{{"p", 2}}));
  // A list, a type that is not text and a missing name share one message, since none of them can
  // be taken for a group at all. Text that gets past this check fails with the more specific
  // errors below.
  for (const char* bad : {"- a\n- b", "name: g\ntype: 3\n", "type: select\n"}) {
    try {
      g.withDefinitionYaml(bad);
      ADD_FAILURE() << bad;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "Not a proxy group mapping") << bad;
    }
  }
  EXPECT_THROW(g.withDefinitionYaml("name: g\ntype: nope\n"), ArgumentError);
  EXPECT_THROW(g.withDefinitionYaml("name: g\ntype: select\nlazy: maybe\n"), FormatError);
  EXPECT_THROW(g.withDefinitionYaml("name: [g\n"), YamlSyntaxError);
}

TEST(GroupType, ParseAndEngineNames) {
  // parse ignores case and accepts a hyphen, and throws on an unknown name. getGroupType does not
  // know the hyphenated form and answers with an empty result instead.
  EXPECT_EQ(GroupTypeExt::parse("LoadBalance"), GroupType::LoadBalance);
  EXPECT_EQ(GroupTypeExt::parse("loadbalance"), GroupType::LoadBalance);
  EXPECT_EQ(GroupTypeExt::parse("URL-TEST"), GroupType::URLTest);
  EXPECT_THROW(GroupTypeExt::parse("smart"), ArgumentError);
  EXPECT_FALSE(GroupTypeExt::getGroupType("load-balance").has_value());
  EXPECT_EQ(GroupTypeExt::getGroupType("LoadBalance"), GroupType::LoadBalance);
  EXPECT_EQ(GroupTypeExt::valueList().size(), 5);
  EXPECT_TRUE(GroupTypeExt::isComputedSelected(GroupType::Fallback));
  EXPECT_FALSE(GroupTypeExt::isComputedSelected(GroupType::Selector));
  EXPECT_THROW(Proxy::fromJson(J(R"({"name":"a"})")), FormatError);
  EXPECT_EQ(Proxy::fromJson(J(R"({"name":"a","type":"Shadowsocks","provider-name":"p"})")).providerName, QString("p"));
}

TEST(Selection, ResolvingThroughGroupsStopsOnACycle) {
  // Group name -> (shown selection, test URL).
  struct Case {
    QList<std::tuple<QString, QString, QString>> groups;
    QString start, name;
    bool group, cycle;
  };
  // The walk goes from group to selection until a name is no group: G1 to G2 to p gives p. A group
  // without a selection resolves to itself. On a loop the start name comes back with cycle set.
  // The group flag is false just for an empty start; even a plain proxy name reports true.
  const Case cases[] = {
      {{}, "", "", false, false},
      {{}, "proxyA", "proxyA", true, false},
      {{{"G1", "G2", "u1"}, {"G2", "p", "u2"}}, "G1", "p", true, false},
      {{{"G1", "", ""}}, "G1", "G1", true, false},
      {{{"G1", "G2", ""}, {"G2", "G1", ""}}, "G1", "G1", true, true},
      {{{"G1", "G1", ""}}, "G1", "G1", true, true},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const QString& n) -> std::optional<GroupSelectionInfo> {
      for (const auto& [name, sel, url] : c.groups)
        if (name == n) return GroupSelectionInfo{sel, url.isEmpty() ? std::nullopt : std::optional<QString>(url)};
      // An unknown name must give no info, since that is what ends the walk at a proxy.
      return std::nullopt;
    };
    const auto s = resolveRealSelection(c.start, lookup);
    EXPECT_EQ(s.name, c.name) << c.start.toStdString();
    EXPECT_EQ(s.group, c.group);
    EXPECT_EQ(s.cycle, c.cycle);
  }
  auto lookup = [](const QString& n) -> std::optional<GroupSelectionInfo> {
    if (n == "G1") return GroupSelectionInfo{"G2", QString("u1")};
    if (n == "G2") return GroupSelectionInfo{"p", QString("u2")};
    return std::nullopt;
  };
  // The test URL comes from the last group passed, here u2 of G2, not from the group the walk
  // began with.
  EXPECT_EQ(resolveRealSelection("G1", lookup).testUrl, QString("u2"));
}

TEST(Selection, GroupLoops) {
  QList<ProxyGroup> groups{group(R"({"name":"A","type":"select","proxies":["B","x"]})"),
                           group(R"({"name":"B","type":"select","proxies":["C"]})"),
                           group(R"({"name":"C","type":"select","proxies":["A"]})"),
                           group(R"({"name":"D","type":"select","proxies":["A"]})")};
  // The loop lists its members once, beginning with the group asked about. D leads into the loop
  // but is not part of it, so its result is empty.
  EXPECT_EQ(groupLoopOf("A", groups), (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(groupLoopOf("D", groups).isEmpty());
  EXPECT_TRUE(groupLoopOf("missing", groups).isEmpty());
}

TEST(CustomProfileData, NamedProxiesAndTargets) {
  CustomProfileData d;
  d.proxyGroups = {group(R"({"name":"g1","type":"select","proxies":["A","B","A"]})"),
                   group(R"({"name":"g2","type":"select"})")};
  d.proxies = {"A", "C"};
  d.ruleTargets = {"DIRECT", "g1"};
  // A proxy counts as named when it is in the proxy list and a group lists it. B is missing from
  // the list and C from the groups, which leaves A, once, though g1 lists it twice.
  const auto& named = d.namedProxies();
  EXPECT_EQ(named.items(), std::vector<QString>{"A"});
  // Repeated calls return the same object, so the reference stays usable, and another profile with
  // equal data has a result of its own.
  EXPECT_EQ(&d.namedProxies(), &named);
  CustomProfileData fresh;
  fresh.proxyGroups = d.proxyGroups;
  fresh.proxies = d.proxies;
  EXPECT_NE(&fresh.namedProxies(), &named);
  // GLOBAL passes without being listed in ruleTargets, and A passes because a group names it. C
  // exists as a proxy, but no group names it, so it is refused.
  EXPECT_TRUE(d.isRuleTarget("GLOBAL"));
  EXPECT_TRUE(d.isRuleTarget("A"));
  EXPECT_TRUE(d.isRuleTarget("g1"));
  EXPECT_FALSE(d.isRuleTarget("C"));
  struct Case { const char* fallback; bool issue; };
  // A fallback may be DIRECT or a named proxy. The group g1 is a valid rule target yet no valid
  // fallback, and an empty text counts as no fallback, so no issue is raised.
  for (auto c : {Case{"DIRECT", false}, Case{"A", false}, Case{"C", true}, Case{"g1", true}, Case{"", false}}) {
    ProxyGroup g = d.proxyGroups[0];
    g.emptyFallback = QString(c.fallback);
    auto issue = emptyFallbackIssueOf(g, d);
    EXPECT_EQ(issue.has_value(), c.issue) << c.fallback;
    if (issue) { EXPECT_EQ(issue->toString(), QString("CustomIssue.invalidEmptyFallback(name: ") + c.fallback + ")"); }
  }
  EXPECT_EQ(EmptyNameIssue{}, EmptyNameIssue{});
  EXPECT_EQ(EmptyNameIssue{}.toString(), "CustomIssue.emptyName()");
  EXPECT_EQ(InvalidEmptyFallbackIssue{"a"}, InvalidEmptyFallbackIssue{"a"});
  EXPECT_NE(InvalidEmptyFallbackIssue{"a"}, InvalidEmptyFallbackIssue{"b"});
  EXPECT_EQ(CustomProfileIssues{}, CustomProfileIssues{});
}

TEST(CustomProfileData, ExitsAndDialerLoops) {
  auto exit = [](const char* line, bool mark) {
    Rule r = Rule::parse(line, 1);
    r.customExit = mark;
    return r;
  };
  // An exit needs both the mark and a target: the rule for d has no target and the one for e is
  // unmarked. X is used twice but listed once, at its first place.
  const auto exits = customExitsOf({exit("DOMAIN,a,X", true), exit("DOMAIN,b,Y", true), exit("DOMAIN,c,X", true),
                                    exit("DOMAIN,d", true), exit("DOMAIN,e,Z", false)});
  EXPECT_EQ(exits.items(), (std::vector<QString>{"X", "Y"}));
  // Here e dials f, and f dials itself. The loop belongs to f alone, so asking for e gives
  // nothing, just as for c, whose chain ends at d.
  const OrderedMap<QString, QString> dialers{{"a", "b"}, {"b", "a"}, {"c", "d"}, {"e", "f"}, {"f", "f"}};
  EXPECT_EQ(dialerLoopOf("a", dialers), (QStringList{"a", "b"}));
  EXPECT_TRUE(dialerLoopOf("c", dialers).isEmpty());
  EXPECT_TRUE(dialerLoopOf("e", dialers).isEmpty());
  EXPECT_EQ(dialerLoopOf("f", dialers), QStringList{"f"});
  EXPECT_EQ(ProxyDialer({1, 2, "t"}).toString(), "ProxyDialer(profileId: 1, proxyId: 2, target: t)");
}
