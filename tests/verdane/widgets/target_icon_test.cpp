// Target icons: monograms, placeholders, data URIs and remote icons through the caches.
#include "platform/base/text_utils.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/raw_image.h"
#include "platform/toolkit/widgets/svg_picture.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/theme.h"
#include "tests/verdane/widgets/fake_network.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/target_icon.h"
#include "verdane/providers/shared_desktop.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::Tester;

namespace {

// Shows icons inside a fixture that gives the caches a temporary folder and a fake network, so
// each test decides when and how a request is answered. Loading and decoding finish between
// frames, so the tests pump a view, run the loop until it is idle and pump again before they look.
// Pictures are recognised by the share of pixels in a known colour, and the helpers for names,
// marks and decoding are called directly. Program icons come from a source whose answers wait for
// a gate the test opens.
const tk::Color kRed = tk::Color::fromARGB32(0xFFE53935);

// Yields a truly encoded PNG in the colour of kRed, so that decoder and painting are both
// exercised. The buffer writes straight into out and has to be open before the save.
QByteArray redPng(int side) {
  QImage img(side, side, QImage::Format_ARGB32);
  img.fill(QColor(0xE5, 0x39, 0x35));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

const QByteArray kSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
                        "<rect width='24' height='24' fill='#1E88E5'/></svg>";

// The order of the members matters: icons uses the folder and the network, and root refers to
// icons. Members are destroyed in reverse, so each goes before what it depends on.
struct IconsFixture {
  QTemporaryDir dir;
  wt::FakeNetwork network;
  std::unique_ptr<TargetIcons> icons;
  std::unique_ptr<sc::Container> root;
  IconsFixture() {
    IconFileCache::Options o;
    o.folder = dir.path();
    icons = std::make_unique<TargetIcons>(o, &network);
    // The container gets a plain pointer; icons keeps the ownership.
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{sc::overrideWithValue(targetIconsProvider, icons.get())});
  }
  // Puts the child under an icon size of 40, on a page of the chosen theme, with the fixture's
  // container outermost. The container is read from root at the time of the call, so a test that
  // replaces root must do so before calling this.
  tk::ViewPtr around(tk::ViewPtr child, tessel::Brightness b = tessel::Brightness::light) {
    auto theme = wt::pinnedTheme(b);
    tessel::IconThemeData data;
    data.size = 40;
    auto scoped = tk::mk<tessel::IconThemeScope>(data, std::move(child));
    return tk::mk<tk::ProviderScope>(wt::onPage(scoped, theme, theme->colorScheme()->surface), root.get());
  }
};

}  // namespace

TEST(GroupMonogram, MarkIsTheFirstLetterOrDigitElseTheFirstGrapheme) {
  // For "proxy" the mark is the first letter in upper case, and for "  ...9 nodes" the spaces and
  // dots are skipped to reach the 9. An empty name gives an empty mark.
  struct Case {
    const char* name;
    const char* mark;
  } cases[] = {
      {"proxy", "P"},
      {"\xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 hong kong", "H"},
      {"  ...9 nodes", "9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5"},
      {"\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89"},
      {"", ""},
  };
  // Both columns are UTF-8 bytes, so they are converted before comparing; a single mark may take
  // many bytes.
  for (const Case& c : cases) EXPECT_EQ(monogramOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.mark)) << c.name;
}

TEST(TargetIconHelpers, SvgByDataUriOrPathInAnyCase) {
  EXPECT_TRUE(ks::isSvg("data:image/svg+xml;base64,AAAA"));
  // The ending counts in upper case too, and the query after it is ignored.
  EXPECT_TRUE(ks::isSvg("https://example.com/icons/Group.SVG?v=2"));
  // A folder called svg does not make the file one.
  EXPECT_FALSE(ks::isSvg("https://example.com/svg/icon.png"));
  EXPECT_FALSE(ks::isSvg("data:image/png;base64,AAAA"));
}

TEST(TargetIconHelpers, RecentIconsAreNamedByTheirFile) {
  EXPECT_EQ(recordIcon({"https://cdn.example.com/icons/Netflix.png?v=1", 5}).name, "Netflix.png");
  // With nothing after the last slash, the name is the last part that is not empty.
  EXPECT_EQ(recordIcon({"https://cdn.example.com/icons/", 5}).name, "icons");
  EXPECT_EQ(recordIcon({"data:image/png;base64,AAAA", 5}).name, "");
  EXPECT_EQ(recordIcon({"data:image/png;base64,AAAA", 5}).url, "data:image/png;base64,AAAA");
  // The scheme is recognised in upper case as well, so no piece of the payload is taken for a file
  // name.
  EXPECT_EQ(recordIcon({"DATA:image/png;base64,AAAA", 5}).name, "");
  // A data URI goes by its media type, even if its payload ends like an SVG file.
  EXPECT_FALSE(ks::isSvg("data:image/png;base64,x.svg"));
}

TEST(TargetIconHelpers, DecodingShrinksToFortyEightAndRefusesHugeOrBrokenPictures) {
  EXPECT_EQ(decodeIconImage(redPng(200)).size(), QSize(48, 48));
  // Pictures below the limit keep their size; nothing is enlarged.
  EXPECT_EQ(decodeIconImage(redPng(16)).size(), QSize(16, 16));
  EXPECT_TRUE(decodeIconImage("not a picture").isNull());
  // A PNG header that declares 20000 × 20000 is refused before any pixel is decoded.
  QByteArray huge = redPng(4);
  // In a PNG, bytes 16 to 19 hold the width and 20 to 23 the height, highest byte first. 0x4E20 is
  // 20000.
  huge[16] = 0, huge[17] = 0, huge[18] = char(0x4E), huge[19] = char(0x20);
  huge[20] = 0, huge[21] = 0, huge[22] = char(0x4E), huge[23] = char(0x20);
  // The header chunk's checksum must match the changed size, or the picture could be refused as
  // damaged and the size limit would go untested. It is a CRC-32 over bytes 12 to 28: four for the
  // chunk type and thirteen of data.
  quint32 crc = 0xFFFFFFFF;
  for (int i = 12; i < 29; ++i) {
    crc ^= quint8(huge[i]);
    // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is mixed in only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  // The checksum follows the data at bytes 29 to 32, highest byte first.
  for (int k = 0; k < 4; ++k) huge[29 + k] = char((crc >> (24 - 8 * k)) & 0xFF);
  EXPECT_TRUE(decodeIconImage(huge).isNull());
}

TEST(CommonTargetIcon, FallbacksForEmptyIconsAndNames) {
  IconsFixture f;
  Tester t({300, 100});
  // Three ways to have no icon: a fallback with a name, a fallback without one, and no fallback.
  // The last two both end in the placeholder, hence the count of 2 below.
  t.pumpView(f.around(tk::mk<tk::Row>(tk::Views{tk::mk<CommonTargetIcon>("", tk::mk<GroupMonogram>("proxy")),
                                                 tk::mk<CommonTargetIcon>("", tk::mk<GroupMonogram>("")),
                                                 tk::mk<CommonTargetIcon>("")})));
  EXPECT_TRUE(t.exists(tk::test::byText("P")));
  EXPECT_EQ(t.elements(tk::test::byType<ImagePlaceholder>()).size(), 2u);
  auto* box = dynamic_cast<tk::RenderBox*>(t.elements(tk::test::byType<ImagePlaceholder>())[0]->findRenderObject());
  ASSERT_TRUE(box);
  // 40 is the size the fixture's icon theme sets; the views are given none of their own.
  EXPECT_DOUBLE_EQ(box->size.width, 40);
  // An empty address must not start a request.
  EXPECT_TRUE(f.network.replies.empty());
}

TEST(CommonTargetIcon, DataUriShowsWithoutNetworkAndDecodesOnce) {
  IconsFixture f;
  const QString uri = "data:image/png;base64," + QString::fromLatin1(redPng(64).toBase64());
  Tester t({200, 100});
  t.pumpView(f.around(tk::mk<tk::Row>(tk::Views{tk::mk<CommonTargetIcon>(uri), tk::mk<CommonTargetIcon>(uri)})));
  t.pump();
  EXPECT_TRUE(f.network.replies.empty());
  // Both views carry the same URI and share one entry.
  EXPECT_EQ(f.icons->decodedIcons().count(), 1);
  EXPECT_EQ(t.elements(tk::test::byType<tk::RawImage>()).size(), 2u);
  QImage img = t.renderToImage();
  // The sampled square stays 4 pixels inside the 40 pixel icon, so soft edges do not lower the
  // share.
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(4, 4, 32, 32), kRed), 0.9);
  // A broken payload is remembered as absent and ends in the fallback.
  const QString bad = "data:image/png;base64,%%%";
  t.pumpView(f.around(tk::mk<CommonTargetIcon>(bad, tk::mk<GroupMonogram>("x"))));
  t.loop().runUntilIdle();
  t.pump();
  // The result is an optional within an optional: the outer one says whether the URI has been
  // tried, the inner one whether that gave a picture. Here the outer is set and the inner is
  // empty.
  auto held = f.icons->decodedIcons().read(bad);
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->has_value());
  EXPECT_TRUE(t.exists(tk::test::byText("X")));
}

TEST(CommonTargetIcon, RemoteIconLoadsThenShowsOrFallsBack) {
  struct Case {
    const char* url;
    int status;
    QByteArray body;
    bool picture;
  } cases[] = {
      {"https://example.com/g.png", 200, redPng(100), true},
      {"https://example.com/G.SVG", 200, kSvg, true},
      {"https://example.com/missing.png", 404, "", false},
      {"https://example.com/broken.png", 200, "garbage", false},
  };
  // A new fixture for each case starts with empty caches and no replies, which the count of
  // exactly one request relies on.
  for (const Case& c : cases) {
    IconsFixture f;
    Tester t({100, 100});
    t.pumpView(f.around(tk::mk<CommonTargetIcon>(c.url, tk::mk<GroupMonogram>("fallback"))));
    t.loop().runUntilIdle();
    t.pump();
    // Loading: an empty square of the icon size.
    EXPECT_FALSE(t.exists(tk::test::byText("F"))) << c.url;
    // The request stays open until the test answers it, which is what makes the loading state
    // above observable.
    ASSERT_EQ(f.network.replies.size(), 1u) << c.url;
    f.network.replies[0]->answer(c.status, c.body);
    t.loop().runUntilIdle();
    t.pump();
    // "F" is the mark of the fallback's name, so it must appear exactly when no picture could be
    // shown.
    EXPECT_EQ(t.exists(tk::test::byText("F")), !c.picture) << c.url;
    if (c.picture) {
      // Only the SVG case has this ending, and it must be drawn by the vector view instead of as a
      // decoded bitmap.
      bool svg = QString(c.url).endsWith(".SVG");
      EXPECT_EQ(t.exists(tk::test::byType<tk::SvgPicture>()), svg) << c.url;
      EXPECT_EQ(t.exists(tk::test::byType<tk::RawImage>()), !svg) << c.url;
    }
    // Broken bytes are forgotten so that they are fetched again.
    if (QString(c.url).contains("broken")) { EXPECT_FALSE(f.icons->remoteIcons().contains(c.url)); }
  }
}

TEST(CommonTargetIcon, PicturesInBothThemes) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    IconsFixture f;
    const QString uri = "data:image/png;base64," + QString::fromLatin1(redPng(64).toBase64());
    const QString svg = "data:image/svg+xml;base64," + QString::fromLatin1(kSvg.toBase64());
    // Ten pixels on each side of a 40 pixel icon make cells 60 wide, so the four icons start at x
    // = 10, 70, 130 and 190.
    auto pad = [](tk::ViewPtr v) { return tk::mk<tk::Padding>(tk::EdgeInsets::all(10), v); };
    Tester t({300, 60});
    t.pumpView(f.around(tk::mk<tk::Row>(tk::Views{pad(tk::mk<CommonTargetIcon>("", tk::mk<GroupMonogram>("Tokyo"))),
                                                   pad(tk::mk<CommonTargetIcon>("")), pad(tk::mk<CommonTargetIcon>(uri)),
                                                   pad(tk::mk<CommonTargetIcon>(svg))}),
                        b));
    t.pump();
    QImage img = t.renderToImage();
    wt::saveToGallery(img, QString("target_icons_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));
    auto theme = wt::pinnedTheme(b);
    // The monogram is drawn in the text colour, the picture and the SVG in theirs.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(10, 10, 40, 40), theme->colorScheme()->onSurface, 0.15), 0.03);
    // The third cell starts at 2 * 60 = 120 and its icon 10 further on; the SVG follows one cell
    // later at 190.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(130, 10, 40, 40), kRed), 0.9);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(190, 10, 40, 40), tk::Color::fromARGB32(0xFF1E88E5)), 0.9);
  }
}

namespace {

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// references could dangle across the wait.
QCoro::Task<std::optional<QString>> iconFileFor(QString dir, QString key, rt::Future<void> gate) {
  auto wait = rt::toTask(gate);
  co_await std::move(wait);
  // Any other key is answered with no icon, but only after the gate has opened.
  if (key != "app.exe") co_return std::nullopt;
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(QColor(0xE5, 0x39, 0x35));
  const QString path = dir + "/app.png";
  img.save(path);
  co_return path;
}

}  // namespace

TEST(OwnPackageIcon, EmptySquareWhileLoadingThenTheIconOrNothing) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  IconsFixture f;
  Tester t({200, 100});
  rt::Completer<void> gate;
  auto opened = gate.future();
  // The lambda is not a coroutine itself. It passes copies on to iconFileFor, which holds them for
  // as long as the answer takes.
  ks::desktop::AppIconSource source([folder, opened](const QString& key) { return iconFileFor(folder, key, opened); });
  // A null image means that the program is known to have no icon; the text makes that case visible
  // to the test.
  auto frame = [](tk::BuildContext&, tk::ViewPtr image) -> tk::ViewPtr {
    return image ? image : tk::mk<tk::Text>("none");
  };
  t.pumpView(f.around(tk::mk<OwnPackageIcon>("app.exe", 32, frame, &source)));
  EXPECT_FALSE(t.exists(tk::test::byType<tk::RawImage>()));
  // While the answer is open the frame must not show its no-icon text either, since nothing is
  // known yet.
  EXPECT_FALSE(t.exists(tk::test::byText("none")));
  gate.complete();
  // Several rounds, because the answer, the picture and the rebuild may each need their own turn
  // of the loop or frame.
  for (int i = 0; i < 5; ++i) {
    t.loop().runUntilIdle();
    t.pump();
  }
  EXPECT_TRUE(t.exists(tk::test::byType<tk::RawImage>()));
  // Another program without an icon of its own: nothing for the frame once known.
  t.pumpView(f.around(tk::mk<OwnPackageIcon>("none.exe", 32, frame, &source)));
  for (int i = 0; i < 5; ++i) {
    t.loop().runUntilIdle();
    t.pump();
  }
  EXPECT_TRUE(t.exists(tk::test::byText("none")));
  // Known answers come at once.
  t.pumpView(f.around(tk::mk<OwnPackageIcon>("app.exe", 32, frame, &source)));
  // The loop has not been run since the switch, so the picture has to come from what is already
  // held.
  EXPECT_TRUE(t.exists(tk::test::byType<tk::RawImage>()));
}

TEST(OwnPackageIcon, WithoutASourceOfItsOwnTheInstalledOneServes) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  IconsFixture f;
  Tester t({200, 100});
  rt::Completer<void> gate;
  // Opened in advance, as this test is about where the source comes from and not about the loading
  // state.
  gate.complete();
  auto opened = gate.future();
  ks::desktop::AppIconSource source([folder, opened](const QString& key) { return iconFileFor(folder, key, opened); });
  // Replaces the fixture's container as a whole, so the override for the icons has to be repeated
  // next to the new one. It happens before the first view is built on the old container.
  f.root = std::make_unique<sc::Container>(std::vector<sc::Override>{
      sc::overrideWithValue(targetIconsProvider, f.icons.get()),
      sc::overrideWithValue(ks::packageIconSourceProvider, &source)});
  auto frame = [](tk::BuildContext&, tk::ViewPtr image) -> tk::ViewPtr {
    return image ? image : tk::mk<tk::Text>("none");
  };
  // The null source makes the view fall back to the one installed through the provider.
  t.pumpView(f.around(tk::mk<OwnPackageIcon>("app.exe", 32, frame, nullptr)));
  for (int i = 0; i < 5; ++i) {
    t.loop().runUntilIdle();
    t.pump();
  }
  EXPECT_TRUE(t.exists(tk::test::byType<tk::RawImage>()));
}
