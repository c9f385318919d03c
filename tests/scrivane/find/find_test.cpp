// Find and replace over a real controller and native rope: the match at the caret, tracking
// matches through edits, the debounced re-search, background searches and replacing.
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/document.h"
#include "scrivane/find.h"
#include "tests/scrivane/editor_fixture.h"
#include <QStringList>
#include <gtest/gtest.h>

using namespace scrivane;

namespace {

// Drives a FindController over a live ScrivaneController and checks which matches it reports,
// which one is current, and how both change as text is edited, replaced or searched in the
// background. A test loads text, opens the panel, acts, then compares offsets written by
// describe() as "start-end" pairs. Offsets count characters of the whole document, line breaks
// included. loop.advance moves time on for the delayed re-search, while settle and await wait for
// background work. The finder is built on the controller, so it must go first.
QString describe(const QList<qint32>& pairs) {
  QStringList parts;
  for (qsizetype k = 0; k + 1 < pairs.size(); k += 2) parts << QStringLiteral("%1-%2").arg(pairs[k]).arg(pairs[k + 1]);
  return parts.join(QLatin1Char(' '));
}

class FindTest : public test::NativeTest {
 protected:
  void SetUp() override {
    controller = std::make_unique<ScrivaneController>();
    finder = std::make_unique<FindController>(*controller);
  }
  // Between dispose and reset, a condition that is never true makes settle run out its limit, so
  // late background answers can arrive while the finder still exists. The null check is for a test
  // that has already reset it.
  void TearDown() override {
    if (finder) finder->dispose();
    settle([] { return false; }, 20);
    finder.reset();
    controller->dispose();
  }

  // The source document is disposed right after loading, so the tests work on what the controller
  // holds. The finder keeps its query and options, which matters when a table loads several texts.
  void setText(const QString& text) {
    auto document = documentOf(text);
    controller->load(*document);
    document->dispose();
  }
  // Opens the panel and searches without moving the caret.
  void open(const QString& query, bool regex = false) {
    // The mode comes before the query: set after find(), the search would run in whatever mode an
    // earlier call had left.
    finder->setRegex(regex);
    finder->setActive(true);
    finder->find(query, false);
  }
  // Each read also checks that the controller's highlights hold the same pairs, so tests that
  // compare offsets cover publishing too. A mismatch is recorded and the test goes on.
  QString matches() const {
    EXPECT_EQ(controller->searchHighlights().pairs(), finder->matchOffsets()) << "highlights not published";
    return describe(finder->matchOffsets());
  }

  std::unique_ptr<ScrivaneController> controller;
  std::unique_ptr<FindController> finder;
};

// ---- The current match ---------------------------------------------------------------------------

TEST_F(FindTest, CurrentMatchIsTheFirstAtOrAfterTheCaret) {
  struct Row {
    int caret;
    int index;
  };
  // Matches start at 1, 3 and 5. Caret 1 still takes the match starting there, caret 2 moves on to
  // 3, and caret 6, past the last start, wraps to index 0.
  for (Row row : {Row{0, 0}, Row{1, 0}, Row{2, 1}, Row{5, 2}, Row{6, 0}}) {
    SCOPED_TRACE(row.caret);
    setText(QStringLiteral("xaxaxa"));
    controller->setSelection(tk::TextSelection::collapsed(row.caret));
    open(QStringLiteral("a"));
    EXPECT_EQ(matches(), QStringLiteral("1-2 3-4 5-6"));
    EXPECT_EQ(finder->currentMatchIndex(), row.index);
    EXPECT_EQ(controller->searchHighlights().currentIndex(), row.index);
    EXPECT_EQ(controller->selection().start(), row.caret) << "a search without scrolling keeps the caret";
  }
}

TEST_F(FindTest, FindWithScrollSelectsTheMatchWithoutAView) {
  setText(QStringLiteral("one\ntwo\none"));
  // The caret is inside the first "one" (0-3), so the match at 8 becomes current. The caret lands
  // collapsed on its start, not as a selection over the word.
  controller->setSelection(tk::TextSelection::collapsed(2));
  finder->setActive(true);
  finder->find(QStringLiteral("one"));
  EXPECT_EQ(finder->currentMatchIndex(), 1);
  EXPECT_EQ(controller->selection(), tk::TextSelection::collapsed(8));
}

TEST_F(FindTest, TypingAndOptionsSearchAgain) {
  setText(QStringLiteral("One one\none"));
  controller->setSelection(tk::TextSelection::collapsed(1));
  int notified = 0;
  finder->addListener([&] { ++notified; });
  finder->show();
  EXPECT_TRUE(finder->isActive());
  EXPECT_FALSE(finder->isReplaceMode());
  finder->findInputController().setText(QStringLiteral("one"));  // typing scrolls to the match
  EXPECT_EQ(matches(), QStringLiteral("0-3 4-7 8-11"));
  EXPECT_EQ(controller->selection(), tk::TextSelection::collapsed(4));
  finder->toggleCaseSensitive();
  EXPECT_EQ(matches(), QStringLiteral("4-7 8-11"));
  EXPECT_EQ(controller->selection(), tk::TextSelection::collapsed(4)) << "options search without scrolling";
  finder->toggleRegex();
  // Case sensitivity is still on from the toggle above, so "^o" passes over the capital at 0 and
  // finds the line start at 8.
  finder->findInputController().setText(QStringLiteral("^o"));
  EXPECT_EQ(matches(), QStringLiteral("8-9"));
  notified = 0;
  finder->setReplaceMode(false);  // unchanged: no notification
  EXPECT_EQ(notified, 0);
  finder->show(true);
  EXPECT_TRUE(finder->isReplaceMode());
  EXPECT_EQ(notified, 1);
  finder->hide();
  EXPECT_FALSE(finder->isReplaceMode());
  EXPECT_FALSE(finder->isActive());
  EXPECT_EQ(finder->matchCount(), 0);
}

TEST_F(FindTest, NextAndPreviousWrapAround) {
  setText(QStringLiteral("a-a-a"));
  open(QStringLiteral("a"));
  ASSERT_EQ(finder->matchCount(), 3);
  finder->previous();
  EXPECT_EQ(finder->currentMatchIndex(), 2);
  EXPECT_EQ(controller->selection(), tk::TextSelection::collapsed(4));
  finder->next();
  EXPECT_EQ(finder->currentMatchIndex(), 0);
  finder->next();
  finder->next();
  finder->next();
  EXPECT_EQ(finder->currentMatchIndex(), 0);
  EXPECT_EQ(controller->searchHighlights().currentIndex(), 0);
}

TEST_F(FindTest, QueriesAsRegularExpressionsAndLiterally) {
  struct Row {
    const char* query;
    bool regex;
    bool caseSensitive;
    const char* expected;
  };
  // The line break sits at 9 and "$x" fills 10-12. As a regular expression "(" is invalid and
  // gives no matches, while read literally it finds both brackets.
  setText(QStringLiteral("f(a) F(b)\n$x"));
  for (Row row : {Row{"(", true, false, ""}, Row{"(", false, false, "1-2 6-7"}, Row{"f(", false, false, "0-2 5-7"},
                  Row{"f(", false, true, "0-2"}, Row{"\\w\\(", true, false, "0-2 5-7"}, Row{"^", true, false, "0-0 10-10"},
                  Row{"$x", false, false, "10-12"}, Row{"$", true, false, "9-9 12-12"}}) {
    SCOPED_TRACE(row.query);
    finder->setCaseSensitive(row.caseSensitive);
    open(QString::fromLatin1(row.query), row.regex);
    EXPECT_EQ(matches(), QString::fromLatin1(row.expected));
  }
}

// A pattern that backtracks without end stops at the search limits and counts as invalid.
TEST_F(FindTest, RunawayPatternGivesNoMatches) {
  // Two equal alternatives allow about 2^60 ways through 60 letters before the "b" rules out a
  // match. The second line, "aaa", would match by itself, so the empty result shows that reaching
  // a limit discards the whole search.
  setText(QString(60, QLatin1Char('a')) + QStringLiteral("b\naaa"));
  open(QStringLiteral("^(a|a)*$"), true);
  EXPECT_EQ(matches(), QString());
  controller->replaceRange(0, 0, QStringLiteral("a"));  // the line re-search keeps what it had
  EXPECT_EQ(matches(), QString());
  open(QStringLiteral("^a+$"), true);
  EXPECT_EQ(matches(), QStringLiteral("63-66"));
}

TEST_F(FindTest, MatchesCountCharactersBeyondTheBasicPlane) {
  // An emoji takes two UTF-16 units but counts as one offset, so "a" is at 1 and 3. Counting units
  // would give 2-3 and 5-6.
  setText(QStringLiteral("\U0001F600a\U0001F600a"));
  open(QStringLiteral("a"));
  EXPECT_EQ(matches(), QStringLiteral("1-2 3-4"));
  // Empty matches never fall between the halves of a pair, so replacing keeps the emoji.
  open(QStringLiteral("x*"), true);
  EXPECT_EQ(matches(), QStringLiteral("0-0 1-1 2-2 3-3 4-4"));
  finder->replaceInputController().setText(QStringLiteral("-"));
  await(finder->replaceAll());
  EXPECT_EQ(controller->text(), QStringLiteral("-\U0001F600-a-\U0001F600-a-"));
}

// ---- Tracking through edits ----------------------------------------------------------------------

TEST_F(FindTest, MatchesFollowEdits) {
  struct Row {
    const char* text;
    const char* query;
    bool regex;
    int start, end;
    const char* inserted;
    const char* expected;
  };
  // Equal bounds insert and an empty string deletes. In the first row, removing offset 5 turns the
  // second "abc" into "ac", and the third match moves from 8 to 7.
  const Row rows[] = {
      {"abc abc abc", "abc", false, 5, 6, "", "0-3 7-10"},           // a match broken by a deletion
      {"x\nabc\nabc", "abc", false, 0, 0, "new\n", "6-9 10-13"},      // shifted by a line above
      {"ab ab", "abc", false, 2, 2, "c", "0-3"},                     // a new match typed
      {"ab\nab", "b", false, 3, 3, "b", "1-2 3-4 5-6"},              // only the edited line re-searched
      {"aXa\nb", "a", false, 1, 2, "", "0-1 1-2"},                   // matches meeting at the edit
      {"Foo foo", "foo", false, 0, 0, "FOO ", "0-3 4-7 8-11"},       // case-insensitive by default
      {"a\nb\na", "a", false, 1, 3, "", "0-1 2-3"},                  // lines joined
      {"ab\ncd", "^", true, 0, 0, "\n", "0-0 1-1 4-4"},              // empty matches
      {"aa\naa", "a", false, 4, 5, "", "0-1 1-2 3-4"},               // end of the last line
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " / " + row.query);
    setText(QString::fromLatin1(row.text));
    open(QString::fromLatin1(row.query), row.regex);
    // The loop is not advanced before the check, so the offsets have to come from the immediate
    // tracking, not from the delayed full search.
    controller->replaceRange(row.start, row.end, QString::fromLatin1(row.inserted));
    EXPECT_EQ(matches(), QString::fromLatin1(row.expected));
  }
}

TEST_F(FindTest, ClosedPanelTracksNothingAndClearsHighlights) {
  setText(QStringLiteral("a b a"));
  controller->setSelection(tk::TextSelection::collapsed(2));
  open(QStringLiteral("a"));
  EXPECT_EQ(matches(), QStringLiteral("0-1 4-5"));
  finder->hide();
  EXPECT_TRUE(controller->searchHighlights().isEmpty());
  EXPECT_EQ(finder->currentMatchIndex(), -1);
  // The text becomes "aa b a" with the caret at 1, behind the inserted letter. Nothing is tracked
  // while closed, so show() has to search again with the kept query.
  controller->replaceRange(0, 0, QStringLiteral("a"));
  EXPECT_EQ(matches(), QString());
  finder->show();
  EXPECT_EQ(matches(), QStringLiteral("0-1 1-2 5-6"));
  EXPECT_EQ(controller->selection(), tk::TextSelection::collapsed(1)) << "reopening keeps the caret";
}

TEST_F(FindTest, RegularExpressionsAcrossLinesWaitForTheFullResearch) {
  setText(QStringLiteral("a\nb\nc"));
  open(QStringLiteral("a\\nb+"), true);
  EXPECT_EQ(matches(), QStringLiteral("0-3"));
  // The edit touches the second line, and this pattern cannot match inside one line. The broken
  // match goes at once and returns with the full search.
  controller->replaceRange(2, 3, QStringLiteral("bb"));
  EXPECT_EQ(matches(), QString()) << "the line alone holds no match";
  loop.advance(299);
  EXPECT_EQ(matches(), QString());
  // This edit is on another line and still puts the deadline back: 598 ms after the first edit
  // nothing is found, and the search comes 300 ms after the second.
  controller->replaceRange(5, 5, QStringLiteral("c"));  // a later edit restarts the wait
  loop.advance(299);
  EXPECT_EQ(matches(), QString());
  loop.advance(1);
  EXPECT_EQ(matches(), QStringLiteral("0-4"));
}

TEST_F(FindTest, PasteOverTwoThousandLineBreaksSearchesEverything) {
  struct Row {
    int breaks;
    bool foundAtOnce;
  };
  // With 2000 breaks the edited lines are searched singly, which cannot find a match across lines,
  // so the result waits for the delay. One break more searches the whole text at once.
  for (Row row : {Row{2000, false}, Row{2001, true}}) {
    SCOPED_TRACE(row.breaks);
    setText(QStringLiteral("A\nB"));
    open(QStringLiteral("A\\n(?:x\\n)*B"), true);
    EXPECT_EQ(matches(), QStringLiteral("0-3"));
    QString paste;
    for (int i = 0; i < row.breaks; ++i) paste += QStringLiteral("x\n");
    controller->replaceRange(2, 2, paste);
    // Three characters plus two for each pasted "x\n" make 4003 and 4005.
    const QString whole = QStringLiteral("0-%1").arg(controller->length());
    EXPECT_EQ(matches(), row.foundAtOnce ? whole : QString());
    loop.advance(FindController::kResearchDelayMs);
    EXPECT_EQ(matches(), whole);
  }
}

// ---- Replacing -----------------------------------------------------------------------------------

TEST_F(FindTest, ReplaceMovesToTheNextMatch) {
  setText(QStringLiteral("a a a"));
  open(QStringLiteral("a"));
  finder->replaceInputController().setText(QStringLiteral("bb"));
  finder->replace();
  EXPECT_EQ(controller->text(), QStringLiteral("bb a a"));
  EXPECT_EQ(matches(), QStringLiteral("3-4 5-6"));
  EXPECT_EQ(finder->currentMatchIndex(), 0);
  finder->replace();
  finder->replace();
  EXPECT_EQ(controller->text(), QStringLiteral("bb bb bb"));
  EXPECT_EQ(finder->currentMatchIndex(), -1);
  finder->replace();  // nothing left
  EXPECT_EQ(controller->text(), QStringLiteral("bb bb bb"));
}

TEST_F(FindTest, ReplacingEmptyMatchesNeverRepeatsAPlace) {
  struct Row {
    const char* pattern;
    const char* afterOne;
    const char* afterTwo;
  };
  // After "x" goes in at the end of a line, the caret stands on that line's new empty match.
  for (Row row : {Row{"^", "xab\ncd", "xab\nxcd"}, Row{"$", "abx\ncd", "abx\ncdx"}}) {
    SCOPED_TRACE(row.pattern);
    setText(QStringLiteral("ab\ncd"));
    controller->setSelection(tk::TextSelection::collapsed(0));
    open(QString::fromLatin1(row.pattern), true);
    finder->replaceInputController().setText(QStringLiteral("x"));
    finder->replace();
    EXPECT_EQ(controller->text(), QString::fromLatin1(row.afterOne));
    // Index 1 is the other line. For "$" the matches are now 3-3 and 6-6 with the caret at 3, so
    // taking the first match at or after the caret would put a second "x" on the same line.
    EXPECT_EQ(finder->currentMatchIndex(), 1);
    finder->replace();
    EXPECT_EQ(controller->text(), QString::fromLatin1(row.afterTwo));
  }

  // An empty replacement at an empty match leaves the text unchanged, yet the current match must
  // advance, or repeated calls would stay on the first line.
  setText(QStringLiteral("ab\ncd"));
  controller->setSelection(tk::TextSelection::collapsed(0));
  open(QStringLiteral("^"), true);
  finder->replaceInputController().setText(QString());
  finder->replace();
  EXPECT_EQ(controller->text(), QStringLiteral("ab\ncd"));
  EXPECT_EQ(finder->currentMatchIndex(), 1);
}

TEST_F(FindTest, ReplaceAllTakesTheReplacementLiterally) {
  setText(QStringLiteral("a1 a2\nA3"));
  open(QStringLiteral("a(\\d)"), true);
  // Both "$1" and "$&" have a meaning in JavaScript replacements; here they must go in as plain
  // characters.
  finder->replaceInputController().setText(QStringLiteral("$1$&"));
  await(finder->replaceAll());
  EXPECT_EQ(controller->text(), QStringLiteral("$1$& $1$&\n$1$&"));
  EXPECT_EQ(matches(), QString());
}

// ---- Large documents -----------------------------------------------------------------------------

// `chars` characters: "a" every 1000, "-" elsewhere, no line breaks.
QString large(int chars) {
  QString s(chars, QLatin1Char('-'));
  for (int i = 0; i < chars; i += 1000) s[i] = QLatin1Char('a');
  return s;
}

TEST_F(FindTest, LargeDocumentsAreSearchedInTheBackground) {
  struct Row {
    int chars;
    bool background;
  };
  // Both sizes have their last "a" at 131000 and so 132 matches; the rows differ in where the
  // search runs. The smaller text has its count as soon as find() returns.
  for (Row row : {Row{131071, false}, Row{131072, true}}) {
    SCOPED_TRACE(row.chars);
    setText(large(row.chars));
    open(QStringLiteral("a"));
    EXPECT_EQ(finder->isSearchingInBackground(), row.background);
    EXPECT_EQ(finder->matchCount(), row.background ? 0 : 132);
    ASSERT_TRUE(settle([&] { return !finder->isSearchingInBackground(); }));
    EXPECT_EQ(finder->matchCount(), 132);
    EXPECT_EQ(controller->searchHighlights().size(), 132);
  }
}

TEST_F(FindTest, StaleBackgroundAnswersAreDropped) {
  QString text = large(200000);
  // Offset 500 lies between the letters at 0 and 1000, so a late answer for "a" would show up as
  // wrong offsets.
  text[500] = QLatin1Char('b');
  setText(text);
  open(QStringLiteral("a"));
  finder->find(QStringLiteral("b"), false);  // supersedes the search for "a"
  ASSERT_TRUE(settle([&] { return !finder->isSearchingInBackground(); }));
  EXPECT_EQ(matches(), QStringLiteral("500-501"));

  finder->find(QStringLiteral("a"), false);
  controller->replaceRange(0, 0, QStringLiteral("a"));  // the document moves on meanwhile
  EXPECT_TRUE(finder->isSearchingInBackground()) << "a line this long is not searched on the UI thread";
  EXPECT_EQ(finder->matchCount(), 0);
  ASSERT_TRUE(settle([&] { return !finder->isSearchingInBackground(); }));
  EXPECT_EQ(finder->matchCount(), 201);
  EXPECT_EQ(describe(finder->matchOffsets().mid(0, 4)), QStringLiteral("0-1 1-2"));
}

TEST_F(FindTest, BackgroundReplaceAllAndItsStaleResult) {
  setText(large(150000));
  open(QStringLiteral("a"));
  ASSERT_TRUE(settle([&] { return !finder->isSearchingInBackground(); }));
  finder->replaceInputController().setText(QStringLiteral("$1"));
  await(finder->replaceAll());
  // The changed text may be searched again in the background, so the counts are read once that has
  // ended. 150 matches grow from one character to two.
  ASSERT_TRUE(settle([&] { return !finder->isSearchingInBackground(); }));
  EXPECT_EQ(controller->length(), 150000 + 150);
  EXPECT_EQ(controller->documentSubstring(0, 5), QStringLiteral("$1---"));
  EXPECT_EQ(finder->matchCount(), 0);

  setText(large(150000));
  open(QStringLiteral("a"));
  ASSERT_TRUE(settle([&] { return !finder->isSearchingInBackground(); }));
  // Holding a future lets the test edit while the replacement is under way. The future must still
  // complete, but the text keeps the edit and takes none of the replacements.
  auto f = rt::toFuture(finder->replaceAll());
  controller->replaceRange(1, 1, QStringLiteral("z"));  // edited before the result is back
  ASSERT_TRUE(settle([&] { return f.isDone(); }));
  EXPECT_EQ(controller->documentSubstring(0, 3), QStringLiteral("az-"));
  EXPECT_EQ(controller->length(), 150001);
}

TEST_F(FindTest, AnswersAfterDisposeAreDropped) {
  setText(large(140000));
  open(QStringLiteral("a"));
  ASSERT_TRUE(finder->isSearchingInBackground());
  finder->dispose();
  // Waits out the limit so that the pending answer can arrive after dispose, when it must publish
  // nothing.
  settle([] { return false; }, 50);
  EXPECT_TRUE(controller->searchHighlights().isEmpty());
  finder.reset();  // destroyed while nothing is pending
  settle([] { return false; }, 20);
}

}  // namespace
