#pragma once
// Panel rich text as text: telling Markdown, HTML and plain text apart, the clean-up of panel
// HTML, disclosure blocks made plain, and the one HTML text a body of each kind renders. Pure
// functions of their arguments; none fails.
#include "verdane/common/html_content/markdown.h"

#include <QMap>
#include <QString>

namespace ks::html {

// `details` blocks become `div`s and `summary` lines bold paragraphs, so nothing stays hidden;
// text without a `details` tag comes back unchanged (summaries alone included).
QString flattenDetailsTags(const QString& html);

// Whether text reads as a whole HTML document: a doctype or html tag first, a body tag, or two
// or more common block or link tags.
bool looksLikeHtmlDocument(const QString& text);
// Whether article text is Markdown: no document, no block or image tag, at most one inline tag,
// and a Markdown sign (or four tag-free lines).
bool looksLikeMarkdown(const QString& text);
// Whether text holds an HTML tag: "<" directly followed by a letter, and a ">" after it.
bool hasHtmlTag(const QString& text);

// The inner content of one `div` of class "custom-html-style" making up the whole text, trimmed;
// otherwise the text as it is.
QString unwrapCustomHtmlStyleShell(const QString& text);
// Lines of "#" headings inside HTML become heading elements; other lines stay as written.
QString preprocessHybridMarkdownHeaders(const QString& text);
// Panel HTML made ready for the view: shell, headings, byte-order mark, doctype, style, head,
// body, script, link, meta and title handled; buttons become styled spans; empty icon fonts go.
QString prepareHtmlForView(const QString& text);
// "&", "<" and ">" as entities ("&" first); nothing else changes.
QString escapePlainText(const QString& text);

// The HTML an article body (knowledge base, tickets, plan texts) renders: Markdown converted,
// HTML cleaned up, plain text escaped into one paragraph; "<p></p>" for blank text.
QString resolveRichHtmlData(const QString& text, const AlertTitles& titles = {});

// Whether a notice body is Markdown (any of the notice rules' twelve signs).
bool isNoticeMarkdown(const QString& text);
// The HTML a notice body renders: Markdown converted, HTML as it is, plain text escaped into one
// paragraph; disclosure blocks flattened last.
QString resolveNoticeHtml(const QString& text, const AlertTitles& titles = {});
// A notice's text without markup for one-line display: tags and runs of white space become one
// space, trimmed.
QString noticePlainText(const QString& html);

// An image address as panel HTML writes it, made loadable: trimmed, "//" given https, and the
// entities "&amp;", "&#47;" and "&quot;" decoded.
QString normalizeRichHtmlImageUrl(const QString& src);
// The request headers of a content image: the browser's user agent, an image Accept and, when the
// address has a scheme and a host, its origin as Referer.
QMap<QString, QString> httpHeadersForRichHtmlImage(const QString& url, const QString& userAgent);

}  // namespace ks::html
