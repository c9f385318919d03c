/*
 * Lays out and paints HTML with litehtml inside the toolkit's render tree. The render object owns
 * a document that is also litehtml's container: litehtml calls back into it for fonts, text
 * widths, image sizes and drawing. Images are child render boxes whose sizes go into the layout
 * and whose positions come out of it; further children are nodes laid over the links. Text is
 * queued while drawing and flushed before any other shape, so that batching keeps the paint order.
 * If litehtml throws, the document is dropped and its plain text is shown instead.
 */
#include "verdane/widgets/html_render.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/font_registry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/semantics.h"
#include "tessel_ui/theme/emoji_font.h"
#include "verdane/widgets/glyphs.h"

#include <litehtml.h>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cstring>
#include <limits>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace ks::widgets {
namespace {

// The family name our stylesheet uses for "the app's font".
constexpr const char* kBaseFamily = "ks-base";

tk::Color colorOf(const litehtml::web_color& c) { return {c.alpha / 255.0, c.red / 255.0, c.green / 255.0, c.blue / 255.0}; }
QColor qcolorOf(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// A stylesheet font: the text face and, for emoji sequences only, the emoji face of the same
// size. Digits, '#' and '*' are in the emoji font too, so it never sits in the text's families:
// a word with digits is drawn in one face.
struct Font {
  QFont font, emoji;
  // Optional because QFontMetricsF has no default constructor; create_font fills both before the
  // font is stored.
  std::optional<QFontMetricsF> metrics, emojiMetrics;
  int ascent = 0, descent = 0;
  std::unordered_map<std::string, int> widths;  // word widths, measured once
};

// The font is an index into the list of paint fonts, where text and emoji faces alternate; the
// baseline is in document coordinates.
struct TextRun {
  int font;
  QString text;
  QColor color;
  QPointF baseline;
};

// A batch of text runs drawn as one paragraph; the fonts are shared with the document.
class TextRuns final : public tk::Paragraph {
 public:
  // Shared ownership keeps the fonts alive for a paragraph that outlasts the document.
  TextRuns(std::shared_ptr<const std::vector<QFont>> fonts, std::vector<TextRun> runs)
      : fonts_(std::move(fonts)), runs_(std::move(runs)) {}
  void paint(QPainter& p, tk::Offset at) const override {
    // Font and pen are set only when they change between runs. The pen starts as an invalid
    // colour, which differs from that of the first run.
    int current = -1;
    QColor pen;
    for (const TextRun& r : runs_) {
      if (r.font != current) {
        p.setFont((*fonts_)[size_t(r.font)]);
        current = r.font;
      }
      if (r.color != pen || current == -1) {
        p.setPen(r.color);
        pen = r.color;
      }
      p.drawText(r.baseline + QPointF(at.dx, at.dy), r.text);
    }
  }

 private:
  std::shared_ptr<const std::vector<QFont>> fonts_;
  std::vector<TextRun> runs_;
};

// Where a draw goes: the canvas and the text runs waiting for the next other draw.
struct DrawTarget {
  tk::Canvas* canvas;
  std::vector<TextRun> runs;
};

// Calls `f(part, isEmoji)` for the parts of `text`, in order: emoji sequences and the text between.
template <class F>
void eachEmojiPart(const QString& text, F&& f) {
  // Walks the matches and hands out the gaps between them, so the parts joined together give the
  // text again. "Hi", a flag and "!" in one string arrive as three parts, with only the middle one
  // marked as emoji.
  qsizetype at = 0;
  auto it = emojiPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedLength() == 0) continue;
    if (m.capturedStart() > at) f(text.mid(at, m.capturedStart() - at), false);
    f(m.captured(), true);
    at = m.capturedEnd();
  }
  if (at < text.size()) f(text.mid(at), false);
}

QPainterPath roundedPath(const litehtml::position& p, const litehtml::border_radiuses& r) {
  QPainterPath path;
  const QRectF rect(p.x, p.y, p.width, p.height);
  // A corner without a horizontal radius is square whatever its vertical one, so the x radii alone
  // decide whether a plain rectangle will do.
  if (r.top_left_x <= 0 && r.top_right_x <= 0 && r.bottom_left_x <= 0 && r.bottom_right_x <= 0) {
    path.addRect(rect);
    return path;
  }
  const tk::RRect rr{tk::Rect::fromLTWH(p.x, p.y, p.width, p.height),
                     {tk::Radius(r.top_left_x, r.top_left_y), tk::Radius(r.top_right_x, r.top_right_y),
                      tk::Radius(r.bottom_right_x, r.bottom_right_y), tk::Radius(r.bottom_left_x, r.bottom_left_y)}};
  return tk::rrectPath(rr);
}

}  // namespace

// One litehtml document with the container it draws through. Fonts are made once per document;
// word widths are cached per font, so a relayout measures nothing it measured before.
class HtmlDocument final : public litehtml::document_container {
 public:
  HtmlDocument(const QString& html, const QString& css, QStringList families, double fontSize)
      : families_(tk::FontRegistry::resolve(families)), fontSize_(int(std::lround(fontSize))) {
    // Must exist before the document is created: parsing already calls create_font on this object,
    // which appends to the list.
    fontsForPaint_ = std::make_shared<std::vector<QFont>>();
    try {
      // The stylesheet goes into the context first because the document takes its styles from
      // there while it is being created.
      context_.load_master_stylesheet(css.toUtf8().constData());
      doc_ = litehtml::document::createFromUTF8(html.toUtf8().constData(), this, &context_);
      if (doc_ && doc_->root()) {
        litehtml::tstring text;
        // Taken now, while the document is known to work, so the text is still there if a later
        // layout throws and drops the document.
        doc_->root()->get_text(text);
        plainText_ = QString::fromUtf8(text.data(), qsizetype(text.size())).simplified();
      }
    } catch (...) {
      doc_.reset();
    }
    // Without a document the tags are cut out by pattern: "<p>Hi <b>you</b></p>" becomes "Hi you".
    if (!doc_) plainText_ = QString(html).remove(QRegularExpression(QStringLiteral("<[^>]*>"))).simplified();
  }
  // litehtml calls delete_font on its container as a document goes away, so the document is
  // released while the other members still exist.
  ~HtmlDocument() { doc_.reset(); }

  bool ok() const { return doc_ != nullptr; }
  const QString& plainText() const { return plainText_; }

  // Lays out at `width` with the children's sizes; answers the height. The same inputs lay out once.
  double layout(int width, const std::vector<tk::Size>& images) {
    if (!doc_) return plainHeight(width);
    // laidWidth_ starts at -1, which no real width equals, so the first call lays out. It is set
    // only after a successful render.
    if (width == laidWidth_ && images == imageSizes_) return height_;
    // Sizes and width are stored before rendering because render() asks for them through
    // get_image_size and get_client_rect.
    imageSizes_ = images;
    width_ = width;
    try {
      doc_->render(width);
      height_ = doc_->height();
      laidWidth_ = width;
      // Positions exist only once the render is done, so the image and link rectangles are
      // collected after it.
      placeImages();
    } catch (...) {
      doc_.reset();
      return plainHeight(width);
    }
    return height_;
  }

  int contentWidth() const { return doc_ ? doc_->width() : 0; }

  void draw(tk::Canvas& canvas, double width, tk::Color plainColor) {
    if (!doc_) return drawPlain(canvas, width, plainColor);
    DrawTarget target{&canvas, {}};
    const litehtml::position clip(0, 0, int(std::ceil(width)), int(std::ceil(height_)));
    // The address of the local target travels through litehtml as its drawing handle, and each
    // drawing callback casts it back. It needs to live only for this call.
    doc_->draw(reinterpret_cast<litehtml::uint_ptr>(&target), 0, 0, &clip);
    // Text drawn after the last background, border or marker is still queued; without this flush
    // it would not appear.
    flush(target);
  }

  QString linkAt(double x, double y) const {
    if (!doc_) return {};
    // The hit is the innermost element, for example a bold word inside a link, so the loop climbs
    // to the nearest enclosing "a". One without an href ends the search with an empty string.
    litehtml::element::ptr el = doc_->root()->get_element_by_point(int(x), int(y), int(x), int(y));
    for (; el; el = el->parent()) {
      const char* tag = el->get_tagName();
      if (tag && std::strcmp(tag, "a") == 0) {
        const char* href = el->get_attr("href");
        return href ? QString::fromUtf8(href) : QString();
      }
    }
    return {};
  }

  const std::vector<tk::Rect>& imageRects() const { return imageRects_; }
  const std::vector<tk::Rect>& linkRects() const { return linkRects_; }

  // litehtml::document_container
  litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
    // Builds a text face and an emoji face of the same size and style, and reports the metrics
    // litehtml uses to form lines. Ascent and descent are rounded up to whole pixels, so glyphs
    // are not cut short.
    Font f;
    QStringList families;
    for (QString name : QString::fromUtf8(faceName ? faceName : "").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      name = name.trimmed().remove(QLatin1Char('"')).remove(QLatin1Char('\''));
      // The base name stands for the app's own families, which are appended below in any case.
      // "Mono, ks-base" thus becomes Mono followed by the app's families, which also serve as the
      // fallback for every other list.
      if (name.isEmpty() || name == QLatin1String(kBaseFamily)) continue;
      families << tk::FontRegistry::resolve(name);
    }
    families << families_;
    if (!families.isEmpty()) f.font.setFamilies(families);
    // Qt does not accept a pixel size of 0 or less, so tiny sizes are raised to 1.
    f.font.setPixelSize(std::max(1, size));
    f.font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.font.setItalic(italic == litehtml::fontStyleItalic);
    f.font.setUnderline(decoration & litehtml::font_decoration_underline);
    f.font.setStrikeOut(decoration & litehtml::font_decoration_linethrough);
    f.font.setOverline(decoration & litehtml::font_decoration_overline);
    f.metrics.emplace(f.font);
    f.emoji = f.font;
    // The emoji family comes first here, with the text families behind it for what it lacks.
    f.emoji.setFamilies(QStringList{tk::FontRegistry::resolve(QString::fromLatin1(tessel::kEmojiFontFamily))} + families);
    f.emojiMetrics.emplace(f.emoji);
    const QFontMetricsF& m = *f.metrics;
    f.ascent = int(std::ceil(m.ascent()));
    f.descent = int(std::ceil(m.descent()));
    if (fm) {
      fm->ascent = f.ascent;
      fm->descent = f.descent;
      fm->height = f.ascent + f.descent;
      fm->x_height = int(std::lround(m.xHeight()));
      // Spaces need drawing only when a line runs along the text; otherwise an underline would
      // break between words.
      fm->draw_spaces = (decoration != litehtml::font_decoration_none);
    }
    fonts_.push_back(std::move(f));
    fontsForPaint_->push_back(fonts_.back().font);  // at 2k, its emoji face at 2k + 1
    fontsForPaint_->push_back(fonts_.back().emoji);
    // The handle is the position plus one, so that 0 can mean no font. The first font gets handle
    // 1 and paint faces 0 and 1, the second handle 2 and faces 2 and 3.
    return litehtml::uint_ptr(fonts_.size());
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const char* text, litehtml::uint_ptr hFont) override {
    Font* f = font(hFont);
    if (!f || !text) return 0;
    // The cache key is the raw text. A miss is measured with the same split into emoji and text
    // parts that draw_text uses, so the box fits what is drawn, and rounding up keeps it from
    // being narrower than the word.
    auto [it, fresh] = f->widths.try_emplace(text, 0);
    if (fresh) it->second = int(std::ceil(advanceOf(*f, QString::fromUtf8(text))));
    return it->second;
  }
  // Queues the word instead of drawing it, one run per part, with x moving on by each part's
  // advance. In a box 20 high with ascent 14 and descent 4 the baseline lies 15 below the top,
  // leaving 1 free above and below.
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                 const litehtml::position& pos) override {
    Font* f = font(hFont);
    if (!f || !text || !*text) return;
    auto* t = reinterpret_cast<DrawTarget*>(hdc);
    // Centred in the box: list numbers come in boxes as high as the line, words as high as the font.
    const double baseline = pos.y + (pos.height + f->ascent - f->descent) / 2.0;
    const int face = 2 * (int(hFont) - 1);
    double x = pos.x;
    eachEmojiPart(QString::fromUtf8(text), [&](const QString& part, bool emoji) {
      t->runs.push_back({face + (emoji ? 1 : 0), part, qcolorOf(color), QPointF(x, baseline)});
      x += (emoji ? *f->emojiMetrics : *f->metrics).horizontalAdvance(part);
    });
  }
  static double advanceOf(const Font& f, const QString& text) {
    double w = 0;
    eachEmojiPart(text, [&](const QString& part, bool emoji) { w += (emoji ? *f.emojiMetrics : *f.metrics).horizontalAdvance(part); });
    return w;
  }
  int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
  int get_default_font_size() const override { return fontSize_; }
  const char* get_default_font_name() const override { return kBaseFamily; }
  // Bullets are shapes, so they flush the queued text first to keep the order. Every type not
  // named here is written as a decimal number, joins the text queue and needs no flush.
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto* t = reinterpret_cast<DrawTarget*>(hdc);
    const tk::Rect r = tk::Rect::fromLTWH(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
    tk::Paint paint;
    paint.color = colorOf(marker.color);
    switch (marker.marker_type) {
      case litehtml::list_style_type_none: return;
      case litehtml::list_style_type_disc:
        flush(*t);
        t->canvas->drawOval(r, paint);
        return;
      case litehtml::list_style_type_circle:
        flush(*t);
        paint.style = tk::PaintingStyle::stroke;
        paint.strokeWidth = 1;
        // The stroke is centred on its outline, so half its width is taken off to keep the ring
        // inside the marker box.
        t->canvas->drawOval(r.deflate(0.5), paint);
        return;
      case litehtml::list_style_type_square:
        flush(*t);
        t->canvas->drawRect(r, paint);
        return;
      default: {
        Font* f = font(marker.font);
        if (!f) return;
        const QString label = QString::number(marker.index) + QLatin1Char('.');
        const double w = f->metrics->horizontalAdvance(label);
        // Centred on the marker box, which litehtml sizes by the line height rather than the font.
        const double baseline = marker.pos.y + (marker.pos.height + f->ascent - f->descent) / 2.0;
        // The label ends at the right edge of the box, so the full stops of "9." and "10." line
        // up.
        t->runs.push_back({2 * (int(marker.font) - 1), label, qcolorOf(marker.color), QPointF(marker.pos.right() - w, baseline)});
      }
    }
  }
  // Pictures are child render boxes, so litehtml has nothing to fetch or paint for them.
  void load_image(const char*, const char*, bool) override {}
  // An image's src is its index among the children: "2" means the third size. Text that is no
  // number, or an index out of range, takes up no space.
  void get_image_size(const char* src, const char*, litehtml::size& sz) override {
    bool ok = false;
    const int index = QString::fromUtf8(src ? src : "").toInt(&ok);
    if (!ok || index < 0 || size_t(index) >= imageSizes_.size()) {
      sz.width = sz.height = 0;
      return;
    }
    sz.width = int(std::ceil(imageSizes_[size_t(index)].width));
    sz.height = int(std::ceil(imageSizes_[size_t(index)].height));
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    // Skipping invisible fills before the flush also keeps the text batch from being split for
    // nothing.
    if (bg.color.alpha == 0 || bg.clip_box.width <= 0 || bg.clip_box.height <= 0) return;
    auto* t = reinterpret_cast<DrawTarget*>(hdc);
    // Text queued so far belongs beneath this fill, so it has to reach the canvas first.
    flush(*t);
    tk::Paint paint;
    paint.color = colorOf(bg.color);
    t->canvas->drawPath(roundedPath(bg.clip_box, bg.border_radius), paint);
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override {
    auto* t = reinterpret_cast<DrawTarget*>(hdc);
    // Draws one side as a filled rectangle whatever its visible style, flushing the queued text
    // only if the side really shows.
    const auto side = [&](const litehtml::border& s, double x, double y, double w, double h) {
      if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden ||
          s.color.alpha == 0)
        return;
      flush(*t);
      tk::Paint paint;
      paint.color = colorOf(s.color);
      t->canvas->drawRect(tk::Rect::fromLTWH(x, y, w, h), paint);
    };
    side(b.top, p.x, p.y, p.width, b.top.width);
    side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
    // Left and right fit between top and bottom, so a translucent colour is not laid twice at the
    // corners. With a height of 40, a top of 1 and a bottom of 2, the left side starts 1 down and
    // is 37 high.
    side(b.left, p.x, p.y + b.top.width, b.left.width, p.height - b.top.width - b.bottom.width);
    side(b.right, p.right() - b.right.width, p.y + b.top.width, b.right.width, p.height - b.top.width - b.bottom.width);
  }
  void set_caption(const char*) override {}
  void set_base_url(const char*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
  void set_cursor(const char*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (tt == litehtml::text_transform_uppercase) s = s.toUpper();
    else if (tt == litehtml::text_transform_lowercase) s = s.toLower();
    else if (tt == litehtml::text_transform_capitalize && !s.isEmpty()) s[0] = s[0].toUpper();
    text = s.toStdString();
  }
  // Nothing loads: our stylesheet is the only one.
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, width_, 100000); }
  std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    // Null tells litehtml to create its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = width_;
    media.height = media.device_height = 720;
    media.color = 8;
    media.color_index = 256;
    media.monochrome = 0;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  // Turns a handle back into a font, or null for 0 and for anything out of range. The pointer goes
  // into a vector, so it must not be kept across a create_font.
  Font* font(litehtml::uint_ptr h) {
    const size_t i = size_t(h);
    return i >= 1 && i <= fonts_.size() ? &fonts_[i - 1] : nullptr;
  }
  void flush(DrawTarget& t) {
    if (t.runs.empty()) return;
    // The runs already carry document coordinates, so the paragraph is placed at the origin.
    t.canvas->drawParagraph(std::make_shared<TextRuns>(fontsForPaint_, std::move(t.runs)), tk::Offset(0, 0));
    // A moved-from vector has no promised contents; clearing it makes the queue ready for the next
    // runs.
    t.runs.clear();
  }
  // The box around an element's words and images: inline links have no box of their own.
  static tk::Rect boundsOf(const litehtml::element::ptr& el) {
    tk::Rect out;
    const litehtml::position p = el->get_placement();
    if (p.width > 0 && p.height > 0) out = tk::Rect::fromLTWH(p.x, p.y, p.width, p.height);
    for (size_t i = 0; i < el->get_children_count(); ++i) out = out.expandToInclude(boundsOf(el->get_child(int(i))));
    return out;
  }
  // Collects where the last render put things: image rectangles by their src index, link
  // rectangles in document order. An image the HTML does not mention keeps an empty rectangle.
  // RenderHtml pairs its link children with the link list by position, so that order must hold.
  void placeImages() {
    linkRects_.clear();
    imageRects_.assign(imageSizes_.size(), tk::Rect());
    std::vector<litehtml::element::ptr> stack{doc_->root()};
    while (!stack.empty()) {
      litehtml::element::ptr el = stack.back();
      stack.pop_back();
      if (!el) continue;
      const char* tag = el->get_tagName();
      if (tag && std::strcmp(tag, "a") == 0 && el->get_attr("href")) linkRects_.push_back(boundsOf(el));
      if (tag && std::strcmp(tag, "img") == 0) {
        bool ok = false;
        const int index = QString::fromUtf8(el->get_attr("src", "")).toInt(&ok);
        if (ok && index >= 0 && size_t(index) < imageRects_.size()) {
          const litehtml::position p = el->get_placement();
          imageRects_[size_t(index)] = tk::Rect::fromLTWH(p.x, p.y, p.width, p.height);
        }
      }
      // Pushed last to first, so the first child is popped next and the walk follows document
      // order.
      for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
    }
  }
  // Creates the fallback painter once, but lays it out on every call because the width may differ.
  tk::TextPainter& plainPainter(double width) {
    if (!plain_) {
      plain_ = std::make_unique<tk::TextPainter>();
      tk::TextStyle style;
      style.families = families_;
      style.fontSize = fontSize_;
      plain_->setText(tk::TextSpan(plainText_, style));
    }
    plain_->layout(0, width);
    return *plain_;
  }
  double plainHeight(int width) {
    // Also stored, so that height_ describes the fallback as it does the document.
    height_ = plainPainter(width).height();
    return height_;
  }
  void drawPlain(tk::Canvas& canvas, double width, tk::Color color) {
    tk::TextPainter& p = plainPainter(width);
    tk::TextStyle style;
    style.families = families_;
    style.fontSize = fontSize_;
    style.color = color;
    // The colour is known only at paint time, so the text is set again with it, and new text must
    // be laid out before it can be painted.
    p.setText(tk::TextSpan(plainText_, style));
    p.layout(0, width);
    p.paint(canvas, tk::Offset(0, 0));
  }

  QStringList families_;
  int fontSize_;
  litehtml::context context_;
  litehtml::document::ptr doc_;
  std::vector<Font> fonts_;
  std::shared_ptr<std::vector<QFont>> fontsForPaint_;
  std::vector<tk::Size> imageSizes_;
  std::vector<tk::Rect> imageRects_;
  std::vector<tk::Rect> linkRects_;
  QString plainText_;
  std::unique_ptr<tk::TextPainter> plain_;
  int width_ = 0, laidWidth_ = -1;
  double height_ = 0;
};

RenderHtml::RenderHtml() = default;
RenderHtml::~RenderHtml() {
  // Needed when the object goes away without a detach, which would already have released the
  // recogniser.
  if (tap_) tap_->dispose();
}

// Dropping the document makes the next layout parse again with the current HTML, styles and font.
// Semantics are refreshed too, since the label is the document's text.
void RenderHtml::invalidate() {
  doc_.reset();
  markNeedsLayout();
  markNeedsSemanticsUpdate();
}

void RenderHtml::setHtml(const QString& html) {
  // The view passes all its values on every update, so an equal value has to stop here; otherwise
  // each rebuild would parse the HTML anew.
  if (html == html_) return;
  html_ = html;
  invalidate();
}
void RenderHtml::setStyleSheet(const QString& css) {
  if (css == css_) return;
  css_ = css;
  invalidate();
}
void RenderHtml::setBaseFont(const QStringList& families, double size) {
  if (families == families_ && size == fontSize_) return;
  families_ = families;
  fontSize_ = size;
  invalidate();
}
void RenderHtml::setFallbackWidth(double w) {
  if (w == fallbackWidth_) return;
  fallbackWidth_ = w;
  // The document does not depend on this width until it is laid out, so it is kept and only the
  // layout runs again.
  markNeedsLayout();
}

// Uses the offered width when it is finite and positive, else the fallback, raised to at least 1.
// An unbounded parent with a fallback of 0 thus gives 1.
double RenderHtml::widthFor(const tk::BoxConstraints& c) const {
  const double w = c.maxWidth;
  if (std::isfinite(w) && w > 0) return w;
  return std::max(1.0, fallbackWidth_);
}

double RenderHtml::heightAt(double width) {
  if (!doc_) doc_ = std::make_unique<HtmlDocument>(html_, css_, families_, fontSize_);
  // The images' sizes of the last layout: image views cannot all answer a dry layout.
  std::vector<tk::Size> sizes;
  // A negative count means that all children are images. Otherwise the first imageCount_ are,
  // capped at the number of children, and the rest are link nodes.
  const size_t images = imageCount_ < 0 ? children_.size() : std::min(children_.size(), size_t(imageCount_));
  for (size_t i = 0; i < images; ++i) sizes.push_back(children_[i]->size);
  return doc_->layout(int(std::floor(width)), sizes);
}

tk::Size RenderHtml::computeDryLayout(const tk::BoxConstraints& c) {
  const double w = widthFor(c);
  return c.constrain(tk::Size(w, heightAt(w)));
}

double RenderHtml::computeMaxIntrinsicWidth(double) { return fallbackWidth_; }

// The order is fixed by what depends on what. Images are laid out first because the document flows
// around their sizes; the document then yields the rectangles by which images are placed and link
// nodes are both sized and placed.
void RenderHtml::performLayout() {
  const tk::BoxConstraints& c = constraints();
  const double width = widthFor(c);
  if (!doc_) doc_ = std::make_unique<HtmlDocument>(html_, css_, families_, fontSize_);
  // An image may be as wide as the text column and as high as it likes.
  const tk::BoxConstraints loose(0, width, 0, std::numeric_limits<double>::infinity());
  const size_t images = imageCount_ < 0 ? children_.size() : std::min(children_.size(), size_t(imageCount_));
  std::vector<tk::Size> sizes;
  for (size_t i = 0; i < images; ++i) {
    children_[i]->layout(loose, true);
    sizes.push_back(children_[i]->size);
  }
  // Rounded down, since litehtml works in whole pixels and lines must not reach past the real
  // width.
  const double height = doc_->layout(int(std::floor(width)), sizes);
  const std::vector<tk::Rect>& rects = doc_->imageRects();
  for (size_t i = 0; i < images; ++i) {
    const tk::Rect r = i < rects.size() ? rects[i] : tk::Rect();
    setChildOffset(children_[i], tk::Offset(r.left, r.top));
  }
  const std::vector<tk::Rect>& links = doc_->linkRects();
  for (size_t i = images; i < children_.size(); ++i) {
    const size_t k = i - images;
    const tk::Rect r = k < links.size() ? links[k] : tk::Rect();
    // Link nodes are forced to the size of their link, at least 1 by 1. A node with no matching
    // link gets that minimum at the origin.
    children_[i]->layout(tk::BoxConstraints::tight(tk::Size(std::max(1.0, r.width()), std::max(1.0, r.height()))));
    setChildOffset(children_[i], tk::Offset(r.left, r.top));
  }
  size = c.constrain(tk::Size(width, height));
}

void RenderHtml::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (!doc_) return;
  tk::Canvas& canvas = ctx.canvas();
  canvas.save();
  // Content wider or higher than the box is cut off at its edges.
  canvas.clipRect(tk::Rect::fromLTWH(offset.dx, offset.dy, size.width, size.height));
  canvas.translate(offset.dx, offset.dy);
  doc_->draw(canvas, size.width, plainColor_);
  // Restored before the children paint, because they receive the offset themselves and would
  // otherwise be shifted twice.
  canvas.restore();
  // Plain text has no places for pictures or links, so the children are painted only with a
  // working document.
  if (doc_->ok()) defaultPaint(ctx, offset);
}

QString RenderHtml::linkAt(tk::Offset local) const { return doc_ ? doc_->linkAt(local.dx, local.dy) : QString(); }
QString RenderHtml::plainText() const { return doc_ ? doc_->plainText() : QString(); }
bool RenderHtml::showsPlainText() const { return doc_ && !doc_->ok(); }
tk::Rect RenderHtml::linkRect(int index) const {
  if (!doc_ || index < 0 || size_t(index) >= doc_->linkRects().size()) return {};
  return doc_->linkRects()[size_t(index)];
}

bool RenderHtml::hitTestChildren(tk::HitTestResult& r, tk::Offset p) {
  // Only images take pointers; link nodes are for assistive tools, taps go to the document.
  const size_t images = imageCount_ < 0 ? children_.size() : std::min(children_.size(), size_t(imageCount_));
  // Goes from last to first, so that where images overlap the one painted later is asked first.
  for (size_t i = images; i-- > 0;) {
    tk::RenderBox* c = children_[i];
    if (r.addWithPaintOffset(childOffset(c), p, [c](tk::HitTestResult& rr, tk::Offset q) { return c->hitTest(rr, q); }))
      return true;
  }
  return false;
}

tk::Rect RenderHtml::imageRect(int index) const {
  if (!doc_ || index < 0 || size_t(index) >= doc_->imageRects().size()) return {};
  return doc_->imageRects()[size_t(index)];
}

// Looks the link up at the press and lets a tap recogniser decide whether it becomes a tap. A
// press beside any link does not enter the recogniser, which leaves it to others such as a
// scrolling parent.
void RenderHtml::handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry&) {
  if (!e.isDown()) return;
  const QString link = linkAt(e.localPosition);
  if (link.isEmpty()) return;
  if (!tap_) {
    tap_ = std::make_unique<tk::TapGestureRecognizer>();
    tap_->onTap = [this] {
      // The handler is read at the time of the tap, so one replaced since the press is the one
      // called.
      if (onLinkTap_ && !pressedLink_.isEmpty()) onLinkTap_(pressedLink_);
    };
  }
  // Set before the pointer is added, so that the tap reports the link of this press and not of an
  // earlier one.
  pressedLink_ = link;
  tap_->addPointer(e);
}

void RenderHtml::describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const {
  c.label = plainText();
  c.explicitChildNodes = true;  // each link its own node
}

void RenderHtml::detach() {
  if (tap_) {
    tap_->dispose();
    // Clearing the pointer lets the next press create a new recogniser after the object is
    // attached again, and keeps the destructor from disposing twice.
    tap_.reset();
  }
  tk::RenderContainerBox::detach();
}

std::unique_ptr<tk::RenderObject> HtmlBody::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderHtml>();
  // A new object gets its values by the same path as an update, so a property needs adding in one
  // place only.
  updateRenderObject(ctx, *r);
  return r;
}

void HtmlBody::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderHtml&>(ro);
  r.setHtml(html);
  r.setStyleSheet(styleSheet);
  r.setBaseFont(fontFamilies, fontSize);
  r.setFallbackWidth(fallbackWidth);
  r.setPlainColor(plainColor);
  r.setOnLinkTap(onLinkTap);
  r.setImageCount(imageCount);
}

}  // namespace ks::widgets
