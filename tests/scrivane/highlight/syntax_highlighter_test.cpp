// The highlighter around the grammars: the per-text cache and its limits, background batches of
// the texts not held yet, and the theme's styles.
#include "platform/runtime/runtime.h"
#include "scrivane/highlight/tokens.h"
#include "scrivane/syntax_highlighter.h"
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>

namespace scrivane {
namespace {

// Paragraphs lay out with fonts: a GUI application (offscreen) for the whole program.
class GuiApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "scrivane_highlight_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
};
[[maybe_unused]] ::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiApplication);

using highlight::grammarNamed;
using highlight::LineState;

EditorThemePtr themeOf(std::initializer_list<std::pair<const char*, uint32_t>> colours) {
  auto t = std::make_shared<EditorTheme>();
  for (auto [name, argb] : colours) {
    tk::TextStyle s;
    s.color = tk::Color::fromARGB32(argb);
    (*t)[QString::fromLatin1(name)] = s;
  }
  return t;
}

const EditorThemePtr kTheme = themeOf({{"root", 0xFF383A42}, {"attr", 0xFF986801}, {"string", 0xFF50A14F},
                                       {"number", 0xFF986802}, {"comment", 0xFFA0A1A7}, {"keyword", 0xFFA626A4},
                                       {"title", 0xFF4078F2}});

CodeParagraphStyle paragraphStyle() {
  CodeParagraphStyle s;
  s.families = {QStringLiteral("DejaVu Sans Mono")};
  s.fontSize = 14;
  return s;
}

// The colour of the child span whose text is `piece`.
std::optional<tk::Color> colourOf(const std::vector<tk::TextSpan>& spans, const QString& piece) {
  for (const tk::TextSpan& s : spans)
    if (s.text == piece) return s.style.color;
  return std::nullopt;
}

struct Doc {
  std::vector<QString> lines;
  std::function<QString(int64_t)> textOf() {
    return [this](int64_t l) { return lines[size_t(l)]; };
  }
};

std::vector<int64_t> linesIn(int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t l = from; l < to; ++l) out.push_back(l);
  return out;
}

std::unique_ptr<SyntaxHighlighter> highlighter(const char* language, EditorThemePtr theme = kTheme,
                                               tk::TextStyle textStyle = {}) {
  return std::make_unique<SyntaxHighlighter>(textStyle, theme, *grammarNamed(QString::fromLatin1(language)));
}

// What one line carries to the next, per language: the later line tokenised alone from its
// entry state gets the scope named.
TEST(HighlightGrammars, StatesCarryConstructsAcrossLines) {
  struct Case {
    const char* language;
    std::vector<QString> lines;
    int line, start, end;
    const char* path;  // "" for plain text
  };
  const Case cases[] = {
      {"yaml", {"key: |", "  block text", "next: 1"}, 1, 0, 12, "string"},
      {"yaml", {"key: |", "  block text", "next: 1"}, 2, 0, 5, "attr"},
      {"yaml", {"a: \"open", "still\" b"}, 1, 0, 6, "string"},
      {"yaml", {"a: {b: [1,", "  c]}", "d: e"}, 2, 0, 2, "attr"},
      {"javascript", {"/* start", "inside */ x"}, 1, 0, 9, "comment"},
      {"javascript", {"const t = `a", "b ${c} d`;"}, 1, 2, 6, "string>subst"},
      {"javascript", {"f(a,", "  b) {"}, 1, 0, 0, ""},
      {"json", {"[\"open", "still\", 1]"}, 1, 0, 6, "string"},
      {"ini", {"[sect", "ion]"}, 1, 0, 4, "section"},
      {"ini", {"a = [1,", "  2]"}, 1, 2, 3, "number"},
      {"xml", {"<![CDATA[", "<a>", "]]><b>"}, 1, 0, 0, ""},
      {"xml", {"<!-- a", "b --><c>"}, 1, 0, 5, "comment"},
      {"xml", {"<a href=", "  \"x\">"}, 1, 2, 5, "tag>string"},
      {"xml", {"<script>", "var x;", "</script>"}, 1, 0, 3, "keyword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.lines[size_t(c.line)].toStdString());
    const highlight::Grammar& g = *grammarNamed(QString::fromLatin1(c.language));
    std::vector<std::vector<highlight::TokenRun>> all = highlight::tokenizeLines(g, c.lines);
    LineState st;
    for (int l = 0; l < c.line; ++l) st = g.tokenize(c.lines[size_t(l)], st).exit;
    std::vector<highlight::TokenRun> alone = g.tokenize(c.lines[size_t(c.line)], st).runs;
    EXPECT_EQ(alone, all[size_t(c.line)]);
    QString found;
    for (const highlight::TokenRun& r : alone)
      if (r.start == c.start && r.end == c.end) found = r.path.toString();
    if (c.start == c.end) EXPECT_TRUE(alone.empty() || alone.front().path.toString() != u"string");
    else EXPECT_EQ(found.toStdString(), c.path);
  }
}

TEST(SyntaxHighlighter, EmptyLineIsOneSpaceInThePlainStyle) {
  auto h = highlighter("yaml");
  CodeParagraph p = h->buildHighlightedParagraph(QString(), paragraphStyle(), true, tk::kInfinity);
  EXPECT_EQ(p->text().toPlainText(), QStringLiteral(" "));
  EXPECT_TRUE(p->text().children.empty());
  EXPECT_GT(p->height(), 0);
}

TEST(SyntaxHighlighter, LinesOverTheLimitStayPlain) {
  auto h = highlighter("yaml");
  QString limit(kMaxHighlightedLine, u'a');
  QString over(kMaxHighlightedLine + 1, u'a');
  EXPECT_TRUE(h->lineSpan(limit).has_value());
  EXPECT_FALSE(h->lineSpan(over).has_value());
  EXPECT_TRUE(h->hasLineSpan(over));
  CodeParagraph p = h->buildHighlightedParagraph(over, paragraphStyle(), true, tk::kInfinity);
  EXPECT_TRUE(p->text().children.empty());
  EXPECT_EQ(p->text().text, over);
}

TEST(SyntaxHighlighter, IdenticalLinesShareOneEntryAndAFullCacheEmpties) {
  auto h = highlighter("yaml");
  h->lineSpan(QStringLiteral("name: proxy"));
  h->lineSpan(QStringLiteral("name: proxy"));
  EXPECT_EQ(h->cachedLines(), 1);
  for (int i = 1; i < SyntaxHighlighter::kMaxCachedLines; ++i) h->lineSpan(QStringLiteral("k%1: v").arg(i));
  EXPECT_EQ(h->cachedLines(), SyntaxHighlighter::kMaxCachedLines);
  h->lineSpan(QStringLiteral("one: more"));
  EXPECT_EQ(h->cachedLines(), 1);
}

TEST(SyntaxHighlighter, TagStyleFallsBackToSelectorTagThenName) {
  struct Case {
    const char* name;
    EditorThemePtr theme;
    uint32_t tagColour;
  };
  const Case cases[] = {
      {"tag", themeOf({{"tag", 0xFF112233}, {"selector-tag", 0xFF445566}, {"name", 0xFF778899}}), 0xFF112233},
      {"selector-tag", themeOf({{"selector-tag", 0xFF445566}, {"name", 0xFF778899}}), 0xFF445566},
      {"name", themeOf({{"name", 0xFF778899}}), 0xFF778899},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = highlighter("xml", c.theme);
    auto spans = h->lineSpan(QStringLiteral("<a>"));
    ASSERT_TRUE(spans.has_value());
    EXPECT_EQ(colourOf(*spans, QStringLiteral("<")), tk::Color::fromARGB32(c.tagColour));
  }
}

TEST(SyntaxHighlighter, ScopesTakeTheirNamesCssFormsOrFirstParts) {
  // "title.function" has no entry of its own: the theme's "title" colours it; a "title.class_"
  // entry colours "title.class".
  auto h = highlighter("javascript", themeOf({{"title", 0xFF4078F2}, {"title.class_", 0xFFC18401}}));
  auto spans = h->lineSpan(QStringLiteral("run(new Foo());"));
  ASSERT_TRUE(spans.has_value());
  EXPECT_EQ(colourOf(*spans, QStringLiteral("run")), tk::Color::fromARGB32(0xFF4078F2));
  EXPECT_EQ(colourOf(*spans, QStringLiteral("Foo")), tk::Color::fromARGB32(0xFFC18401));
}

TEST(SyntaxHighlighter, TextWithoutAnyColourIsBlack) {
  auto h = highlighter("yaml", std::make_shared<EditorTheme>());
  auto spans = h->lineSpan(QStringLiteral("key: 1"));
  ASSERT_TRUE(spans.has_value());
  EXPECT_EQ(colourOf(*spans, QStringLiteral("key:")), tk::colors::black);
  CodeParagraph p = h->buildHighlightedParagraph(QStringLiteral("key: 1"), paragraphStyle(), true, tk::kInfinity);
  EXPECT_EQ(p->text().style.color, tk::colors::black);
}

TEST(SyntaxHighlighter, FirstBatchRunsInAWorkerThenTinyOnesInline) {
  rt::TestLoop loop;
  Doc doc{{"a: 1", "b: |", "  text", "c: 2"}};
  auto h = highlighter("yaml");
  rt::Future<void> batch = h->preHighlightLines(linesIn(0, 4), doc.textOf());
  EXPECT_FALSE(batch.isDone());
  EXPECT_FALSE(h->hasLineSpan(doc.lines[0]));
  EXPECT_TRUE(h->preHighlightLines(linesIn(0, 4), doc.textOf()).sameAs(batch));  // one batch at a time
  loop.waitForWorkers();
  loop.runUntilIdle();
  ASSERT_TRUE(batch.isDone());
  EXPECT_FALSE(batch.hasError());
  EXPECT_TRUE(h->warmed());
  for (const QString& line : doc.lines) EXPECT_TRUE(h->hasLineSpan(line)) << line.toStdString();
  CodeParagraph p = h->buildHighlightedParagraph(doc.lines[0], paragraphStyle(), false, tk::kInfinity);
  EXPECT_EQ(colourOf(p->text().children, QStringLiteral("a:")), tk::Color::fromARGB32(0xFF986801));
  // Typing on a line: one short new text, done at once.
  doc.lines[3] = QStringLiteral("c: 3");
  rt::Future<void> typed = h->preHighlightLines(linesIn(0, 4), doc.textOf());
  EXPECT_TRUE(typed.isDone());
  EXPECT_TRUE(h->hasLineSpan(doc.lines[3]));
}

// Each line is styled from its text alone: the same text is one entry and one look wherever it
// stands, also inside what the lines above open.
TEST(SyntaxHighlighter, TwoIdenticalLinesShareOneCacheEntry) {
  rt::TestLoop loop;
  Doc doc{{"/*", "run(x);", "*/", "run(x);"}};
  auto h = highlighter("javascript");
  h->preHighlightLines(linesIn(0, 4), doc.textOf());
  loop.waitForWorkers();
  loop.runUntilIdle();
  EXPECT_EQ(h->cachedLines(), 3);
  EXPECT_TRUE(h->hasLineSpan(QStringLiteral("run(x);")));
  CodeParagraph p = h->buildHighlightedParagraph(doc.lines[1], paragraphStyle(), false, tk::kInfinity);
  EXPECT_EQ(colourOf(p->text().children, QStringLiteral("run")), tk::Color::fromARGB32(0xFF4078F2));
}

// What a batch sends: the given lines' texts less those over the limit, those held and repeats;
// a few short ones are styled at once once the grammar has been used, the rest in a worker.
TEST(SyntaxHighlighter, ABatchTakesOnlyTheTextsNotHeld) {
  const QString over(kMaxHighlightedLine + 1, u'a');
  const QString long1 = QStringLiteral("a: ") + QString(130, u'x');
  const QString long2 = QStringLiteral("b: ") + QString(130, u'y');
  struct Case {
    const char* name;
    std::vector<QString> lines;
    bool inWorker;
    int cachedAfter;  // besides the one text held before
  };
  const Case cases[] = {
      {"all held or over the limit", {"held: 1", over, "held: 1"}, false, 0},
      {"two short texts", {"held: 1", "b: 2", "b: 2", over, "c: 3"}, false, 2},
      {"three texts", {"b: 2", "c: 3", "held: 1", "d: 4"}, true, 3},
      {"two long texts", {long1, long2}, true, 2},
      {"an empty line", {"", "held: 1"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::TestLoop loop;
    Doc doc{c.lines};
    auto h = highlighter("yaml");
    h->lineSpan(QStringLiteral("held: 1"));
    ASSERT_TRUE(h->warmed());
    rt::Future<void> batch = h->preHighlightLines(linesIn(0, int64_t(c.lines.size())), doc.textOf());
    EXPECT_EQ(batch.isDone(), !c.inWorker);
    loop.waitForWorkers();
    loop.runUntilIdle();
    EXPECT_TRUE(batch.isDone());
    EXPECT_EQ(h->cachedLines(), 1 + c.cachedAfter);
    for (const QString& line : c.lines) EXPECT_TRUE(h->hasLineSpan(line));
  }
}

// The batch's lines are kept whatever was edited meanwhile: a text's style does not depend on
// where it stands.
TEST(SyntaxHighlighter, AnEditWhileABatchRunsKeepsItsLines) {
  rt::TestLoop loop;
  Doc doc{{"a: 1", "b: 2"}};
  auto h = highlighter("yaml");
  rt::Future<void> batch = h->preHighlightLines(linesIn(0, 2), doc.textOf());
  doc.lines[0] = QStringLiteral("a: 10");
  loop.waitForWorkers();
  loop.runUntilIdle();
  EXPECT_TRUE(batch.isDone());
  EXPECT_FALSE(batch.hasError());
  EXPECT_EQ(h->cachedLines(), 2);
  EXPECT_TRUE(h->warmed());
  // The next paint asks again: only the edited text is new.
  rt::Future<void> again = h->preHighlightLines(linesIn(0, 2), doc.textOf());
  EXPECT_TRUE(again.isDone());
  EXPECT_TRUE(h->hasLineSpan(QStringLiteral("a: 10")));
  EXPECT_TRUE(h->hasLineSpan(QStringLiteral("b: 2")));
  EXPECT_EQ(h->cachedLines(), 3);
}

// A view far down a document is styled by its first batch: the lines above it are not read.
TEST(SyntaxHighlighter, FarLinesAreStyledByOneBatch) {
  rt::TestLoop loop;
  Doc doc;
  for (int i = 0; i < 45000; ++i) doc.lines.push_back(QStringLiteral("key%1: value").arg(i));
  auto h = highlighter("yaml");
  int64_t read = 0;
  auto textOf = [&](int64_t l) {
    ++read;
    return doc.lines[size_t(l)];
  };
  h->preHighlightLines(linesIn(44990, 45000), textOf);
  loop.waitForWorkers();
  loop.runUntilIdle();
  for (int64_t l = 44990; l < 45000; ++l) EXPECT_TRUE(h->hasLineSpan(doc.lines[size_t(l)])) << l;
  EXPECT_EQ(h->cachedLines(), 10);
  EXPECT_EQ(read, 10);
}

// A grammar that fails on a line leaves that line in the base style, on the UI thread and in a
// batch alike, and the other lines are styled as usual.
TEST(SyntaxHighlighter, AGrammarThatFailsLeavesTheLinePlain) {
  struct Failing : highlight::Grammar {
    QString name() const override { return QStringLiteral("failing"); }
    highlight::LineTokens tokenize(QStringView line, const LineState& entry) const override {
      if (line.startsWith(u"bad")) throw std::runtime_error("no");
      return grammarNamed(QStringLiteral("yaml"))->tokenize(line, entry);
    }
  } failing;
  rt::TestLoop loop;
  SyntaxHighlighter h({}, kTheme, failing);
  auto now = h.lineSpan(QStringLiteral("bad: line"));
  ASSERT_TRUE(now.has_value());
  ASSERT_EQ(now->size(), 1u);  // one run of no colour of its own: the paragraph's base style
  EXPECT_EQ(now->front().text, QStringLiteral("bad: line"));
  EXPECT_EQ(now->front().style.color, std::nullopt);
  CodeParagraph p = h.buildHighlightedParagraph(QStringLiteral("bad: line"), paragraphStyle(), true, tk::kInfinity);
  EXPECT_EQ(p->text().style.color, tk::Color::fromARGB32(0xFF383A42));
  SyntaxHighlighter fresh({}, kTheme, failing);
  Doc doc{{"bad: one", "good: two"}};
  rt::Future<void> batch = fresh.preHighlightLines(linesIn(0, 2), doc.textOf());
  EXPECT_FALSE(batch.isDone());  // not warmed yet: in a worker
  loop.waitForWorkers();
  loop.runUntilIdle();
  EXPECT_FALSE(batch.hasError());
  auto bad = fresh.lineSpan(doc.lines[0]);
  ASSERT_TRUE(bad && bad->size() == 1u);
  EXPECT_EQ(bad->front().style.color, std::nullopt);
  auto good = fresh.lineSpan(doc.lines[1]);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(colourOf(*good, QStringLiteral("good:")), tk::Color::fromARGB32(0xFF986801));
  EXPECT_EQ(fresh.cachedLines(), 2);
}

TEST(SyntaxHighlighter, FactoryKnowsTheFiveLanguages) {
  LineHighlighterFactory factory = syntaxHighlighterFactory();
  for (const char* language : {"yaml", "javascript", "json", "ini", "xml"})
    EXPECT_NE(factory({}, kTheme, QString::fromLatin1(language)), nullptr) << language;
  EXPECT_EQ(factory({}, kTheme, QStringLiteral("text")), nullptr);
}

}  // namespace
}  // namespace scrivane
