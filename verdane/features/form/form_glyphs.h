#pragma once
// Line glyphs of the form components: the secret toggle's eyes, the save check mark and one
// glyph per rule preset.
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/app_enums.h"

namespace ks::features::FormGlyphs {

tessel::GlyphPtr eye();
tessel::GlyphPtr eyeOff();
tessel::GlyphPtr check();
// The glyph shown before a rule preset's label.
tessel::GlyphPtr preset(RulePreset p);

}  // namespace ks::features::FormGlyphs
