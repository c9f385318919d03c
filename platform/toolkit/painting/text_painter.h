#pragma once
// Lays out and paints styled text on QTextLayout.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include <QChar>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// One laid-out line, in the painter's coordinates.
struct LineMetrics {
  bool hardBreak = false;
  double ascent = 0, descent = 0, unscaledAscent = 0, height = 0, width = 0, left = 0, baseline = 0;
  int lineNumber = 0;
  int start = 0, end = 0;  // UTF-16 range
};

// A rectangle covering laid-out text.
struct TextBox {
  Rect rect;
  TextDirection direction = TextDirection::ltr;
  bool operator==(const TextBox&) const = default;
};

// The height every line of a paragraph takes, in logical pixels (scaled with the text): a minimum,
// or forced, when every line is exactly that high with its baseline where the paragraph's own font
// puts it at that height, so lines with taller runs or fallback glyphs keep one row and one baseline.
struct StrutStyle {
  double height = 0;
  bool forced = false;
  bool operator==(const StrutStyle&) const = default;
};

// How tall the boxes of a text range are: `line`, each line's full height (its spacing and strut
// included); `tight`, one box per style run, its font's ascent to descent about the baseline;
// `max`, the same boxes, each as tall as the tallest run of its line.
enum class BoxHeightStyle { line, tight, max };

// A glyph's bounds and the text range it shows.
struct GlyphInfo {
  Rect bounds;
  TextRange cluster;
};

// Lays out and paints a span. Lines are placed by us so that the height factor, leading and strut
// apply; tabular figures pad each digit to the widest digit of its font.
class TextPainter {
 public:
  TextPainter() = default;
  explicit TextPainter(TextSpan span, TextAlign align = TextAlign::start, TextDirection dir = TextDirection::ltr)
      : span_(std::move(span)), align_(align), direction_(dir) {}
  void setText(TextSpan s) { span_ = std::move(s); invalidate(); }
  const TextSpan& text() const { return span_; }
  void setTextAlign(TextAlign a) { align_ = a; invalidate(); }
  TextAlign textAlign() const { return align_; }
  void setTextDirection(TextDirection d) { direction_ = d; invalidate(); }
  void setMaxLines(std::optional<int> n) { maxLines_ = n; invalidate(); }
  void setEllipsis(QString e) { ellipsis_ = std::move(e); invalidate(); }
  void setTextScaler(TextScaler s) { scaler_ = s; invalidate(); }
  const TextScaler& textScaler() const { return scaler_; }
  void setWidthBasis(TextWidthBasis b) { basis_ = b; invalidate(); }
  TextWidthBasis widthBasis() const { return basis_; }
  void setStrut(std::optional<double> minLineHeight) {
    setStrutStyle(minLineHeight ? std::optional<StrutStyle>(StrutStyle{*minLineHeight}) : std::nullopt);
  }
  void setStrutStyle(std::optional<StrutStyle> s) { strut_ = s; invalidate(); }
  const std::optional<StrutStyle>& strutStyle() const { return strut_; }
  void setObscuringCharacter(std::optional<QChar> c) { obscure_ = c; invalidate(); }
  // The sizes of the span's placeholders in text order, given before layout; a missing one is empty.
  void setPlaceholderDimensions(std::vector<PlaceholderDimensions> d) {
    if (d == placeholders_) return;
    placeholders_ = std::move(d);
    invalidate();
  }
  const std::vector<PlaceholderDimensions>& placeholderDimensions() const { return placeholders_; }

  void layout(double minWidth = 0, double maxWidth = kInfinity);
  bool needsLayout() const { return !laidOut_; }

  Size size() const;
  double width() const { return size().width; }
  double height() const { return size().height; }
  double minIntrinsicWidth() const;
  double maxIntrinsicWidth() const;
  double longestLine() const;
  double alphabeticBaseline() const;
  double ideographicBaseline() const;
  bool didExceedMaxLines() const;
  std::vector<LineMetrics> computeLineMetrics() const;
  int lineCount() const;

  Offset getOffsetForCaret(TextPosition p) const;
  double caretHeight(TextPosition p) const;
  TextPosition getPositionForOffset(Offset o) const;
  std::vector<TextBox> getBoxesForRange(int start, int end, BoxHeightStyle height = BoxHeightStyle::line) const;
  TextRange getWordBoundary(int offset) const;
  TextRange getLineBoundary(int offset) const;
  std::optional<GlyphInfo> getClosestGlyphForOffset(Offset o) const;
  // The text as laid out (the ellipsis and obscuring applied).
  QString displayedText() const;
  // Where each laid-out placeholder sits, in text order; those cut off by the line limit are left out.
  std::vector<TextBox> inlinePlaceholderBoxes() const;

  void paint(Canvas& c, Offset at) const;
  std::shared_ptr<const Paragraph> paragraph() const;
  void dispose() { impl_.reset(); laidOut_ = false; }

  // One-line width of `text` in `style`, cached.
  static double measure(const QString& text, const TextStyle& style, TextScaler scaler = {});
  // Grapheme cluster boundaries.
  static int nextGrapheme(const QString& s, int pos);
  static int previousGrapheme(const QString& s, int pos);
  static int graphemeCount(const QString& s);
  static int nextWordBoundary(const QString& s, int pos);
  static int previousWordBoundary(const QString& s, int pos);

  struct Impl;

 private:
  void invalidate() { laidOut_ = false; }
  const Impl& impl() const;
  TextSpan span_;
  TextAlign align_ = TextAlign::start;
  TextDirection direction_ = TextDirection::ltr;
  std::optional<int> maxLines_;
  QString ellipsis_;
  TextScaler scaler_;
  TextWidthBasis basis_ = TextWidthBasis::parent;
  std::optional<StrutStyle> strut_;
  std::optional<QChar> obscure_;
  std::vector<PlaceholderDimensions> placeholders_;
  std::shared_ptr<Impl> impl_;
  bool laidOut_ = false;
  double lastMin_ = -1, lastMax_ = -1;
  bool breaksOnlyWhereTextBreaks_ = false;  // the last layout had no wrapped or cut line
  int fontGeneration_ = 0;  // the font count the layout was made under
};

}  // namespace tk
