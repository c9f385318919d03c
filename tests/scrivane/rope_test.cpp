// The rope over the real native library: cached counts, line arithmetic, snapshots, splices and
// building from UTF-8 on both sides of the chunk size.
#include "scrivane/rope.h"
#include "tests/scrivane/editor_fixture.h"

using namespace scrivane;

namespace {

// Builds short ropes, edits them and compares text, counts and offsets with values worked out by
// hand. Lengths and offsets count characters rather than UTF-16 units, and lines are numbered from
// zero. Every test creates its own ropes, so the order of the tests does not matter.
class RopeTest : public test::NativeTest {};

TEST_F(RopeTest, LinesAndCountsFollowEdits) {
  auto rope = Rope::create(QStringLiteral("ab\ncd\n"));
  EXPECT_EQ(rope->length(), 6);
  // The break at the end opens a third, empty line, which starts at 6, the rope's length.
  EXPECT_EQ(rope->lineCount(), 3);
  EXPECT_EQ(rope->getLineText(1), QStringLiteral("cd"));
  EXPECT_EQ(rope->getLineText(2), QString());
  EXPECT_EQ(rope->getLineStartOffset(2), 6);
  EXPECT_EQ(rope->getLineAtOffset(2), 0);
  EXPECT_EQ(rope->getLineAtOffset(3), 1);
  EXPECT_EQ(rope->cachedLinesRange(0, 3), (QList<QString>{"ab", "cd", ""}));
  EXPECT_EQ(rope->substring(1, 4), QStringLiteral("b\nc"));
  EXPECT_EQ(rope->substring(4), QStringLiteral("d\n"));

  // length() and lineCount() have been read by now, so a count kept past this edit would still say
  // 6 and 3 below.
  rope->insert(2, QStringLiteral("X\nY"));
  EXPECT_EQ(rope->getText(), QStringLiteral("abX\nY\ncd\n"));
  EXPECT_EQ(rope->length(), 9);  // the caches were dropped by the edit
  EXPECT_EQ(rope->lineCount(), 4);
  rope->remove(0, 4);
  EXPECT_EQ(rope->getText(), QStringLiteral("Y\ncd\n"));
  EXPECT_EQ(rope->lineCount(), 3);
  EXPECT_EQ(Rope::create(QString())->lineCount(), 1);
}

TEST_F(RopeTest, SnapshotsAreIndependentAndSplicesCompare) {
  auto rope = Rope::create(QStringLiteral("hello world"));
  auto snap = rope->snapshot();
  rope->insert(5, QStringLiteral(","));
  EXPECT_EQ(snap->getText(), QStringLiteral("hello world"));
  EXPECT_EQ(snap->length(), 11);
  EXPECT_FALSE(rope->sameText(*snap));
  // The splice applies to the rope it is called on: "hello, world" without the 1 character at 5 is
  // the snapshot's text.
  EXPECT_TRUE(rope->sameText(*snap, 5, 1, QString()));
  EXPECT_TRUE(snap->sameText(*rope, 5, 0, QStringLiteral(",")));
  EXPECT_FALSE(snap->sameText(*rope, 5, 0, QStringLiteral(";")));
  snap->dispose();
  EXPECT_TRUE(snap->isDisposed());
  snap->dispose();  // a second dispose does nothing
}

TEST_F(RopeTest, CountsCharactersNotUnits) {
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  auto rope = Rope::create(emoji + QStringLiteral("a\nb"));
  EXPECT_EQ(rope->length(), 4);
  EXPECT_EQ(rope->getLineStartOffset(1), 3);
  EXPECT_EQ(rope->substring(1, 2), QStringLiteral("a"));
}

TEST_F(RopeTest, BuildsFromUtf8OnBothSidesOfTheChunkSize) {
  for (int size : {10, 262144, 262145, 600000}) {
    // At 600000 the last byte is a break too, so 6000 breaks give 6001 lines; at 10 there is none
    // and one line.
    QByteArray bytes(size, 'x');
    for (int i = 99; i < size; i += 100) bytes[i] = '\n';
    auto rope = await(test::shared(Rope::fromUtf8(bytes)));
    EXPECT_EQ(rope->length(), size) << size;
    EXPECT_EQ(rope->lineCount(), size / 100 + 1) << size;
    EXPECT_EQ(await(rope->utf8Bytes()), bytes) << size;
  }
}

}  // namespace
