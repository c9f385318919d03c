// The ECMAScript reading of patterns, fixed by one table that node runs too.
#include "platform/base/regex.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <string_view>

using namespace ks;
using namespace std::literals;

namespace {

struct Case {
  std::u16string_view pattern;
  const char* flags;  // "m" multi-line, "i" case-insensitive
  std::u16string_view subject;
  // UTF-16 (start-end) pairs of every match, or "invalid".
  const char* matches;
  std::optional<std::u16string_view> replacement = std::nullopt;
  std::u16string_view replaced = {};
  // Where we differ from node on purpose: node's matches, and why.
  const char* nodeMatches = nullptr;
  const char* reason = nullptr;
};

QString q(std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Literals and the end of the subject.
      {u"a", "", u"banana", "1-2 3-4 5-6"},
      {u"a$", "", u"a\na", "2-3"},
      {u"a$", "", u"a\n", ""},  // PCRE2 alone would also match before a final line break
      {u"^b", "", u"a\nb", ""},
      // Multi-line mode.
      {u"^", "m", u"ab\ncd", "0-0 3-3"},
      {u"$", "m", u"ab\ncd", "2-2 5-5"},
      {u"^\\s*-", "m", u"a:\n  - x\n- y", "3-6 9-10"},
      {u"b$", "m", u"ab\rc", "1-2"},
      {u"^", "m", u"a\r\nb", "0-0 3-3", std::nullopt, {}, "0-0 2-2 3-3",
       "CR LF is one line break (the editor's ropes hold none)"},
      {u"^", "m", u"a\fb", "0-0 2-2", std::nullopt, {}, "0-0",
       "the engine also breaks lines at VT, FF and NEL, to keep LS and PS as ECMAScript has them"},
      // \s and . by ECMAScript's sets.
      {u"\\s", "", u"a\u00a0b\u3000c\ufeffd\u2028", "1-2 3-4 5-6 7-8"},
      {u"\\S+", "", u"ab\u2028cd", "0-2 3-5"},
      {u".", "", u"a\rb\u2028c", "0-1 2-3 4-5"},
      {u".", "", u"a\vb", "0-1 1-2 2-3"},
      {u"[\\s\\d]", "", u"a 1", "1-2 2-3"},
      {u"[^\\S]", "", u"a b", "1-2"},
      {u"[\\S]", "", u"a b", "0-1 2-3"},
      {u"[^a\\S]", "", u"a b\u00a0", "1-2 3-4"},
      {u"[x\\D]", "", u"1x2y", "1-2 3-4"},
      // Empty matches step one code unit on, also inside a surrogate pair.
      {u"x*", "", u"axb", "0-0 1-2 2-2 3-3", u"-"sv, u"-a--b-"},
      {u"(?:)", "", u"\xD83D\xDE00", "0-0 1-1 2-2"},
      {u"a*?", "", u"aa", "0-0 1-1 2-2"},
      {u"\\b", "", u"ab cd", "0-0 2-2 3-3 5-5"},
      // Escapes.
      {u"\\/", "", u"a/b", "1-2"},
      {u"\\d+", "", u"a12b3", "1-3 4-5"},
      {u"\\x41\\u00e9", "", u"A\u00e9", "0-2"},
      {u"\\x4", "", u"x4", "0-2"},
      {u"\\u12", "", u"u12", "0-3"},
      {u"\\a\\e\\h\\z", "", u"aehz", "0-4"},
      {u"\\v", "", u"\v", "0-1"},
      {u"\\cJ", "", u"\n", "0-1"},
      {u"\\c1", "", u"\\c1", "0-3"},
      {u"\\0", "", u"a\0"sv, "1-2"},
      {u"\\1", "", u"\x01", "0-1"},
      {u"\\8", "", u"8", "0-1"},
      {u"(a)\\1", "", u"aa", "0-2"},
      {u"(a)?b\\1", "", u"b", "0-1"},
      {u"(?<x>a)\\k<x>", "", u"aa", "0-2"},
      {u"\\k", "", u"k", "0-1"},
      {u"[\\b]", "", u"\b", "0-1"},
      {u"a{,2}", "", u"a{,2}", "0-5"},
      {u"{", "", u"{", "0-1"},
      {u"a{2}", "", u"aaa", "0-2"},
      {u"]}", "", u"]}", "0-2"},
      {u"[]", "", u"a", ""},
      {u"[^]", "", u"a\n", "0-1 1-2"},
      {u"[\\w-]", "", u"a-", "0-1 1-2"},
      {u"[a-\\d]", "", u"x-5a", "1-2 2-3 3-4"},
      {u"[:alpha:]", "", u"l:", "0-1 1-2"},
      {u"(?=a)*b", "", u"b", "0-1"},
      // Backtracking order and assertions.
      {u"a|ab", "", u"ab", "0-1"},
      {u"a+?", "", u"aaa", "0-1 1-2 2-3"},
      {u"\\B", "", u"ab c", "1-1"},
      {u"x(?!y)", "", u"xyxz", "2-3"},
      {u"(?<!a)b", "", u"abcb", "3-4"},
      {u"\\d{2,}", "", u"1 22 333", "2-4 5-8"},
      // Invalid expressions.
      {u"(", "", u"(", "invalid"},
      {u"[", "", u"[", "invalid"},
      {u"a)", "", u"a", "invalid"},
      {u"a**", "", u"a", "invalid"},
      {u"a*+", "", u"a", "invalid"},
      {u"*", "", u"a", "invalid"},
      {u"^*", "", u"a", "invalid"},
      {u"\\b+", "", u"a", "invalid"},
      {u"(?<=a)*", "", u"a", "invalid"},
      {u"(?i)a", "", u"a", "invalid"},
      {u"(?>a)", "", u"a", "invalid"},
      {u"a{2,1}", "", u"a", "invalid"},
      {u"[z-a]", "", u"a", "invalid"},
      {u"a\\", "", u"a", "invalid"},
      {u"(?<n>a)\\k<m>", "", u"a", "invalid"},
      {u"{1}", "", u"a", "invalid"},
      {u"(?<=a+)b", "", u"aab", "invalid", std::nullopt, {}, "2-3",
       "PCRE2 10.42 takes only lookbehinds of bounded length"},
      // Case-insensitive matching.
      {u"ABC", "i", u"xabcABC", "1-4 4-7"},
      {u"\u00e9\u0444", "i", u"\u00c9\u0424", "0-2"},
      {u"\\w", "i", u"\u212a\u017fk", "2-3"},
      {u"\\bk", "i", u"K \u212ak", "0-1 3-4"},
      {u"[a-z]", "i", u"\u212a", "0-1", std::nullopt, {}, "",
       "Unicode case folding: the Kelvin sign folds to k, which ECMAScript's non-Unicode mode does not do"},
      {u"a", "mi", u"A\na", "0-1 2-3"},
      // Replacements are literal.
      {u"a", "", u"banana", "1-2 3-4 5-6", u"$1$&$$"sv, u"b$1$&$$n$1$&$$n$1$&$$"},
      {u"(n)", "", u"an", "1-2", u"[$1]"sv, u"a[$1]"},
      {u"^", "m", u"a\nb", "0-0 2-2", u"> "sv, u"> a\n> b"},
      {u"z", "", u"abc", "", u"y"sv, u"abc"},
  };
  return table;
}

QString describe(const std::optional<std::vector<std::pair<int, int>>>& found) {
  if (!found) return QStringLiteral("invalid");
  QStringList parts;
  for (auto [s, e] : *found) parts << QStringLiteral("%1-%2").arg(s).arg(e);
  return parts.join(QLatin1Char(' '));
}

std::optional<Regex> compileCase(const QString& pattern, const char* flags) {
  Regex::Options o;
  o.multiLine = std::string_view(flags).find('m') != std::string_view::npos;
  o.caseless = std::string_view(flags).find('i') != std::string_view::npos;
  return Regex::compile(pattern, o);
}

// Every metacharacter, escaped, matches itself.
const QString kMetacharacters = QStringLiteral("a.b*c(d)[e]{f}|g/h^i$j\\k?l+m-n");

TEST(RegexEcmaScript, TableOfCases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(q(c.pattern).toStdString() + " /" + c.flags);
    auto re = compileCase(q(c.pattern), c.flags);
    EXPECT_EQ(describe(re ? re->findAll(q(c.subject)) : std::nullopt), QString::fromLatin1(c.matches));
    if (re && c.replacement) {
      EXPECT_EQ(re->replaceAll(q(c.subject), q(*c.replacement)), q(c.replaced));
    }
  }
}

TEST(RegexEcmaScript, EscapedTextMatchesItselfOnly) {
  auto re = Regex::compile(Regex::escape(kMetacharacters));
  ASSERT_TRUE(re);
  EXPECT_EQ(describe(re->findAll(kMetacharacters + kMetacharacters)),
            QStringLiteral("0-%1 %1-%2").arg(kMetacharacters.size()).arg(2 * kMetacharacters.size()));
  EXPECT_EQ(describe(re->findAll(QStringLiteral("aXb*c(d)"))), QString());
}

// Asked to, empty matches step over whole characters instead of splitting a pair.
TEST(RegexEcmaScript, WholeCharactersKeepPairsTogether) {
  Regex::Options options;
  options.wholeCharacters = true;
  auto re = Regex::compile(QStringLiteral("x*"), options);
  ASSERT_TRUE(re);
  const QString subject = QStringLiteral("\U0001F600a\U0001F600");
  EXPECT_EQ(describe(re->findAll(subject)), QStringLiteral("0-0 2-2 3-3 5-5"));
  EXPECT_EQ(re->replaceAll(subject, u"-"), QStringLiteral("-\U0001F600-a-\U0001F600-"));
}

TEST(RegexEcmaScript, GroupsOfOneMatch) {
  auto re = Regex::compile(QStringLiteral("(a)|(b)"));
  ASSERT_TRUE(re);
  EXPECT_EQ(re->captureCount(), 2);
  auto found = re->exec(QStringLiteral("xb"), 0);
  ASSERT_EQ(found.result, Regex::Result::match);
  EXPECT_EQ(found.match.whole, (Regex::Span{1, 2}));
  EXPECT_EQ(found.match.groups, (QList<Regex::Span>{{-1, -1}, {1, 2}}));
  EXPECT_EQ(re->exec(QStringLiteral("xb"), 2).result, Regex::Result::noMatch);
}

// Searches stop at their limits and report them instead of running on.
TEST(RegexLimits, HostilePatternAndDeadlineStopTheSearch) {
  auto hostile = Regex::compile(QStringLiteral("^(a|a)*$"));
  ASSERT_TRUE(hostile);
  const QString bomb = QString(60, QLatin1Char('a')) + QLatin1Char('b');
  EXPECT_EQ(hostile->match(bomb), Regex::Result::limit);
  EXPECT_EQ(hostile->findAll(bomb), std::nullopt);
  EXPECT_EQ(hostile->replaceAll(bomb, u"x"), std::nullopt);
  EXPECT_EQ(describe(hostile->findAll(QStringLiteral("aaa"))), QStringLiteral("0-3"));

  Regex::Limits noTime;
  noTime.deadlineMs = 0;
  auto many = Regex::compile(QStringLiteral("x"), {}, noTime);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->findAll(QString(1000, QLatin1Char('x'))), std::nullopt);
  EXPECT_EQ(many->replaceAll(QString(1000, QLatin1Char('x')), u"y"), std::nullopt);
}

// Patterns as PCRE2 writes them, for module guards.
TEST(RegexPcre, SyntaxAndDotAllAsWritten) {
  auto re = Regex::compile(QStringLiteral("(?i)^a.b$"), {Regex::Syntax::pcre});
  ASSERT_TRUE(re);
  EXPECT_EQ(re->match(u"A-b"), Regex::Result::match);
  EXPECT_EQ(re->match(u"a\nb"), Regex::Result::noMatch);
  auto dotAll = Regex::compile(QStringLiteral("^a.b$"), {Regex::Syntax::pcre, false, false, true});
  ASSERT_TRUE(dotAll);
  EXPECT_EQ(dotAll->match(u"a\nb"), Regex::Result::match);
  EXPECT_FALSE(Regex::compile(QStringLiteral("a("), {Regex::Syntax::pcre}));
}

QJsonArray codeUnits(const QString& s) {
  QJsonArray a;
  for (QChar c : s) a.append(int(c.unicode()));
  return a;
}

QString fromCodeUnits(const QJsonArray& a) {
  QString s;
  for (const auto& v : a) s += QChar(char16_t(v.toInt()));
  return s;
}

// Node reads every pattern of the table with `new RegExp(pattern, "g" + flags)`, steps over
// empty matches as String.prototype.matchAll does, and replaces with a function (so the
// replacement is literal). Texts travel as code units: lone surrogates must survive.
constexpr const char* kNodeScript = R"JS(
const rows = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));
const text = a => String.fromCharCode(...a);
const units = s => Array.from({ length: s.length }, (_, i) => s.charCodeAt(i));
const out = rows.map(r => {
  let re;
  try { re = new RegExp(text(r.p), 'g' + r.f); } catch (e) { return null; }
  const s = text(r.s), m = [];
  let x;
  while ((x = re.exec(s)) !== null) {
    m.push([x.index, x.index + x[0].length]);
    if (x[0].length === 0) re.lastIndex++;
  }
  const rep = r.r === null ? null : units(s.replace(new RegExp(text(r.p), 'g' + r.f), () => text(r.r)));
  return { m, rep };
});
process.stdout.write(JSON.stringify(out));
)JS";

TEST(RegexEcmaScript, NodeAgreesWithTheTable) {
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
  struct Row {
    QString pattern, flags, subject, expected;
    std::optional<QString> replacement, replaced;
    QString context;
  };
  std::vector<Row> rows;
  for (const Case& c : cases()) {
    Row r{q(c.pattern), QString::fromLatin1(c.flags), q(c.subject),
          QString::fromLatin1(c.nodeMatches ? c.nodeMatches : c.matches), std::nullopt, std::nullopt,
          q(c.pattern) + QStringLiteral(" /") + QString::fromLatin1(c.flags)};
    if (c.replacement) {
      r.replacement = q(*c.replacement);
      r.replaced = q(c.replaced);
    }
    rows.push_back(r);
  }
  rows.push_back({Regex::escape(kMetacharacters), {}, kMetacharacters,
                  QStringLiteral("0-%1").arg(kMetacharacters.size()), std::nullopt, std::nullopt,
                  QStringLiteral("escaped metacharacters")});

  QJsonArray input;
  for (const Row& r : rows)
    input.append(QJsonObject{{"p", codeUnits(r.pattern)},
                             {"f", r.flags},
                             {"s", codeUnits(r.subject)},
                             {"r", r.replacement ? QJsonValue(codeUnits(*r.replacement)) : QJsonValue()}});
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
  file.flush();

  QProcess process;
  process.start(node, {QStringLiteral("-e"), QString::fromLatin1(kNodeScript), file.fileName()});
  ASSERT_TRUE(process.waitForFinished(30000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QJsonArray output = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
  ASSERT_EQ(output.size(), qsizetype(rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k].context.toStdString());
    const QJsonValue v = output[qsizetype(k)];
    QString got = QStringLiteral("invalid");
    if (v.isObject()) {
      QStringList parts;
      for (const auto& m : v[QStringLiteral("m")].toArray())
        parts << QStringLiteral("%1-%2").arg(m.toArray()[0].toInt()).arg(m.toArray()[1].toInt());
      got = parts.join(QLatin1Char(' '));
      if (rows[k].replaced) {
        EXPECT_EQ(fromCodeUnits(v[QStringLiteral("rep")].toArray()), *rows[k].replaced);
      }
    }
    EXPECT_EQ(got, rows[k].expected);
  }
}

}  // namespace

// `\s` reads any white space (in and outside a class, and `\S` as its complement); `\d`, `\w`
// and `\b` stay ASCII; an escaped backslash is not taken for the start of `\s`.
TEST(EcmaScriptSpaces, InQRegularExpressionPatterns) {
  struct Case {
    const char* pattern;
    const char16_t* text;
    bool matches;
  };
  const Case cases[] = {
      {R"(^a\s+b$)", u"a\u00a0\u3000b", true},
      {R"(^a[\s,]b$)", u"a\u2009b", true},
      {R"(^\S+$)", u"a\u00a0b", false},
      {R"(^[^\s]+$)", u"a\u00a0b", false},
      {R"(^\d$)", u"\u0663", false},  // an Arabic-Indic digit
      {R"(^\w+$)", u"\u00e9", false},
      {R"(^a\\s$)", u"a\\s", true},
      {R"(^a\s$)", u"a\u200b", false},  // a zero-width space is not white space
  };
  for (const Case& c : cases)
    EXPECT_EQ(QRegularExpression(withEcmaScriptSpaces(QString::fromUtf8(c.pattern))).match(QString::fromUtf16(c.text)).hasMatch(),
              c.matches)
        << c.pattern;
}


// In multi-line mode `^` and `$` meet LF, CR, U+2028 and U+2029 and nothing else; in a class, or
// escaped, they stay what they were.
TEST(EcmaScriptLineAnchors, InQRegularExpressionPatterns) {
  struct Case {
    const char* pattern;
    const char16_t* text;
    bool matches;
  };
  const Case cases[] = {
      {R"(^b$)", u"a\nb\nc", true},
      {R"(^b$)", u"a\r\nb\r\nc", true},
      {R"(^b$)", u"a\u2028b\u2029c", true},
      {R"(^b$)", u"a\u0085b", false},  // NEL is no line terminator of ECMAScript's
      {R"(^b$)", u"ab", false},
      {R"(a[^b]c)", u"a\u2028c", true},
      {R"(a[$^]c)", u"a$c", true},
      {R"(a\^c)", u"a^c", true},
      {R"(a\$)", u"a$\u2028", true},
  };
  for (const Case& c : cases) {
    const QRegularExpression re(QStringLiteral("(*ANYCRLF)") + withEcmaScriptLineAnchors(QString::fromUtf8(c.pattern)),
                                QRegularExpression::MultilineOption);
    EXPECT_TRUE(re.isValid()) << c.pattern;
    EXPECT_EQ(re.match(QString::fromUtf16(c.text)).hasMatch(), c.matches) << c.pattern;
  }
}

// Without dot-all, `.` outside a class stops at LF, CR, U+2028 and U+2029 and at nothing else; a
// dot in a class or an escaped dot stays a dot.
TEST(EcmaScriptDots, InQRegularExpressionPatterns) {
  struct Case {
    const char* pattern;
    const char16_t* text;
    bool matches;
  };
  const Case cases[] = {
      {R"(^a.b$)", u"a\u00a0b", true},
      {R"(^a.b$)", u"a\nb", false},
      {R"(^a.b$)", u"a\rb", false},
      {R"(^a.b$)", u"a\u2028b", false},
      {R"(^a.b$)", u"a\u2029b", false},
      {R"(^a.b$)", u"a\u0085b", true},  // NEL is no line terminator of ECMAScript's
      {R"(^a[.]b$)", u"a.b", true},
      {R"(^a[.]b$)", u"axb", false},
      {R"(^a\.b$)", u"axb", false},
      {R"(^a\\.b$)", u"a\\xb", true},  // an escaped backslash, then a dot
  };
  for (const Case& c : cases)
    EXPECT_EQ(QRegularExpression(withEcmaScriptDots(QString::fromUtf8(c.pattern))).match(QString::fromUtf16(c.text)).hasMatch(),
              c.matches)
        << c.pattern;
}
