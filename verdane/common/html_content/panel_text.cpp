/*
 * Sorts panel text by pattern and string tests into Markdown, HTML or plain text and builds one
 * HTML string from it. Articles go through resolveRichHtmlData, which asks for Markdown first,
 * then for a tag, and escapes what is left; notices go through resolveNoticeHtml with looser rules
 * and no clean-up. The tests overlap, so their order decides the outcome. Converted Markdown and
 * HTML both pass flattenDetailsTags last. Calls share nothing but the compiled patterns.
 */
#include "verdane/common/html_content/panel_text.h"

#include <QRegularExpression>
#include <QUrl>

#include "platform/base/regex.h"
#include "platform/base/text_utils.h"

namespace ks::html {
namespace {

using RE = QRegularExpression;
constexpr auto kI = RE::CaseInsensitiveOption;
constexpr auto kM = RE::MultilineOption;

// Line by line, a line also ends at a CR or CR LF: panel text written on Windows keeps them, and
// a table row or rule line there still ends where its line does; and, as in a script, at U+2028
// and U+2029.
QString anyLineEnd(const QString& pattern, RE::PatternOptions options) {
  // The newline verb has to be the very first thing in a pattern, so it goes in front after the
  // anchors are rewritten. Patterns without the multiline option are left alone: their "^" and "$"
  // stand for the whole text.
  return options.testFlag(RE::MultilineOption) ? QStringLiteral("(*ANYCRLF)") + withEcmaScriptLineAnchors(pattern) : pattern;
}

// Each pattern is compiled once on first use and shared by the process; its `\s` reads any white
// space, so a no-break or ideographic space in panel text counts as a blank, and its `.` stops at
// every line break a script's does (a heading line ending in CR is no heading).
#define KS_RE(name, pattern, options)                                                                          \
  const RE& name() {                                                                                           \
    static const RE r(anyLineEnd(withEcmaScriptDots(withEcmaScriptSpaces(QStringLiteral(pattern))), options), \
                      options);                                                                                \
    return r;                                                                                                  \
  }

KS_RE(detailsAny, "<details\\b", kI)
KS_RE(detailsOpen, "<details\\b[^>]*>", kI)
KS_RE(detailsClose, "</details\\s*>", kI)
KS_RE(summaryOpen, "<summary\\b[^>]*>", kI)
KS_RE(summaryClose, "</summary\\s*>", kI)

KS_RE(anyTag, "<[a-zA-Z][\\s\\S]*?>", kI)
KS_RE(bodyTag, "<body[\\s>]", kI)
KS_RE(commonTag, "</?(?:div|p|h[1-6]|ul|ol|li|table|img|a|span|section|article)\\b", kI)
KS_RE(blockOrImageTag, "<\\s*(?:img|div|p|h[1-6]|ul|ol|blockquote|table)\\b", kI)
KS_RE(lowerTag, "<[a-z][\\s\\S]*?>", kI)
KS_RE(openingTag, "<[a-z][a-z0-9]*\\b", kI)

KS_RE(mdHeading, "^#{1,6}\\s", kM)
KS_RE(mdBold, "\\*\\*[^*\\n]+\\*\\*", kM)
KS_RE(mdImage, "!\\[.*?\\]\\(.*?\\)", kM)
KS_RE(mdBullet, "^\\s*[-*+]\\s+\\S", kM)
KS_RE(mdNumbered, "^\\s*\\d+\\.\\s+\\S", kM)
KS_RE(mdFence, "^```", kM)
KS_RE(mdTableRow, "^\\|.*\\|$", kM)

KS_RE(shell, "^<div[^>]*class=\"[^\"]*custom-html-style[^\"]*\"[^>]*>([\\s\\S]*)</div>\\s*$", kI)
KS_RE(hybridHeading, "^(#{1,6})\\s+(.+)$", kI)
KS_RE(doctype, "<!DOCTYPE[^>]*>", kI)
KS_RE(styleBlock, "<style[^>]*>[\\s\\S]*?</style>", kI)
KS_RE(headBlock, "<head[^>]*>[\\s\\S]*?</head>", kI)
KS_RE(bodyBlock, "<body[^>]*>([\\s\\S]*?)</body>", kI)
KS_RE(htmlTag, "</?html[^>]*>", kI)
KS_RE(scriptBlock, "<script[^>]*>[\\s\\S]*?</script>", kI)
KS_RE(linkTag, "<link[^>]*\\/?>", kI)
KS_RE(metaTag, "<meta[^>]*\\/?>", kI)
KS_RE(titleBlock, "<title[^>]*>[\\s\\S]*?</title>", kI)
KS_RE(linkedButton, "<a(\\s[^>]*)>\\s*<button[^>]*>([\\s\\S]*?)</button>\\s*</a>", kI)
KS_RE(button, "<button([^>]*)>([\\s\\S]*?)</button>", kI)
KS_RE(emptyIconFont, "<i[^>]*class=\"[^\"]*fa[^\"]*\"[^>]*>\\s*</i>", kI)

KS_RE(nHeading, "^#{1,6}\\s", kM)
KS_RE(nBold, "\\*\\*.*\\*\\*", kM)
KS_RE(nEmphasis, "\\*[^*\\n]+\\*", kM)
KS_RE(nLink, "\\[.*?\\]\\(.*?\\)", kM)
KS_RE(nImage, "!\\[.*?\\]\\(.*?\\)", kM)
KS_RE(nBullet, "^[-*+]\\s", kM)
KS_RE(nNumbered, "^\\d+\\.\\s", kM)
KS_RE(nRule, "^---+$", kM)
KS_RE(nFence, "^```", kM)
KS_RE(nInlineCode, "`[^`]+`", kM)
KS_RE(nQuote, "^>\\s", kM)
KS_RE(nTableRow, "^\\|.*\\|$", kM)

KS_RE(tagRun, "<[^>]*>", RE::NoPatternOption)
KS_RE(spaceRun, "\\s+", RE::NoPatternOption)

#undef KS_RE

int countMatches(const RE& r, const QString& text, int enough) {
  // Counting stops at "enough", so the result is not the total: five matches with a limit of 2
  // give 2.
  int n = 0;
  for (auto it = r.globalMatch(text); it.hasNext() && n < enough; it.next()) ++n;
  return n;
}

// Replaces every match, reading the replacement from the match.
template <class F>
QString replaceEach(const QString& text, const RE& r, F&& replacement) {
  QString out;
  qsizetype last = 0;
  for (auto it = r.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += replacement(m);
    last = m.capturedEnd();
  }
  if (last == 0) return text;
  out += QStringView(text).mid(last);
  return out;
}

}  // namespace

QString flattenDetailsTags(const QString& html) {
  if (!detailsAny().match(html).hasMatch()) return html;
  QString out = html;
  // Tags are replaced one by one, not as pairs, so nested blocks stay balanced; their attributes
  // go. A block with summary "Q" and text "A" becomes a div holding a bold paragraph "Q" and then
  // "A".
  out.replace(detailsOpen(), QStringLiteral("<div>"));
  out.replace(detailsClose(), QStringLiteral("</div>"));
  out.replace(summaryOpen(), QStringLiteral("<p><strong>"));
  out.replace(summaryClose(), QStringLiteral("</strong></p>"));
  return out;
}

bool hasHtmlTag(const QString& text) { return anyTag().match(text).hasMatch(); }

bool looksLikeHtmlDocument(const QString& text) {
  const QString lead = text.trimmed().toLower();
  if (lead.startsWith(QLatin1String("<!doctype")) || lead.startsWith(QLatin1String("<html"))) return true;
  if (bodyTag().match(text).hasMatch()) return true;
  // Opening and closing tags count alike: a single paragraph with both its tags already gives 2,
  // while one unclosed list item gives 1 and is no document.
  return countMatches(commonTag(), text, 2) >= 2;
}

bool looksLikeMarkdown(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  if (looksLikeHtmlDocument(trimmed)) return false;
  if (blockOrImageTag().match(trimmed).hasMatch()) return false;
  // Only opening tags count here: a bold tag with its closing tag gives 1 and may sit in Markdown;
  // a bold and an italic one give 2 and make the text HTML.
  if (lowerTag().match(trimmed).hasMatch() && countMatches(openingTag(), trimmed, 2) >= 2) return false;
  for (const RE* r : {&mdHeading(), &mdBold(), &mdImage(), &mdBullet(), &mdNumbered(), &mdFence(), &mdTableRow()})
    if (r->match(trimmed).hasMatch()) return true;
  // Without a sign, three line breaks are enough, which is four lines, blank ones between them
  // included.
  return trimmed.count(QLatin1Char('\n')) + 1 > 3 && !trimmed.contains(QLatin1Char('<'));
}

QString unwrapCustomHtmlStyleShell(const QString& text) {
  const QString trimmed = text.trimmed();
  const QRegularExpressionMatch m = shell().match(trimmed);
  // The capture is greedy and runs to the closing div that ends the text, so divs nested inside
  // stay whole. Without a match the untrimmed input goes back.
  return m.hasMatch() ? m.captured(1).trimmed() : text;
}

QString preprocessHybridMarkdownHeaders(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    // The trimmed line is what reads as a heading: an indented one, or one that ends in the CR of
    // a Windows line break, is a heading too.
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('<'))) continue;
    const QRegularExpressionMatch m = hybridHeading().match(t);
    if (!m.hasMatch()) continue;
    // The number of "#" is the level: "## Setup" has 2 and becomes an h2 with the text "Setup". A
    // blank after the signs is required, so "#5" stays as it is. The whole line is replaced, so
    // its indentation and CR go too.
    const QString n = QString::number(m.captured(1).size());
    line = QStringLiteral("<h") + n + QLatin1Char('>') + m.captured(2).trimmed() + QStringLiteral("</h") + n +
           QLatin1Char('>');
  }
  return lines.join(QLatin1Char('\n'));
}

QString prepareHtmlForView(const QString& text) {
  QString s = text.trimmed();
  if (s.isEmpty()) return s;
  // The shell goes first: a heading written right behind its opening tag begins its line only once
  // that tag is gone, and the heading pass skips lines that start with "<".
  s = unwrapCustomHtmlStyleShell(s);
  s = preprocessHybridMarkdownHeaders(s);
  if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
  s.remove(doctype());
  s.remove(styleBlock());
  s.remove(headBlock());
  // With a complete body element its content is all that stays, which takes the html tags away as
  // well; otherwise only those tags go and what they enclosed is kept.
  if (const QRegularExpressionMatch body = bodyBlock().match(s); body.hasMatch())
    s = body.captured(1).trimmed();
  else
    s.remove(htmlTag());
  s.remove(scriptBlock());
  s.remove(linkTag());
  s.remove(metaTag());
  s.remove(titleBlock());
  // Linked buttons must be handled before lone ones: the next pass turns the remaining buttons
  // into spans, after which this pattern would find none and the link would miss its import class.
  s = replaceEach(s, linkedButton(), [](const QRegularExpressionMatch& m) {
    return QStringLiteral("<a") + m.captured(1) + QStringLiteral(" class=\"html-import-btn\"><span class=\"html-btn\">") +
           m.captured(2) + QStringLiteral("</span></a>");
  });
  // Our class is written ahead of the button's own attributes, since an HTML parser keeps the
  // first of two attributes with the same name.
  s = replaceEach(s, button(), [](const QRegularExpressionMatch& m) {
    return QStringLiteral("<span class=\"html-btn\"") + m.captured(1) + QLatin1Char('>') + m.captured(2) +
           QStringLiteral("</span>");
  });
  s.remove(emptyIconFont());
  return s.trimmed();
}

QString escapePlainText(const QString& text) {
  QString s = text;
  // Were "&" replaced later, the entity just written for "<" would be escaped again. Quotes stay,
  // so the result fits element content, not an attribute value.
  s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return s;
}

QString resolveRichHtmlData(const QString& text, const AlertTitles& titles) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("<p></p>");
  // Asked before the tag test, because Markdown may hold one inline tag: "**Hi**" beside a single
  // bold tag is converted, not cleaned as HTML. "5 < 6" passes neither test and ends as escaped
  // text.
  if (looksLikeMarkdown(trimmed)) return flattenDetailsTags(markdownToHtml(trimmed, titles));
  if (hasHtmlTag(trimmed)) return flattenDetailsTags(prepareHtmlForView(trimmed));
  return QStringLiteral("<p>") + escapePlainText(trimmed) + QStringLiteral("</p>");
}

bool isNoticeMarkdown(const QString& text) {
  if (text.trimmed().isEmpty()) return false;
  // Unlike looksLikeMarkdown, this rules out no HTML, so one sign is enough even between tags. The
  // bullet sign must start its line: an indented one does not count.
  for (const RE* r : {&nHeading(), &nBold(), &nEmphasis(), &nLink(), &nImage(), &nBullet(), &nNumbered(), &nRule(),
                      &nFence(), &nInlineCode(), &nQuote(), &nTableRow()})
    if (r->match(text).hasMatch()) return true;
  return false;
}

QString resolveNoticeHtml(const QString& text, const AlertTitles& titles) {
  QString html;
  if (isNoticeMarkdown(text))
    html = markdownToHtml(text, titles);
  else if (hasHtmlTag(text))
    html = text;
  else
    html = QStringLiteral("<p>") + text + QStringLiteral("</p>");  // as written: an entity reads as its character
  return flattenDetailsTags(html);
}

QString noticePlainText(const QString& html) {
  QString s = html;
  // A tag becomes a space, not nothing, so two neighbouring paragraphs "A" and "B" read "A B"
  // instead of "AB"; the second pass folds doubled spaces.
  s.replace(tagRun(), QStringLiteral(" "));
  s.replace(spaceRun(), QStringLiteral(" "));
  return s.trimmed();
}

QString normalizeRichHtmlImageUrl(const QString& src) {
  QString s = src.trimmed();
  if (s.isEmpty()) return s;
  if (s.startsWith(QLatin1String("//"))) s.prepend(QLatin1String("https:"));
  s.replace(QLatin1String("&amp;"), QLatin1String("&"));
  s.replace(QLatin1String("&#47;"), QLatin1String("/"));
  s.replace(QLatin1String("&quot;"), QLatin1String("\""));
  return s;
}

QMap<QString, QString> httpHeadersForRichHtmlImage(const QString& url, const QString& userAgent) {
  QMap<QString, QString> headers{
      {QStringLiteral("User-Agent"), userAgent},
      {QStringLiteral("Accept"), QStringLiteral("image/avif,image/webp,image/apng,image/*,*/*;q=0.8")},
  };
  // A data: image has no host and a relative address no scheme, so both go without a Referer.
  const QUrl parsed(url);
  if (parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty())
    headers.insert(QStringLiteral("Referer"), parsed.scheme() + QStringLiteral("://") + urlHostText(parsed) + QLatin1Char('/'));
  return headers;
}

}  // namespace ks::html
