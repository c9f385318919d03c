#pragma once
// The glyphs of the live status, service and campus cards, each built once and shared.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::views::StatusGlyphs {

const tessel::GlyphPtr& alertCircle();  // a circle, a stroke and a dot
const tessel::GlyphPtr& checkCircle();  // a circle holding a check
const tessel::GlyphPtr& jigsaw();       // one puzzle piece
const tessel::GlyphPtr& app();          // a screen and a phone
const tessel::GlyphPtr& chip();         // a processor with its pins
const tessel::GlyphPtr& check();        // a bare check
const tessel::GlyphPtr& chevron();      // a small right chevron
const tessel::GlyphPtr& cross();
const tessel::GlyphPtr& wireless();     // two arcs over a dot

}  // namespace ks::views::StatusGlyphs
