// Line reading, unquoting and the caret path over half-typed documents.
#include "verdane/features/editor/yaml_lines.h"
#include "platform/base/regex.h"
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

TEST(YamlLine, Parse) {
  struct Case {
    const char* line;
    bool parsed;
    int indent = 0, keyIndent = 0;
    bool isItem = false;
    std::optional<QString> key = std::nullopt, value = std::nullopt;
  };
  const Case cases[] = {
      {"  - name: a", true, 2, 4, true, "name", "a"},
      {"-", true, 0, 1, true, std::nullopt, std::nullopt},
      {"  -   x", true, 2, 6, true, std::nullopt, std::nullopt},
      {"# note", false},
      {"   # note", false},
      {"", false},
      {"    ", false},
      {"key:value", true, 0, 0, false, std::nullopt, std::nullopt},  // no space after the colon
      {"key:", true, 0, 0, false, "key", ""},
      {"dns: x # why", true, 0, 0, false, "dns", "x"},
      {"'a b': \"c\"", true, 0, 0, false, "a b", "c"},
      {"-x: 1", true, 0, 0, false, "-x", "1"},
      {"-: 1", true, 0, 0, false, std::nullopt, std::nullopt},
      {"{a: 1}", true, 0, 0, false, std::nullopt, std::nullopt},
      {"  url: http://a:1/", true, 2, 2, false, "url", "http://a:1/"},
      {"-name: a", true, 0, 0, false, "-name", "a"},
      // A no-break or ideographic space is white space: after a colon it ends the key, and a
      // content that starts with one is no key.
      {"name:\u00a0a", true, 0, 0, false, "name", "a"},
      {"  name:\u3000a", true, 2, 2, false, "name", "a"},
      {"'a':\u3000", true, 0, 0, false, "a", ""},
      {"\u3000name: a", true, 0, 0, false, std::nullopt, std::nullopt},
      {"-\u00a0x: 1", true, 0, 0, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto l = YamlLine::parse(QString::fromUtf8(c.line));
    ASSERT_EQ(l.has_value(), c.parsed) << c.line;
    if (!l) continue;
    EXPECT_EQ(l->indent, c.indent) << c.line;
    EXPECT_EQ(l->keyIndent, c.keyIndent) << c.line;
    EXPECT_EQ(l->isItem, c.isItem) << c.line;
    EXPECT_EQ(l->key, c.key) << c.line;
    EXPECT_EQ(l->value, c.value) << c.line;
  }
}

// The hand-written reader against the two patterns it stands for, over many short lines made of
// the characters that matter to them.
TEST(YamlLine, ParseAgreesWithItsPatterns) {
  static const QRegularExpression shape(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
  // The key pattern's \\s is any white space, as the pattern's own notation reads it.
  static const QRegularExpression entry(
      withEcmaScriptSpaces(u"^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?|-[^\\s#][^#]*?):(?:\\s+(.*))?$"));
  auto reference = [](const QString& line) -> std::optional<YamlLine> {
    const auto m = shape.match(line);
    if (!m.hasMatch()) return std::nullopt;
    YamlLine out;
    out.indent = int(m.capturedLength(1));
    out.isItem = m.capturedStart(2) >= 0;
    out.keyIndent = out.indent + (out.isItem ? int(m.capturedLength(2)) : 0);
    out.text = m.captured(3);
    if (!out.isItem && (out.text.isEmpty() || out.text.startsWith(u'#'))) return std::nullopt;
    const auto e = entry.match(out.text);
    if (e.hasMatch()) {
      out.key = unquoteYaml(e.captured(1));
      out.value = unquoteYaml(e.capturedStart(2) >= 0 ? e.captured(2) : QString());
    }
    return out;
  };
  const QString alphabet = QString::fromUtf8(" -:#'\"{[a\t\u00e9\u00a0\u3000\r");
  QRandomGenerator rng(43);
  for (int k = 0; k < 200000; ++k) {
    QString line;
    const int n = int(rng.bounded(12));
    for (int j = 0; j < n; ++j) line += alphabet[int(rng.bounded(alphabet.size()))];
    const auto want = reference(line), got = YamlLine::parse(line);
    ASSERT_EQ(got.has_value(), want.has_value()) << line.toStdString();
    if (!got) continue;
    ASSERT_EQ(got->indent, want->indent) << line.toStdString();
    ASSERT_EQ(got->isItem, want->isItem) << line.toStdString();
    ASSERT_EQ(got->keyIndent, want->keyIndent) << line.toStdString();
    ASSERT_EQ(got->text, want->text) << line.toStdString();
    ASSERT_EQ(got->key, want->key) << line.toStdString();
    ASSERT_EQ(got->value, want->value) << line.toStdString();
  }
}

TEST(YamlLine, Unquote) {
  const std::pair<const char*, const char*> cases[] = {
      {"'a b' # note", "a b"}, {"a #b #c", "a"}, {"#x", ""}, {"'", "'"}, {"''", ""}, {"\"\"", ""},
      {"  plain  ", "plain"}, {"'it''s'", "it''s"}, {"'a' b'", "a' b"},
      // A hash inside quotes is text, not a comment.
      {"'a #b'", "a #b"}, {"\"x #y\" # z", "x #y"}, {"'open #x", "'open #x"}, {"a#b", "a#b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unquoteYaml(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

namespace {

struct Doc {
  QStringList lines;
  YamlDocumentLines view() const {
    return YamlDocumentLines(int(lines.size()), [this](int i) -> const QString& { return lines[i]; });
  }
  // The scope of a caret at the end of `line`.
  std::optional<YamlMappingScope> at(int line) const {
    const auto l = YamlLine::parse(lines[line]);
    const QString& t = lines[line];
    int indent = 0;
    while (indent < t.size() && t[indent] == u' ') ++indent;
    return view().mappingScope(line, l ? l->keyIndent : indent, indent, l && l->isItem);
  }
};

QString path(const YamlMappingScope& s) {
  QStringList out;
  for (const auto& step : s.steps) out << (step.isItem() ? QStringLiteral("[]") : *step.key);
  return out.join('/');
}

QString siblings(const YamlMappingScope& s) {
  QStringList out;
  for (const auto& [k, v] : s.siblings) out << k + '=' + v;
  return out.join(',');
}

}  // namespace

TEST(YamlLine, MappingScope) {
  struct Case {
    QStringList lines;
    int caret;
    std::optional<QString> path;  // none: absent
    QString siblings;
  };
  const Case cases[] = {
      {{"proxies:", "  - name: a", "    ty"}, 2, "proxies/[]", "name=a"},
      {{"proxies:", "- name: a", "  ty"}, 2, "proxies/[]", "name=a"},
      {{"dns: x", "  en"}, 1, std::nullopt, ""},
      {{"a: 1", "b:", "  c: 2", "x", "d: 3"}, 3, "", "d=3,b=,a=1"},
      // Siblings below end at a shallower line; deeper lines are skipped.
      {{"dns:", "  en", "  ipv6: true", "  fallback-filter:", "    geoip: true", "tun:", "  mtu: 1"}, 1, "dns",
       "ipv6=true,fallback-filter="},
      // The caret line is a new list item: its mapping is that item.
      {{"proxies:", "  - name: a", "    type: ss", "  - na"}, 3, "proxies/[]", ""},
      // Nested lists and a parent that is itself an item.
      {{"listeners:", "- name: x", "  users:", "  - username: u", "    pa"}, 4, "listeners/[]/users/[]", "username=u"},
      {{"proxies:", "- name: a", "  ws-opts:", "    pa"}, 3, "proxies/[]/ws-opts", ""},
      {{"proxy-groups:", "  - name: g", "    # note", "", "    ty"}, 4, "proxy-groups/[]", "name=g"},
      // A list item whose owner has a value cannot be told.
      {{"proxies: []", "  - na"}, 1, std::nullopt, ""},
      // Items at the root: an item step and no key.
      {{"- name: a", "  ty"}, 1, "[]", "name=a"},
      // The first occurrence of a sibling wins; below comes before above.
      {{"dns:", "  ipv6: a", "  en", "  ipv6: b"}, 2, "dns", "ipv6=b"},
  };
  for (const auto& c : cases) {
    const Doc doc{c.lines};
    const auto scope = doc.at(c.caret);
    const std::string where = c.lines.join(" | ").toStdString();
    ASSERT_EQ(scope.has_value(), c.path.has_value()) << where;
    if (!scope) continue;
    EXPECT_EQ(path(*scope), *c.path) << where;
    EXPECT_EQ(siblings(*scope), c.siblings) << where;
  }
}
