#pragma once
// Text styles, spans, fonts and the text painter on QTextLayout.
#include "platform/toolkit/foundation.h"
#include "platform/toolkit/painting.h"
#include <QFont>
#include <QLocale>
#include <QStringList>
#include <QTextLayout>
#include <optional>

namespace tk {

enum class TextDecoration : int { none = 0, underline = 1, overline = 2, lineThrough = 4 };
inline TextDecoration operator|(TextDecoration a, TextDecoration b) { return TextDecoration(int(a) | int(b)); }
inline bool hasDecoration(TextDecoration set, TextDecoration d) { return (int(set) & int(d)) != 0; }
enum class TextDecorationStyle { solid, double_, dotted, dashed, wavy };
enum class TextLeadingDistribution { proportional, even };
enum class TextAlign { left, right, center, justify, start, end };
enum class TextOverflow { clip, ellipsis, visible, fade };
enum class TextWidthBasis { parent, longestLine };

// Every field is optional so that styles merge: the other style's set fields win.
struct TextStyle {
  std::optional<Color> color;
  std::optional<QStringList> families;  // first is the family, the rest fallbacks
  std::optional<double> fontSize;
  std::optional<int> fontWeight;  // 100..900
  std::optional<bool> italic;
  std::optional<double> letterSpacing;
  std::optional<double> wordSpacing;
  std::optional<double> height;  // line height as a factor of the font size
  std::optional<TextLeadingDistribution> leadingDistribution;
  std::optional<TextDecoration> decoration;
  std::optional<Color> decorationColor;
  std::optional<TextDecorationStyle> decorationStyle;
  std::optional<double> decorationThickness;
  std::optional<bool> tabularFigures;  // "tnum"
  std::optional<QLocale> locale;
  std::optional<Color> backgroundColor;

  TextStyle merge(const TextStyle& o) const;
  bool operator==(const TextStyle&) const = default;
  static TextStyle lerp(const TextStyle& a, const TextStyle& b, double t);
  // Resolved values with defaults.
  Color colorOr() const { return color.value_or(colors::black); }
  double sizeOr() const { return fontSize.value_or(14.0); }
  QFont toFont(double textScale = 1.0) const;
};

class TapGestureRecognizer;

// A tree of styled text; children inherit the parent's style.
struct TextSpan {
  QString text;
  TextStyle style;
  std::vector<TextSpan> children;
  Fn<void()> onTap;  // links
  QString semanticsLabel;
  TextSpan() = default;
  TextSpan(QString t, TextStyle s = {}) : text(std::move(t)), style(std::move(s)) {}
  QString toPlainText() const;
  bool operator==(const TextSpan& o) const {
    return text == o.text && style == o.style && children == o.children && onTap == o.onTap;
  }
};

// Logical-to-installed font families ("Twemoji" to the installed emoji family, for instance).
class FontRegistry {
 public:
  static void setAlias(const QString& logical, const QString& installed);
  static QString resolve(const QString& family);
  static QStringList resolve(const QStringList& families);
  // Loads a font file; returns the families it adds, empty on failure.
  static QStringList addFontFile(const QString& path);
  static bool isInstalled(const QString& family);
  // Fallback families appended after every style's own list.
  static void setDefaultFallbacks(QStringList families);
  static const QStringList& defaultFallbacks();
};

// A clamped linear text scale.
struct TextScaler {
  double factor = 1.0;
  double minScale = 0, maxScale = kInfinity;
  double scale(double fontSize) const { return fontSize * std::clamp(factor, minScale, maxScale); }
  double textScaleFactor() const { return std::clamp(factor, minScale, maxScale); }
  bool operator==(const TextScaler&) const = default;
};

struct LineMetrics {
  bool hardBreak = false;
  double ascent = 0, descent = 0, unscaledAscent = 0, height = 0, width = 0, left = 0, baseline = 0;
  int lineNumber = 0;
  int start = 0, end = 0;  // UTF-16 range
};

struct TextBox {
  Rect rect;
  TextDirection direction = TextDirection::ltr;
  bool operator==(const TextBox&) const = default;
};

enum class TextAffinity { upstream, downstream };
struct TextPosition {
  int offset = 0;
  TextAffinity affinity = TextAffinity::downstream;
  bool operator==(const TextPosition&) const = default;
};
struct TextRange {
  int start = -1, end = -1;
  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  bool operator==(const TextRange&) const = default;
};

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
  void setTextDirection(TextDirection d) { direction_ = d; invalidate(); }
  void setMaxLines(std::optional<int> n) { maxLines_ = n; invalidate(); }
  void setEllipsis(QString e) { ellipsis_ = std::move(e); invalidate(); }
  void setTextScaler(TextScaler s) { scaler_ = s; invalidate(); }
  void setWidthBasis(TextWidthBasis b) { basis_ = b; invalidate(); }
  void setStrut(std::optional<double> minLineHeight) { strut_ = minLineHeight; invalidate(); }
  void setObscuringCharacter(std::optional<QChar> c) { obscure_ = c; invalidate(); }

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
  std::vector<TextBox> getBoxesForRange(int start, int end) const;
  TextRange getWordBoundary(int offset) const;
  TextRange getLineBoundary(int offset) const;
  std::optional<GlyphInfo> getClosestGlyphForOffset(Offset o) const;
  // The text as laid out (the ellipsis and obscuring applied).
  QString displayedText() const;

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
  std::optional<double> strut_;
  std::optional<QChar> obscure_;
  std::shared_ptr<Impl> impl_;
  bool laidOut_ = false;
  double lastMin_ = -1, lastMax_ = -1;
};

}  // namespace tk
