#pragma once
// The glyphs of the custom-profile pages: section rows, group and member actions, the icon picker.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::views::customGlyphs {

tessel::GlyphPtr rules();
tessel::GlyphPtr providers();
tessel::GlyphPtr dns();
tessel::GlyphPtr more();
tessel::GlyphPtr dialer();
tessel::GlyphPtr ntp();
tessel::GlyphPtr sniffer();
tessel::GlyphPtr tun();
tessel::GlyphPtr importGlyph();
tessel::GlyphPtr link();
tessel::GlyphPtr copy();

}  // namespace ks::views::customGlyphs
