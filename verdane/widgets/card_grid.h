#pragma once
// The card-grid rules the profiles grid, the proxies list and the dashboard share, so cards keep
// one rhythm on every page: how many columns fit a width and how far apart cards stand.
#include "verdane/models/app/app_enums.h"

namespace tk {
class BuildContext;
}

namespace ks::widgets {

// floor((available + spacing) / (minItem + spacing)) clamped to 1 ... 3; the spacing stands
// between columns only, never at the outer edges.
int getProfilesColumns(double availableWidth, double minItemWidth, double spacing);
// 8, 12 or 16 for the mobile, laptop and desktop layouts, shrunk (never grown) by the damped
// text scale `adaptive` (1 + (text scale - 1) x 0.5).
double cardSpacingFor(ViewMode mode, double adaptive);
// cardSpacingFor with the context's damped text scale.
double cardSpacingOf(tk::BuildContext& ctx, ViewMode mode);

}  // namespace ks::widgets
