#pragma once
// The editor page's own glyphs (24-unit line drawings): find-panel toggles and navigation, the
// save check mark.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::pages::EditorGlyphs {

tessel::GlyphPtr chevronUp();
tessel::GlyphPtr chevronDown();
tessel::GlyphPtr replace();
tessel::GlyphPtr matchCase();
tessel::GlyphPtr regex();
tessel::GlyphPtr check();

}  // namespace ks::pages::EditorGlyphs
