/*
 * Builds the line glyphs of the custom-profile pages from vector path strings. One macro turns
 * each glyph into a function that builds its path on the first call and hands out that same glyph
 * afterwards, so a page can ask for one in each build at no drawing cost.
 */
#include "verdane/views/profiles/custom/custom_glyphs.h"

namespace ks::views::customGlyphs {

using tessel::pathGlyph;

// The static inside the function is initialised once, on the first call. The macro is undefined
// again below the list.
#define KS_CUSTOM_GLYPH(name, ...)      \
  tessel::GlyphPtr name() {             \
    static const auto g = __VA_ARGS__;  \
    return g;                           \
  }

// Dots are very short strokes: "M4 6 H4.2" runs from x 4 to x 4.2. Full circles are arcs that end
// 0.01 beside their start, as an SVG arc with equal end points draws nothing.
KS_CUSTOM_GLYPH(rules, pathGlyph({"M8 6 H20", "M8 12 H20", "M8 18 H20", "M4 6 H4.2", "M4 12 H4.2", "M4 18 H4.2"}))
KS_CUSTOM_GLYPH(providers, pathGlyph({"M12 3.5 L20 7.5 L12 11.5 L4 7.5 Z", "M4 12 L12 16 L20 12", "M4 16.5 L12 20.5 L20 16.5"}))
KS_CUSTOM_GLYPH(dns, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M3 12 H21", "M12 3 C9 6 9 18 12 21", "M12 3 C15 6 15 18 12 21"}))
KS_CUSTOM_GLYPH(more, pathGlyph({"M5 12 H5.2", "M12 12 H12.2", "M19 12 H19.2"}))
KS_CUSTOM_GLYPH(dialer, pathGlyph({"M6 6 A2.5 2.5 0 1 1 5.99 6 Z", "M18 18 A2.5 2.5 0 1 1 17.99 18 Z", "M8.5 6 H14 C16 6 17.5 7.5 17.5 9.5 V15.5"}))
KS_CUSTOM_GLYPH(ntp, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z", "M12 7 V12 L15.5 14"}))
KS_CUSTOM_GLYPH(sniffer, pathGlyph({"M10.5 4 A6.5 6.5 0 1 1 10.49 4 Z", "M15.5 15.5 L20 20"}))
KS_CUSTOM_GLYPH(tun, pathGlyph({"M4 8 C4 5.8 5.8 4 8 4 H16 C18.2 4 20 5.8 20 8 V16 C20 18.2 18.2 20 16 20 H8 C5.8 20 4 18.2 4 16 Z", "M9 12 H15", "M12 9 V15"}))
KS_CUSTOM_GLYPH(importGlyph, pathGlyph({"M12 4 V15", "M7.5 10.5 L12 15 L16.5 10.5", "M5 19 H19"}))
KS_CUSTOM_GLYPH(link, pathGlyph({"M10 14 L14 10", "M8.5 11.5 L6.5 13.5 C5 15 5 17.5 6.5 19 C8 20.5 10.5 20.5 12 19 L14 17",
                              "M15.5 12.5 L17.5 10.5 C19 9 19 6.5 17.5 5 C16 3.5 13.5 3.5 12 5 L10 7"}))
KS_CUSTOM_GLYPH(copy, pathGlyph({"M8.5 8.5 H18.5 V19.5 H8.5 Z", "M5.5 15.5 V4.5 H15.5"}))

#undef KS_CUSTOM_GLYPH

}  // namespace ks::views::customGlyphs
