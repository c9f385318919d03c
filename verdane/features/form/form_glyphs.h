#pragma once
// Line glyphs of the form components: the secret toggle's eyes, the save check mark, the import
// mode switch, quick edit and one glyph per rule preset.
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/app_enums.h"

namespace ks::features::FormGlyphs {

tessel::GlyphPtr eye();
tessel::GlyphPtr eyeOff();
tessel::GlyphPtr check();
// The named-URL form's mode switch: to many URLs at once, and back to one.
tessel::GlyphPtr batchImport();
tessel::GlyphPtr singleImport();
// A pencil over an open box: edit as text.
tessel::GlyphPtr quickEdit();
// The glyph shown before a rule preset's label.
tessel::GlyphPtr preset(RulePreset p);

}  // namespace ks::features::FormGlyphs
