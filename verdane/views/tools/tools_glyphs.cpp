/*
 * Draws small line icons from path strings, with one macro producing a function for each icon, so
 * that callers share a single glyph object per icon.
 */
#include "verdane/views/tools/tools_glyphs.h"

#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>

namespace ks::views::toolsGlyphs {

using tessel::pathGlyph;

// The static is built on the first call, and later calls return a copy of the same shared pointer.
// The parameter is variadic because braces do not shield commas from the preprocessor.
#define KS_TOOLS_GLYPH(name, ...)       \
  tessel::GlyphPtr name() {             \
    static const auto g = __VA_ARGS__;  \
    return g;                           \
  }

// The circle's arc ends at 11.99, not 12: an SVG arc whose end equals its start draws nothing.
KS_TOOLS_GLYPH(language, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M3 12 H21", "M12 3 C9 6 8.5 9 8.5 12 C8.5 15 9 18 12 21",
                                    "M12 3 C15 6 15.5 9 15.5 12 C15.5 15 15 18 12 21"}))
KS_TOOLS_GLYPH(theme, pathGlyph({"M19.5 4.5 L11 13", "M11 13 C9 11.5 6.5 12.5 6.5 15 C6.5 17 5.5 18.5 4 19.5 C7.5 20.5 11.5 19.5 12 16 Z"}))
KS_TOOLS_GLYPH(advanced, pathGlyph({"M4 7 H20", "M4 17 H20", "M9 4.5 V9.5", "M15 14.5 V19.5"}))
KS_TOOLS_GLYPH(general, pathGlyph({"M12 8.8 A3.2 3.2 0 1 1 11.99 8.8 Z",
                                   "M10.5 3.5 H13.5 L14 6 L16.3 7.3 L18.7 6.4 L20.2 9 L18.2 10.7 V13.3 L20.2 15 L18.7 17.6 L16.3 16.7 "
                                   "L14 18 L13.5 20.5 H10.5 L10 18 L7.7 16.7 L5.3 17.6 L3.8 15 L5.8 13.3 V10.7 L3.8 9 L5.3 6.4 L7.7 7.3 L10 6 Z"}))
KS_TOOLS_GLYPH(developer, pathGlyph({"M8.5 7 L3.5 12 L8.5 17", "M15.5 7 L20.5 12 L15.5 17", "M13.5 5 L10.5 19"}))
KS_TOOLS_GLYPH(about, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M12 11 V16.5", "M12 7.5 V7.7"}))
KS_TOOLS_GLYPH(refresh, pathGlyph({"M19.5 12 A7.5 7.5 0 1 1 17 6.4", "M20 3.5 V7.5 H16"}))

#undef KS_TOOLS_GLYPH

}  // namespace ks::views::toolsGlyphs
