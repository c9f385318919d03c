/*
 * Defines small line glyphs, each as a function that builds its glyph from path strings on the
 * first call and returns the same one afterwards.
 */
#include "verdane/views/config/resources/resource_glyphs.h"

#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::views::resourceGlyphs {

using tessel::pathGlyph;

// The function-local static is initialised once, even if several threads make the first call.
#define KS_RESOURCE_GLYPH(name, ...)    \
  tessel::GlyphPtr name() {             \
    static const auto g = __VA_ARGS__;  \
    return g;                           \
  }

KS_RESOURCE_GLYPH(cross, pathGlyph({"M6.5 6.5 L17.5 17.5", "M17.5 6.5 L6.5 17.5"}))
KS_RESOURCE_GLYPH(lightning, pathGlyph({"M13.5 2.5 L5.5 13.5 H11.5 L10.5 21.5 L18.5 10.5 H12.5 Z"}))
KS_RESOURCE_GLYPH(link, pathGlyph({"M10 14 L14 10", "M8.5 11.5 L6.5 13.5 A3.5 3.5 0 0 0 11.5 18.5 L13.5 16.5",
                                   "M15.5 12.5 L17.5 10.5 A3.5 3.5 0 0 0 12.5 5.5 L10.5 7.5"}))

#undef KS_RESOURCE_GLYPH

}  // namespace ks::views::resourceGlyphs
