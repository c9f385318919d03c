// Character offsets against UTF-16 indexes, word characters and the shared text operations.
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"
#include "scrivane/word_chars.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace scrivane;

namespace {

// Runs the text helpers over small tables of inputs and hand-worked results. The offset tests
// convert between character offsets and code unit indexes in both directions, using this emoji
// because the two counts part there. The later tests cover word characters, line breaks, the span
// that turns one text into another, and deltas. The tests share nothing but this constant.
const QString kEmoji = QString::fromUtf16(u"\U0001F600");  // one character, two code units

TEST(TextOffsets, ConvertsAcrossSurrogatePairsAndLoneSurrogates) {
  const QString s = kEmoji + QStringLiteral("a");  // units: H L a
  TextOffsets t(s);
  // Character 1 begins at unit 2, after both halves of the pair. Offsets outside the text are
  // clamped: -1 gives 0 and 9 gives 3, the length in units.
  struct Case {
    int offset, utf16;
  } toUtf16[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 3}, {9, 3}};
  for (auto [offset, utf16] : toUtf16) EXPECT_EQ(t.toUtf16Offset(offset), utf16) << offset;
  // An index between the two halves counts the pair as passed, so 1 and 2 both give 1. Past the
  // end the result stays at the character count, 2.
  struct Back {
    int index, scalar;
  } toScalar[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {7, 2}};
  for (auto [index, scalar] : toScalar) EXPECT_EQ(t.toScalarOffset(index), scalar) << index;
  EXPECT_TRUE(t.isLowSurrogateAt(1));
  EXPECT_FALSE(t.isLowSurrogateAt(0));
  EXPECT_FALSE(t.isLowSurrogateAt(5));
  // One character on from 0 passes both units of the pair; five on from 2 stops at the end, 3.
  EXPECT_EQ(t.utf16After(0, 1), 2);
  EXPECT_EQ(t.utf16After(2, 5), 3);
  EXPECT_EQ(t.scalarSubstring(1), QStringLiteral("a"));
  EXPECT_EQ(t.scalarSubstring(0, 1), kEmoji);

  // A lone high surrogate before a letter and a lone low one are one character each.
  const QString lone = QString(QChar(0xD800)) + QStringLiteral("b") + QChar(0xDC00);
  EXPECT_EQ(TextOffsets(lone).length(), 3);
  EXPECT_EQ(TextOffsets(lone).toUtf16Offset(2), 2);
}

TEST(TextOffsets, ScalarRangesRestartOnDescendingInput) {
  const QString s = QStringLiteral("a") + kEmoji + QStringLiteral("bc") + kEmoji;  // a H L b c H L
  TextOffsets t(s);
  // The result is flat, start and end in turn: units 3 to 5 are "bc", characters 2 to 4, because
  // the emoji before them counts once.
  EXPECT_EQ(t.toScalarRanges({{0, 1}, {3, 5}, {5, 7}}), (QList<int>{0, 1, 2, 4, 4, 5}));
  // The second range lies before the first, so a count carried forward from unit 7 would be wrong
  // for it. Results keep the order of the input.
  EXPECT_EQ(t.toScalarRanges({{5, 7}, {1, 3}}), (QList<int>{4, 5, 1, 2}));
}

TEST(WordChars, RangesAndTheirClass) {
  // A digit may continue a word but not start one, the one kind here where the two answers differ.
  // An accented Latin letter and a lone surrogate are not word characters.
  struct Case {
    char16_t unit;
    bool word, start;
  } cases[] = {
      {u'_', true, true},   {u'7', true, false},  {u'a', true, true},  {u'Z', true, true},
      {0x05D0, true, true}, {0x0627, true, true}, {0x3042, true, true}, {0x30A2, true, true},
      {0x4E2D, true, true}, {0xAC00, true, true}, {0xF900, true, true}, {0x00E9, false, false},
      {u'-', false, false}, {u' ', false, false}, {0xD83D, false, false},
  };
  for (auto c : cases) {
    EXPECT_EQ(isWordChar(c.unit), c.word) << int(c.unit);
    EXPECT_EQ(isWordStartChar(c.unit), c.start) << int(c.unit);
  }
  EXPECT_TRUE(wordCharClass().startsWith(QStringLiteral("\\u0030-\\u0039\\u0041-\\u005a\\u005f-\\u005f")));
  EXPECT_TRUE(wordCharClass().endsWith(QStringLiteral("\\uf900-\\ufaff")));
  // The class means the same as the table when put in brackets (PCRE spells \uXXXX as \x{XXXX}).
  QString pcre = wordCharClass();
  pcre.replace(QRegularExpression(QStringLiteral("\\\\u([0-9a-f]{4})")), QStringLiteral("\\x{\\1}"));
  QRegularExpression re(QStringLiteral("^[") + pcre + QStringLiteral("]$"));
  ASSERT_TRUE(re.isValid());
  for (auto c : cases) EXPECT_EQ(re.match(QString(QChar(c.unit))).hasMatch(), c.word) << int(c.unit);
}

TEST(TextOps, LineBreaksAndCarriageReturnOffsets) {
  EXPECT_EQ(normalizeLineBreaks(QStringLiteral("a\r\nb\rc")), QStringLiteral("a\nb\rc"));
  EXPECT_EQ(normalizeLineBreaks(QStringLiteral("plain")), QStringLiteral("plain"));
  const QString t = QStringLiteral("a\r\nb\r\nc");
  // Only the \r of a \r\n pair counts, and it counts once the index is past it. Index 2 lies
  // between the first \r and its \n and gives 1; index 4 stands on the second \r and still gives
  // 1.
  struct Case {
    int index, pairs;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {99, 2}};
  for (auto [index, pairs] : cases) EXPECT_EQ(carriageReturnsBefore(t, index), pairs) << index;
  EXPECT_EQ(carriageReturnsBefore(QStringLiteral("a\rb"), 3), 0);

  tk::TextEditingValue v;
  v.text = QStringLiteral("a\r\nb");
  // The caret at the end moves from 4 to 3 with the removed \r, while the unset composing range
  // must stay at -1 and not be shifted.
  v.selection = tk::TextSelection::collapsed(4);
  v.composing = tk::TextRange{-1, -1};
  auto out = withoutCarriageReturns(v);
  EXPECT_EQ(out.text, QStringLiteral("a\nb"));
  EXPECT_EQ(out.selection.extentOffset, 3);
  EXPECT_EQ(out.composing.start, -1);
  EXPECT_EQ(withoutSyllableSeparators(QStringLiteral("ni'hao\u2019")), QStringLiteral("nihao"));
}

TEST(TextOps, ChangedSpanNeverSplitsAPair) {
  // start and end are units in `from`, end exclusive, so 2, 2 is a pure insertion. For "aa" to "a"
  // the common start is matched first, which makes the second letter the removed one.
  struct Case {
    QString from, to;
    int start, end;
    QString replacement;
  } cases[] = {
      {"abc", "abXc", 2, 2, "X"},
      {"aa", "a", 1, 2, ""},
      {"abc", "xbc", 0, 1, "x"},
      {"", "new", 0, 0, "new"},
      // Two emoji sharing the high surrogate: the span starts at the pair, not inside it.
      {QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\U0001F601"), 0, 2, QString::fromUtf16(u"\U0001F601")},
  };
  for (const auto& c : cases) {
    auto span = changedSpan(c.from, c.to);
    ASSERT_TRUE(span) << c.from.toStdString();
    EXPECT_EQ(*span, (ChangedSpan{c.start, c.end, c.replacement})) << c.from.toStdString() << " -> " << c.to.toStdString();
    // Replays the span on the old text, so a table row that is itself wrong fails here.
    QString applied = c.from;
    applied.replace(span->start, span->end - span->start, span->replacement);
    EXPECT_EQ(applied, c.to);
  }
  EXPECT_FALSE(changedSpan(QStringLiteral("same"), QStringLiteral("same")));
}

TEST(TextOps, DeltasAndComposing) {
  using Kind = tk::TextEditingDelta::Kind;
  // Replaces the "b" of "abc" with "b": a replacement by kind, yet the text stays as it was.
  tk::TextEditingDelta same{.kind = Kind::replacement, .oldText = QStringLiteral("abc"), .textInserted = QStringLiteral("b"), .replaced = tk::TextRange{1, 2}, .selection = {}, .composing = {}};
  tk::TextEditingDelta other{.kind = Kind::replacement, .oldText = QStringLiteral("abc"), .textInserted = QStringLiteral("x"), .replaced = tk::TextRange{1, 2}, .selection = {}, .composing = {}};
  tk::TextEditingDelta none{.kind = Kind::nonText, .oldText = QStringLiteral("abc"), .textInserted = {}, .replaced = {}, .selection = {}, .composing = {}};
  tk::TextEditingDelta ins{.kind = Kind::insertion, .oldText = QStringLiteral("abc"), .textInserted = QStringLiteral("x"), .replaced = tk::TextRange{1, 1}, .selection = {}, .composing = {}};
  EXPECT_FALSE(changesText(same));
  EXPECT_TRUE(changesText(other));
  EXPECT_FALSE(changesText(none));
  EXPECT_TRUE(changesText(ins));
  // Composing needs a range that is not empty and whose start is not negative.
  EXPECT_TRUE(isComposing(tk::TextRange{0, 2}));
  EXPECT_FALSE(isComposing(tk::TextRange{2, 2}));
  EXPECT_FALSE(isComposing(tk::TextRange{-1, 2}));
}

}  // namespace
