/*
 * Measures texts through an injected measurer and derives row, header and button dimensions from
 * the results. Sizes are cached by full text description, line heights by role, and the row
 * heights are built on those line heights. Scaler, theme and locale are not part of the keys
 * because they are fixed for each Measure.
 */
#include "tessel_ui/theme/measure.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include <QHash>

namespace tessel {

namespace {
std::size_t mix(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
template <class T>
std::size_t hashOpt(const std::optional<T>& v) {
  // Adding 1 separates a present value that hashes to 0 from an absent one.
  return v ? std::hash<T>{}(*v) + 1 : 0;
}
}  // namespace

// Covers a selection of the style's fields; descriptions that differ elsewhere share a bucket and
// are told apart by operator==.
std::size_t Measure::KeyHash::operator()(const TextDescription& d) const {
  std::size_t h = qHash(d.text);
  const tk::TextStyle& s = d.style;
  h = mix(h, hashOpt(s.fontSize));
  h = mix(h, hashOpt(s.fontWeight));
  h = mix(h, hashOpt(s.height));
  h = mix(h, hashOpt(s.letterSpacing));
  if (s.families) h = mix(h, qHash(s.families->join(QLatin1Char(','))));
  h = mix(h, hashOpt(d.maxLines));
  h = mix(h, d.direction ? std::size_t(*d.direction) + 1 : 0);
  return h;
}

Measure::Measure(tk::TextScaler scaler, ThemeDataPtr theme, QLocale locale, Measurer measurer)
    : scaler_(scaler),
      theme_(theme ? std::move(theme) : ThemeData::fallback()),
      locale_(std::move(locale)),
      measurer_(std::move(measurer)) {}

tk::Size Measure::computeTextSize(const TextDescription& text) const {
  auto it = sizes_.find(text);
  if (it != sizes_.end()) return it->second;
  // Empties the whole cache before inserting, so it never holds more than kMaxCachedSizes entries.
  if (sizes_.size() >= kMaxCachedSizes) sizes_.clear();
  tk::Size size = measurer_(text, scaler_, locale_);  // nothing is cached when this throws
  sizes_.emplace(text, size);
  return size;
}

// Measures a single "X" once per role. The height is kept in its own map, so it outlives a
// clearing of sizes_.
double Measure::textHeight(AppTextStyle role) const {
  auto it = lineHeights_.find(int(role));
  if (it != lineHeights_.end()) return it->second;
  double h = computeTextSize({QStringLiteral("X"), AppTextStyles::resolve(*theme_, role), {}, {}}).height;
  lineHeights_.emplace(int(role), h);
  return h;
}

double Measure::listTitleHeight(ListTextScale scale) const { return textHeight(rolesOf(scale).title); }
double Measure::listSubtitleHeight() const { return textHeight(AppTextStyle::subheadline); }
// A title of 22 gives 53; one of 10 would give 41 and is raised to 44.
double Measure::listRowHeight(ListTextScale scale) const { return std::max(44.0, listTitleHeight(scale) + 31.0); }
double Measure::listTwoLineRowHeight() const {
  return std::max(44.0, textHeight(AppTextStyle::body) + listSubtitleHeight() + 20.0);
}
double Measure::cardHeaderHeight() const { return textHeight(AppTextStyle::headline); }

tk::EdgeInsets Metrics::listHeaderPadding(double itemInset, double adaptive) {
  double k = std::min(adaptive, 1.0);
  return tk::EdgeInsets::only(itemInset * k, 35.0 * k, itemInset * k, 6.0 * k);
}

tk::EdgeInsets Metrics::baseInfoEdgeInsets(double adaptive) { return tk::EdgeInsets::all(mAp(16.0, adaptive)); }

// Half the space between glyph and button, where the button is at least 32 and at least 8 larger
// than the glyph. Scale 1 gives (32 - 20) / 2 = 6; scale 1.5 gives (38 - 30) / 2 = 4, the smallest
// inset.
double Metrics::minIconButtonEdgeInset(double adaptive) {
  double g = minIconButtonGlyphSize(adaptive);
  return (std::max(40.0 + (-2.0 * 4.0), g + 8.0) - g) / 2.0;
}

}  // namespace tessel
