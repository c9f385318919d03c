/*
 * Converts small Markdown texts with markdownToHtml and looks for fragments of the resulting HTML,
 * then calls the colour, emoji and slug helpers on their own. The conversion tests match
 * substrings, so markup around the fragments may change without breaking them, but attribute order
 * and spacing inside a fragment may not. The tests share no state and can run in any order.
 */
#include "verdane/common/html_content/markdown.h"

#include <gtest/gtest.h>

namespace ks::html {
namespace {

TEST(Markdown, GithubExtensions) {
  const QString html = markdownToHtml(QStringLiteral(
      "| a | b |\n|---|:-:|\n| 1 | 2 |\n\n~~gone~~ www.example.com\n\n- [x] done\n- [ ] open\n\nNote[^1].\n\n[^1]: Foot.\n\n<kbd>raw</kbd>"));
  EXPECT_TRUE(html.contains(QStringLiteral("<table>"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("align=\"center\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("<del>gone</del>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"http://www.example.com\">")));
  // Matched as one string, so the attribute order counts too; only the "[x]" item can satisfy it,
  // since the open one has no checked attribute.
  EXPECT_TRUE(html.contains(QStringLiteral("type=\"checkbox\" checked=\"\" disabled=\"\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("class=\"footnotes\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("<kbd>raw</kbd>")));
}

TEST(Markdown, OurPasses) {
  const QString html = markdownToHtml(QStringLiteral(
      "# Hello World!\n\n## Hello World!\n\n> [!WARNING]\n> Mind the gap\n\nColour `#ff0000` and `red`.\n\n:smile: :+1: :white_check_mark: :nope:"),
      AlertTitles{.warning = QStringLiteral("Attention")});
  EXPECT_TRUE(html.contains(QStringLiteral("<h1 id=\"hello-world\">\nHello World!\n</h1>"))) << html.toStdString();
  // Both headings reduce to the same slug, so the second takes the suffix "-1" to keep ids
  // distinct within the document.
  EXPECT_TRUE(html.contains(QStringLiteral("<h2 id=\"hello-world-1\">")));
  // The title comes from the AlertTitles argument; the word in the marker only selects the kind of
  // alert.
  EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"markdown-alert markdown-alert-warning\"><p class=\"markdown-alert-title\">Attention</p>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<p>Mind the gap</p>")));
  EXPECT_FALSE(html.contains(QStringLiteral("[!WARNING]")));
  // The swatch sits inside the code element after the text, and its colour carries an explicit
  // alpha: "#ff0000" becomes "#ff0000ff".
  EXPECT_TRUE(html.contains(QStringLiteral("<code>#ff0000<span class=\"color-swatch\" data-color=\"#ff0000ff\"></span></code>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<code>red</code>")));
  // An unknown shortcode stays as typed, colons included.
  EXPECT_TRUE(html.contains(QString::fromUtf8("😄 👍 ✅ :nope:")));
}

TEST(Markdown, ColourLiterals) {
  struct Case {
    const char* code;
    // Expected form is "#rrggbbaa", or empty when the text is no colour literal. Short forms
    // double each digit, so "#F008" gives "#ff000088"; an alpha of 0.5 is 127.5 of 255, rounded to
    // 128, hex 80. Colour names and hsl() without percent signs are refused.
    const char* hex;
  } cases[] = {
      {"#f00", "#ff0000ff"}, {"#F008", "#ff000088"}, {"#112233", "#112233ff"}, {"#11223344", "#11223344"},
      {"rgb(255, 0, 0)", "#ff0000ff"}, {"rgba(0,0,255,0.5)", "#0000ff80"}, {"hsl(120, 100%, 50%)", "#00ff00ff"},
      {"#12", ""}, {"rgb(1,2)", ""}, {"red", ""}, {"hsl(1,2,3)", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(colorLiteralHex(QString::fromUtf8(c.code)), QString::fromUtf8(c.hex)) << c.code;
}

TEST(Markdown, ShortcodesAndSlugs) {
  EXPECT_EQ(emojiForShortcode("smile"), "😄");
  EXPECT_TRUE(emojiForShortcode("not_an_emoji_name").empty());
  // Outer blanks go, letters are lower-cased, the comma and colon vanish and inner spaces turn
  // into hyphens.
  EXPECT_EQ(headingSlug(QStringLiteral("  Hello, World: 2 ")), QStringLiteral("hello-world-2"));
  EXPECT_EQ(headingSlug(QString::fromUtf8("使用 教程")), QString::fromUtf8("使用-教程"));
}

}  // namespace
}  // namespace ks::html
