#pragma once
// The dashboard's glyphs, each built once and shared.
#include "tessel_ui/surfaces/icons/glyph.h"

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
const tessel::GlyphPtr& document();      // a page with a folded corner and two lines of text
const tessel::GlyphPtr& route();
const tessel::GlyphPtr& monitor();
const tessel::GlyphPtr& statusCheck();     // the core status button's check mark
const tessel::GlyphPtr& circularArrow();   // an open circle with an arrowhead at its upper right
const tessel::GlyphPtr& gauge();           // a dial with a needle and a dot
const tessel::GlyphPtr& openChevron();     // the chevron that opens a sheet
const tessel::GlyphPtr& bolt();            // a lightning bolt
const tessel::GlyphPtr& sliders();         // three rows of a line with a knob
const tessel::GlyphPtr& memoryChip();      // a memory module with its contacts
const tessel::GlyphPtr& broom();           // the memory sheet's collect action
const tessel::GlyphPtr& eye();             // an eye: an almond outline round a pupil
const tessel::GlyphPtr& linkedNodes();     // three nodes joined by two links: proxy groups

}  // namespace ks::views::DashboardGlyphs
