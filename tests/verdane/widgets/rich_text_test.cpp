// Panel rich text on screen: Markdown and HTML bodies drawn by our litehtml view, links, images
// over data: addresses, the notice look's image failure and the plain-text fallback.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/network_image.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/theme/emoji_font.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include "verdane/l10n/app_localizations.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/html_render.h"
#include "verdane/widgets/rich_text.h"
#include "verdane/widgets/rich_text_images.h"
#include "verdane/widgets/rich_text_styles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>

namespace ks::widgets {
namespace {

using tk::mk;
using tk::test::Tester;

QString pngDataUrl(QColor color, QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A fresh app around the body each time, so that a second body replaces the first.
tk::ViewPtr bodyOf(const QString& text, RichTextLook look, std::function<void(const QString&)> onLink = {},
                   tessel::Brightness brightness = tessel::Brightness::light) {
  static int serial = 0;
  tk::Fn<void(const QString&)> fn = onLink ? tk::Fn<void(const QString&)>(onLink) : tk::Fn<void(const QString&)>([](const QString&) {});
  auto view = mk<RichHtmlView>(text, fn, look);
  return mk<tk::KeyedSubtree>(tk::valueKey(++serial), testing::appAround(mk<tk::Align>(tk::Alignment::topLeft(), mk<tk::SizedBox>(560, -1, view)), brightness));
}

// Answers every request with 404 on 127.0.0.1 and counts them.
class MissingImages {
 public:
  MissingImages() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          const QByteArray got = s->readAll();
          if (!got.contains("\r\n\r\n")) return;
          ++requests;
          s->write("HTTP/1.1 404 Missing\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path); }
  int requests = 0;

 private:
  QTcpServer server_;
};

// Runs real I/O and frames until `done`, for at most five seconds.
bool settleUntil(Tester& t, const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.loop().runUntilIdle();
    t.pump();
  }
  t.pump();
  return done();
}

RenderHtml* htmlBox(Tester& t) { return dynamic_cast<RenderHtml*>(t.renderBox(tk::test::byType<HtmlBody>())); }

const char* kArticle = R"(# Getting started

Install the **app**, then sign in. Read the [guide](https://docs.example/guide) first.

> [!WARNING]
> Keep your subscription link private.

| Plan | Traffic |
|------|:-------:|
| Basic | 100 GB |
| Pro | 500 GB |

- [x] Download
- [ ] Import the profile
- Step three with `#3366ff`

1. First
2. Second

```
ping example.com
```

Done :tada: with ~~no~~ footnotes[^1].

[^1]: Only one.
)";

TEST(RichHtmlView, DrawsAnArticleWithTablesListsAndAlerts) {
  Tester t({600, 1000});
  t.pumpView(bodyOf(QString::fromUtf8(kArticle), RichTextLook::article));
  t.pumpAndSettle();
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, QStringLiteral("rich_text_article"));
  RenderHtml* box = htmlBox(t);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->showsPlainText());
  EXPECT_GT(box->size.height, 500);
  EXPECT_TRUE(box->plainText().contains(QStringLiteral("Getting started")));
  EXPECT_TRUE(box->plainText().contains(QString::fromUtf8("🎉")));
  const tessel::ColorScheme& s = *testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  // Headings and body text in the on-surface colour, the link and task box in the primary.
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, 0, 560, 60), s.onSurface, 0.08), 0.01);
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, 0, 560, 1000), s.primary, 0.06), 0.0003);
  // The alert's left rule in the warning colour.
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, 0, 10, 1000), tessel::ColorSchemeExtension::warning(s), 0.06), 0.01);
}

TEST(RichHtmlView, LinkTapsHandTheAddressOver) {
  Tester t({600, 200});
  QStringList taps;
  t.pumpView(bodyOf(QStringLiteral("<p><a href=\"https://example.com/a?x=1\">Open the page</a> and text</p>"), RichTextLook::article,
                    [&](const QString& u) { taps << u; }));
  t.pumpAndSettle();
  RenderHtml* box = htmlBox(t);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->linkAt({20, 10}), QStringLiteral("https://example.com/a?x=1"));
  EXPECT_TRUE(box->linkAt({500, 10}).isEmpty());
  // The link is its own node for assistive tools, placed over its words.
  EXPECT_TRUE(t.dumpSemanticsTree().contains(QStringLiteral("\"Open the page\"\n"))) << t.dumpSemanticsTree().toStdString();
  EXPECT_GT(box->linkRect(0).width(), 40);
  EXPECT_TRUE(box->linkRect(0).contains({20, 10}));
  t.hover({20, 10});
  EXPECT_EQ(t.binding().currentCursor(), tk::MouseCursor::click);
  t.hover({500, 10});
  EXPECT_NE(t.binding().currentCursor(), tk::MouseCursor::click);
  t.tapAt({20, 10});
  t.pumpAndSettle();
  EXPECT_EQ(taps, QStringList{QStringLiteral("https://example.com/a?x=1")});
  t.tapAt({500, 10});
  t.pumpAndSettle();
  EXPECT_EQ(taps.size(), 1);
  // A link without a scheme loses its address and reads as text.
  t.pumpView(bodyOf(QStringLiteral("<p><a href=\"guide/start.html\">Open the page</a></p>"), RichTextLook::article,
                    [&](const QString& u) { taps << u; }));
  t.pumpAndSettle();
  t.tapAt({20, 10});
  t.pumpAndSettle();
  EXPECT_EQ(taps.size(), 1);
}

TEST(RichHtmlView, DataImagesTakeTheirPlaceInTheText) {
  Tester t({600, 400});
  t.pumpView(bodyOf(QStringLiteral("<p>Before</p><img src=\"") + pngDataUrl(QColor(220, 20, 20), QSize(200, 80)) +
                        QStringLiteral("\" alt=\"red\"><p>After</p>"),
                    RichTextLook::article));
  t.pumpAndSettle();
  for (int i = 0; i < 20; ++i) {  // the decode runs on a worker
    QThread::msleep(10);
    t.pump(tk::ms(16));
  }
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, QStringLiteral("rich_text_data_image"));
  RenderHtml* box = htmlBox(t);
  ASSERT_NE(box, nullptr);
  const tk::Rect r = box->imageRect(0);
  EXPECT_GT(r.height(), 80) << r.left << "," << r.top << " " << r.width() << "x" << r.height();  // the picture and its margins
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, r.center()), tk::Color::fromQt(QColor(220, 20, 20)), 0.05));
  EXPECT_NEAR(r.width(), 560, 1);
  EXPECT_TRUE(t.exists(tk::test::byText(QStringLiteral("After"))) || box->plainText().contains(QStringLiteral("After")));
}

// A picture in a table cell takes its cell's share of the width: the table stays within the body
// and the other column keeps its room.
TEST(RichHtmlView, ImagesInTableCellsTakeTheirCellsWidth) {
  for (RichTextLook look : {RichTextLook::article, RichTextLook::notice}) {
    SCOPED_TRACE(int(look));
    Tester t({600, 400});
    t.pumpView(bodyOf(QStringLiteral("<table><tr><td><img src=\"") + pngDataUrl(QColor(20, 20, 220), QSize(900, 120)) +
                          QStringLiteral("\"></td><td>Second column</td></tr></table>"),
                      look));
    t.pumpAndSettle();
    for (int i = 0; i < 20; ++i) {  // the decode runs on a worker
      QThread::msleep(10);
      t.pump(tk::ms(16));
    }
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, look == RichTextLook::article ? QStringLiteral("rich_text_table_image_article")
                                                              : QStringLiteral("rich_text_table_image_notice"));
    RenderHtml* box = htmlBox(t);
    ASSERT_NE(box, nullptr);
    const tk::Rect r = box->imageRect(0);
    EXPECT_GT(r.width(), 200);
    EXPECT_LT(r.right, 300) << r.left << " " << r.width();
    EXPECT_LE(box->size.width, 560);
  }
}

TEST(RichHtmlView, NoticeImagesThatFailSayWhatWasMissing) {
  // The page writes its one literal; the pop-up the app's text in a rounded, filled error box.
  struct Case {
    RichTextLook look;
    QString text;
    bool opaqueFill;
    const char* gallery;
  };
  const Case cases[] = {
      {RichTextLook::notice, QStringLiteral("图片加载失败: the map"), false, "rich_text_notice_image_failed"},
      {RichTextLook::noticeDialog, QStringLiteral("Failed to load data, please try again later the map"), true,
       "rich_text_notice_dialog_image_failed"},
  };
  for (const Case& c : cases)
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const QString gallery = QString::fromLatin1(c.gallery) + (b == tessel::Brightness::dark ? "_dark" : "");
    SCOPED_TRACE(gallery.toStdString());
    Tester t({600, 300});
    t.pumpView(bodyOf(QStringLiteral("<p>Look:</p><img src=\"data:image/png;base64,AAAA\" alt=\"the map\">"), c.look, {}, b));
    t.pumpAndSettle();
    for (int i = 0; i < 20; ++i) {
      QThread::msleep(10);
      t.pump(tk::ms(16));
    }
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, gallery);
    const tk::test::Finder text = tk::test::byText(c.text);
    ASSERT_TRUE(t.exists(text));
    // Left of the glyph, inside the box's padding: the error container at the look's opacity.
    const tk::Rect at = t.globalRect(text);
    const tessel::ColorScheme& scheme = *tessel::Theme::of(*t.element(text))->colorScheme();
    const tk::Color fill = tk::test::pixelAt(img, {at.left - 32, at.center().dy});
    EXPECT_EQ(tk::test::colorsClose(fill, scheme.errorContainer, 0.03), c.opaqueFill);
  }
}

// On the notice page a picture has 8 px above and below it and nothing more: two pictures in a
// row touch box to box, the first at the body's top. The pop-up's own style table adds 8 px of
// margin around each picture on top of that.
TEST(RichHtmlView, NoticePicturesHaveOnlyTheirOwnSpaceAroundThem) {
  struct Case {
    RichTextLook look;
    double margin;  // the style table's, outside the picture's box
    const char* gallery;
  };
  const Case cases[] = {{RichTextLook::notice, 0, "rich_text_notice_pictures"},
                        {RichTextLook::noticeDialog, 8, "rich_text_notice_dialog_pictures"}};
  for (const Case& c : cases)
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      const QString gallery = QString::fromLatin1(c.gallery) + (b == tessel::Brightness::dark ? "_dark" : "");
      SCOPED_TRACE(gallery.toStdString());
      Tester t({600, 400});
      const QString red = pngDataUrl(QColor(220, 20, 20), QSize(200, 80)), blue = pngDataUrl(QColor(20, 20, 220), QSize(200, 80));
      t.pumpView(bodyOf(QStringLiteral("<img src=\"") + red + QStringLiteral("\"><img src=\"") + blue +
                            QStringLiteral("\"><p>After the pictures</p>"),
                        c.look, {}, b));
      // Decoded on a worker: each box then holds its 80 px picture and its own 8 px above and below.
      ASSERT_TRUE(settleUntil(t, [&] {
        RenderHtml* box = htmlBox(t);
        return box && box->imageRect(0).height() >= 96 && box->imageRect(1).height() >= 96;
      }));
      testing::saveToGallery(t.renderToImage(), gallery);
      RenderHtml* box = htmlBox(t);
      const tk::Rect first = box->imageRect(0), second = box->imageRect(1);
      EXPECT_DOUBLE_EQ(first.top, c.margin);
      EXPECT_DOUBLE_EQ(second.top - first.bottom, c.margin);
    }
}

TEST(RichHtmlView, AFailedArticleImageLoadsAgainOncePerRetry) {
  Tester t({600, 400});
  MissingImages server;  // after the tester, which makes the application object
  tk::HttpFetcher fetcher;
  tk::NetworkImageLoader loader{fetcher};
  t.pumpView(mk<tk::NetworkImageScope>(
      &loader, bodyOf(QStringLiteral("<p>Map:</p><img src=\"") + server.url("/map.png") + QStringLiteral("\" alt=\"The map\">"),
                      RichTextLook::article)));
  // The loading box and the failure panel are boxes of their own, without the picture's margin.
  const auto image = tk::test::byType<RichHtmlNetworkImage>();
  EXPECT_DOUBLE_EQ(t.globalRect(image).height(), 140);
  const QString retry = currentAppLocalizations().retry();
  ASSERT_TRUE(settleUntil(t, [&] { return t.exists(tk::test::byText(retry)); }));
  testing::saveToGallery(t.renderToImage(), QStringLiteral("rich_text_image_failed"));
  EXPECT_DOUBLE_EQ(t.globalRect(image).height(), t.globalRect(tk::test::byType<tk::NetworkImage>()).height());
  EXPECT_EQ(server.requests, 1);
  EXPECT_TRUE(t.exists(tk::test::byText(QStringLiteral("The map"))));
  for (int press = 2; press <= 3; ++press) {
    t.tap(tk::test::byText(retry));
    ASSERT_TRUE(settleUntil(t, [&] { return server.requests == press && t.exists(tk::test::byText(retry)); }));
    for (int i = 0; i < 20; ++i) {  // nothing else loads meanwhile
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      t.pump();
    }
    EXPECT_EQ(server.requests, press);
  }
}

TEST(RichHtmlView, ScriptsStylesAndPlainTextStayText) {
  Tester t({600, 200});
  t.pumpView(bodyOf(QStringLiteral("<style>p{color:red}</style><script>alert(1)</script><p style=\"color:red\" onclick=\"x()\">safe</p>"),
                    RichTextLook::notice));
  t.pumpAndSettle();
  RenderHtml* box = htmlBox(t);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->plainText(), QStringLiteral("safe"));
  EXPECT_EQ(tk::test::fractionMatching(t.renderToImage(), tk::Rect::fromLTWH(0, 0, 600, 200), tk::colors::red, 0.2), 0.0);
  t.pumpView(bodyOf(QStringLiteral("1 < 2 & <3"), RichTextLook::notice));
  t.pumpAndSettle();
  EXPECT_EQ(htmlBox(t)->plainText(), QStringLiteral("1 < 2 & <3"));
  EXPECT_TRUE(t.dumpSemanticsTree().contains(QStringLiteral("1 < 2 & <3")));
}

// The ink rows and columns of `r` that differ from its top-left pixel, as rectangles of the
// separate bands of rows (one per paragraph), top first.
std::vector<QRect> inkBands(const QImage& img, const QRect& r) {
  const QRgb ground = img.pixel(r.topLeft());
  auto ink = [&](int x, int y) {
    const QRgb p = img.pixel(x, y);
    return std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) + std::abs(qBlue(p) - qBlue(ground)) > 90;
  };
  std::vector<QRect> bands;
  QRect current;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRect row;
    for (int x = r.left(); x <= r.right(); ++x)
      if (ink(x, y)) row |= QRect(x, y, 1, 1);
    if (!row.isNull()) current |= row;
    else if (!current.isNull()) bands.push_back(current), current = QRect();
  }
  if (!current.isNull()) bands.push_back(current);
  return bands;
}

// Links of the article look are drawn at weight 500: heavier than the text around them, lighter
// than bold. (The renderer once turned a numeric 500 into normal.) Colours and underline are
// evened out so that only the weight tells the three lines apart.
TEST(RichHtmlView, ArticleLinksAreDrawnAtMediumWeight) {
  for (RichTextLook look : {RichTextLook::article}) {
  SCOPED_TRACE(int(look));
  Tester t({600, 300});
  const QString css = richTextStyleSheet(*testing::pinnedTheme(tessel::Brightness::light)->colorScheme(), look);
  auto body = mk<HtmlBody>(tk::Views{}, tk::Views{});
  body->html = QStringLiteral("<p>Manage nodes</p><p><a href=\"https://x.example\">Manage nodes</a></p><p><b>Manage nodes</b></p>");
  body->styleSheet = css + QStringLiteral("body { font-size: 28px; } p, a, b { color: #000000; text-decoration: none; } p { margin-bottom: 12px; }");
  body->fontFamilies = QStringList{QStringLiteral("Inter")};
  body->fontSize = 28;
  t.pumpView(testing::appAround(mk<tk::Align>(tk::Alignment::topLeft(), mk<tk::SizedBox>(560, -1, body))));
  t.pumpAndSettle();
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, QStringLiteral("rich_text_link_weight"));
  const std::vector<QRect> bands = inkBands(img, QRect(0, 0, 560, 300));
  ASSERT_EQ(bands.size(), 3u);
  const int ground = qGray(img.pixel(0, 0));
  auto inkOf = [&](const QRect& r) {
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) sum += std::max(0, ground - qGray(img.pixel(x, y)));
    return sum;
  };
  const double regular = inkOf(bands[0]), link = inkOf(bands[1]), bold = inkOf(bands[2]);
  EXPECT_GT(link, regular * 1.04) << "the link is drawn at normal weight";
  EXPECT_LT(link, bold * 0.96) << "the link is drawn bold";
  }
}

// The pop-up's second-level heading is as large as its first (the app's title 2); the page keeps
// its smaller fixed one.
TEST(RichHtmlView, NoticeHeadingSizesFollowTheLook) {
  const tessel::ColorScheme& scheme = *testing::pinnedTheme(tessel::Brightness::light)->colorScheme();
  auto declarationsOf = [&scheme](RichTextLook look, const QString& tag) {
    for (const auto& [selector, declarations] : buildRichHtmlStyles(scheme, look))
      if (selector == tag) return declarations;
    return QString();
  };
  const QString title2 = QString::number(tessel::AppTextStyles::metricsOf(tessel::AppTextStyle::title2).size) + "px";
  EXPECT_TRUE(declarationsOf(RichTextLook::noticeDialog, "h2").contains("font-size: " + title2));
  EXPECT_TRUE(declarationsOf(RichTextLook::noticeDialog, "h1").contains("font-size: " + title2));
  EXPECT_TRUE(declarationsOf(RichTextLook::notice, "h2").contains("font-size: 20px"));
  // Links of both notice looks ask for weight 500, as the article's do.
  for (RichTextLook look : {RichTextLook::notice, RichTextLook::noticeDialog})
    EXPECT_TRUE(declarationsOf(look, "a").contains("font-weight: 500")) << int(look);
}

// Panel text with digits is drawn in one face: the emoji font, which has digits too, never draws
// them (it drew "1 0 0 GB" small and spaced out where the theme's face is not installed, as
// "Segoe UI" here). Four digits then take about the room of four capitals, as in the app's text.
TEST(RichHtmlView, DigitsAreDrawnInTheFaceOfTheTextAroundThem) {
  for (const char* family : {"Segoe UI", "DejaVu Sans"}) {
    SCOPED_TRACE(family);
    Tester t({600, 300});  // the font database needs the application the tester makes
    if (tessel::registerEmojiFont().isEmpty()) GTEST_SKIP() << "no colour emoji font installed";
    tessel::ThemeDataOptions o;
    o.fontFamily = QString::fromLatin1(family);
    o.fontFamilyFallback = QStringList{};
    const tessel::ThemeDataPtr theme = tessel::ThemeData::create(o);
    auto view = mk<RichHtmlView>(QString::fromUtf8("<p>0000 GB</p><p>HHHH GB</p><p>100 GB / month &amp; 3 devices \xF0\x9F\x8E\x89</p>"),
                                 tk::Fn<void(const QString&)>([](const QString&) {}), RichTextLook::planCard);
    t.pumpView(testing::appAround(mk<tessel::Theme>(theme, mk<tk::Align>(tk::Alignment::topLeft(), mk<tk::SizedBox>(560, -1, view)))));
    t.pumpAndSettle();
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QStringLiteral("rich_text_digits_%1").arg(QString::fromLatin1(family).remove(' ')));
    const std::vector<QRect> bands = inkBands(img, QRect(0, 0, 560, 300));
    ASSERT_GE(bands.size(), 3u);
    const double digits = bands[0].width(), capitals = bands[1].width();
    EXPECT_GT(digits, capitals * 0.75);
    EXPECT_LT(digits, capitals * 1.15) << "the digits are spaced out";
    // And as tall as the capitals beside them, not drawn small.
    EXPECT_NEAR(bands[0].height(), bands[1].height(), std::max(3.0, bands[1].height() * 0.2));
  }
}

}  // namespace
}  // namespace ks::widgets
