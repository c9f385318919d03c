#pragma once
// Markdown to HTML on cmark-gfm (tables, strikethrough, autolinks, task lists, footnotes, raw HTML
// kept), with passes of our own on its tree: heading ids, alert blocks, colour swatches and emoji
// shortcodes. The HTML is not safe to show as it is: the sanitiser comes after.
#include <QString>
#include <string_view>

namespace ks::html {

// The titles of the five alert kinds, in the reader's language (English by default).
struct AlertTitles {
  QString note = QStringLiteral("Note");
  QString tip = QStringLiteral("Tip");
  QString important = QStringLiteral("Important");
  QString warning = QStringLiteral("Warning");
  QString caution = QStringLiteral("Caution");
};

// The HTML of a Markdown text; never fails (a parser failure gives the text escaped in a paragraph).
QString markdownToHtml(const QString& markdown, const AlertTitles& titles = {});

// The emoji of a shortcode name without colons ("smile"); empty when unknown.
std::string_view emojiForShortcode(std::string_view name);

// The id of a heading's text as GitHub writes it: lower case, punctuation dropped, spaces as "-".
QString headingSlug(const QString& text);

// Whether code text is a colour literal (#rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), hsl(),
// hsla()); its colour as "#rrggbbaa" then, else empty.
QString colorLiteralHex(const QString& code);

}  // namespace ks::html
