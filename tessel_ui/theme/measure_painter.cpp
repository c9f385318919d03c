/*
 * Finds the size of a text by really laying it out with the toolkit's text painter, and hands out
 * a Measure that is built around this routine.
 */
#include "tessel_ui/theme/measure.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"

namespace tessel {

tk::Size Measure::measureWithPainter(const TextDescription& d, const tk::TextScaler& scaler, const QLocale& locale) {
  tk::TextStyle style = d.style;
  // A locale already set on the style wins, and the argument only fills a gap.
  if (!style.locale) style.locale = locale;
  // The painter lives on the stack, so it is released also when layout throws.
  tk::TextPainter painter(tk::TextSpan(d.text, style), tk::TextAlign::start, d.direction.value_or(tk::TextDirection::ltr));
  // Line limit, scaler and ellipsis are set ahead of layout(), because size() reports what that
  // layout produced.
  painter.setMaxLines(d.maxLines);
  painter.setTextScaler(scaler);
  painter.setEllipsis(QStringLiteral("..."));
  painter.layout();
  return painter.size();
}

std::shared_ptr<const Measure> Measure::withPainter(tk::TextScaler scaler, ThemeDataPtr theme, QLocale locale) {
  return std::make_shared<const Measure>(scaler, std::move(theme), std::move(locale), &Measure::measureWithPainter);
}

}  // namespace tessel
