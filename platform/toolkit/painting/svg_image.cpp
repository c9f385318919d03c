/*
 * Rewrites SVG text through a streaming XML reader and writer, leaving out script-like elements
 * and references that point outside the document, and rasterises the result with QSvgRenderer.
 * Loading runs this filter once and keeps text that still contains tokens: one for the root
 * colour, and one for the opacity of a paint that uses currentColor. Rendering fills in those
 * tokens for the requested colour, parses the finished text again and draws it centred into a new
 * image. The token spellings written by the filter and the patterns that read them back therefore
 * have to change together.
 */
#include "platform/toolkit/painting/svg_image.h"
#include "platform/base/errors.h"
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QSvgRenderer>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {

namespace {

// Written as the root's color attribute and swapped for #rrggbb in documentFor(). That swap
// replaces every occurrence in the text, so the string must be one that documents do not contain
// by chance.
constexpr char kColorPlaceholder[] = "__ks_current_color__";
// An opacity of a currentColor paint, multiplied by the colour's alpha at render time.
QString alphaToken(const QString& own) { return QStringLiteral("__ks_a_%1__").arg(own.trimmed().isEmpty() ? "1" : own.trimmed()); }

bool isCurrentColor(const QString& v) { return v.trimmed().compare(QLatin1String("currentColor"), Qt::CaseInsensitive) == 0; }

// An inline style whose fill or stroke is currentColor gets its opacity tokenised the same way.
QString tokeniseStyle(QString style) {
  // A style "fill:currentColor" becomes "fill:currentColor;fill-opacity:__ks_a_1__", and with
  // "fill-opacity:0.5" already present the value turns into "__ks_a_0.5__". A style whose paint is
  // a fixed colour is left alone, so the render colour's alpha does not fade it.
  for (const char* paint : {"fill", "stroke"}) {
    QRegularExpression uses(QStringLiteral(R"((^|;)\s*%1\s*:\s*currentColor\s*(;|$))").arg(paint),
                            QRegularExpression::CaseInsensitiveOption);
    if (!uses.match(style).hasMatch()) continue;
    QRegularExpression own(QStringLiteral(R"((^|;)(\s*%1-opacity\s*:\s*)([^;]*))").arg(paint));
    auto m = own.match(style);
    // Group 3 is the value alone; the separator and the property name before it stay as they were.
    if (m.hasMatch()) style.replace(m.capturedStart(3), m.capturedLength(3), alphaToken(m.captured(3)));
    else style += QStringLiteral(";%1-opacity:%2").arg(paint, alphaToken({}));
  }
  return style;
}

// Whether a reference stays inside the document (a fragment) or carries its data (a data address).
bool localRef(const QString& v, bool allowData) {
  // An empty reference counts as outside, since it does not start with '#'.
  QString t = v.trimmed();
  return t.startsWith('#') || (allowData && t.startsWith(QLatin1String("data:"), Qt::CaseInsensitive));
}

const QRegularExpression& urlPattern() {
  // Group 1 is the address without quotes or surrounding spaces: url( '#grad' ) yields #grad. The
  // rest up to the closing parenthesis is matched too, so that a replacement removes the whole
  // function.
  static const QRegularExpression url(QStringLiteral(R"(url\(\s*['"]?\s*([^'")\s]*)[^)]*\))"),
                                      QRegularExpression::CaseInsensitiveOption);
  return url;
}

// url(...) values that point outside the document.
bool hasExternalUrl(const QString& v) {
  // Fragments alone count as inside here; a data address in url(...) is treated as outside, unlike
  // one in an image's href.
  auto it = urlPattern().globalMatch(v);
  while (it.hasNext())
    if (!it.next().captured(1).startsWith('#')) return true;
  return false;
}

// The value with every url(...) to the outside replaced by "none" (a paint from elsewhere paints
// nothing rather than the default black).
QString withoutExternalUrls(const QString& v) {
  QString out;
  // End of the last replaced match. Fragment matches are skipped without moving it, so they are
  // copied with the text that follows: "url(#a) url(x.png) red" becomes "url(#a) none red".
  qsizetype at = 0;
  for (auto it = urlPattern().globalMatch(v); it.hasNext();) {
    auto m = it.next();
    if (m.captured(1).startsWith('#')) continue;
    out += QStringView(v).mid(at, m.capturedStart() - at);
    out += QLatin1String("none");
    at = m.capturedEnd();
  }
  out += QStringView(v).mid(at);
  return out;
}

// Compared with the local name, so an element written with a namespace prefix is matched as well.
bool refusedElement(QStringView name) {
  return name == u"script" || name == u"foreignObject" || name == u"iframe" || name == u"audio" ||
         name == u"video";
}

// The rewritten document, tokens included, and the number of things left out of it.
struct Cleaned {
  QByteArray text;
  int dropped = 0;
};

// Copies the document token by token. Whatever has no writing case below is left out, which covers
// comments, processing instructions, the DTD and the XML declaration. The writer produces UTF-8,
// which is what documentFor() decodes.
Cleaned sanitise(const QByteArray& bytes) {
  QXmlStreamReader in(bytes);
  Cleaned out;
  QXmlStreamWriter w(&out.text);
  int skipDepth = 0;  // inside a dropped element
  bool rootSeen = false;
  bool inStyle = false;
  while (!in.atEnd()) {
    auto token = in.readNext();
    // The depth starts at 1 for the dropped element itself, so its own end tag brings it back to 0
    // and is still swallowed here. Otherwise writeEndElement() would close an element that was not
    // opened in the output.
    if (skipDepth > 0) {
      if (token == QXmlStreamReader::StartElement) ++skipDepth;
      else if (token == QXmlStreamReader::EndElement) --skipDepth;
      continue;
    }
    switch (token) {
      case QXmlStreamReader::DTD:
        // Entities may name files or blow up; a DTD is never needed to draw.
        if (in.text().contains(QLatin1String("<!ENTITY"))) ++out.dropped;
        break;
      case QXmlStreamReader::EntityReference:
        ++out.dropped;  // an entity we do not define stays unresolved
        break;
      case QXmlStreamReader::StartElement: {
        QStringView name = in.name();
        QXmlStreamAttributes attrs = in.attributes();
        bool drop = refusedElement(name);
        QXmlStreamAttributes kept;
        bool fillCurrent = false, strokeCurrent = false;
        QString fillOpacity, strokeOpacity;
        // A separate pass first, because attributes come in any order and the opacity may stand
        // before the paint that decides how it is handled.
        for (const QXmlStreamAttribute& a : attrs) {
          if (a.name() == u"fill" && isCurrentColor(a.value().toString())) fillCurrent = true;
          if (a.name() == u"stroke" && isCurrentColor(a.value().toString())) strokeCurrent = true;
        }
        for (const QXmlStreamAttribute& a : attrs) {
          QStringView an = a.name();
          QString value = a.value().toString();
          // The local name covers both href and xlink:href.
          if (an == u"href") {
            if (!localRef(value, name == u"image")) {
              // An image or use whose content lies elsewhere draws nothing without it.
              if (name == u"image" || name == u"use") drop = true;
              ++out.dropped;
              continue;
            }
          } else if (an.startsWith(u"on")) {
            // Event handler attributes such as onload are matched by this prefix rather than by a
            // list.
            ++out.dropped;
            continue;
          } else if (hasExternalUrl(value)) {
            ++out.dropped;
            value = withoutExternalUrls(value);
            kept.append(a.namespaceUri().toString(), an.toString(), an == u"style" ? tokeniseStyle(value) : value);
            continue;
          }
          // The root gets its own color attribute below, and a second one would make the element
          // malformed. A color on a nested element is kept.
          if (!rootSeen && an == u"color") continue;  // replaced by the current colour
          // Held back here and written once after the other attributes, as a token.
          if (fillCurrent && an == u"fill-opacity") { fillOpacity = value; continue; }
          if (strokeCurrent && an == u"stroke-opacity") { strokeOpacity = value; continue; }
          if (an == u"style") {
            kept.append(a.namespaceUri().toString(), an.toString(), tokeniseStyle(value));
            continue;
          }
          kept.append(a);
        }
        if (drop) {
          ++out.dropped;
          // The break leaves the switch before anything is written. The reader reports an end tag
          // for self-closing elements too, so the depth count balances for them.
          skipDepth = 1;
          break;
        }
        // A refused root element does not get this far; rootSeen then stays false and the check
        // after the loop throws.
        if (!rootSeen && name != u"svg") throw ks::FormatError(QStringLiteral("Not an SVG document"));
        w.writeStartElement(in.namespaceUri().toString(), name.toString());
        if (!rootSeen) {
          for (const auto& ns : in.namespaceDeclarations())
            w.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
          w.writeAttribute(QStringLiteral("color"), QString::fromLatin1(kColorPlaceholder));
          rootSeen = true;
        } else {
          for (const auto& ns : in.namespaceDeclarations())
            w.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
        }
        w.writeAttributes(kept);
        // Written even when the element had no opacity of its own, as __ks_a_1__, because the
        // alpha of the render colour has to go somewhere.
        if (fillCurrent) w.writeAttribute(QStringLiteral("fill-opacity"), alphaToken(fillOpacity));
        if (strokeCurrent) w.writeAttribute(QStringLiteral("stroke-opacity"), alphaToken(strokeOpacity));
        // The next start or end tag resets this, so it covers text directly inside the style
        // element.
        inStyle = name == u"style";
        break;
      }
      case QXmlStreamReader::EndElement:
        inStyle = false;
        w.writeEndElement();
        break;
      case QXmlStreamReader::Characters: {
        QString text = in.text().toString();
        // One outside reference drops the whole piece of text, not just the rule that holds it.
        if (inStyle && (text.contains(QLatin1String("@import"), Qt::CaseInsensitive) || hasExternalUrl(text))) {
          ++out.dropped;
          break;
        }
        if (in.isCDATA()) w.writeCDATA(text);
        else w.writeCharacters(text);
        break;
      }
      default:
        break;
    }
  }
  // A parse error also ends the loop, since atEnd() is then true; throwing discards the part
  // written so far.
  if (in.hasError() || !rootSeen)
    throw ks::FormatError(QStringLiteral("Not an SVG document: %1").arg(in.errorString()));
  return out;
}

}  // namespace

SvgImage::~SvgImage() = default;

std::shared_ptr<const SvgImage> SvgImage::fromBytes(const QByteArray& bytes) {
  Cleaned c = sanitise(bytes);
  // The constructor is private, which rules out make_shared. The cleaned text must be stored
  // before documentFor() is called, since that reads it.
  std::shared_ptr<SvgImage> img(new SvgImage());
  img->clean_ = std::move(c.text);
  img->dropped_ = c.dropped;
  // A trial parse to check validity and read the size; the colour does not matter for either, so
  // none is given.
  QSvgRenderer r(img->documentFor(std::nullopt));
  if (!r.isValid()) throw ks::FormatError(QStringLiteral("Not an SVG document"));
  QSize s = r.defaultSize();
  QRectF box = r.viewBoxF();
  // Falls back to the view box, rounded to whole pixels: 24.4 by 10.6 becomes 24 by 11. The clamp
  // below turns the negative size of an unset QSize into 0.
  if (s.isEmpty() && !box.isEmpty()) s = box.size().toSize();
  img->intrinsic_ = Size{double(std::max(0, s.width())), double(std::max(0, s.height()))};
  return img;
}

QByteArray SvgImage::documentFor(std::optional<Color> currentColor) const {
  Color c = currentColor.value_or(colors::black);
  QColor q = c.qt();
  // The renderer reads no alpha in a colour: the alpha goes into each currentColor paint's opacity.
  QString doc = QString::fromUtf8(clean_);
  doc.replace(QLatin1String(kColorPlaceholder), QString::asprintf("#%02x%02x%02x", q.red(), q.green(), q.blue()));
  static const QRegularExpression token(QStringLiteral("__ks_a_(.*?)__"));
  QString out;
  qsizetype at = 0;
  // The result is built in a separate string so that the match offsets into `doc` stay valid.
  for (auto it = token.globalMatch(doc); it.hasNext();) {
    auto m = it.next();
    out += QStringView(doc).mid(at, m.capturedStart() - at);
    bool ok = false;
    QString own = m.captured(1).trimmed();
    // A token holding 50% with a colour alpha of 0.5 gives 0.5 * 0.5 = 0.25. A value that is not a
    // number counts as 1.
    double v = own.endsWith('%') ? own.chopped(1).toDouble(&ok) / 100 : own.toDouble(&ok);
    out += QString::number(std::clamp(ok ? v : 1.0, 0.0, 1.0) * std::clamp(c.a, 0.0, 1.0), 'g', 6);
    at = m.capturedEnd();
  }
  out += QStringView(doc).mid(at);
  return out.toUtf8();
}

QImage SvgImage::render(Size size, double dpr, std::optional<Color> currentColor) const {
  // Rounded up so that a fractional size is not cut off (10.2 at ratio 1.5 is 15.3, so 16 pixels),
  // and at least 1 so that an empty size still gives a valid image.
  int w = std::max(1, int(std::ceil(size.width * dpr))), h = std::max(1, int(std::ceil(size.height * dpr)));
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QSvgRenderer r(documentFor(currentColor));
  if (!r.isValid()) return out;
  QSizeF own = r.viewBoxF().isEmpty() ? QSizeF(r.defaultSize()) : r.viewBoxF().size();
  QRectF target(0, 0, w, h);
  if (!own.isEmpty()) {
    // A 24 by 12 view box in a 100 by 100 image is fitted to 100 by 50 and placed 25 pixels down.
    QSizeF fitted = own.scaled(QSizeF(w, h), Qt::KeepAspectRatio);
    target = QRectF((w - fitted.width()) / 2, (h - fitted.height()) / 2, fitted.width(), fitted.height());
  }
  r.setAspectRatioMode(Qt::KeepAspectRatio);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing, true);
  r.render(&p, target);
  p.end();
  // Set after painting, because the target above is in device pixels and a painter on an image
  // with a ratio would scale by it again.
  out.setDevicePixelRatio(dpr);
  return out;
}

}  // namespace tk
