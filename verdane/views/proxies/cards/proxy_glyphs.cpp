/*
 * Defines the icons of the proxies pages as functions that build their glyph from path strings on
 * the first call and return the stored one afterwards. Each icon needs one macro line here and a
 * matching declaration in the header.
 */
#include "verdane/views/proxies/cards/proxy_glyphs.h"

namespace ks::views::proxyGlyphs {

using tessel::pathGlyph;

// The static local is initialised once, even with several threads calling. The second argument is
// any expression that gives something convertible to GlyphPtr.
#define KS_PROXY_GLYPH(name, ...)      \
  tessel::GlyphPtr name() {            \
    static const auto g = __VA_ARGS__; \
    return g;                          \
  }

// The strings use SVG path syntax with absolute coordinates, one string for each separate part of
// the drawing. The circles further down are arcs that end 0.01 beside their start, as from (12,
// 3.5) to (11.99, 3.5), and are then closed: an arc whose two ends coincide would draw nothing.
KS_PROXY_GLYPH(pin, pathGlyph({"M9 3.5 H15", "M10 3.5 V9.5 L7 13.5 H17 L14 9.5 V3.5", "M12 13.5 V20.5"}))
KS_PROXY_GLYPH(check, pathGlyph({"M5 12.5 L10 17.5 L19 7"}))
KS_PROXY_GLYPH(select, pathGlyph({"M6 4 L18 12.5 L12.5 13.5 L15.5 19.5 L13 20.5 L10 14.5 L6 18 Z"}))
KS_PROXY_GLYPH(list, pathGlyph({"M9 6.5 H20", "M9 12 H20", "M9 17.5 H20", "M4.5 6.5 V6.6", "M4.5 12 V12.1", "M4.5 17.5 V17.6"}))
KS_PROXY_GLYPH(bolt, pathGlyph({"M13 3 L5.5 13.5 H11.5 L10.5 21 L18.5 10.5 H12.5 Z"}))
KS_PROXY_GLYPH(clock, pathGlyph({"M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 Z", "M12 7.5 V12 L15 14"}))
KS_PROXY_GLYPH(locate, pathGlyph({"M12 5.5 A6.5 6.5 0 1 1 11.99 5.5 Z", "M12 2.5 V5.5", "M12 18.5 V21.5", "M2.5 12 H5.5",
                                  "M18.5 12 H21.5"},
                                 {"M12 9.5 A2.5 2.5 0 1 1 11.99 9.5 Z"}))
KS_PROXY_GLYPH(refresh, pathGlyph({"M19.5 12 A7.5 7.5 0 1 1 17 6.4", "M20 3.5 V7.5 H16"}))
KS_PROXY_GLYPH(edit, pathGlyph({"M4 20 L4.8 16.2 L15.8 5.2 C16.6 4.4 17.8 4.4 18.6 5.2 C19.4 6 19.4 7.2 18.6 8 L7.6 19 Z",
                                "M14 7 L17 10"}))
KS_PROXY_GLYPH(eye, pathGlyph({"M2.5 12 C4.5 7.5 8 5.5 12 5.5 C16 5.5 19.5 7.5 21.5 12 C19.5 16.5 16 18.5 12 18.5 C8 18.5 4.5 16.5 2.5 12 Z",
                               "M12 9 A3 3 0 1 1 11.99 9 Z"}))
KS_PROXY_GLYPH(upload, pathGlyph({"M12 16 V4", "M7 8.5 L12 3.5 L17 8.5", "M4.5 15 V19.5 H19.5 V15"}))
KS_PROXY_GLYPH(pie, pathGlyph({"M11 4 A8 8 0 1 0 20 13 H11 Z", "M14 2.5 A7.5 7.5 0 0 1 21.5 10 H14 Z"}))
KS_PROXY_GLYPH(style, pathGlyph({"M3.5 4.5 H20.5 V9.5 H3.5 Z", "M3.5 13 H10 V19.5 H3.5 Z", "M14 13 H20.5 V19.5 H14 Z"}))
KS_PROXY_GLYPH(sort, pathGlyph({"M7 4.5 V19.5", "M3.5 16 L7 19.5 L10.5 16", "M14 6 H20.5", "M14 12 H19", "M14 18 H17.5"}))
KS_PROXY_GLYPH(layout, pathGlyph({"M3.5 3.5 H10.5 V10.5 H3.5 Z", "M13.5 3.5 H20.5 V10.5 H13.5 Z", "M3.5 13.5 H10.5 V20.5 H3.5 Z",
                                  "M13.5 13.5 H20.5 V20.5 H13.5 Z"}))
KS_PROXY_GLYPH(size, pathGlyph({"M4 9 V4 H9", "M15 4 H20 V9", "M20 15 V20 H15", "M9 20 H4 V15"}))
KS_PROXY_GLYPH(iconStyle, pathGlyph({"M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 Z"}, {"M12 7.5 A4.5 4.5 0 1 1 11.99 7.5 Z"}))
KS_PROXY_GLYPH(hidden, pathGlyph({"M3.5 12 C5.5 8 8.5 6 12 6 C15.5 6 18.5 8 20.5 12 C18.5 16 15.5 18 12 18 C8.5 18 5.5 16 3.5 12 Z",
                                  "M4.5 4.5 L19.5 19.5"}))

#undef KS_PROXY_GLYPH

}  // namespace ks::views::proxyGlyphs
