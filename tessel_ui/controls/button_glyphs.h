#pragma once
// The glyphs that the kit's ready-made buttons and chips draw, on the 24-unit grid.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace tessel {

namespace ButtonGlyphs {
const GlyphPtr& add();     // a circle with a plus
const GlyphPtr& remove();  // a circle with a minus
const GlyphPtr& info();    // a circle with an i
const GlyphPtr& more();    // three dots, one above the other
const GlyphPtr& close();   // two crossed strokes
}  // namespace ButtonGlyphs

}  // namespace tessel
