// The highlighter around the grammars: line states through edits, the per-text cache and its
// limits, background batches with their version checks, and the theme's styles.
#include "platform/runtime/runtime.h"
#include "scrivane/highlight/line_states.h"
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
using highlight::LineStates;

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

// Exit states of a document's lines, as the highlighter stores them.
void storeAll(LineStates& states, const char* language, const std::vector<QString>& lines, int64_t from = 0) {
  const highlight::Grammar& g = *grammarNamed(QString::fromLatin1(language));
  LineState st = *states.entry(from);
  std::vector<LineState> exits;
  std::vector<size_t> hashes;
  for (size_t k = size_t(from); k < lines.size(); ++k) {
    st = g.tokenize(lines[k], st).exit;
    exits.push_back(st);
    hashes.push_back(LineStates::hashOf(lines[k]));
  }
  states.store(from, exits, hashes);
}

TEST(HighlightLineStates, EditsKeepTheStatesAboveAndMeetOldStatesAgain) {
  // A JavaScript document whose line 4 opens a comment that line 7 closes.
  std::vector<QString> doc = {"a();", "b();", "c();", "d();", "/* open", "in", "in", "close */", "e();", "f();"};
  struct Case {
    const char* name;
    int64_t line, removed;
    std::vector<QString> inserted;
    int64_t knownAfterEdit;
    int64_t knownAfterFirstLine;  // after recomputing the edited lines only
  };
  const Case cases[] = {
      {"same state again", 2, 1, {"x();"}, 2, 10},
      {"comment opened", 2, 1, {"/* x"}, 2, 3},
      {"lines inserted", 5, 1, {"in", "in", "in"}, 5, 12},
      {"lines removed", 1, 2, {}, 1, 8},
      {"comment closed early", 5, 1, {"*/"}, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineStates states;
    storeAll(states, "javascript", doc);
    ASSERT_EQ(states.known(), 10);
    std::vector<QString> edited = doc;
    edited.erase(edited.begin() + c.line, edited.begin() + c.line + c.removed);
    edited.insert(edited.begin() + c.line, c.inserted.begin(), c.inserted.end());
    states.applyLineEdit(c.line, c.removed, int64_t(c.inserted.size()));
    EXPECT_EQ(states.known(), c.knownAfterEdit);
    // Recompute only the new lines (or the first line after a removal).
    std::vector<QString> part(edited.begin(), edited.begin() + c.line + std::max<int64_t>(1, c.inserted.size()));
    storeAll(states, "javascript", part, c.line);
    EXPECT_EQ(states.known(), c.knownAfterFirstLine);
    // Whatever was revalidated equals a fresh pass over the edited document.
    LineStates fresh;
    storeAll(fresh, "javascript", edited);
    for (int64_t l = 0; l < states.known(); ++l) EXPECT_EQ(*states.entry(l + 1), *fresh.entry(l + 1)) << l;
  }
}

TEST(HighlightLineStates, TruncateForgetsTheLinesBelow) {
  LineStates states;
  storeAll(states, "yaml", {"a: |", "  x", "b: 1"});
  states.truncate(1);
  EXPECT_EQ(states.known(), 1);
  EXPECT_TRUE(states.entry(1).has_value());
  EXPECT_FALSE(states.entry(2).has_value());
  EXPECT_FALSE(states.matches(1, LineStates::hashOf("  x")));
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
  // The block's line is a string because of the line above it.
  CodeParagraph p = h->buildHighlightedParagraph(doc.lines[2], paragraphStyle(), false, tk::kInfinity);
  EXPECT_EQ(colourOf(p->text().children, doc.lines[2]), tk::Color::fromARGB32(0xFF50A14F));
  // Typing on a line: its entry state is known, so the next batch is done at once.
  doc.lines[3] = QStringLiteral("c: 3");
  rt::Future<void> typed = h->preHighlightLines(linesIn(0, 4), doc.textOf());
  EXPECT_TRUE(typed.isDone());
  EXPECT_TRUE(h->hasLineSpan(doc.lines[3]));
}

TEST(SyntaxHighlighter, OneTextUnderTwoStatesIsTwoEntries) {
  rt::TestLoop loop;
  Doc doc{{"/*", "run(x);", "*/", "run(x);"}};
  auto h = highlighter("javascript");
  h->preHighlightLines(linesIn(0, 4), doc.textOf());
  loop.waitForWorkers();
  loop.runUntilIdle();
  auto inside = h->lineSpanAt(1, doc.lines[1]);
  auto outside = h->lineSpanAt(3, doc.lines[3]);
  ASSERT_TRUE(inside && outside);
  EXPECT_EQ(colourOf(*inside, QStringLiteral("run(x);")), tk::Color::fromARGB32(0xFFA0A1A7));
  EXPECT_EQ(colourOf(*outside, QStringLiteral("run")), tk::Color::fromARGB32(0xFF4078F2));
}

// The batch's styled lines are kept (a text styled from its entry state stays right), its
// states are not (the edit made those below it stale).
TEST(SyntaxHighlighter, AnEditWhileABatchRunsKeepsItsLinesButNotItsStates) {
  rt::TestLoop loop;
  Doc doc{{"a: 1", "b: 2"}};
  auto h = highlighter("yaml");
  rt::Future<void> batch = h->preHighlightLines(linesIn(0, 2), doc.textOf());
  uint64_t before = h->version();
  doc.lines[0] = QStringLiteral("a: 10");
  h->applyLineEdit(0, 1, 1);
  EXPECT_GT(h->version(), before);
  loop.waitForWorkers();
  loop.runUntilIdle();
  EXPECT_TRUE(batch.isDone());
  EXPECT_FALSE(batch.hasError());
  EXPECT_EQ(h->cachedLines(), 2);
  EXPECT_EQ(h->lineStates().known(), 0);
  EXPECT_TRUE(h->warmed());
  // The next paint asks again: the states are followed anew and only the edited text is new.
  rt::Future<void> again = h->preHighlightLines(linesIn(0, 2), doc.textOf());
  loop.waitForWorkers();
  loop.runUntilIdle();
  EXPECT_TRUE(again.isDone());
  EXPECT_EQ(h->lineStates().known(), 2);
  EXPECT_TRUE(h->hasLineSpan(QStringLiteral("a: 10")));
  EXPECT_TRUE(h->hasLineSpan(QStringLiteral("b: 2")));
  EXPECT_EQ(h->cachedLines(), 3);
}

TEST(SyntaxHighlighter, AChangeNobodyReportedIsCaughtInView) {
  rt::TestLoop loop;
  Doc doc{{"/* a", "b */", "c();"}};
  auto h = highlighter("javascript");
  h->preHighlightLines(linesIn(0, 3), doc.textOf());
  loop.waitForWorkers();
  loop.runUntilIdle();
  ASSERT_EQ(h->lineStates().known(), 3);
  doc.lines[1] = QStringLiteral("b");  // the comment now goes on over line 2
  uint64_t before = h->version();
  h->preHighlightLines(linesIn(0, 3), doc.textOf());
  EXPECT_GT(h->version(), before);
  loop.waitForWorkers();
  loop.runUntilIdle();
  auto spans = h->lineSpanAt(2, doc.lines[2]);
  ASSERT_TRUE(spans.has_value());
  EXPECT_EQ(colourOf(*spans, QStringLiteral("c();")), tk::Color::fromARGB32(0xFFA0A1A7));
}

TEST(SyntaxHighlighter, FarLinesWaitForTheStatesAboveThemInChunks) {
  rt::TestLoop loop;
  Doc doc;
  for (int i = 0; i < 45000; ++i) doc.lines.push_back(QStringLiteral("key%1: value").arg(i));
  auto h = highlighter("yaml");
  std::vector<int64_t> view = linesIn(44990, 45000);
  int batches = 0;
  int64_t known = 0;
  while (!h->hasLineSpan(doc.lines[44995]) && batches < 100) {
    h->preHighlightLines(view, doc.textOf());
    loop.waitForWorkers();
    loop.runUntilIdle();
    ++batches;
    // Each batch moves the known states on, by at most its share of lines.
    EXPECT_GT(h->lineStates().known(), known);
    EXPECT_LE(h->lineStates().known() - known, SyntaxHighlighter::kCatchUpLines);
    known = h->lineStates().known();
  }
  EXPECT_GE(batches, 3);
  EXPECT_EQ(h->lineStates().known(), 45000);
}

// A grammar that fails on a line leaves that line in the base style, on the UI thread and in a
// batch alike, and the lines after it go on from the state before it.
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
  Doc doc{{"bad: one", "good: two"}};
  rt::Future<void> batch = h.preHighlightLines(linesIn(0, 2), doc.textOf());
  loop.waitForWorkers();
  loop.runUntilIdle();
  EXPECT_FALSE(batch.hasError());
  auto good = h.lineSpanAt(1, doc.lines[1]);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(colourOf(*good, QStringLiteral("good:")), tk::Color::fromARGB32(0xFF986801));
}

TEST(SyntaxHighlighter, FactoryKnowsTheFiveLanguages) {
  LineHighlighterFactory factory = syntaxHighlighterFactory();
  for (const char* language : {"yaml", "javascript", "json", "ini", "xml"})
    EXPECT_NE(factory({}, kTheme, QString::fromLatin1(language)), nullptr) << language;
  EXPECT_EQ(factory({}, kTheme, QStringLiteral("text")), nullptr);
}

}  // namespace
}  // namespace scrivane
