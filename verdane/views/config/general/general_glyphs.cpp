/*
 * Defines the glyph functions through one macro: a glyph is built from its path strings on the
 * first call, and later calls return the same shared object.
 */
#include "verdane/views/config/general/general_glyphs.h"

#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>

namespace ks::views::generalGlyphs {

using tessel::pathGlyph;

// Variadic because the preprocessor splits arguments at the commas inside a brace list;
// __VA_ARGS__ joins them again. The local static is initialised once, even when first calls come
// from several threads.
#define KS_GENERAL_GLYPH(name, ...)     \
  tessel::GlyphPtr name() {             \
    static const auto g = __VA_ARGS__;  \
    return g;                           \
  }

// An arc whose two ends coincide draws nothing, so circles stop 0.01 short and Z closes the gap.
// The first one starts at (12, 4) with radius 2.5, which puts its centre at about (12, 6.5).
KS_GENERAL_GLYPH(network, pathGlyph({"M12 4 A2.5 2.5 0 1 1 11.99 4 Z", "M5.5 15 A2.5 2.5 0 1 1 5.49 15 Z",
                                     "M18.5 15 A2.5 2.5 0 1 1 18.49 15 Z", "M11 8.7 L7 15.3", "M13 8.7 L17 15.3", "M8 17.5 H16"}))
KS_GENERAL_GLYPH(dns, pathGlyph({"M4 5 H20 V10 H4 Z", "M4 14 H20 V19 H4 Z", "M7 7.5 H7.2", "M7 16.5 H7.2", "M11 7.5 H17", "M11 16.5 H17"}))
KS_GENERAL_GLYPH(rules, pathGlyph({"M4 6 H5", "M8 6 H20", "M4 12 H5", "M8 12 H20", "M4 18 H5", "M8 18 H16"}))
KS_GENERAL_GLYPH(script, pathGlyph({"M6 3 H14 L19 8 V21 H6 Z", "M14 3 V8 H19", "M10.5 12 L8.5 14.5 L10.5 17", "M14.5 12 L16.5 14.5 L14.5 17"}))
KS_GENERAL_GLYPH(proxies, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M3.5 9 H20.5", "M3.5 15 H20.5", "M12 3 C8.5 7 8.5 17 12 21",
                                     "M12 3 C15.5 7 15.5 17 12 21"}))
KS_GENERAL_GLYPH(providers, pathGlyph({"M12 4 L20 8 L12 12 L4 8 Z", "M4 12 L12 16 L20 12", "M4 16 L12 20 L20 16"}))
KS_GENERAL_GLYPH(filters, pathGlyph({"M4 5 H20 L14 12.5 V19 L10 21 V12.5 Z"}))
KS_GENERAL_GLYPH(iconSets, pathGlyph({"M4 4 H10 V10 H4 Z", "M14 4 H20 V10 H14 Z", "M4 14 H10 V20 H4 Z", "M14 14 H20 V20 H14 Z"}))
KS_GENERAL_GLYPH(sync, pathGlyph({"M19.5 10 A7.5 7.5 0 0 0 5.5 8", "M5 4 V8 H9", "M4.5 14 A7.5 7.5 0 0 0 18.5 16", "M19 20 V16 H15"}))
KS_GENERAL_GLYPH(options, pathGlyph({"M4 7 H20", "M4 17 H20", "M9 4.5 V9.5", "M15 14.5 V19.5"}))
KS_GENERAL_GLYPH(link, pathGlyph({"M10 14 L14 10", "M8.5 11.5 L6.5 13.5 A3.5 3.5 0 0 0 11.5 18.5 L13.5 16.5",
                                  "M15.5 12.5 L17.5 10.5 A3.5 3.5 0 0 0 12.5 5.5 L10.5 7.5"}))
KS_GENERAL_GLYPH(file, pathGlyph({"M6 3 H14 L19 8 V21 H6 Z", "M14 3 V8 H19"}))

#undef KS_GENERAL_GLYPH

}  // namespace ks::views::generalGlyphs
