// The list, map and URL parsers: values, issues with their lines, repeats and skipped counts.
#include "verdane/common/input_entries/input_entries.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

QStringList values(const std::vector<QString>& v) { return QStringList(v.begin(), v.end()); }

}  // namespace

TEST(InputEntries, ListInput) {
  struct Case {
    const char* name;
    const char* text;
    QStringList values;
  };
  const Case cases[] = {
      {"markup, repeats, blank lines, a rule line", "- \"a\"\nb, c\na\n\nDOMAIN,example.com,DIRECT",
       {"a", "b", "c", "DOMAIN,example.com,DIRECT"}},
      {"no rule type before the comma", "x, DOMAIN", {"x", "DOMAIN"}},
      {"a leading comma", ",DOMAIN,example.com", {"DOMAIN", "example.com"}},
      {"rule type in any case, quoted", "'domain-suffix,a.com,PROXY'", {"domain-suffix,a.com,PROXY"}},
      {"full-width comma", "a，b", {"a", "b"}},
      {"a line quoted whole", "\"a, b\"", {"a", "b"}},
      {"quoted values", "\"a\", \"b\"", {"a", "b"}},
      {"single quotes whole", "'a, b, c',", {"a", "b", "c"}},
      {"CRLF lines and a trailing comma", "a,\r\nb", {"a", "b"}},
  };
  for (const auto& c : cases) {
    const auto p = parseListInput(QString::fromUtf8(c.text));
    EXPECT_EQ(values(p.values), c.values) << c.name;
    EXPECT_TRUE(p.issues.empty()) << c.name;
    EXPECT_EQ(p.skipped, 0) << c.name;
  }
}

TEST(InputEntries, ListIssues) {
  auto noDigits = [](const QString& v) { return !v.contains(QRegularExpression("[0-9]")); };
  const auto p = parseListInput("ab\nabcd\nab1\nabcd1, x", 3, noDigits);
  EXPECT_EQ(values(p.values), (QStringList{"ab", "x"}));
  // Too long is reported first, so a value failing both checks is too long only.
  EXPECT_EQ(p.issues, (std::vector<InputIssue>{{2, "abcd", InputIssueKind::valueTooLong},
                                               {3, "ab1", InputIssueKind::invalidValue},
                                               {4, "abcd1", InputIssueKind::valueTooLong}}));
}

TEST(InputEntries, MapInput) {
  const auto p = parseMapInput("Key: 1\nkey: 2\nkey:value\na=b\n\"c\" = 'd'\n- e   f g,\nlongkey x\nk 12345", true, 6, 4);
  std::vector<std::pair<QString, QString>> expected{{"Key", "1"}, {"a", "b"}, {"c", "d"}, {"e", "f g"}};
  EXPECT_EQ(p.values, expected);
  EXPECT_EQ(p.issues, (std::vector<InputIssue>{{3, "key:value", InputIssueKind::missingValue},
                                               {7, "longkey", InputIssueKind::keyTooLong},
                                               {8, "12345", InputIssueKind::valueTooLong}}));
  // Case kept apart without ignoreKeyCase; a key without value is missing one.
  const auto q = parseMapInput("A 1\na 2\nb", false, 10, 10);
  EXPECT_EQ(q.values.size(), 2u);
  EXPECT_EQ(q.issues, (std::vector<InputIssue>{{3, "b", InputIssueKind::missingValue}}));
  // A no-break or ideographic space parts a key from its value like any other white space.
  const auto w = parseMapInput(QString::fromUtf8("a\u3000x\nb\u00a0y"), false, 10, 10);
  EXPECT_EQ(w.values, (std::vector<std::pair<QString, QString>>{{"a", "x"}, {"b", "y"}}));
  EXPECT_TRUE(w.issues.empty());
}

TEST(InputEntries, UrlInput) {
  auto http = [](const QString& v) { return v.startsWith("http") || v.contains("://"); };
  const auto p = parseUrlInput("https://a https://b\n- 'https://c'\nvmess://abc def\nnot-url\nnot-url\nhttps://old\nhttps://old",
                               {"https://old"}, http);
  EXPECT_EQ(values(p.values), (QStringList{"https://a", "https://b", "https://c", "vmess://abc def"}));
  EXPECT_EQ(p.skipped, 1);
  EXPECT_EQ(p.issues, (std::vector<InputIssue>{{4, "not-url", InputIssueKind::invalidUrl},
                                               {5, "not-url", InputIssueKind::invalidUrl}}));
  // URLs parted by an ideographic or a no-break space.
  const auto w = parseUrlInput(QString::fromUtf8("https://a\u3000https://b\u00a0https://c"), {}, http);
  EXPECT_EQ(values(w.values), (QStringList{"https://a", "https://b", "https://c"}));
  EXPECT_TRUE(w.issues.empty());
}
