#pragma once
// The glyphs of the proxies list and the group tabs.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::views::listGlyphs {

tessel::GlyphPtr chevronDown();  // the fold button and the tabs' more button

}  // namespace ks::views::listGlyphs
