// Completion runs and snippets: the trigger and its pause, word completion, a source's
// request, moving and accepting suggestions, the snippet syntax and walking its stops.
#include "scrivane/controller/snippet_expansion.h"
#include "tests/scrivane/editor_fixture.h"

using namespace scrivane;

namespace {

// Gives an empty list both for no list and for a list without entries, so tests that must tell the
// two apart ask suggestions() directly.
QStringList labels(const std::optional<QList<ScrivaneSuggestion>>& list) {
  QStringList out;
  if (list)
    for (const auto& s : *list) out << s.label;
  return out;
}

class CompletionTest : public test::ControllerTest {
 protected:
  // Puts the caret at the end of `text` and asks for completion as typing would.
  void wantAt(int offset) {
    // The caret moves first because a selection change clears the wish for completion; set the
    // other way round, the flag would be gone before the listeners are notified.
    caret(offset);
    c->setCompletionWanted(true);
    c->notifyListeners();
  }
  void runTimer() {
    // 200 ms is the whole pause before a request. The predicate that follows is never true, so the
    // helper also serves tests that expect no list to appear.
    advance(200);
    settle([&] { return false; }, 50);
  }
};

// The caret at 13 ends the prefix "fo", which starts at 11. Both longer words are offered, but not
// the prefix itself. Accepting index 1 replaces 11 to 13 with "foobar", so the caret lands at 11 +
// 6 = 17.
TEST_F(CompletionTest, WordsOfTheDocumentAfterAPause) {
  setText(QStringLiteral("foo foobar fo"));
  c->wordCompletion = true;
  wantAt(13);
  // One millisecond short of the pause there must be no list yet; the next step completes it.
  advance(199);
  EXPECT_FALSE(c->suggestions());
  advance(1);
  // The words come from the native library's asynchronous extraction.
  EXPECT_TRUE(settle([&] { return c->suggestions().has_value(); }));
  EXPECT_EQ(labels(c->suggestions()), (QStringList{"foo", "foobar"}));
  EXPECT_EQ(c->selectedSuggestion(), std::optional<int>(0));
  c->acceptSuggestion(1);
  EXPECT_EQ(c->text(), QStringLiteral("foo foobar foobar"));
  EXPECT_EQ(c->selection().extentOffset, 17);
  EXPECT_FALSE(c->suggestions());
}

TEST_F(CompletionTest, NoWordNoListAndNotWantedHides) {
  setText(QStringLiteral("x 7ab foo"));
  c->wordCompletion = true;
  // Offset 5 is just after "7ab", offset 8 is inside "foo" (6 to 9), and 99 is clamped to the
  // document's end at 9, which gives the whole word.
  EXPECT_EQ(c->getCurrentWordPrefixAt(5), QString());  // starts with a digit
  EXPECT_EQ(c->getCurrentWordPrefixAt(8), QStringLiteral("fo"));
  EXPECT_EQ(c->getCurrentWordPrefixAt(0), QString());
  EXPECT_EQ(c->getCurrentWordPrefixAt(99), QStringLiteral("foo"));
  wantAt(5);
  runTimer();
  EXPECT_FALSE(c->suggestions());
  // Offset 8 does have a prefix, "fo", so only the cleared wish can keep the list away here.
  caret(8);  // a selection change clears the wish
  c->notifyListeners();
  runTimer();
  EXPECT_FALSE(c->suggestions());
}

TEST_F(CompletionTest, ASourceGetsTheRequestAndItsAnswerIsShown) {
  setText(QStringLiteral("top:\n  na"));
  std::optional<ScrivaneCompletionRequest> seen;
  c->completionSource = [&](const ScrivaneCompletionRequest& r) -> std::optional<ScrivaneCompletion> {
    seen = r;
    return ScrivaneCompletion{QStringLiteral("na"),
                              {{"name", QStringLiteral("key"), std::nullopt}, {"nat", std::nullopt, std::nullopt},
                               {"nap", std::nullopt, std::nullopt}}};
  };
  // Taken before the insertion, so that editedLinesSince has exactly one edit to report from this
  // version on; asked from the current version it reports none.
  const int before = c->version();
  c->replaceRange(0, 0, QStringLiteral("# head\n"));
  wantAt(16);
  runTimer();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->line, 2);
  EXPECT_EQ(seen->lineText, QStringLiteral("  na"));
  EXPECT_EQ(seen->column, 4);
  EXPECT_EQ(seen->textBeforeCaret(), QStringLiteral("  na"));
  EXPECT_EQ(seen->lines->size(), 3);
  EXPECT_EQ(seen->lines->at(0), QStringLiteral("# head"));
  EXPECT_EQ(seen->version, c->version());
  EXPECT_EQ(seen->editedLinesSince(before), (LineEdit{1, 0, 0}));
  EXPECT_FALSE(seen->editedLinesSince(c->version()));
  EXPECT_EQ(labels(c->suggestions()), (QStringList{"name", "nat", "nap"}));

  // The steps run in sequence from index 0 and wrap round the three entries: 0 - 1 gives 2, 2 + 1
  // gives 0, then 1, then 1 + 5 = 6 gives 0, and 0 - 4 gives 2.
  struct Move {
    int delta;
    int expected;
  } moves[] = {{-1, 2}, {1, 0}, {1, 1}, {5, 0}, {-4, 2}};
  for (auto [delta, expected] : moves) {
    c->moveSuggestionSelection(delta);
    EXPECT_EQ(c->selectedSuggestion(), std::optional<int>(expected)) << delta;
  }
  // Index 99 is clamped to 2, "nap". Only the prefix "na" is replaced, so the two spaces of
  // indentation stay.
  c->acceptSuggestion(99);  // the nearest valid index
  EXPECT_EQ(c->getLineText(2), QStringLiteral("  nap"));
}

TEST_F(CompletionTest, WithoutASelectedIndexUpPicksTheLast) {
  setText(QStringLiteral("a"));
  c->completionSource = [](const ScrivaneCompletionRequest&) -> std::optional<ScrivaneCompletion> {
    return ScrivaneCompletion{QString(), {{"x", {}, {}}, {"y", {}, {}}, {"z", {}, {}}}};
  };
  wantAt(1);
  runTimer();
  // Clears the index while the list is still shown, a state that differs from index 0: there,
  // moving up would reach the last entry by wrapping.
  c->selectedSuggestionNotifier().setValue(std::nullopt);
  c->moveSuggestionSelection(-1);
  EXPECT_EQ(c->selectedSuggestion(), std::optional<int>(2));
}

// Stops are start and end offsets in the expanded text, in visiting order, with the final stop
// last. Without $0 the final stop is the end of the text. Numbered stops are sorted, so $1 at 6
// comes before $2 at 0, and a repeated $1 adds no second stop. A nested placeholder lies inside
// its outer one: 4 to 6 within 0 to 6. Malformed markers stay as literal text, and a backslash
// before an ordinary letter is kept.
TEST(SnippetSyntax, Expansion) {
  struct Case {
    const char* body;
    const char* text;
    std::vector<std::pair<int, int>> stops;
  } cases[] = {
      {"name($1, ${2:value})$0", "name(, value)", {{5, 5}, {7, 12}, {13, 13}}},
      {"plain", "plain", {{5, 5}}},
      {"a\\$1 \\} \\\\ \\x", "a$1 } \\ \\x", {{10, 10}}},
      {"${1:out ${2:in}}!", "out in!", {{0, 6}, {4, 6}, {7, 7}}},
      {"$2 then $1 again $1", " then  again ", {{6, 6}, {0, 0}, {13, 13}}},
      {"${x} $ ${3 ${4:open", "${x} $ ${3 ${4:open", {{19, 19}}},
      {"{\n\t$0\n}", "{\n    \t  \n    }", {{8, 8}}},
  };
  for (const auto& k : cases) {
    // The second argument indents each line after the first and the third replaces a tab. In the
    // last case the stop is therefore at 2 + 4 + 2 = 8.
    const auto e = expandSnippet(QString::fromUtf8(k.body), QStringLiteral("    "), QStringLiteral("  "));
    // The tab in the last expected text only separates the indentation from the expanded tab for
    // the reader; it is removed before comparing.
    EXPECT_EQ(e.text, QString::fromUtf8(k.text).replace(QStringLiteral("\t"), QString())) << k.body;
    EXPECT_EQ(e.stops, k.stops) << k.body;
  }
  // The emoji takes two UTF-16 units but counts as one character, so the stop after it is at 1,
  // not 2.
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  EXPECT_EQ(expandSnippet(emoji + QStringLiteral("$1"), {}, {}).stops.front(), std::make_pair(1, 1));
}

class SnippetTest : public test::ControllerTest {};

TEST_F(SnippetTest, WalkingTheStops) {
  setText(QStringLiteral("0123456789"));
  caret(10);
  // Stops are relative to the insertion point: the first is at 10 + 5 = 15, the placeholder spans
  // 17 to 22 and the final stop is at 23. Reaching the final stop ends snippet mode, so one more
  // step returns false.
  c->insertSnippet(ScrivaneSnippet{QStringLiteral("name($1, ${2:value})$0")}, 10);
  EXPECT_EQ(c->text(), QStringLiteral("0123456789name(, value)"));
  EXPECT_EQ(c->selection().start(), 15);
  EXPECT_TRUE(c->selection().isCollapsed());
  EXPECT_TRUE(c->inSnippetMode());
  EXPECT_TRUE(c->nextSnippetStop());
  EXPECT_EQ(c->documentSubstring(c->selection().start(), c->selection().end()), QStringLiteral("value"));
  EXPECT_TRUE(c->nextSnippetStop());
  EXPECT_EQ(c->selection().extentOffset, 23);
  EXPECT_FALSE(c->inSnippetMode());
  EXPECT_FALSE(c->nextSnippetStop());
}

TEST_F(SnippetTest, TypingInsideAStopMovesTheLaterOnes) {
  setText(QString());
  c->insertSnippet(ScrivaneSnippet{QStringLiteral("f(${1:a}, ${2:b})")}, 0);
  ASSERT_EQ(c->selection().start(), 2);
  ASSERT_EQ(c->selection().end(), 3);
  // The replacement is three characters longer than the placeholder, so the second stop must move
  // from 5..6 to 8..9 for the next step to select "b".
  c->replaceRange(2, 3, QStringLiteral("long"));  // typed over the placeholder
  EXPECT_EQ(c->text(), QStringLiteral("f(long, b)"));
  EXPECT_TRUE(c->nextSnippetStop());
  EXPECT_EQ(c->documentSubstring(c->selection().start(), c->selection().end()), QStringLiteral("b"));
  // Typing elsewhere ends snippet mode.
  c->replaceRange(0, 0, QStringLiteral("!"));
  EXPECT_FALSE(c->inSnippetMode());
}

TEST_F(SnippetTest, SingleStopsIndentsAndReadOnly) {
  setText(QStringLiteral("    "));
  c->useSpaces = true;
  c->tabSize = 2;
  // The new line takes the four spaces of the line it is inserted on plus two for the tab, which
  // makes the text 4 + 2 + 1 + 6 + 1 = 14 long. With nothing but the final stop there is nothing
  // to walk, so snippet mode is not entered.
  c->insertSnippet(ScrivaneSnippet{QStringLiteral("a:\n\tb")}, 4);
  EXPECT_EQ(c->text(), QStringLiteral("    a:\n      b"));
  EXPECT_EQ(c->selection().extentOffset, 14);
  EXPECT_FALSE(c->inSnippetMode());
  c->readOnly = true;
  c->insertSnippet(ScrivaneSnippet{QStringLiteral("zzz")}, 0);
  EXPECT_EQ(c->length(), 14);
}

TEST_F(SnippetTest, AcceptingASnippetSuggestionExpandsIt) {
  setText(QStringLiteral("pr"));
  c->completionSource = [](const ScrivaneCompletionRequest&) -> std::optional<ScrivaneCompletion> {
    return ScrivaneCompletion{QStringLiteral("pr"), {{"proxies", {}, ScrivaneSnippet{QStringLiteral("proxies:\n  - $1")}}}};
  };
  caret(2);
  c->setCompletionWanted(true);
  c->notifyListeners();
  // The source answers directly, so advancing the clock is enough here; word completion has to
  // settle as well.
  advance(200);
  ASSERT_TRUE(c->suggestions());
  c->acceptSuggestion();
  // The typed "pr" is replaced by the expansion, not left in front of it. The stop lies at its
  // end, 8 + 1 + 4 = 13.
  EXPECT_EQ(c->text(), QStringLiteral("proxies:\n  - "));
  EXPECT_EQ(c->selection().extentOffset, 13);
}

}  // namespace
