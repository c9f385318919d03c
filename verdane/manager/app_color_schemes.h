#pragma once
// The app's generated colour schemes: one process-wide cache that the app theme and app state
// (through `colorSchemesProvider`) both read. UI thread only.
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/providers/view_colors.h"

namespace ks {

// The scheme of a key, through the kit's one scheme cache.
tessel::ColorSchemePtr appColorScheme(const ColorSchemeKey& key);

// The colours app state asks of those schemes; lives for the process.
const ColorSchemes* appColorSchemes();

}  // namespace ks
