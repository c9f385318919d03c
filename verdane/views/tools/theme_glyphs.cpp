/*
 * Builds the line icons of the appearance pages from SVG-style path strings on a 24 x 24 grid. One
 * macro turns a name and a glyph expression into the accessor function that the header declares,
 * and it is undefined again at the end. An accessor builds its glyph on the first call and
 * afterwards hands out the same shared object, so calling it from a build costs a pointer copy.
 */
#include "verdane/views/tools/theme_glyphs.h"

#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>

#include <initializer_list>
#include <vector>

namespace ks::views::themeGlyphs {

using tessel::pathGlyph;

// The function-local static is initialised once, on first use, even when several threads arrive
// together. A new glyph also needs its declaration in the header, with the same name.
#define KS_THEME_GLYPH(name, ...)       \
  tessel::GlyphPtr name() {             \
    static const auto g = __VA_ARGS__;  \
    return g;                           \
  }

KS_THEME_GLYPH(themeMode, pathGlyph({"M12 3 A9 9 0 1 1 11.99 3 Z"}, {"M12 3 A9 9 0 0 1 12 21 Z"}))
KS_THEME_GLYPH(pureBlack, pathGlyph({"M20 14.5 A8.5 8.5 0 1 1 9.5 4 A7 7 0 0 0 20 14.5 Z"}))
KS_THEME_GLYPH(palette, pathGlyph({"M12 3 C7 3 3 7 3 12 C3 17 7 21 12 21 C13.2 21 13.8 20 13.2 18.9 C12.6 17.8 13.4 16.5 14.7 16.5 H17 C19.2 16.5 21 14.7 21 12.5 C21 7.3 17 3 12 3 Z",
                               "M7.5 11.5 V11.7", "M10 7.5 V7.7", "M14.5 7.5 V7.7", "M17 11 V11.2"}))
KS_THEME_GLYPH(bottomBar, pathGlyph({"M5 3.5 H19 C20 3.5 20.5 4 20.5 5 V19 C20.5 20 20 20.5 19 20.5 H5 C4 20.5 3.5 20 3.5 19 V5 C3.5 4 4 3.5 5 3.5 Z",
                                 "M7 16.5 H17"}))
KS_THEME_GLYPH(tabAnimation, pathGlyph({"M3.5 6 H12.5 V18 H3.5 Z", "M15.5 6 H20.5", "M15.5 18 H20.5", "M20.5 6 V18", "M7 12 H16", "M13.5 9.5 L16 12 L13.5 14.5"}))
KS_THEME_GLYPH(liquidGlass, pathGlyph({"M12 3 C12 3 5.5 10 5.5 14.5 C5.5 18 8.5 21 12 21 C15.5 21 18.5 18 18.5 14.5 C18.5 10 12 3 12 3 Z",
                                   "M9 15 C9 16.7 10.3 18 12 18"}))
KS_THEME_GLYPH(sidebar, pathGlyph({"M5 3.5 H19 C20 3.5 20.5 4 20.5 5 V19 C20.5 20 20 20.5 19 20.5 H5 C4 20.5 3.5 20 3.5 19 V5 C3.5 4 4 3.5 5 3.5 Z",
                               "M9.5 3.5 V20.5", "M6 7.5 H7", "M6 10.5 H7"}))
KS_THEME_GLYPH(fontFamily, pathGlyph({"M4 19 L9.5 5 L15 19", "M6.2 14 H12.8", "M16 11.5 C16.5 10.5 17.5 10 18.5 10 C19.8 10 20.5 10.8 20.5 12 V19",
                                  "M20.5 14.5 C17 14.5 15.8 15.3 15.8 16.9 C15.8 18.2 16.8 19 18 19 C19.3 19 20.5 18 20.5 16.5"}))
KS_THEME_GLYPH(textScale, pathGlyph({"M3 7 V5 H13 V7", "M8 5 V19", "M6 19 H10", "M14 12 V11 H21 V12", "M17.5 11 V19", "M16 19 H19"}))
KS_THEME_GLYPH(reset, pathGlyph({"M4.5 12 A7.5 7.5 0 1 0 7 6.4", "M4 3.5 V7.5 H8"}))
KS_THEME_GLYPH(check, pathGlyph({"M5 12.5 L10 17.5 L19 7"}))
KS_THEME_GLYPH(plus, pathGlyph({"M12 5 V19", "M5 12 H19"}))
KS_THEME_GLYPH(edit, pathGlyph({"M4 20 L4.8 16.2 L15.8 5.2 C16.6 4.4 17.8 4.4 18.6 5.2 C19.4 6 19.4 7.2 18.6 8 L7.6 19 Z", "M14 7 L17 10"}))
KS_THEME_GLYPH(trash, pathGlyph({"M4 6.5 H20", "M9 6.5 V4.5 H15 V6.5", "M6 6.5 L7 20 H17 L18 6.5", "M10 10.5 V16", "M14 10.5 V16"}))
KS_THEME_GLYPH(eyedropper, pathGlyph({"M14.5 4.8 C15.6 3.7 17.4 3.7 18.5 4.8 L19.2 5.5 C20.3 6.6 20.3 8.4 19.2 9.5 L17 11.7 L12.3 7 Z",
                                  "M13.5 8.2 L5.5 16.2 L5 19 L7.8 18.5 L15.8 10.5"}))
KS_THEME_GLYPH(chevron, pathGlyph({"M9.5 6 L15.5 12 L9.5 18"}))

#undef KS_THEME_GLYPH

}  // namespace ks::views::themeGlyphs
