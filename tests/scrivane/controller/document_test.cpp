// Documents from texts, bytes and files: the direct and background paths and error forms.
#include "scrivane/controller/document.h"
#include "scrivane/errors.h"
#include "tests/scrivane/editor_fixture.h"
#include <QFile>
#include <QTemporaryDir>

using namespace scrivane;

namespace {

class DocumentTest : public test::NativeTest {};

TEST_F(DocumentTest, ShortTextsKeepTheirTextLongOnesDoNot) {
  struct Case {
    int units;
    // The kept text ends at 131072 units: 131071 still answers text(), one unit more leaves the
    // rope as the sole holder.
    bool keepsText;
  } cases[] = {{131071, true}, {131072, false}};
  for (auto [units, keeps] : cases) {
    QString text(units, 'y');
    // Overwriting a unit keeps the length as it was, so the break gives a second line without
    // moving the case across the limit.
    text[100] = '\n';
    auto document = documentOf(text);
    EXPECT_EQ(document->text().has_value(), keeps) << units;
    EXPECT_EQ(document->rope().length(), units);
    EXPECT_EQ(document->rope().lineCount(), 2);
    document->dispose();
  }
}

TEST_F(DocumentTest, NoRopeHoldsCrLfOnEitherPath) {
  auto document = documentOf(QStringLiteral("a\r\nb\rc"));
  EXPECT_EQ(document->rope().getText(), QStringLiteral("a\nb\rc"));  // a lone CR stays
  EXPECT_EQ(document->text(), std::optional<QString>(QStringLiteral("a\nb\rc")));
  QString text(131072, 'z');
  // Three units replace three, so the input stays at 131072 and takes the path that keeps no text.
  // Folding CR LF into LF then drops one unit: 131071 remain, with z, LF, CR, z at 9 to 12.
  text.replace(10, 3, QStringLiteral("\r\n\r"));
  auto big = documentOf(text);
  EXPECT_FALSE(big->text());
  EXPECT_EQ(big->rope().length(), 131071);
  EXPECT_EQ(big->rope().substring(9, 13), QStringLiteral("z\n\rz"));
  big->dispose();
  document->dispose();
}

TEST_F(DocumentTest, OpenErrorsKeepTheirForm) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.yaml"));
  try {
    await(test::shared(ScrivaneDocument::openFile(missing)));
    FAIL() << "a missing file opened";
  } catch (const FileSystemError& e) {
    EXPECT_TRUE(e.pathNotFound());
    EXPECT_EQ(e.path(), missing);
    EXPECT_EQ(e.osCode(), -1);
  }
  const QString bad = dir.filePath(QStringLiteral("bad.yaml"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The byte 0xff occurs nowhere in UTF-8, so decoding must fail after a good first line.
  f.write("ok\n\xff\xfe");
  f.close();
  EXPECT_THROW(await(test::shared(ScrivaneDocument::openFile(bad))), ks::FormatError);
  // 0xc3 opens a two-byte sequence; here the input ends before the second byte.
  EXPECT_THROW(await(test::shared(ScrivaneDocument::fromUtf8(QByteArray("\xc3", 1)))), ks::FormatError);

  const QString good = dir.filePath(QStringLiteral("good.yaml"));
  QFile g(good);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write("key: value\nnext: 1\n");
  g.close();
  auto document = await(test::shared(ScrivaneDocument::openFile(good)));
  // A document opened from a file keeps no text even at 19 bytes; the length limit tested above
  // applies to fromText.
  EXPECT_FALSE(document->text());
  EXPECT_EQ(document->rope().getLineText(1), QStringLiteral("next: 1"));
  document->dispose();
}

}  // namespace
