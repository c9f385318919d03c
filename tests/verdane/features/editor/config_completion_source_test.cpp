// Completion requests over configuration YAML: keys by caret path, values, rule lines, document
// names and words; the names read from a document and carried across edits.
#include "verdane/features/editor/config_completion_source.h"
#include "tests/verdane/features/editor/completion_request.h"

using namespace ks;
using namespace ks::features;
using ks::features::test::labelsOf;
using scrivane::ScrivaneSnippet;

namespace {

// Two ways of asking are used by the tests below. The table tests take text with a "|" caret and
// build a new source per request, so no state passes from one row to the next. The tests about
// edits keep one source across many versions of the document, call requestAt directly and compare
// the answers with those of a source made on the spot.
class ConfigCompletion : public ks::features::test::CompletionTest {
 protected:
  std::optional<scrivane::ScrivaneCompletion> complete(const char* text, EditorSchema schema = EditorSchema::config,
                                                       QSet<QString> words = {}) {
    // The source lives just for this call, so the returned completion has to stand without it, and
    // none of the read counters can be checked through this helper.
    ClashCompletionSource source(editorSchemaRoot(schema));
    return source.complete(requestIn(QString::fromUtf8(text), std::move(words)));
  }
  // Returns the first suggestion with exactly this label, or null when there is no completion or
  // no such label. The pointer goes into the completion's own list, so the caller must keep that
  // completion in a variable for as long as the pointer is used. A second suggestion with the same
  // label goes unnoticed here.
  const scrivane::ScrivaneSuggestion* find(const std::optional<scrivane::ScrivaneCompletion>& c, const char* label) {
    if (!c) return nullptr;
    for (const auto& s : c->suggestions)
      if (s.label == QString::fromUtf8(label)) return &s;
    return nullptr;
  }
};

// The group called DIRECT shares its name with a built-in target, and the nested "proxies:" inside
// Auto is a field of the group, not a section. The text ends with a newline so that tests can
// append further top-level keys straight to it. Line positions matter as well: "proxy-groups:" is
// at index 4, which ReadFromTheText checks.
const char* const kNamed =
    "proxies:\n"
    "  - name: hk\n"
    "    type: ss\n"
    "  - {name: 'jp', type: vmess}\n"
    "proxy-groups:\n"
    "  - name: Auto\n"
    "    type: url-test\n"
    "    proxies:\n"
    "      - hk\n"
    "  - name: DIRECT\n"
    "    type: select\n"
    "rule-providers:\n"
    "  ads:\n"
    "    type: http\n"
    "  apps:\n"
    "    type: file\n"
    "sub-rules:\n"
    "  sub1:\n"
    "    - MATCH,DIRECT\n"
    "  second:\n"
    "    - MATCH,DIRECT\n"
    "  other:\n"
    "    - MATCH,DIRECT\n";

}  // namespace

// Each row is answered by a new source from the schema root it names. The lists are checked
// loosely: the leading labels and their order are fixed, while further suggestions after them are
// allowed, so a larger schema need not break a row.
TEST_F(ConfigCompletion, Requests) {
  struct Case {
    std::string text;
    EditorSchema schema;
    // Without a value, the row passes both when no completion comes back and when one comes back
    // with an empty list. With a value, a completion must exist, even if its list is empty.
    std::optional<QString> prefix;  // none: no completion at all
    // An empty list here checks nothing about the ranking, as in the "DOMAIN,x|" row, which pins
    // just the prefix "x".
    QStringList first;              // the ranked list starts with these
    // Looked up in the whole list, not just its start. Rows without a prefix leave the loop before
    // this is read.
    QStringList absent;
  };
  const QString named = QString::fromUtf8(kNamed);
  // Matching is wider than a common beginning: "lo" finds "listen-routing-mark", whose letters l
  // and o merely come in that order. The prefix leaves out an opening quote, so "mode: 'g|" gives
  // "g". Several rows come in pairs that differ in one fact: "pl" offers "plugin" under type ss
  // but not under vmess, "n" offers "no-resolve" after GEOIP but not after DOMAIN, and "MA" offers
  // MATCH as a rule of its own but not inside AND.
  const Case cases[] = {
      // Keys of the caret's mapping that are not used yet, ranked.
      {"dns:\n  enable: true\n  lo|\n  ipv6: true\n", EditorSchema::config, "lo", {"listen-routing-mark"}, {}},
      {"dns:\n  enable: true\n  en|\n", EditorSchema::config, "en", {"enhanced-mode"}, {"enable"}},
      {"mixed-port: 1\nmi|", EditorSchema::config, "mi", {}, {"mixed-port"}},
      {"  en|", EditorSchema::dns, "en", {"enable", "enhanced-mode"}, {}},
      // Fields of a list item, by its type.
      {"proxies:\n  - name: a\n    type: ss\n    pl|", EditorSchema::config, "pl", {"plugin", "plugin-opts"}, {}},
      {"proxies:\n  - name: a\n    type: vmess\n    pl|", EditorSchema::config, "pl", {}, {"plugin"}},
      {"proxies:\n  - name: a\n    pl|", EditorSchema::config, "pl", {"plugin", "planet"}, {}},  // every type's
      {"proxies:\n- name: a\n  type: ss\n  pl|", EditorSchema::config, "pl", {"plugin", "plugin-opts"}, {}},
      {"proxies:\n  - name:\u00a0a\n    type:\u3000ss\n    pl|", EditorSchema::config, "pl", {"plugin", "plugin-opts"}, {}},
      // Values.
      {"mode: g|", EditorSchema::config, "g", {"global"}, {}},
      {"mode: 'g|", EditorSchema::config, "g", {"global"}, {}},
      {"mode:\u3000g|", EditorSchema::config, "g", {"global"}, {}},  // an input method's space
      {"mode: [g|", EditorSchema::config, std::nullopt, {}, {}},
      {"ntp:\n  dialer-proxy: |", EditorSchema::config, std::nullopt, {}, {}},
      {"dns:\n  nameserver: [1.1.1.1, 8.|", EditorSchema::config, "8.", {"8.8.8.8"}, {}},
      {"dns:\n  nameserver: [8|", EditorSchema::config, "8", {"8.8.8.8"}, {}},
      {"log-level: |", EditorSchema::config, std::nullopt, {}, {}},
      // Comments.
      {"dns:\n  enable: true #|", EditorSchema::config, std::nullopt, {}, {}},
      {"dns:\n  # en|", EditorSchema::config, std::nullopt, {}, {}},
      {"dns:\n  a #b c|", EditorSchema::config, std::nullopt, {}, {}},
      // Rule lines.
      {"rules:\n  - DOM|", EditorSchema::config, "DOM",
       {"DOMAIN", "DOMAIN-REGEX", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN-WILDCARD"}, {}},
      {"rules:\n  - AND,((DOMAIN,a),(NET|", EditorSchema::config, "NET", {"NETWORK"}, {}},
      {"rules:\n  - AND,((DOMAIN,a),(MA|", EditorSchema::config, "MA", {}, {"MATCH"}},
      {"rules:\n  - OR,((DOMAIN,a),(SU|", EditorSchema::config, "SU", {}, {"SUB-RULE"}},
      {"rules:\n  - MA|", EditorSchema::config, "MA", {"MATCH"}, {}},
      {"rules:\n  - GEOIP,CN,PROXY,n|", EditorSchema::config, "n", {"no-resolve"}, {}},
      {"rules:\n  - DOMAIN,a.com,PROXY,n|", EditorSchema::config, std::nullopt, {}, {}},
      {"rules:\n  - GEOIP,CN,PROXY,no-resolve,x|", EditorSchema::config, std::nullopt, {}, {}},
      {"rules:\n  - NETWORK, u|", EditorSchema::config, "u", {"udp"}, {}},
      {"rules:\n  - geosite,goo|", EditorSchema::config, "goo", {"google"}, {}},
      {"rules:\n  - DOMAIN,x|", EditorSchema::config, "x", {}, {}},
      {"rules:\n  - NOT,((DOMAIN,a)),|", EditorSchema::config, std::nullopt, {}, {}},
      {"rules:\n  - NOT,((DOMAIN,a)),x,y|", EditorSchema::config, std::nullopt, {}, {}},
      {"- GE|", EditorSchema::rules, "GE", {"GEOIP", "GEOSITE"}, {}},
      // An inline payload: no targets.
      {"rule-providers:\n  p:\n    payload:\n      - SUB|", EditorSchema::config, "SUB", {}, {"SUB-RULE"}},
      {"rule-providers:\n  p:\n    payload:\n      - MAT|", EditorSchema::config, "MAT", {}, {"MATCH"}},
      {"payload:\n  - IP-CIDR,1.0.0.0/8,s|", EditorSchema::provider, "s", {"src"}, {}},
      {"payload:\n  - IP-CIDR,1.0.0.0/8,n|", EditorSchema::provider, "n", {"no-resolve"}, {}},
      // Names of the document.
      {(named + "rules:\n  - SUB-RULE,(NETWORK,tcp),s|").toStdString(), EditorSchema::config, "s",
       {"sub1", "second"}, {"other"}},
      {(named + "rules:\n  - RULE-SET,a|").toStdString(), EditorSchema::config, "a", {"ads", "apps"}, {}},
      {(named + "rules:\n  - MATCH,A|").toStdString(), EditorSchema::config, "A", {"Auto"}, {}},
      {(named + "rules:\n  - DOMAIN,a.com,j|").toStdString(), EditorSchema::config, "j", {"jp"}, {}},
      {(named + "rules:\n  - MATCH,GL|").toStdString(), EditorSchema::config, "GL", {"GLOBAL"}, {}},
      {(named + "ntp:\n  dialer-proxy: h|").toStdString(), EditorSchema::config, "h", {"hk"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClashCompletionSource source(editorSchemaRoot(c.schema));
    const auto got = source.complete(requestIn(QString::fromStdString(c.text)));
    // These rows end here, because got may hold nothing and the checks below read through it.
    if (!c.prefix) {
      EXPECT_TRUE(!got || got->suggestions.isEmpty()) << labelsOf(got).join(u',').toStdString();
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->prefix, *c.prefix);
    const QStringList labels = labelsOf(got);
    // mid(0, n) takes as many labels as the row lists, so a result shorter than that fails too.
    EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << labels.join(u',').toStdString();
    for (const auto& a : c.absent) EXPECT_FALSE(labels.contains(a)) << a.toStdString();
  }
}

// The inserted text depends on the kind of value the key takes and on what follows the caret. Rows
// with the same key, such as the three for "mod", differ just in the rest of the line.
TEST_F(ConfigCompletion, KeySnippetsByKindAndRestOfLine) {
  struct Case {
    const char* text;
    const char* label;
    // No value means the suggestion must carry no snippet at all. That is the case for "mod| #
    // later", where text follows the caret; trailing blanks do not count as text, so "mod|   "
    // still gets "mode: ".
    std::optional<QString> snippet;
    std::optional<QString> detail;
  };
  // A scalar key ends in a colon and a space, a mapping opens an indented line, and a list opens
  // an indented line with its marker. For "ws-opts" the two spaces before the tab are the width of
  // "- ": the key starts at column 4, behind a marker at column 2, and the body covers just that
  // difference, not the line's own indentation.
  const Case cases[] = {
      {"mod|", "mode", "mode: ", "rule | global | direct"},
      {"mod| # later", "mode", std::nullopt, "rule | global | direct"},
      {"mod|   ", "mode", "mode: ", "rule | global | direct"},
      {"dn|", "dns", "dns:\n\t", "{…}"},
      {"rule-prov|", "rule-providers", "rule-providers:\n\t", "{…}"},
      {"lan-allowed|", "lan-allowed-ips", "lan-allowed-ips:\n\t- ", "[…]"},
      {"secre|", "secret", "secret: ", std::nullopt},
      // Below a list marker the continuation lines up with the item's keys.
      {"proxies:\n  - ws-o|", "ws-opts", "ws-opts:\n  \t", "{…}"},
      {"listeners:\n  -   nam|", "name", "name: ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = complete(c.text);
    const auto* s = find(got, c.label);
    ASSERT_TRUE(s) << labelsOf(got).join(u',').toStdString();
    // Compares the body as an optional, so that a missing snippet and an empty one stay different
    // and a missing one is not read through.
    EXPECT_EQ(s->snippet ? std::optional<QString>(s->snippet->body) : std::nullopt, c.snippet);
    EXPECT_EQ(s->detail, c.detail);
  }
}

// One letter at the start of a rule asks for rule types, whereas a letter in the target field asks
// for policy names; this test checks what is attached to each.
TEST_F(ConfigCompletion, RuleTypeSnippetsAndPolicyNames) {
  const auto types = complete("rules:\n  - N|");
  ASSERT_TRUE(find(types, "NOT"));
  // The $0 sits inside both pairs of parentheses, where the nested condition goes, as in
  // "NOT,((DOMAIN,a))". NETWORK takes a plain value, so its text stops after the comma.
  EXPECT_EQ(find(types, "NOT")->snippet, ScrivaneSnippet{"NOT,(($0))"});
  EXPECT_EQ(find(types, "NETWORK")->snippet, ScrivaneSnippet{"NETWORK,"});
  EXPECT_EQ(find(types, "NETWORK")->detail, "udp");

  // Groups first, then proxies, then the built-in targets; a group named like one counts once.
  const auto policies = complete((QString::fromUtf8(kNamed) + "rules:\n  - MATCH,D|").toUtf8().constData());
  ASSERT_TRUE(policies);
  // Counted by hand because find stops at the first match and would hide a duplicate. The detail
  // "select" shows that the entry kept is the document's group and not the built-in target.
  int direct = 0;
  for (const auto& s : policies->suggestions)
    if (s.label == u"DIRECT") {
      ++direct;
      EXPECT_EQ(s.detail, "select");
    }
  EXPECT_EQ(direct, 1);
  // The detail is the proxy's type, which kNamed gives on the line after the name, so this also
  // checks that name and type are joined while reading.
  const auto proxies = complete((QString::fromUtf8(kNamed) + "rules:\n  - DOMAIN,a,h|").toUtf8().constData());
  ASSERT_TRUE(find(proxies, "hk"));
  EXPECT_EQ(find(proxies, "hk")->detail, "ss");
}

// Unlike in Requests, the whole list must match here, both in content and in order.
TEST_F(ConfigCompletion, DocumentWordsWhereTheSchemaKnowsNothing) {
  // A QSet has no order of its own, so the expected "bar", "baz", "ba-x" must come from the
  // source's ranking. "qux" is there to be filtered out, as it does not match "ba".
  const QSet<QString> words{"bar", "baz", "qux", "ba-x"};
  struct Case {
    const char* text;
    EditorSchema schema;
    QStringList labels;
  };
  // The share-link row "a b|" expects nothing although "b" begins three of the words: after a
  // blank no word is offered there, while "ba|" at the line start gets all three. The last row is
  // empty for a different reason, since none of the words contains "y".
  const Case cases[] = {
      {"unknown:\n  ba|", EditorSchema::config, {"bar", "baz", "ba-x"}},    // no node for the key
      {"dns:\n  unknown: ba|", EditorSchema::config, {"bar", "baz", "ba-x"}},  // a value of an unknown key
      {"hosts:\n  ba|", EditorSchema::config, {"bar", "baz", "ba-x"}},       // a map without fixed keys
      {"dns: x\n  ba|", EditorSchema::config, {"bar", "baz", "ba-x"}},       // the parent has a value
      {"a b|", EditorSchema::shareLinks, {}},
      {"ba|", EditorSchema::shareLinks, {"bar", "baz", "ba-x"}},
      {"unknown:\n  x: y|", EditorSchema::config, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClashCompletionSource source(editorSchemaRoot(c.schema));
    // labelsOf turns a missing completion into an empty list, so the rows expecting no labels
    // accept either outcome.
    EXPECT_EQ(labelsOf(source.complete(requestIn(QString::fromUtf8(c.text), words))), c.labels);
  }
}

// Calls the reader directly with a line count and a function giving a line by index, so neither a
// controller nor a source takes part.
TEST(DocumentNames, ReadFromTheText) {
  const QStringList lines = QString::fromUtf8(kNamed).split(u'\n');
  // The return type is spelled out because a lambda would otherwise return a copy of the line. The
  // reference is good for as long as the list it captures lives.
  auto at = [&lines](int i) -> const QString& { return lines[i]; };
  const auto n = detail::readDocumentNames(int(lines.size()), at);
  // "jp" comes from an item written in braces, with its quotes removed. The "- hk" inside the Auto
  // group adds nothing, as it is a reference and not a definition.
  EXPECT_EQ(n.proxies.keys(), (std::vector<QString>{"hk", "jp"}));
  EXPECT_EQ(n.proxies.value("jp"), "vmess");
  EXPECT_EQ(n.groups.keys(), (std::vector<QString>{"Auto", "DIRECT"}));
  EXPECT_EQ(n.groups.value("Auto"), "url-test");
  EXPECT_EQ(n.ruleProviders, (QStringList{"ads", "apps"}));
  EXPECT_EQ(n.subRules, (QStringList{"sub1", "second", "other"}));
  // Stops the test unless all four top-level keys were found, since the next checks index into the
  // list. The "proxies:" nested in the group must not count as a fifth.
  ASSERT_EQ(n.sections.size(), 4u);
  EXPECT_EQ(n.sections[1].line, 4);
  EXPECT_TRUE(n.sections[3].names);

  // Items at the key's own indentation, quoted keys, a repeated name keeping its first type,
  // nested lists and deeper keys that are not the item's.
  const QStringList other = QString::fromUtf8("proxies:\n"
                                              "- name: a\n"
                                              "  type: ss\n"
                                              "  plugin-opts:\n"
                                              "    name: not-this\n"
                                              "- \"name\": b\n"
                                              "- name: a\n"
                                              "  type: vmess\n"
                                              "dns:\n"
                                              "  name: no\n"
                                              "proxy-providers:\n"
                                              "  # note\n"
                                              "  one:\n"
                                              "    url: x\n"
                                              "  two: {}\n"
                                              "    - three:\n")
                                .split(u'\n');
  auto at2 = [&other](int i) -> const QString& { return other[i]; };
  const auto m = detail::readDocumentNames(int(other.size()), at2);
  // "not-this" is left out because it belongs to "plugin-opts", one level below the item, and "no"
  // because it is under dns. "b" has no type, so its value is empty.
  EXPECT_EQ(m.proxies.keys(), (std::vector<QString>{"a", "b"}));
  EXPECT_EQ(m.proxies.value("a"), "ss");
  EXPECT_EQ(m.proxies.value("b"), "");
  // The comment line before "one" is not taken for a name, and neither is "three", which is nested
  // below "two".
  EXPECT_EQ(m.proxyProviders, (QStringList{"one", "two"}));
  // The section at index 1 is dns. It is recorded like the others but marked as holding no names,
  // which is what lets an edit inside it leave the names alone.
  EXPECT_FALSE(m.sections[1].names);
}

// Checks two things after every edit: that the answers are right, by comparison with a new source,
// and that they were reached with the expected amount of reading, by the counters of the source
// that was kept.
TEST_F(ConfigCompletion, NamesCarriedAcrossEditsOutsideNameSections) {
  const QString base = QString::fromUtf8(kNamed) +
                       "dns:\n"
                       "  enable: true\n"
                       "rules:\n"
                       "  - DOMAIN,a.example,h\n"
                       "  - MATCH,x\n"
                       "mode: rule\n";
  setText(base);
  ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
  // A copy of the document kept in step with the controller, used to find offsets. It is all
  // ASCII, so an index in the string is also the controller's caret offset.
  QString text = base;
  // Policy names make the source read the names; the caret is after "MATCH,x" (and after the
  // other rule's "h", where the proxies' names show).
  auto ask = [&] {
    // 7 is the length of "MATCH,x" and 11 that of "a.example,h", which put the carets right behind
    // the typed letters. Positions are searched anew each time because the edits move them.
    const int caret = int(text.indexOf(QLatin1String("MATCH,x")) + 7);
    const int other = int(text.indexOf(QLatin1String("a.example,h")) + 11);
    const QStringList labels = labelsOf(source.complete(requestAt(caret)));
    const QStringList proxies = labelsOf(source.complete(requestAt(other)));
    // Whatever was carried forward, the answer is the one of a fresh read.
    ClashCompletionSource fresh(editorSchemaRoot(EditorSchema::config));
    EXPECT_EQ(labels, labelsOf(fresh.complete(requestAt(caret))));
    EXPECT_EQ(proxies, labelsOf(fresh.complete(requestAt(other))));
    return labels;
  };
  // Inserts behind the first occurrence of the given text, so that text must be chosen to hit the
  // intended place first. The offset is worked out before either copy changes, and both then
  // receive the same insertion; otherwise later carets would point to the wrong spot.
  auto edit = [&](const QString& after, const QString& insert) {
    const int at = int(text.indexOf(after) + after.size());
    c->replaceRange(at, at, insert);
    text.insert(at, insert);
  };
  ask();
  // One ask makes two requests of this source, yet the names are read once, because both requests
  // carry the same version.
  EXPECT_EQ(source.namesReads(), 1);
  ask();
  EXPECT_EQ(source.namesReads(), 1);  // same version

  // How the names follow an edit: carried forward, the edited name section read again alone, or
  // the whole document read again.
  enum How { carried, section, whole };
  // In terms of the counters, carried raises neither, section raises sectionReads by one and whole
  // raises namesReads by one.
  struct Step {
    const char* after;
    const char* insert;
    How how;
  };
  // The steps build on each other and their order matters. "  - name: hk2" exists only after the
  // rename step, and the last step needs a full read just because the step before added a second
  // "proxies:". The same kind of edit inside proxies counted as a section read earlier on.
  const Step steps[] = {
      {"  enable: true", "\n  ipv6: true\n  listen: x", carried},  // inside dns, two lines more
      {"  enable: true", "x", carried},                             // inside one dns line
      {"    - MATCH,DIRECT", "\n    - MATCH,GLOBAL", section},      // inside sub-rules
      {"  ipv6: true", "\nexperimental:", whole},                  // a new top-level key
      {"  listen: x", "\n  # note", carried},                      // dns again, after the moved sections
      {"  ipv6: true", "\n  # more", carried},
      {"  - name: hk", "\n    udp: true", section},                // inside proxies
      {"  - name: hk", "2", section},                              // a proxy renamed
      {"    type: http", "\n  cdn:\n    type: http", section},     // a rule provider added
      {"mode: rule", "\n", whole},                                 // reaches the last line
      {"mode: rule", "\nproxies:\n  - name: late\n    type: ss", whole},  // a second proxies section
      {"  - name: hk2", "\n    port: 1", whole},                   // proxies now twice: read whole
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.after) + " + " + s.insert);
    // Taken before the edit so that each step is judged by its own increase, whatever the earlier
    // steps added.
    const int reads = source.namesReads(), sections = source.sectionReads();
    edit(QString::fromUtf8(s.after), QString::fromUtf8(s.insert));
    ask();
    EXPECT_EQ(source.namesReads(), reads + (s.how == whole ? 1 : 0));
    EXPECT_EQ(source.sectionReads(), sections + (s.how == section ? 1 : 0));
  }
  // Names carried forward or read by section stay right (each answer above is a fresh read's): a
  // group added inside its section is seen.
  edit(QStringLiteral("    type: select"), QStringLiteral("\n  - name: xray\n    type: select"));
  // Checked against a known name too, since comparing with a new source would not notice if both
  // missed it. The group fits the "x" typed after "MATCH,".
  EXPECT_TRUE(ask().contains("xray"));
}

// The path from the caret up to its top-level key is kept between requests, and scopeWalks counts
// how often it is worked out again. Reusing it is right as long as no edit touches the lines it
// was read from, apart from typing on the caret's own line.
TEST_F(ConfigCompletion, CaretPathKeptAcrossEditsThatLeaveItsLinesAlone) {
  QString text = QString::fromUtf8("dns:\n"
                                   "  enable: true\n"
                                   "rules:\n"
                                   "  - DOMAIN,a,DIRECT\n"
                                   "  - DOMAIN,b,DIRECT\n"
                                   "  - MATCH,D\n"
                                   "mode: rule\n"
                                   "ntp:\n"
                                   "  enable: true\n");
  setText(text);
  ClashCompletionSource source(editorSchemaRoot(EditorSchema::config));
  auto ask = [&] {
    // The caret stays right behind "MATCH,D" even after the first step has added an "x", so from
    // then on it stands between the two letters.
    const int caret = int(text.indexOf(QLatin1String("MATCH,D")) + 7);
    const QStringList labels = labelsOf(source.complete(requestAt(caret)));
    ClashCompletionSource fresh(editorSchemaRoot(EditorSchema::config));
    EXPECT_EQ(labels, labelsOf(fresh.complete(requestAt(caret))));
    return labels;
  };
  auto edit = [&](const QString& after, const QString& insert) {
    const int at = int(text.indexOf(after) + after.size());
    c->replaceRange(at, at, insert);
    text.insert(at, insert);
  };
  // The document defines no proxies or groups, so DIRECT can come just from the built-in targets.
  EXPECT_TRUE(ask().contains("DIRECT"));
  EXPECT_EQ(source.scopeWalks(), 1);
  struct Step {
    const char* after;
    const char* insert;
    bool walksAgain;
  };
  // "  enable: true" appears under both dns and ntp, so the anchors include the key above it to
  // pick the right one. The insertion under dns moves the path's lines down by one without
  // changing them, and the path must still be reused. A mere comment line between "rules:" and the
  // caret does cause a new walk. After the last step a stale path would still lead to rules, which
  // the comparison with a new source would reveal.
  const Step steps[] = {
      {"  - MATCH,D", "x", false},                     // typing on the caret line
      {"  enable: true\nrules:", "", false},            // nothing: same version
      {"dns:\n  enable: true", "\n  ipv6: true", false},  // above the path's lines
      {"ntp:\n  enable: true", "\n  server: x", false},   // below them
      {"  - DOMAIN,a,DIRECT", "\n  - DOMAIN,c,DIRECT", true},  // among them
      {"  - DOMAIN,b,DIRECT", "\n  # note", true},
      {"  - MATCH,Dx", "\n  - x", true},                // a new line at the caret
      {"  - DOMAIN,b,DIRECT", "\nproxies:", true},      // the caret's item now belongs to proxies
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.after) + " + " + s.insert);
    const int before = source.scopeWalks();
    // The step with an empty insertion makes no edit, so the source is asked twice about the same
    // version.
    if (*s.insert) edit(QString::fromUtf8(s.after), QString::fromUtf8(s.insert));
    ask();
    EXPECT_EQ(source.scopeWalks(), before + (s.walksAgain ? 1 : 0));
  }
}
