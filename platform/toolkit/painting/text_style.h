#pragma once
// Text styles whose fields are all optional, so that styles merge.
#include "platform/toolkit/foundation/geometry.h"
#include <QFont>
#include <QLocale>
#include <QStringList>
#include <optional>

class QPaintDevice;

namespace tk {

// Text is laid out against a 96-dpi device so that a font size is a size in logical pixels.
QPaintDevice* textDevice();

// Lines drawn with text; decorations combine with |.
enum class TextDecoration : int { none = 0, underline = 1, overline = 2, lineThrough = 4 };
inline TextDecoration operator|(TextDecoration a, TextDecoration b) { return TextDecoration(int(a) | int(b)); }
inline bool hasDecoration(TextDecoration set, TextDecoration d) { return (int(set) & int(d)) != 0; }
enum class TextDecorationStyle { solid, double_, dotted, dashed, wavy };
enum class TextLeadingDistribution { proportional, even };

// Paragraph layout choices.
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

}  // namespace tk
