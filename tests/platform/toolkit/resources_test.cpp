// SVG documents tinted by currentColor that load nothing outside themselves, and assets by key
// inside the data folder or Qt resources only.
#include "platform/base/errors.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/image_codec.h"
#include "platform/toolkit/painting/svg_image.h"
#include "platform/toolkit/services/asset_bundle.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/svg_picture.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

// Checks that SVG documents are tinted, rastered and kept to their own content, and that asset
// keys resolve only where they may. The SVG tests parse bytes into an `SvgImage` and look at
// rendered pixels, mostly with this icon, whose left half follows `currentColor` and whose right
// half is a fixed green. The asset tests build an `AssetBundle` on a folder and use `await` to run
// the tester's loop until a load has finished. Failures show up both as exceptions from the future
// and as errors collected by the tester.
const QByteArray kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
         <rect x="0" y="0" width="12" height="24" fill="currentColor"/>
         <rect x="12" y="0" width="12" height="24" fill="#00ff00"/>
       </svg>)";

Color at(const QImage& img, int x, int y) { return Color::fromQt(img.pixelColor(x, y)); }

TEST(Svg, CurrentColorPaintsTakeTheGivenColourAndNoOther) {
  test::ensureApplication();
  auto svg = SvgImage::fromBytes(kIcon);
  EXPECT_EQ(svg->intrinsicSize(), (Size{24, 24}));
  // With no colour given, `currentColor` falls back to black.
  const struct {
    std::optional<Color> given;
    Color left;
  } cases[] = {
      {Color::fromARGB32(0xFF2060E0), Color::fromARGB32(0xFF2060E0)},
      {std::nullopt, colors::black},
  };
  for (const auto& c : cases) {
    // Drawn at twice its own size, the icon changes colour at x = 24, so x = 10 and x = 36 fall
    // well inside the two halves.
    QImage img = svg->render({48, 48}, 1.0, c.given);
    EXPECT_TRUE(test::colorsClose(at(img, 10, 24), c.left));
    EXPECT_TRUE(test::colorsClose(at(img, 36, 24), Color::fromARGB32(0xFF00FF00)));  // its own colour stays
  }
  // The colour's alpha comes along (a secondary colour at 38 %).
  QImage faded = svg->render({24, 24}, 1.0, Color(0.38, 0, 0, 1));
  EXPECT_NEAR(faded.pixelColor(4, 12).alphaF(), 0.38, 0.02);
}

TEST(Svg, PictureViewDrawsFittedAndRastersOncePerLook) {
  Tester t({100, 100}, 2.0);
  auto view = mk<SvgPicture>(SvgImage::fromBytes(kIcon));
  view->width = 40;
  view->height = 40;
  view->currentColor = Color::fromARGB32(0xFFE02020);
  t.pumpView(mk<Align>(Alignment::topLeft(), view));
  QImage frame = t.renderToImage();
  frame.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/svg_tinted.png");
  // These rectangles are given as left, top, right and bottom: the 40 px picture splits at x = 20.
  EXPECT_GT(test::fractionMatching(frame, Rect(0, 0, 20, 40), Color::fromARGB32(0xFFE02020)), 0.9);
  EXPECT_GT(test::fractionMatching(frame, Rect(20, 0, 40, 40), Color::fromARGB32(0xFF00FF00)), 0.9);
  auto* r = dynamic_cast<RenderSvgPicture*>(t.renderBox(test::byType<SvgPicture>()));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rasterCount(), 1);
  // `r` is kept across the pumps, so its count shows whether the same render object drew again.
  // Pumping an unchanged view must leave it at 1.
  t.pumpView(mk<Align>(Alignment::topLeft(), view));  // same look: no new raster
  EXPECT_EQ(r->rasterCount(), 1);
  // Same document and size with another colour: only the tint differs, and that alone must cause
  // the second raster.
  auto blue = mk<SvgPicture>(view->svg);
  blue->width = 40;
  blue->height = 40;
  blue->currentColor = Color::fromARGB32(0xFF2020E0);
  t.pumpView(mk<Align>(Alignment::topLeft(), blue));
  EXPECT_EQ(r->rasterCount(), 2);
  EXPECT_GT(test::fractionMatching(t.renderToImage(), Rect(0, 0, 20, 40), Color::fromARGB32(0xFF2020E0)), 0.9);
}

// References to anything outside the document are dropped: nothing of them is drawn or read.
TEST(Svg, LoadsNothingOutsideTheDocument) {
  test::ensureApplication();
  QTemporaryDir dir;
  // The picture really exists on disk, so a followed image reference would find something to draw.
  QString red = dir.filePath("red.png");
  {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    img.save(red);
  }
  QFile sheet(dir.filePath("x.css"));
  sheet.open(QIODevice::WriteOnly);
  sheet.write("rect { fill: red; }");
  sheet.close();
  QString fileUrl = QUrl::fromLocalFile(red).toString();
  // Each document names a file by a different route: image links as a file address and as a bare
  // path, `use`, a style import, a paint reference and an XML entity.
  const struct {
    const char* name;
    QByteArray doc;
  } cases[] = {
      {"image by file address",
       "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>"
       "<image width='8' height='8' xlink:href='" + fileUrl.toUtf8() + "'/></svg>"},
      {"image by relative path",
       "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><image width='8' height='8' href='" +
           red.toUtf8() + "'/></svg>"},
      {"use of another file",
       "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='8' height='8'>"
       "<use xlink:href='" + fileUrl.toUtf8() + "#a'/></svg>"},
      {"style sheet import",
       "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><style>@import url(" +
           QUrl::fromLocalFile(sheet.fileName()).toString().toUtf8() + ");</style></svg>"},
      {"fill from another file",
       "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8' fill='url(" +
           fileUrl.toUtf8() + "#g)'/></svg>"},
      {"external entity",
       "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY x SYSTEM '" + fileUrl.toUtf8() +
           "'>]><svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><text>&x;</text></svg>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const SvgImage> svg;
    // Two outcomes pass. The parser may refuse the document, or it may accept it, and then it must
    // count a dropped reference, keep the picture's path out of the document and leave the centre
    // pixel transparent.
    try {
      svg = SvgImage::fromBytes(c.doc);
    } catch (const ks::FormatError&) {
      continue;  // refusing the document also loads nothing
    }
    EXPECT_GT(svg->droppedReferences(), 0);
    EXPECT_FALSE(svg->documentFor(std::nullopt).contains(red.toUtf8()));
    QImage img = svg->render({8, 8}, 1.0, std::nullopt);
    EXPECT_EQ(img.pixelColor(4, 4).alpha(), 0) << "something from outside was drawn";
  }
  // A data address is the document's own content and stays.
  QByteArray inline_ = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><image width='8' height='8' "
                       "href='data:image/png;base64," +
                       encodePng(QImage(red)).toBase64() + "'/></svg>";
  EXPECT_EQ(SvgImage::fromBytes(inline_)->droppedReferences(), 0);
}

TEST(Svg, BadBytesAreAFormatError) {
  test::ensureApplication();
  // The first input is not XML at all, while the second is well-formed XML with the wrong root
  // element. Both must give the same error type.
  EXPECT_THROW(SvgImage::fromBytes("not svg"), ks::FormatError);
  EXPECT_THROW(SvgImage::fromBytes("<html><body/></html>"), ks::FormatError);
}

// ---------------------------------------------------------------- assets

QString dataDir() { return QStringLiteral(KS_TEST_DATA_DIR "/assets"); }

// Each round waits for the workers, runs what is queued on the loop and pumps a frame. It stops
// when the future is done or after 100 rounds, so a stuck load cannot hang the test. `get()` then
// returns the value or throws the load's failure, which the `EXPECT_THROW` checks rely on.
template <class T>
T await(Tester& t, const rt::Future<T>& f) {
  for (int i = 0; i < 100 && !f.isDone(); ++i) {
    t.loop().waitForWorkers();
    t.loop().runUntilIdle();
    t.pump();
  }
  return f.get();
}

TEST(Assets, KeysResolveOnlyInsideTheDataFolderOrResources) {
  Tester t;
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("packages");
  // Creates a link inside the folder that points to a file outside it. Its key looks ordinary, so
  // only following the link shows where it leads.
  QFile::link(QStringLiteral(KS_TEST_DATA_DIR "/secret.txt"), dir.filePath("packages/escape.txt"));
  QFile::copy(dataDir() + "/packages/kit/shaders/glow.frag", dir.filePath("packages/glow.frag"));
  AssetBundle bundle(dir.path());
  // A key must be in plain relative form. `packages/./glow.frag` and `packages//glow.frag` would
  // both reach the existing file on disk, but they are refused all the same.
  const struct {
    QString key;
    bool found;
  } cases[] = {
      {"packages/glow.frag", true},
      {"packages/kit/fonts/bundled.txt", true},  // a Qt resource
      {"packages/../secret.txt", false},
      {"../secret.txt", false},
      {"packages/./glow.frag", false},
      {"packages//glow.frag", false},
      {dir.filePath("packages/glow.frag"), false},  // absolute
      {"/etc/hostname", false},
      {":/packages/kit/fonts/bundled.txt", false},
      {"C:/Windows/win.ini", false},
      {"packages\\glow.frag", false},
      {"packages/escape.txt", false},  // a link out of the folder
      {"packages/missing.frag", false},
      {"", false},
  };
  // `resolve` answers without loading: an empty result means refused or not found, and the key is
  // printed to identify a failing case.
  for (const auto& c : cases) EXPECT_EQ(bundle.resolve(c.key).has_value(), c.found) << c.key.toStdString();
  EXPECT_EQ(await(t, bundle.load("packages/glow.frag")), QByteArray("void main() {}\n"));
  EXPECT_EQ(await(t, bundle.load("packages/kit/fonts/bundled.txt")), QByteArray("void main() {}\n"));
  t.takeErrors();
}

TEST(Assets, AFailingKeyIsReportedOnce) {
  Tester t;
  AssetBundle bundle(dataDir());
  // Every attempt must throw to its caller, but the three together add only one reported error.
  for (int i = 0; i < 3; ++i) {
    auto f = bundle.load("packages/kit/shaders/missing.frag");
    EXPECT_THROW(await(t, f), ks::AppException);
  }
  // `load` itself must not throw for a refused key, since this call stands outside the check. The
  // failure arrives through the future.
  auto refused = bundle.load("../secret.txt");
  EXPECT_THROW(await(t, refused), ks::AppException);
  auto errors = t.takeErrors();
  // One report for the missing key plus one for the refused key makes two, in that order. The
  // assertion also guards the indexing below.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].message.contains("missing.frag"));
  EXPECT_TRUE(errors[1].message.contains("Refused"));
}

TEST(Assets, AFontAssetRegistersItsFamilies) {
  Tester t;
  QString font;
  for (QString p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
    if (QFile::exists(p)) font = p;
  // The test needs a real font, so it is skipped on machines without this one.
  if (font.isEmpty()) GTEST_SKIP() << "no DejaVu Sans here";
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("fonts");
  // The copy gets an unrelated file name, so the family name expected below has to come from the
  // font's own data.
  QFile::copy(font, dir.filePath("fonts/body.ttf"));
  AssetBundle bundle(dir.path());
  EXPECT_TRUE(await(t, bundle.loadFont("fonts/body.ttf")).contains("DejaVu Sans"));
  auto notFont = bundle.loadFont("fonts/missing.ttf");
  EXPECT_THROW(await(t, notFont), ks::AppException);
  // Empties the tester's error list, as the missing font was expected to fail.
  t.takeErrors();
}

}  // namespace
