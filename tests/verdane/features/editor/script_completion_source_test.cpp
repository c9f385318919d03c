// Completion requests in scripts: configuration keys and values, members, object-literal keys,
// keywords and words; comments and open strings offer nothing.
#include "verdane/features/editor/script_completion_source.h"
#include "tests/verdane/features/editor/completion_request.h"

using namespace ks;
using namespace ks::features;
using ks::features::test::labelsOf;

namespace {

class ScriptCompletion : public ks::features::test::CompletionTest {
 protected:
  // GoogleTest builds a new fixture for each test, so the two tests below do not share a source,
  // while the rows within one test do.
  ScriptCompletionSource source;
};

}  // namespace

TEST_F(ScriptCompletion, Requests) {
  struct Case {
    // The bar stands for the caret.
    const char* text;
    // After config the prefix takes in the dot, as in .mi, because the key may be inserted as
    // ['mixed-port'] and has to replace that dot. After Math or an array the dot stays outside, as
    // in fl.
    std::optional<QString> prefix;  // none: nothing offered
    // The labels that must lead the list, in this order; more may follow them.
    QStringList first;
    QStringList absent = {};
  };
  // nap is a word of the document and shares the letters na with the field name. It thus shows how
  // a brace was read: after = or a call's parenthesis it opens an object literal and name is
  // offered, after if, else or => it opens a block and nap is offered.
  const QSet<QString> words{"nap", "itemsList"};
  const Case cases[] = {
      {"config.mi|", ".mi", {"mixed-port"}},
      {"return config.mod|", ".mod", {"mode"}},
      {"config['ipv|", "ipv", {"ipv6"}},
      // A no-break or ideographic space is white space between the parts.
      {"config\u00a0.mi|", ".mi", {"mixed-port"}},
      {"config[\u3000'ipv|", "ipv", {"ipv6"}},
      {"p.type ===\u3000'vm|", "vm", {"vmess"}},
      {"const o = {\u3000na|", "na", {"name"}, {"nap"}},
      {"proxy[\"na|", "na", {"name"}},
      {"config[\"|", std::nullopt, {}},
      {"p.type === 'vm|", "vm", {"vmess"}},
      {"{\"type\": \"vm|", "vm", {"vmess"}},
      {"x: 'q|", std::nullopt, {}},
      {"Math.fl|", "fl", {"floor"}},
      {"console.|", std::nullopt, {}},
      {"items.fi|", "fi", {"find", "filter", "findIndex"}},
      {"arr[0].ma|", "ma", {"map", "match"}},
      {"s.len|", "len", {"length"}},
      {"const o = { na|", "na", {"name"}, {"nap"}},
      {"const o = {\n  a: 1,\n  na|", "na", {"name"}},
      {"const o = { a: { b: 1 }, na|", "na", {"name"}},
      {"foo({ na|", "na", {"name"}},
      {"if (a) { na|", "na", {"nap"}, {"name"}},
      {"if (a)\n\n{\n  na|", "na", {"nap"}, {"name"}},
      {"} else { na|", "na", {"nap"}, {"name"}},
      {"const f = () => { na|", "na", {"nap"}, {"name"}},
      {"{\n}\nna|", "na", {"nap"}, {"name"}},
      {"// note|", std::nullopt, {}},
      {"x = 1 // ret|", std::nullopt, {}},
      {"'a // b|", std::nullopt, {}},
      {"s = 'ret|", std::nullopt, {}},
      {"1ab|", std::nullopt, {}},
      {"ret|", "ret", {"return"}},
      {"Ma|", "Ma", {"Map", "Math"}},
      {"x = \"a\" + ite|", "ite", {"itemsList"}},
      {"  |", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = source.complete(requestIn(QString::fromUtf8(c.text), words));
    if (!c.prefix) {
      // Offering nothing may be either no result or a result with an empty list; both pass.
      EXPECT_TRUE(!got || got->suggestions.isEmpty()) << labelsOf(got).join(u',').toStdString();
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->prefix, *c.prefix);
    const QStringList labels = labelsOf(got);
    // If fewer labels came back than expected, mid returns the shorter list and the comparison
    // fails without reading past the end.
    EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << labels.join(u',').toStdString();
    for (const auto& a : c.absent) EXPECT_FALSE(labels.contains(a)) << a.toStdString();
  }
}

// Checks what a chosen suggestion inserts and the note shown with it, where the test above looks
// only at labels and prefix.
TEST_F(ScriptCompletion, SnippetsAndDetails) {
  struct Case {
    const char* text;
    const char* label;
    std::optional<QString> snippet;
    std::optional<QString> detail;
  };
  // mixed-port holds a hyphen and cannot follow a dot in JavaScript, so it is inserted in
  // brackets, while mode keeps the dot. Methods get parentheses and name their type as detail;
  // length, a property, gets neither.
  const Case cases[] = {
      {"config.mi|", "mixed-port", "['mixed-port']", std::nullopt},
      {"config.mod|", "mode", ".mode", std::nullopt},
      {"Math.fl|", "floor", "floor($0)", "Math"},
      {"items.fi|", "find", "find($0)", "Array"},
      {"items.rep|", "replace", "replace($0)", "String"},
      {"items.len|", "length", std::nullopt, std::nullopt},
      {"const o = { na|", "name", "name: ", std::nullopt},
      {"ret|", "return", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = source.complete(requestIn(QString::fromUtf8(c.text)));
    ASSERT_TRUE(got);
    const scrivane::ScrivaneSuggestion* s = nullptr;
    // s points into got->suggestions, so it stays valid only as long as got does. With equal
    // labels the last one would be taken.
    for (const auto& x : got->suggestions)
      if (x.label == QString::fromUtf8(c.label)) s = &x;
    ASSERT_TRUE(s) << labelsOf(got).join(u',').toStdString();
    // Reduces the optional snippet to an optional body, so that a missing snippet compares equal
    // to nullopt and differs from an empty one.
    EXPECT_EQ(s->snippet ? std::optional<QString>(s->snippet->body) : std::nullopt, c.snippet);
    EXPECT_EQ(s->detail, c.detail);
  }
}

TEST(ScriptTables, FromTheConfigurationSchema) {
  ScriptCompletionSource source;
  const auto& t = source.tables();
  ASSERT_FALSE(t.configKeys.isEmpty());
  // The order matters as well as the content: mixed-port has to come first.
  EXPECT_EQ(t.configKeys.front(), "mixed-port");
  EXPECT_TRUE(t.configKeys.contains("proxy-groups"));
  // Entry fields: proxies first, then groups and providers, each once.
  EXPECT_EQ(t.entryFields.keys().front(), "name");
  for (const char* f : {"server", "cipher", "proxies", "url", "behavior"})
    EXPECT_TRUE(t.entryFields.contains(QString::fromUtf8(f))) << f;
  // Values of a key, gathered over the whole tree.
  ASSERT_TRUE(t.valuesByKey.contains("mode"));
  EXPECT_TRUE(t.valuesByKey["mode"].contains("global"));
  // vmess is a proxy type and select a group type; both are found under type because values are
  // gathered by key name alone, wherever the key occurs.
  EXPECT_TRUE(t.valuesByKey["type"].contains("vmess"));
  EXPECT_TRUE(t.valuesByKey["type"].contains("select"));
}

TEST(ScriptStrings, EndsInside) {
  struct Case {
    const char* text;
    bool inside;
  };
  // An escaped quote does not close the string, but a quote after an escaped backslash does. A
  // quote of another kind is plain text, so "it's" is closed, and ${b} leaves a template string
  // open.
  const Case cases[] = {
      {"'a", true},    {"'a'", false},   {"\"a\\\"", true}, {"`x`", false}, {"'a\"", true},
      {"\"it's\"", false}, {"'a\\\\'", false}, {"", false},   {"`a ${b}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(endsInsideString(QString::fromUtf8(c.text)), c.inside) << c.text;
}
