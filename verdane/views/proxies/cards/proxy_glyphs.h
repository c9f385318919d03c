#pragma once
// The glyphs of the proxies pages: card badges and menus, the delay text, the app bar and the
// provider rows.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::views::proxyGlyphs {

tessel::GlyphPtr pin();       // a fixed pick; the "Preferred" item
tessel::GlyphPtr check();     // the group's selection
tessel::GlyphPtr select();    // the "Select" item: a pointer
tessel::GlyphPtr list();      // "Add to local proxies"
tessel::GlyphPtr bolt();      // a delay test
tessel::GlyphPtr clock();     // a queued test
tessel::GlyphPtr locate();    // scroll to the selected proxy
tessel::GlyphPtr refresh();   // renew, update, sync
tessel::GlyphPtr edit();
tessel::GlyphPtr eye();       // preview
tessel::GlyphPtr upload();
tessel::GlyphPtr pie();       // subscription info
tessel::GlyphPtr style();     // the presentation submenu
tessel::GlyphPtr sort();
tessel::GlyphPtr layout();
tessel::GlyphPtr size();
tessel::GlyphPtr iconStyle();
tessel::GlyphPtr hidden();    // hide timed-out proxies

}  // namespace ks::views::proxyGlyphs
