#pragma once
// The one allow-list for panel HTML, on gumbo: only the tags and class names our styles know,
// tables, lists, disabled task boxes, images with their source, alt text and size, and links with
// their address survive; scripts, styles, frames and every event or style attribute go.
#include <QString>
#include <optional>
#include <vector>

namespace ks::html {

// One image of the cleaned HTML, in document order.
struct HtmlImage {
  QString src;                           // http, https or data: image address, normalised
  QString alt;                           // empty when absent
  std::optional<double> width, height;   // the tag's size in logical pixels, when it gives one
  int tableColumns = 0;                  // the cells of its table row (spans counted); 0 outside tables
  bool operator==(const HtmlImage&) const = default;
};

// One link of the cleaned HTML that keeps its address, in document order.
struct HtmlLink {
  QString href;
  QString text;  // its words, spaces collapsed
  bool operator==(const HtmlLink&) const = default;
};

// Cleaned HTML with the images and links it holds.
struct SanitizedHtml {
  QString html;
  std::vector<HtmlImage> images;
  std::vector<HtmlLink> links;
};

// How `img` tags come out: as they were (source, alt text, size) or `indexed`, where the source is
// the image's index in `images` and nothing else is kept (the renderer places its own views).
enum class ImageMarkup { asWritten, indexed };

// The allowed part of `html`; never fails (unparseable input comes back as its text).
SanitizedHtml sanitizeHtml(const QString& html, ImageMarkup images = ImageMarkup::asWritten);
// The same in pieces that each lay out on their own: a piece ends after the first top-level block
// that brings it to `pieceBytes` of output, when another block follows. Each piece counts its
// images from 0 and holds its own links; at least one piece, possibly empty.
std::vector<SanitizedHtml> sanitizeHtmlPieces(const QString& html, ImageMarkup images, qsizetype pieceBytes);

// Whether an image may load from `src`: http or https with a host, or a data: image.
bool isAllowedImageSource(const QString& src);
// Whether a link may keep `href`: an absolute address of any scheme, or a fragment of the same page.
bool isAllowedLinkTarget(const QString& href);

}  // namespace ks::html
