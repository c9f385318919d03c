#pragma once
// The dashboard's glyphs, each built once and shared.
#include "tessel_ui/icons/glyph.h"

namespace ks::views::DashboardGlyphs {

const tessel::GlyphPtr& chevronRight();
const tessel::GlyphPtr& chevronLeft();
const tessel::GlyphPtr& alert();       // a circle holding a short stroke above a dot
const tessel::GlyphPtr& pencil();
const tessel::GlyphPtr& check();
const tessel::GlyphPtr& arrowUp();
const tessel::GlyphPtr& arrowDown();
const tessel::GlyphPtr& code();        // two angle brackets and a slash
const tessel::GlyphPtr& speedometer(); // a gauge arc, a hub dot and a needle
const tessel::GlyphPtr& shieldKey();   // a shield with a keyhole
const tessel::GlyphPtr& globe();
const tessel::GlyphPtr& compass();
const tessel::GlyphPtr& network();
const tessel::GlyphPtr& notice();
const tessel::GlyphPtr& power();
const tessel::GlyphPtr& layers();
const tessel::GlyphPtr& swapArrows();  // two opposite arrows
const tessel::GlyphPtr& listLines();
const tessel::GlyphPtr& route();
const tessel::GlyphPtr& monitor();

}  // namespace ks::views::DashboardGlyphs
