#include "verdane/common/html_content/sanitize.h"

#include <gtest/gtest.h>

namespace ks::html {
namespace {

QString clean(const char* html) { return sanitizeHtml(QString::fromUtf8(html)).html; }

TEST(SanitizeHtml, KeepsOnlyTheAllowList) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<p onclick=\"x()\" style=\"color:red\" class=\"info-box evil\">t</p>", "<p class=\"info-box\">t</p>"},
      {"<script>alert(1)</script><style>p{}</style><iframe src=x></iframe>ok", "ok"},
      {"<font color=red>kept text</font>", "kept text"},
      {"<a href=\"javascript:alert(1)\">js</a>", "js"},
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
  EXPECT_EQ(s.html, QStringLiteral("<p><img src=\"0\"></p><img src=\"1\">"));
  ASSERT_EQ(s.images.size(), 2u);
  EXPECT_EQ(s.images[0], (HtmlImage{QStringLiteral("https://a.example/1.png"), QStringLiteral("one"), std::nullopt, 40.0}));
  EXPECT_EQ(s.images[1].src, QStringLiteral("data:image/png;base64,AAAA"));
}

TEST(SanitizeHtml, LinksThatKeepTheirAddress) {
  const SanitizedHtml s = sanitizeHtml(QStringLiteral(
      "<p><a href=\"https://a.example/\">The <b>guide</b>\n page</a> <a href=\"javascript:x\">no</a> <a href=\"#fn-1\">1</a></p>"));
  ASSERT_EQ(s.links.size(), 2u);
  EXPECT_EQ(s.links[0], (HtmlLink{QStringLiteral("https://a.example/"), QStringLiteral("The guide page")}));
  EXPECT_EQ(s.links[1].href, QStringLiteral("#fn-1"));
}

TEST(SanitizeHtml, SourcesAndTargets) {
  EXPECT_TRUE(isAllowedImageSource(QStringLiteral("http://h.example/a.gif")));
  EXPECT_TRUE(isAllowedImageSource(QStringLiteral("data:image/jpeg;base64,/9j/")));
  EXPECT_FALSE(isAllowedImageSource(QStringLiteral("data:text/html,<b>")));
  EXPECT_FALSE(isAllowedImageSource(QStringLiteral("ftp://h.example/a.gif")));
  EXPECT_FALSE(isAllowedImageSource(QStringLiteral("https:///nohost")));
  EXPECT_TRUE(isAllowedLinkTarget(QStringLiteral("#section")));
  EXPECT_FALSE(isAllowedLinkTarget(QStringLiteral("#")));
  EXPECT_FALSE(isAllowedLinkTarget(QStringLiteral("mailto:a@b.example")));
  EXPECT_FALSE(isAllowedLinkTarget(QStringLiteral("relative/path")));
}

}  // namespace
}  // namespace ks::html
