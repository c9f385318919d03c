/*
 * Parses panel HTML with gumbo and writes a new string from the tree, so a tag or attribute comes
 * out only where Writer emits it. sanitizeHtmlPieces hands the top-level nodes of the body to a
 * Writer one at a time; node and element recurse through each, fateOf decides per tag, and images
 * and links are collected as they are written. When a piece is large enough and a block boundary
 * follows, the Writer's results are moved out and a fresh one starts. sanitizeHtml is the same run
 * with a size limit that is not reached.
 */
#include "verdane/common/html_content/sanitize.h"

#include "verdane/common/html_content/markdown.h"
#include "verdane/common/html_content/panel_text.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <string>

namespace ks::html {
namespace {

// What happens to an element: "keep" writes its tag with the attributes allowed for it, "unwrap"
// loses the tag but still writes the children, "drop" loses the element with everything inside.
enum class Fate { keep, unwrap, drop };

Fate fateOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_SPAN: case GUMBO_TAG_A: case GUMBO_TAG_P: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_B: case GUMBO_TAG_EM: case GUMBO_TAG_I: case GUMBO_TAG_U: case GUMBO_TAG_DEL: case GUMBO_TAG_S:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_LI: case GUMBO_TAG_HR: case GUMBO_TAG_BR:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY: case GUMBO_TAG_TR: case GUMBO_TAG_TH:
    case GUMBO_TAG_TD: case GUMBO_TAG_CODE: case GUMBO_TAG_PRE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_SUP: case GUMBO_TAG_SECTION:
      return Fate::keep;
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE: case GUMBO_TAG_HEAD: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_AUDIO: case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP: case GUMBO_TAG_BASE: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_MENUITEM:
      return Fate::drop;
    // Tags not listed, unknown ones included, lose only their markup and their text still shows. A
    // tag whose content must not appear therefore has to be listed under drop.
    default:
      return Fate::unwrap;
  }
}

// The class names our style maps (and our own Markdown) use; every other class goes.
const QSet<QString>& knownClasses() {
  // Names are compared with case. prepareHtmlForView writes "html-import-btn" and "html-btn"; a
  // class added there needs an entry here too, or Writer::common takes it out again.
  static const QSet<QString> names{
      QStringLiteral("html-import-btn"), QStringLiteral("html-btn"), QStringLiteral("container"),
      QStringLiteral("custom-html-style"), QStringLiteral("info-box"), QStringLiteral("oneclick-block"),
      QStringLiteral("faq-item"), QStringLiteral("faq-question"), QStringLiteral("faq-answer"),
      QStringLiteral("tutorial-image"), QStringLiteral("step-text"), QStringLiteral("step-image"),
      QStringLiteral("markdown-alert"), QStringLiteral("markdown-alert-title"), QStringLiteral("markdown-alert-note"),
      QStringLiteral("markdown-alert-tip"), QStringLiteral("markdown-alert-important"),
      QStringLiteral("markdown-alert-warning"), QStringLiteral("markdown-alert-caution"),
      QStringLiteral("color-swatch"), QStringLiteral("footnotes"), QStringLiteral("footnote-ref"),
      QStringLiteral("footnote-backref"), QStringLiteral("task-list-item"),
  };
  return names;
}

// Ids are the targets of "#" links: headings, and the elements footnotes jump between.
// Writer::common still checks the form of each id.
bool idAllowedOn(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_LI: case GUMBO_TAG_SUP: case GUMBO_TAG_A:
      return true;
    default:
      return false;
  }
}

bool isVoid(GumboTag tag) { return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_INPUT; }

QString attr(const GumboElement& e, const char* name) {
  // Missing and empty attributes both read as empty here, so callers that care about mere
  // presence, as for "checked", ask hasAttr. Gumbo has already decoded the entities in the value.
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? QString::fromUtf8(a->value) : QString();
}
bool hasAttr(const GumboElement& e, const char* name) { return gumbo_get_attribute(&e.attributes, name) != nullptr; }

// Gumbo hands out decoded text, so an escaped "<" arrives as a real one and would become a tag if
// it were not escaped again. Going byte by byte is fine in UTF-8, where no byte of a multi-byte
// character equals an ASCII sign. Quotes matter only inside the double quotes appendAttr writes.
void appendEscaped(std::string& out, const char* text, bool inAttribute) {
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (inAttribute) out += "&quot;";
        else out += '"';
        break;
      default: out += *p;
    }
  }
}

void appendAttr(std::string& out, const char* name, const QString& value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendEscaped(out, value.toUtf8().constData(), true);
  out += '"';
}

// Reads "120", "120px" and "12.5" as sizes. Percentages, words, zero and numbers of more than five
// whole digits give no size.
std::optional<double> pixelSize(const QString& value) {
  static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5}(?:\\.\\d+)?)\\s*(?:px)?\\s*$"));
  const QRegularExpressionMatch m = re.match(value);
  if (!m.hasMatch()) return std::nullopt;
  const double v = m.captured(1).toDouble();
  return v > 0 ? std::optional<double>(v) : std::nullopt;
}

// Collects one piece: the HTML as UTF-8 in "out", with its images and links beside it. In indexed
// markup the number written as an image's source is its position in "found", so both must grow in
// step.
class Writer {
 public:
  explicit Writer(ImageMarkup images) : images_(images) {}
  std::string out;
  std::vector<HtmlImage> found;
  std::vector<HtmlLink> links;

  void children(const GumboVector& nodes) {
    for (unsigned i = 0; i < nodes.length; ++i) node(*static_cast<const GumboNode*>(nodes.data[i]));
  }

  void node(const GumboNode& n) {
    switch (n.type) {
      case GUMBO_NODE_TEXT: case GUMBO_NODE_WHITESPACE: case GUMBO_NODE_CDATA:
        appendEscaped(out, n.v.text.text, false);
        break;
      case GUMBO_NODE_ELEMENT: case GUMBO_NODE_TEMPLATE: element(n.v.element); break;
      default: break;  // comments, documents
    }
  }

 private:
  void element(const GumboElement& e) {
    // Elements inside SVG or MathML can carry the same gumbo tag as HTML ones, a link for example,
    // so the namespace is tested before fateOf; the whole foreign subtree goes.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return;
    const Fate fate = fateOf(e.tag);
    if (fate == Fate::drop) return;
    if (fate == Fate::unwrap) return children(e.children);
    if (e.tag == GUMBO_TAG_IMG) return image(e);
    if (e.tag == GUMBO_TAG_INPUT) return taskBox(e);
    std::optional<QString> href;
    if (e.tag == GUMBO_TAG_A) {
      // The link is judged before anything is written, so one that loses its tag leaves no
      // half-open markup. With a refused address but an id it stays as a jump target without href.
      const QString target = attr(e, "href").trimmed();
      if (!target.isEmpty() && isAllowedLinkTarget(target)) href = target;
      else if (!hasAttr(e, "id")) return children(e.children);  // a link that goes nowhere is plain text
    }
    // Sections only come from footnotes; our styles know them as blocks.
    const char* name = e.tag == GUMBO_TAG_SECTION ? "div" : gumbo_normalized_tagname(e.tag);
    out += '<';
    out += name;
    common(e);
    if (href) {
      appendAttr(out, "href", *href);
      links.push_back({*href, textOf(e).simplified()});
    }
    if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) cell(e);
    // Only positive numbers of at most six characters are kept, and they are written anew from the
    // parsed value: "007" becomes "7", "abc" reads as 0 and goes.
    if (e.tag == GUMBO_TAG_OL)
      if (const QString start = attr(e, "start"); !start.isEmpty() && start.size() < 7 && start.toInt() > 0)
        appendAttr(out, "start", QString::number(start.toInt()));
    if (e.tag == GUMBO_TAG_SPAN) swatch(e);
    out += '>';
    if (isVoid(e.tag)) return;
    // Must be pushed before the children and popped after them, because image reads the last
    // entry. In a two-cell row nested in a three-cell row an image gets 2, and one after the inner
    // table gets 3 again.
    if (e.tag == GUMBO_TAG_TR) rows_.push_back(cellsOf(e));
    children(e.children);
    if (e.tag == GUMBO_TAG_TR) rows_.pop_back();
    out += "</";
    out += name;
    out += '>';
  }

  // Skips the same dropped tags as element does, so a script inside a link adds nothing to the
  // link's words.
  static QString textOf(const GumboElement& e) {
    QString out;
    for (unsigned i = 0; i < e.children.length; ++i) {
      const auto* n = static_cast<const GumboNode*>(e.children.data[i]);
      if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA)
        out += QString::fromUtf8(n->v.text.text);
      else if (n->type == GUMBO_NODE_ELEMENT && fateOf(n->v.element.tag) != Fate::drop)
        out += textOf(n->v.element);
    }
    return out;
  }

  void common(const GumboElement& e) {
    QStringList kept;
    if (const QString cls = attr(e, "class"); !cls.isEmpty()) {
      for (const QString& c : cls.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (knownClasses().contains(c) && !kept.contains(c)) kept << c;
    }
    if (e.tag == GUMBO_TAG_LI && startsWithTaskBox(e) && !kept.contains(QStringLiteral("task-list-item")))
      kept << QStringLiteral("task-list-item");
    if (!kept.isEmpty()) appendAttr(out, "class", kept.join(QLatin1Char(' ')));
    if (idAllowedOn(e.tag)) {
      // Unicode properties let letters of any script through, so the id of a heading that is not
      // in Latin letters survives. An id with a space in it, or a missing one, does not match and
      // is left out.
      static const QRegularExpression re(QStringLiteral("^[\\w-]{1,100}$"), QRegularExpression::UseUnicodePropertiesOption);
      if (const QString id = attr(e, "id"); re.match(id).hasMatch()) appendAttr(out, "id", id);
    }
  }

  // A list item whose first content is a check box is a task; it shows the box, not a bullet.
  static bool startsWithTaskBox(const GumboElement& li) {
    for (unsigned i = 0; i < li.children.length; ++i) {
      const auto* n = static_cast<const GumboNode*>(li.children.data[i]);
      if (n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_COMMENT) continue;
      // Loose lists wrap an item's content in a paragraph, so the search goes on inside the first
      // one.
      if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_P) return startsWithTaskBox(n->v.element);
      return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_INPUT &&
             attr(n->v.element, "type").trimmed().toLower() == QLatin1String("checkbox");
    }
    return false;
  }

  void cell(const GumboElement& e) {
    // A span of 1 is the default and is not written; the limit of three characters caps the rest
    // at 999.
    for (const char* span : {"colspan", "rowspan"})
      if (const QString v = attr(e, span); !v.isEmpty() && v.size() < 4 && v.toInt() > 1) appendAttr(out, span, QString::number(v.toInt()));
    const QString align = attr(e, "align").trimmed().toLower();
    if (align == QLatin1String("left") || align == QLatin1String("center") || align == QLatin1String("right"))
      appendAttr(out, "align", align);
  }

  // A colour swatch draws its colour, which only our Markdown pass writes and which is checked here.
  void swatch(const GumboElement& e) {
    const QString cls = attr(e, "class");
    if (!cls.split(QLatin1Char(' ')).contains(QStringLiteral("color-swatch"))) return;
    const QString hex = colorLiteralHex(attr(e, "data-color"));
    if (hex.isEmpty()) return;
    // Two hex digits per channel, after the "#". "#ff800080" gives 255, 128, 0 and 128, and the
    // last divided by 255 gives an alpha of 0.502. The style is built from these numbers, never
    // from the attribute's own text.
    const auto ch = [&](int i) { return hex.mid(1 + i * 2, 2).toInt(nullptr, 16); };
    appendAttr(out, "style", QStringLiteral("background-color:rgba(%1,%2,%3,%4)").arg(ch(0)).arg(ch(1)).arg(ch(2)).arg(ch(3) / 255.0, 0, 'f', 3));
  }

  void image(const GumboElement& e) {
    // Comes before the source check, which wants a scheme: an address starting with two slashes
    // gets its https here.
    const QString src = normalizeRichHtmlImageUrl(attr(e, "src"));
    if (src.isEmpty() || !isAllowedImageSource(src)) return;
    HtmlImage img{src, attr(e, "alt"), pixelSize(attr(e, "width")), pixelSize(attr(e, "height")), rows_.empty() ? 0 : rows_.back()};
    out += "<img";
    if (images_ == ImageMarkup::indexed) {
      // The size before the push is this image's index, 0 for the first, so the push has to stay
      // at the end. A refused image has returned by now and uses up no number.
      appendAttr(out, "src", QString::number(found.size()));
    } else {
      appendAttr(out, "src", img.src);
      if (!img.alt.isEmpty()) appendAttr(out, "alt", img.alt);
      if (img.width) appendAttr(out, "width", QString::number(*img.width));
      if (img.height) appendAttr(out, "height", QString::number(*img.height));
    }
    common(e);
    out += '>';
    found.push_back(std::move(img));
  }

  // Task boxes show a state; they never take input.
  void taskBox(const GumboElement& e) {
    if (attr(e, "type").trimmed().toLower() != QLatin1String("checkbox")) return;
    out += "<input type=\"checkbox\" disabled";
    if (hasAttr(e, "checked")) out += " checked";
    out += '>';
  }

  // The columns a row's cells take: each cell its span.
  static int cellsOf(const GumboElement& tr) {
    int cells = 0;
    for (unsigned i = 0; i < tr.children.length; ++i) {
      const auto* n = static_cast<const GumboNode*>(tr.children.data[i]);
      if (n->type != GUMBO_NODE_ELEMENT || (n->v.element.tag != GUMBO_TAG_TD && n->v.element.tag != GUMBO_TAG_TH)) continue;
      const int span = attr(n->v.element, "colspan").toInt();
      // A cell with colspan 2 and a plain one give 3. Spans outside 2 to 999 count as 1, the same
      // range cell writes. The result is at least 1, as 0 means outside a table.
      cells += span > 1 && span < 1000 ? span : 1;
    }
    return std::max(1, cells);
  }

  ImageMarkup images_;
  std::vector<int> rows_;  // the open table rows' column counts, innermost last
};

// A top-level element that lays out as its own block.
bool isBlock(const GumboNode& n) {
  // Text, inline elements and unwrapped tags are no blocks, so a piece neither ends after them nor
  // right before them.
  if (n.type != GUMBO_NODE_ELEMENT) return false;
  switch (n.v.element.tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_PRE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_HR:
      return true;
    default:
      return false;
  }
}

const GumboNode* findBody(const GumboNode* root) {
  if (!root || root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& kids = root->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* n = static_cast<const GumboNode*>(kids.data[i]);
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY) return n;
  }
  return nullptr;
}

}  // namespace

bool isAllowedImageSource(const QString& src) {
  const QString s = src.trimmed();
  // Only the listed bitmap formats pass as data: images, and the comma before the data is
  // required. Anything else has to be an address with a host, so relative sources are refused.
  static const QRegularExpression data(QStringLiteral("^data:image/(?:png|jpe?g|gif|webp|bmp|avif)(?:;[^,]*)?,"),
                                       QRegularExpression::CaseInsensitiveOption);
  if (data.match(s).hasMatch()) return true;
  const QUrl url(s, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isAllowedLinkTarget(const QString& href) {
  const QString s = href.trimmed();
  if (s.startsWith(QLatin1Char('#'))) return s.size() > 1;
  // A tap decides per scheme (http and https open, others ask first); an address without a
  // scheme leads nowhere and reads as text.
  const QUrl url(s, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty();
}

std::vector<SanitizedHtml> sanitizeHtmlPieces(const QString& html, ImageMarkup images, qsizetype pieceBytes) {
  const QByteArray bytes = html.toUtf8();
  // The tree keeps pointers into the source, so "bytes" must live until the output is destroyed.
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
  if (!output) return {{QStringLiteral("<p>") + escapePlainText(html) + QStringLiteral("</p>"), {}, {}}};
  std::vector<SanitizedHtml> pieces;
  Writer w(images);
  // Moves the results out and then replaces the Writer, which starts the next piece with empty
  // lists and image numbers from 0.
  const auto close = [&] {
    pieces.push_back({QString::fromUtf8(w.out.data(), qsizetype(w.out.size())), std::move(w.found), std::move(w.links)});
    w = Writer(images);
  };
  if (const GumboNode* body = findBody(output->root)) {
    const GumboVector& nodes = body->v.element.children;
    for (unsigned i = 0; i < nodes.length; ++i) {
      const auto* n = static_cast<const GumboNode*>(nodes.data[i]);
      // A node is written whole before the size is looked at, so a long table is never cut and a
      // piece may exceed the limit. With a limit of 1000 and blocks of 600, 600 and 300 bytes, the
      // first piece holds 1200 and the second 300.
      w.node(*n);
      // A piece ends only between two blocks: inline content never splits off its paragraph.
      if (qsizetype(w.out.size()) < pieceBytes || !isBlock(*n)) continue;
      unsigned next = i + 1;
      while (next < nodes.length && static_cast<const GumboNode*>(nodes.data[next])->type == GUMBO_NODE_WHITESPACE) ++next;
      // With nothing but white space left there is no next block to start a piece; the close after
      // the loop takes what is written, and no empty piece follows.
      if (next >= nodes.length) continue;
      if (!isBlock(*static_cast<const GumboNode*>(nodes.data[next]))) continue;
      i = next - 1;  // the whitespace between the blocks goes with neither
      close();
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  // Runs even when nothing was written or no body was found, so there is at least one piece;
  // sanitizeHtml relies on that when it takes the first.
  close();
  return pieces;
}

SanitizedHtml sanitizeHtml(const QString& html, ImageMarkup images) {
  std::vector<SanitizedHtml> one = sanitizeHtmlPieces(html, images, std::numeric_limits<qsizetype>::max());
  return std::move(one.front());
}

}  // namespace ks::html
