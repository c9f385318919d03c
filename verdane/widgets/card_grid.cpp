/*
 * Plain arithmetic without state: a width becomes a column count, and a layout mode becomes a gap
 * scaled by mAp.
 */
#include "verdane/widgets/card_grid.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"

#include <algorithm>
#include <cmath>

namespace ks::widgets {

int getProfilesColumns(double availableWidth, double minItemWidth, double spacing) {
  const double columns = std::floor((availableWidth + spacing) / (minItemWidth + spacing));
  // A zero divisor or unbounded width gives infinity or NaN; clamp would pass NaN on, and it has
  // no int value.
  if (!std::isfinite(columns)) return 1;
  return int(std::clamp(columns, 1.0, 3.0));
}

double cardSpacingFor(ViewMode mode, double adaptive) {
  const int index = int(mode);
  const double base = index <= 0 ? 8 : index == 1 ? 12 : 16;
  return tessel::Metrics::mAp(base, adaptive);
}

double cardSpacingOf(tk::BuildContext& ctx, ViewMode mode) {
  return cardSpacingFor(mode, tessel::ContextMetrics::adaptiveScaleOf(ctx));
}

}  // namespace ks::widgets
