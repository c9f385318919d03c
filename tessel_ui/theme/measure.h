#pragma once
// Cached text measurement under the current text scale, and the list-row and card-header
// heights derived from it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include "tessel_ui/theme/list_vocabulary.h"

#include <QLocale>
#include <functional>
#include <unordered_map>

namespace tessel {

// One text to measure.
struct TextDescription {
  QString text;
  tk::TextStyle style;
  std::optional<int> maxLines{};
  std::optional<tk::TextDirection> direction{};
  bool operator==(const TextDescription&) const = default;
};

// Text sizes and standard row heights for one text scale, theme and locale, with a size cache
// (cleared at kMaxCachedSizes entries). Shared through MeasureScope; not copied.
class Measure {
 public:
  // Lays out a text and gives its size; the default uses the toolkit's text painter.
  using Measurer = std::function<tk::Size(const TextDescription&, const tk::TextScaler&, const QLocale&)>;
  static constexpr std::size_t kMaxCachedSizes = 512;

  Measure(tk::TextScaler scaler, ThemeDataPtr theme, QLocale locale, Measurer measurer);
  // A measure that lays out with the toolkit's text painter.
  static std::shared_ptr<const Measure> withPainter(tk::TextScaler scaler, ThemeDataPtr theme, QLocale locale);
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;

  const tk::TextScaler& textScaler() const { return scaler_; }
  const ThemeDataPtr& theme() const { return theme_; }

  tk::Size computeTextSize(const TextDescription& text) const;
  double textHeight(AppTextStyle role) const;

  double listTitleHeight(ListTextScale scale = ListTextScale::regular) const;
  double listSubtitleHeight() const;
  double listRowHeight(ListTextScale scale = ListTextScale::regular) const;
  double listTwoLineRowHeight() const;
  double cardHeaderHeight() const;

  std::size_t cachedSizeCount() const { return sizes_.size(); }

  static tk::Size measureWithPainter(const TextDescription& text, const tk::TextScaler& scaler, const QLocale& locale);

 private:
  struct KeyHash {
    std::size_t operator()(const TextDescription& d) const;
  };
  tk::TextScaler scaler_;
  ThemeDataPtr theme_;
  QLocale locale_;
  Measurer measurer_;
  mutable std::unordered_map<TextDescription, tk::Size, KeyHash> sizes_;
  mutable std::unordered_map<int, double> lineHeights_;
};

using MeasurePtr = std::shared_ptr<const Measure>;

namespace Metrics {
// The text scale damped by half: 1.4 gives 1.2, 0.8 gives 0.9.
inline double adaptiveScale(double textScaleFactor) { return (textScaleFactor - 1.0) * 0.5 + 1.0; }
// Shrinks with small text, never grows.
inline double mAp(double value, double adaptive) { return value * std::min(adaptive, 1.0); }
tk::EdgeInsets listHeaderPadding(double itemInset, double adaptive);
tk::EdgeInsets baseInfoEdgeInsets(double adaptive);
// Compact icon buttons: the glyph grows with the damped scale.
inline double minIconButtonGlyphSize(double adaptive) { return 20.0 * adaptive; }
double minIconButtonEdgeInset(double adaptive);
}  // namespace Metrics

}  // namespace tessel
