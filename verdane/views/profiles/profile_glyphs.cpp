/*
 * Builds the line glyphs of the profile pages from path strings in the SVG path syntax, one string
 * per stroke group. One macro generates a function per glyph and is undefined again at the end, so
 * it stays local to this code. A new glyph needs a line here and a matching declaration in the
 * header.
 */
#include "verdane/views/profiles/profile_glyphs.h"

namespace ks::views::profileGlyphs {

// The function-local static is built on the first call and shared by later calls, so rebuilding a
// view parses no paths again.
#define KS_PATH_GLYPH(name, ...)                                         \
  tessel::GlyphPtr name() {                                              \
    static const tessel::GlyphPtr g = tessel::pathGlyph({__VA_ARGS__}); \
    return g;                                                            \
  }

KS_PATH_GLYPH(add, "M12 5v14", "M5 12h14")
KS_PATH_GLYPH(edit, "M4.5 19.5l1-4.5 10-10 3.5 3.5-10 10z", "M13.5 7l3.5 3.5")
KS_PATH_GLYPH(rename, "M4 7.5h9", "M4 12h6", "M4 16.5h4", "M12.5 19.5l.7-3 6-6 2.3 2.3-6 6z")
KS_PATH_GLYPH(extend, "M5 5h6v6H5z", "M13 13h6v6h-6z", "M16 5v5", "M13.5 7.5h5", "M8 13v6")
KS_PATH_GLYPH(sync, "M5.5 12a6.5 6.5 0 0 1 11.4-4.3", "M17.5 4v4h-4", "M18.5 12a6.5 6.5 0 0 1-11.4 4.3", "M6.5 20v-4h4")
KS_PATH_GLYPH(runtime, "M4.5 5.5h15v13h-15z", "M8 10l2.5 2-2.5 2", "M12.5 15h3.5")
KS_PATH_GLYPH(more, "M6 12h.01", "M12 12h.01", "M18 12h.01")
KS_PATH_GLYPH(exportFile, "M12 14V4", "M8 7.5l4-3.5 4 3.5", "M5 13v6.5h14V13")
KS_PATH_GLYPH(trash, "M4.5 6.5h15", "M9.5 6.5V4.5h5v2", "M6.5 6.5l1 13h9l1-13", "M10 10v6.5", "M14 10v6.5")
KS_PATH_GLYPH(check, "M5 12.5l4.5 4.5 9.5-10")
KS_PATH_GLYPH(upload, "M12 16V5", "M7.5 9.5L12 5l4.5 4.5", "M5 19.5h14")
KS_PATH_GLYPH(file, "M6.5 3.5h7l4 4v13h-11z", "M13.5 3.5v4h4")
KS_PATH_GLYPH(link, "M10 14l4-4", "M8.5 11.5l-2 2a3 3 0 0 0 4 4l2-2", "M15.5 12.5l2-2a3 3 0 0 0-4-4l-2 2")
KS_PATH_GLYPH(custom, "M4.5 6h15", "M4.5 12h15", "M4.5 18h15", "M9 4v4", "M15 10v4", "M7 16v4")

#undef KS_PATH_GLYPH

}  // namespace ks::views::profileGlyphs
