#include "verdane/common/html_content/panel_text.h"

#include <gtest/gtest.h>

namespace ks::html {
namespace {

TEST(FlattenDetailsTags, DisclosureBlocksBecomePlainBlocks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<details open><summary>Q</summary>A</details>", "<div><p><strong>Q</strong></p>A</div>"},
      {"<DETAILS><Summary >Q</SUMMARY >A</Details  >", "<div><p><strong>Q</strong></p>A</div>"},
      {"<details><details>x</details></details>", "<div><div>x</div></div>"},
      {"<summary>alone</summary>", "<summary>alone</summary>"},
      {"<detailsx>no</detailsx>", "<detailsx>no</detailsx>"},
      {"<details><summary>Q</summary\u00a0>A</details\u3000>", "<div><p><strong>Q</strong></p>A</div>"},
  };
  for (const Case& c : cases) EXPECT_EQ(flattenDetailsTags(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  const QString unchanged = QString::fromUtf8("<p>plain</p>");
  EXPECT_TRUE(flattenDetailsTags(unchanged).isSharedWith(unchanged));
}

TEST(ResolveRichHtmlData, ChoosesMarkdownHtmlOrEscapedText) {
  EXPECT_EQ(resolveRichHtmlData(QStringLiteral("  \n ")), QStringLiteral("<p></p>"));
  EXPECT_EQ(resolveRichHtmlData(QStringLiteral("one line")), QStringLiteral("<p>one line</p>"));
  EXPECT_EQ(resolveRichHtmlData(QStringLiteral("a < b & c > d")), QStringLiteral("<p>a &lt; b &amp; c &gt; d</p>"));
  EXPECT_EQ(resolveRichHtmlData(QStringLiteral("a\nb\nc")), QStringLiteral("<p>a\nb\nc</p>"));
  // An image sign whose text a line separator breaks is no Markdown: the text stays as written.
  EXPECT_EQ(resolveRichHtmlData(QString::fromUtf8("![a\u2028b](u)")), QString::fromUtf8("<p>![a\u2028b](u)</p>"));
  EXPECT_TRUE(resolveRichHtmlData(QStringLiteral("a\nb\nc\nd")).startsWith(QStringLiteral("<p>a\nb\nc\nd</p>")));
  // A table whose lines end with CR LF is still Markdown, also with a line after it.
  EXPECT_TRUE(resolveRichHtmlData(QStringLiteral("| a | b |\r\n| - | - |\r\nThanks")).contains(QStringLiteral("<table")));
  // One inline tag leaves Markdown on, two turn it off.
  EXPECT_EQ(resolveRichHtmlData(QStringLiteral("say <b>hi</b> now")), QStringLiteral("say <b>hi</b> now"));
  EXPECT_TRUE(resolveRichHtmlData(QStringLiteral("**bold** and <b>x</b>")).contains(QStringLiteral("<strong>bold</strong>")));
  EXPECT_EQ(resolveRichHtmlData(QStringLiteral("**bold** <b>x</b> <i>y</i>")),
            QStringLiteral("**bold** <b>x</b> <i>y</i>"));
}

TEST(PrepareHtmlForView, CleansPanelHtml) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<!DOCTYPE html><html><head><title>t</title><style>p{}</style></head><body>\n<p>x</p>\n</body></html>", "<p>x</p>"},
      {"<html><title>t</title><p>x</p><script>alert(1)</script><meta charset=utf-8></html>", "<p>x</p>"},
      {"<div class=\"a custom-html-style b\"><p>in</p></div>", "<p>in</p>"},
      {"<p>x</p>\n## Head\n<h2>kept</h2>", "<p>x</p>\n<h2>Head</h2>\n<h2>kept</h2>"},
      {"<p>x</p>\n##\xC2\xA0Head", "<p>x</p>\n<h2>Head</h2>"},
      // The trimmed line is read: an indented heading, or one ending in a Windows line break's CR,
      // is a heading; one broken by U+2028 is not (its text must run to the line's end).
      {"<p>x</p>\r\n## Head\r\n<p>y</p>", "<p>x</p>\r\n<h2>Head</h2>\n<p>y</p>"},
      {"<p>x</p>\n   ### Head  \n<p>y</p>", "<p>x</p>\n<h3>Head</h3>\n<p>y</p>"},
      {"<p>x</p>\n  <h2>kept</h2>\n  #nospace", "<p>x</p>\n  <h2>kept</h2>\n  #nospace"},
      {"<p>x</p>\n## Ti\xE2\x80\xA8tle", "<p>x</p>\n## Ti\xE2\x80\xA8tle"},
      {"<a href=\"u\">\xE3\x80\x80<button>Go</button></a>", "<a href=\"u\" class=\"html-import-btn\"><span class=\"html-btn\">Go</span></a>"},
      {"<a href=\"u\"> <button class=\"b\">Go</button> </a>",
       "<a href=\"u\" class=\"html-import-btn\"><span class=\"html-btn\">Go</span></a>"},
      {"<button id=\"k\">Go</button>", "<span class=\"html-btn\" id=\"k\">Go</span>"},
      {"<i class=\"fa fa-x\"> </i><i class=\"fa\">t</i>", "<i class=\"fa\">t</i>"},
      {"\xEF\xBB\xBF<p>bom</p>", "<p>bom</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepareHtmlForView(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(NoticeRules, SniffAndWrap) {
  struct Case {
    const char* text;
    bool markdown;
  } cases[] = {
      {"a **word** here", true}, {"one *two* three", true}, {"`code`", true}, {"## Title", true},
      {"##Title", false},       {"> quote", true},          {"| a | b |", true}, {"---", true},
      {"plain sentence", false}, {"   ", false},            {"1 < 2 always", false},
      // A blank typed by an input method or pasted from a page: ideographic and no-break spaces.
      {"##\u3000\u516c\u544a", true}, {"-\u00a0Tokyo", true}, {"1.\u3000one", true}, {">\u00a0quote", true},
      {"\uff11.\u3000one", false},  // a full-width digit is no list number
      // Lines that end in CR LF, as a web form sends them.
      {"| a | b |\r\n| 1 | 2 |\r\n", true}, {"above\r\n---\r\nbelow", true}, {"| a |\rb", true},
      // A link's text stays on one line: a line or paragraph separator ends it.
      {"see [ab](u)", true}, {"see [a\u2028b](u)", false}, {"see [a\u2029b](u)", false},
      // Those separators also end a line for the line patterns.
      {"intro\u2028## Title", true}, {"note\u2029> quote", true}, {"above\u2028---\u2029below", true},
      {"above\u0085---", false},  // NEL ends no line of a script's
  };
  for (const Case& c : cases) EXPECT_EQ(isNoticeMarkdown(QString::fromUtf8(c.text)), c.markdown) << c.text;
  // Read as Markdown, a CR LF table becomes a table instead of one paragraph of bars.
  EXPECT_TRUE(resolveNoticeHtml(QStringLiteral("| Node | Load |\r\n|---|---|\r\n| JP-1 | low |\r\n")).contains(QStringLiteral("<table")));
  // Plain notice text is escaped: a lone "<" cannot start markup.
  // A tag-free notice is wrapped as written: its entities read as their characters.
  EXPECT_EQ(resolveNoticeHtml(QStringLiteral("Tom &amp; Jerry")), QStringLiteral("<p>Tom &amp; Jerry</p>"));
  EXPECT_EQ(resolveNoticeHtml(QStringLiteral("<div>x</div>")), QStringLiteral("<div>x</div>"));
  EXPECT_EQ(noticePlainText(QStringLiteral("<p>Big <b>sale</b>\n now</p>")), QStringLiteral("Big sale now"));
  EXPECT_TRUE(noticePlainText(QStringLiteral("<p> </p><br>")).isEmpty());
  EXPECT_EQ(noticePlainText(QString::fromUtf8("<p>Big\u00a0\u00a0<b>sale</b>\u3000 now\u00a0</p>")), QStringLiteral("Big sale now"));
}

TEST(RichHtmlImages, AddressesAndHeaders) {
  EXPECT_EQ(normalizeRichHtmlImageUrl(QStringLiteral(" //cdn.example/a.png?x=1&amp;y=2&#47;3&quot; ")),
            QStringLiteral("https://cdn.example/a.png?x=1&y=2/3\""));
  EXPECT_TRUE(normalizeRichHtmlImageUrl(QStringLiteral("  ")).isEmpty());
  const auto h = httpHeadersForRichHtmlImage(QStringLiteral("https://cdn.example:8443/p/a.png"), QStringLiteral("UA"));
  EXPECT_EQ(h.value(QStringLiteral("User-Agent")), QStringLiteral("UA"));
  EXPECT_EQ(h.value(QStringLiteral("Referer")), QStringLiteral("https://cdn.example/"));
  EXPECT_EQ(httpHeadersForRichHtmlImage(QStringLiteral("http://[2001:db8::1]:8080/a.png"), QStringLiteral("UA"))
                .value(QStringLiteral("Referer")),
            QStringLiteral("http://[2001:db8::1]/"));
  EXPECT_FALSE(httpHeadersForRichHtmlImage(QStringLiteral("no scheme"), QStringLiteral("UA")).contains(QStringLiteral("Referer")));
}

}  // namespace
}  // namespace ks::html
