/*
 * Passes HTML through the sanitizer and compares its exact output, along with the image and link
 * lists returned beside it. In indexed mode an img tag holds only a number, which is the position
 * of its entry in the images list, so markup and list must stay in step. The same holds for each
 * piece when a long text is split. The last test calls the address checks directly, without any
 * markup.
 */
#include "verdane/common/html_content/sanitize.h"

#include <gtest/gtest.h>

namespace ks::html {
namespace {

// Uses the default image mode, in which an img keeps its address in the tag, and drops the image
// and link lists.
QString clean(const char* html) { return sanitizeHtml(QString::fromUtf8(html)).html; }

TEST(SanitizeHtml, KeepsOnlyTheAllowList) {
  struct Case {
    const char* in;
    // Compared as a whole string, so attribute order and added markup count: a table gains its
    // tbody, a checkbox gains disabled. A refused element may leave its text behind, as font does,
    // or go with its content, as script, style, iframe, svg and math do. A swatch's data-color is
    // turned into a style, where alpha hex 80 is 128/255, or 0.502.
    const char* out;
  } cases[] = {
      {"<p onclick=\"x()\" style=\"color:red\" class=\"info-box evil\">t</p>", "<p class=\"info-box\">t</p>"},
      {"<script>alert(1)</script><style>p{}</style><iframe src=x></iframe>ok", "ok"},
      {"<font color=red>kept text</font>", "kept text"},
      {"<a href=\"guide/start\">relative</a>", "relative"},
      {"<a href=\"mailto:help@e.example\" onclick=x>mail</a>", "<a href=\"mailto:help@e.example\">mail</a>"},
      {"<a href=\"https://e.example/x\" target=_blank onmouseover=y>go</a>", "<a href=\"https://e.example/x\">go</a>"},
      {"<a href=\"#fn-1\" id=\"fnref-1\">1</a>", "<a id=\"fnref-1\" href=\"#fn-1\">1</a>"},
      {"<img src=\"javascript:x\"><img src=\"\"><img src=\"file:///etc/passwd\">", ""},
      {"<img src=\"//cdn.example/a.png\" alt=\"A\" width=\"120px\" onerror=x>",
       "<img src=\"https://cdn.example/a.png\" alt=\"A\" width=\"120\">"},
      {"<input type=\"checkbox\" checked><input type=\"text\" value=\"v\">", "<input type=\"checkbox\" disabled checked>"},
      {"<ul><li><input type=\"checkbox\"> task</li><li>plain</li></ul>",
       "<ul><li class=\"task-list-item\"><input type=\"checkbox\" disabled> task</li><li>plain</li></ul>"},
      {"<table><tr><td colspan=\"2\" align=\"center\" bgcolor=red>c</td></tr></table>",
       "<table><tbody><tr><td colspan=\"2\" align=\"center\">c</td></tr></tbody></table>"},
      {"<h2 id=\"a b\">x</h2><h3 id=\"ok-1\">y</h3>", "<h2>x</h2><h3 id=\"ok-1\">y</h3>"},
      {"<p>&lt;b&gt; &amp; \"q\"</p>", "<p>&lt;b&gt; &amp; \"q\"</p>"},
      {"<span class=\"color-swatch\" data-color=\"#ff000080\"></span>",
       "<span class=\"color-swatch\" style=\"background-color:rgba(255,0,0,0.502)\"></span>"},
      {"<span class=\"color-swatch\" data-color=\"url(x)\" style=\"background:url(x)\"></span>",
       "<span class=\"color-swatch\"></span>"},
      {"<svg><script>x</script></svg><math>m</math>after", "after"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST(SanitizeHtml, IndexedImagesForTheRenderer) {
  const SanitizedHtml s = sanitizeHtml(
      QStringLiteral("<p><img src=\"https://a.example/1.png\" alt=\"one\" height=\"40\"></p><img src=\"x:y\">"
                     "<img src=\"data:image/png;base64,AAAA\">"),
      ImageMarkup::indexed);
  // The "x:y" picture is dropped before numbers are given out, so the data: picture takes 1 and
  // the numbers have no gap.
  EXPECT_EQ(s.html, QStringLiteral("<p><img src=\"0\"></p><img src=\"1\">"));
  // Must stop the test on failure, because the next lines index into the vector.
  ASSERT_EQ(s.images.size(), 2u);
  // A size missing from the tag is nullopt, not zero; here only the height was given.
  EXPECT_EQ(s.images[0], (HtmlImage{QStringLiteral("https://a.example/1.png"), QStringLiteral("one"), std::nullopt, 40.0}));
  EXPECT_EQ(s.images[1].src, QStringLiteral("data:image/png;base64,AAAA"));
}

// Pictures in a table know their row's column count (spans counted), so that they take a cell's
// share of the width.
TEST(SanitizeHtml, ImagesKnowTheirTableRow) {
  const SanitizedHtml s = sanitizeHtml(
      QStringLiteral("<img src=\"https://a.example/0.png\"><table><tr><td><img src=\"https://a.example/1.png\"></td>"
                     "<td colspan=\"2\">x</td></tr><tr><th><img src=\"https://a.example/2.png\"></th><td>"
                     "<table><tr><td><img src=\"https://a.example/3.png\"></td><td></td><td></td><td></td></tr></table>"
                     "</td></tr></table>"),
      ImageMarkup::indexed);
  std::vector<int> columns;
  for (const HtmlImage& img : s.images) columns.push_back(img.tableColumns);
  // A picture outside a table has 0. The first row counts 1 + colspan 2 = 3, the second has two
  // cells, and the nested picture takes the 4 of its own inner row, not the 2 of the row around
  // it.
  EXPECT_EQ(columns, (std::vector<int>{0, 3, 2, 4}));
}

// Pieces end only between top-level blocks once they hold the size asked for; each counts its own
// images and links, and together they are the whole text.
TEST(SanitizeHtml, PiecesSplitBetweenBlocks) {
  // The line break between two paragraphs and the loose text after the third are deliberate: the
  // first disappears when a cut falls there, the second prevents a cut.
  const QString text = QStringLiteral(
      "<h2>One</h2><p>alpha <img src=\"https://a.example/a.png\"></p>\n<p>beta</p>"
      "<p><a href=\"https://b.example/\">b</a> <img src=\"https://a.example/b.png\"></p>text <b>inline</b><p>end</p>");
  struct Case {
    // A lower bound for a piece, not a limit. With 30, the h2 alone is 12 characters, so the next
    // paragraph joins it, making 38, and the piece ends. With 1, each place where a cut is allowed
    // is used. Image numbers restart at 0 in each piece.
    qsizetype bytes;
    std::vector<QString> pieces;
  } cases[] = {
      {1 << 20, {QStringLiteral("<h2>One</h2><p>alpha <img src=\"0\"></p>\n<p>beta</p><p><a href=\"https://b.example/\">b</a> "
                                "<img src=\"1\"></p>text <b>inline</b><p>end</p>")}},
      {1,
       {QStringLiteral("<h2>One</h2>"), QStringLiteral("<p>alpha <img src=\"0\"></p>"), QStringLiteral("<p>beta</p>"),
        // inline content after a block stays with the block before the next one
        QStringLiteral("<p><a href=\"https://b.example/\">b</a> <img src=\"0\"></p>text <b>inline</b><p>end</p>")}},
      {30, {QStringLiteral("<h2>One</h2><p>alpha <img src=\"0\"></p>"),
            QStringLiteral("<p>beta</p><p><a href=\"https://b.example/\">b</a> <img src=\"0\"></p>text <b>inline</b><p>end</p>")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<SanitizedHtml> pieces = sanitizeHtmlPieces(text, ImageMarkup::indexed, c.bytes);
    std::vector<QString> html;
    // Summed over the pieces, the totals must be the same for each size, which shows that a cut
    // neither loses nor repeats an entry.
    size_t images = 0, links = 0;
    for (const SanitizedHtml& p : pieces) {
      html.push_back(p.html);
      images += p.images.size();
      links += p.links.size();
    }
    EXPECT_EQ(html, c.pieces);
    EXPECT_EQ(images, 2u);
    EXPECT_EQ(links, 1u);
  }
  // Empty input still yields one piece, with empty HTML, so taking the front element is valid. The
  // count is asserted first because front() on an empty vector is undefined.
  ASSERT_EQ(sanitizeHtmlPieces(QString(), ImageMarkup::indexed, 10).size(), 1u);
  EXPECT_TRUE(sanitizeHtmlPieces(QString(), ImageMarkup::indexed, 10).front().html.isEmpty());
}

TEST(SanitizeHtml, LinksThatKeepTheirAddress) {
  const SanitizedHtml s = sanitizeHtml(QStringLiteral(
      "<p><a href=\"https://a.example/\">The <b>guide</b>\n page</a> <a href=\"no/scheme\">no</a> <a href=\"tg://resolve?domain=help\">chat</a> "
      "<a href=\"#fn-1\">1</a></p>"));
  // The link without a scheme loses its address and so gets no entry, leaving three of the four.
  ASSERT_EQ(s.links.size(), 3u);
  // The link's text is gathered across inner tags, and the line break plus space before "page"
  // shrinks to one space.
  EXPECT_EQ(s.links[0], (HtmlLink{QStringLiteral("https://a.example/"), QStringLiteral("The guide page")}));
  EXPECT_EQ(s.links[1].href, QStringLiteral("tg://resolve?domain=help"));
  EXPECT_EQ(s.links[2].href, QStringLiteral("#fn-1"));
}

TEST(SanitizeHtml, SourcesAndTargets) {
  EXPECT_TRUE(isAllowedImageSource(QStringLiteral("http://h.example/a.gif")));
  EXPECT_TRUE(isAllowedImageSource(QStringLiteral("data:image/jpeg;base64,/9j/")));
  EXPECT_FALSE(isAllowedImageSource(QStringLiteral("data:text/html,<b>")));
  EXPECT_FALSE(isAllowedImageSource(QStringLiteral("ftp://h.example/a.gif")));
  // A permitted scheme is not enough; the address must also name a host.
  EXPECT_FALSE(isAllowedImageSource(QStringLiteral("https:///nohost")));
  struct Target {
    const char* href;
    // A bare "#" is refused because it names no section. An address starting with "//" is refused
    // as a link, although sanitizeHtml completes one with https: for an image.
    bool kept;
  } targets[] = {{"#section", true}, {"#", false},          {"mailto:a@b.example", true}, {"tg://resolve?domain=x", true},
                 {"http://h.example/", true}, {"relative/path", false}, {"//h.example/x", false}, {"", false}};
  for (const Target& t : targets) EXPECT_EQ(isAllowedLinkTarget(QString::fromUtf8(t.href)), t.kept) << t.href;
}

}  // namespace
}  // namespace ks::html
