#pragma once
// Line glyphs of the list editors' bar: add, delete, select all, reset and edit.
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::features::ListEditorGlyphs {

tessel::GlyphPtr add();
tessel::GlyphPtr trash();
tessel::GlyphPtr selectAll();
tessel::GlyphPtr reset();
tessel::GlyphPtr edit();

}  // namespace ks::features::ListEditorGlyphs
