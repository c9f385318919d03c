// The QR encoder against the standard's capacities, qrencode's version choice and zbarimg's reading.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/selectable_text.h"
#include "tessel_ui/overlays/selectable.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/qr_code_view.h"
#include "verdane/widgets/qr_matrix.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks::widgets;
using ks::widgets::testing::runProgram;
namespace wt = ks::widgets::testing;
using tk::test::Tester;

namespace {

// The matrix as a picture of `scale` pixels a module with a quiet zone of four.
QImage pictureOf(const QrMatrix& m, int scale) {
  int side = (m.size() + 8) * scale;
  QImage img(side, side, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int r = 0; r < m.size(); ++r)
    for (int c = 0; c < m.size(); ++c)
      if (m.isDark(r, c))
        for (int y = 0; y < scale; ++y)
          for (int x = 0; x < scale; ++x) img.setPixel((c + 4) * scale + x, (r + 4) * scale + y, qRgb(0, 0, 0));
  return img;
}

// The largest ASCII byte count that fits `version` without ECI.
int asciiCapacity(int version) { return (qr_detail::dataCodewords(version) * 8 - 4 - (version <= 9 ? 8 : 16)) / 8; }

QString zbarRead(const QString& path) {
  QString out = runProgram("zbarimg", {"--quiet", "--raw", path});
  if (out.endsWith('\n')) out.chop(1);
  return out;
}

}  // namespace

TEST(QrEncoder, FunctionPatternsLeaveRoomForExactlyTheCodewordsOfEveryVersion) {
  for (int v = 1; v <= 40; ++v) {
    int free = qr_detail::dataModuleCount(v);
    EXPECT_EQ(free / 8, qr_detail::totalCodewords(v)) << v;
    EXPECT_LT(free % 8, 8) << v;
  }
  EXPECT_EQ(qr_detail::dataCodewords(40), 2334);
}

TEST(QrEncoder, CapacityEdgesAndEciHeader) {
  struct Case {
    QString text;
    int version;  // 0: does not fit
  };
  const QString e = QString::fromUtf8("\xC3\xA9");  // é: one ISO 8859-1 byte, no ECI
  const QString a = QString::fromUtf8("\xC4\x81");  // ā: above U+00FF, two UTF-8 bytes behind the ECI
  const Case cases[] = {
      {"", 1},
      {"abc", 1},
      {QString(QrMatrix::maxBytes, 'a'), 40},
      {QString(QrMatrix::maxBytes + 1, 'a'), 0},
      {e.repeated(QrMatrix::maxBytes), 40},
      {e.repeated(QrMatrix::maxBytes + 1), 0},
      {a.repeated(QrMatrix::maxBytesWithEci / 2), 40},
      {a.repeated(QrMatrix::maxBytesWithEci / 2) + "a", 0},
      // 14 bytes fill version 1 without ECI; the same bytes with ECI need version 2.
      {QString(14, 'a'), 1},
      {e.repeated(14), 1},
      {a.repeated(7), 2},
  };
  for (const Case& c : cases) {
    QrMatrixPtr m = QrMatrix::encode(c.text);
    if (!c.version) {
      EXPECT_FALSE(m) << c.text.size();
      EXPECT_FALSE(QrCodeView::fits(c.text));
      continue;
    }
    ASSERT_TRUE(m) << c.text.size();
    EXPECT_EQ(m->version(), c.version) << c.text.toStdString().substr(0, 20);
    EXPECT_EQ(m->size(), 4 * c.version + 17);
  }
}

TEST(QrEncoder, ChoosesTheLowestMaskOfEqualScores) {
  const double tie[8] = {9, 5, 7, 5, 8, 5, 6, 9};
  EXPECT_EQ(qr_detail::chooseMask(tie), 1);
  const double last[8] = {9, 9, 9, 9, 9, 9, 9, 2};
  EXPECT_EQ(qr_detail::chooseMask(last), 7);
}

TEST(QrEncoder, PenaltyScoresCrowdingBlocksAndBalance) {
  // All light, 7 × 7: 25 inner modules with 8 equal neighbours (+6 each), 36 one-value blocks
  // (+3 each), no dark module (|0 − 50| / 5 × 10 = 100).
  std::vector<uint8_t> light(49, QrMatrix::light);
  EXPECT_DOUBLE_EQ(qr_detail::penalty(light, 7), 25 * 6 + 36 * 3 + 100);
  // A checkerboard has at most four equal neighbours, no block and an even balance.
  std::vector<uint8_t> board(64);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) board[size_t(i * 8 + j)] = (i + j) % 2 ? QrMatrix::dark : QrMatrix::light;
  EXPECT_DOUBLE_EQ(qr_detail::penalty(board, 8), 0);
}

TEST(QrEncoder, EveryVersionReadsBackAndMatchesQrencodesVersion) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList files;
  QStringList texts;
  for (int v = 1; v <= 40; ++v) {
    QString text;
    for (int i = 0; i < asciiCapacity(v); ++i) text += QChar('A' + (i * 7 + v) % 26);
    QrMatrixPtr m = QrMatrix::encode(text);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->version(), v);
    QString path = dir.filePath(QString("v%1.png").arg(v));
    ASSERT_TRUE(pictureOf(*m, 3).save(path));
    files << path;
    texts << text;
    // qrencode's smallest version at level M in 8-bit mode, read from its picture's width.
    QString ref = dir.filePath(QString("ref%1.png").arg(v));
    runProgram("qrencode", {"-l", "M", "-8", "-s", "1", "-m", "0", "-o", ref, text});
    QImage refImage(ref);
    ASSERT_FALSE(refImage.isNull()) << "qrencode missing or failed for version " << v;
    EXPECT_EQ((refImage.width() - 17) / 4, v);
  }
  QString out = runProgram("zbarimg", QStringList{"--quiet", "--raw"} + files);
  QStringList read = out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(read.size(), texts.size()) << out.left(200).toStdString();
  for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(read[i], texts[i]) << "version " << i + 1;
}

TEST(QrCodeView, PaintedCodesReadBackAsTheirText) {
  const QString cases[] = {
      "abc",
      "https://example.com/sub?token=a1b2c3&flag=clash&name=%E4%B8%AD",
      QString::fromUtf8("caf\xC3\xA9"),
      QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e \xC3\x9F \xC3\xBC"),
      QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"),
      QString::fromUtf8("\xF0\x9F\x9A\x80 go"),
      QString(QrMatrix::maxBytes, 'x'),
      QString::fromUtf8("\xC3\xA9").repeated(QrMatrix::maxBytes),
      QString::fromUtf8("\xC4\x81").repeated(QrMatrix::maxBytesWithEci / 2),
      QString::fromUtf8("na\xC3\xAFve \xE2\x82\xAC 5"),
  };
  int index = 0;
  for (const QString& text : cases) {
    QrMatrixPtr m = QrMatrix::encode(text);
    ASSERT_TRUE(m);
    const double side = (m->size() + 8) * 4.0;
    Tester t({side + 20, side + 20});
    t.binding().enableSemantics(true);
    t.pumpView(wt::onPage(tk::mk<QrCodeView>(text, side), wt::pinnedTheme(tessel::Brightness::light),
                               tk::Color::fromARGB32(0xFF808080)));
    QImage img = t.renderToImage();
    QString path = wt::saveToGallery(img, QString("qr_code_view_%1").arg(index++));
    EXPECT_EQ(zbarRead(path), text) << path.toStdString();
    // The quiet zone is white and the top-left finder's corner is black.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {8, 8}), tk::colors::white));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {16 + 2, 16 + 2}), tk::colors::black));
    // Outside the view the page shows.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {side + 10, side + 10}), tk::Color::fromARGB32(0xFF808080)));
    auto* owner = t.binding().semantics();
    ASSERT_TRUE(owner && owner->findByLabel(text));
    EXPECT_TRUE(owner->findByLabel(text)->config.isImage);
  }
}

TEST(QrCodeView, TooLongTextShowsAsSelectableText) {
  const QString text = QString(QrMatrix::maxBytes + 1, 'y');
  Tester t({400, 600});
  t.pumpView(wt::appAround(tk::mk<QrCodeView>(text, 300)));
  t.pump();
  // The kit's selectable text, with its edit menu, centred line by line.
  ASSERT_TRUE(t.exists(tk::test::byType<tessel::SelectableText>()));
  const auto& shown = static_cast<const tessel::SelectableText&>(t.elements(tk::test::byType<tessel::SelectableText>())[0]->view());
  EXPECT_EQ(shown.textAlign, tk::TextAlign::center);
  EXPECT_EQ(shown.text, text);
  wt::saveToGallery(t.renderToImage(), "qr_code_view_too_long");
}

TEST(QrCodeView, ViewStaysSquareWithinItsSize) {
  Tester t({500, 400});
  t.pumpView(wt::onPage(tk::mk<QrCodeView>("abc", 200), wt::pinnedTheme(tessel::Brightness::dark),
                             tk::colors::black));
  tk::Rect r = t.globalRect(tk::test::byType<QrCodeView>());
  EXPECT_DOUBLE_EQ(r.width(), 200);
  EXPECT_DOUBLE_EQ(r.height(), 200);
  QImage img = t.renderToImage();
  wt::saveToGallery(img, "qr_code_view_dark");
  // Rounded corners show the page; the card is white inside the quiet zone.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {1, 1}), tk::colors::black));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {100, 5}), tk::colors::white));
}
