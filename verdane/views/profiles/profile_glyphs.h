#pragma once
// Line glyphs of the profile pages' menus and rows.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::views::profileGlyphs {

tessel::GlyphPtr add();
tessel::GlyphPtr edit();
tessel::GlyphPtr rename();
tessel::GlyphPtr extend();
tessel::GlyphPtr sync();
tessel::GlyphPtr runtime();
tessel::GlyphPtr more();
tessel::GlyphPtr exportFile();
tessel::GlyphPtr trash();
tessel::GlyphPtr check();
tessel::GlyphPtr upload();
tessel::GlyphPtr file();
tessel::GlyphPtr link();
tessel::GlyphPtr custom();

}  // namespace ks::views::profileGlyphs
