/*
 * Builds five line glyphs from path strings, one function each. Each glyph sits in a
 * function-local static, so its paths are parsed into a glyph on the first call only, later calls
 * return the same pointer, and concurrent first calls still initialise it once.
 */
#include "verdane/features/form/list_editor_glyphs.h"

namespace ks::features::ListEditorGlyphs {

tessel::GlyphPtr add() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M12 5v14", "M5 12h14"});
  return g;
}

tessel::GlyphPtr trash() {
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M4.5 6.5h15", "M9.5 6.5V4.5h5v2", "M6.5 6.5l1 13h9l1-13", "M10 10v6.5", "M14 10v6.5"});
  return g;
}

tessel::GlyphPtr selectAll() {
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M4.5 4.5h11v11h-11z", "M7 10l2 2 4-4", "M18.5 8.5v10h-10"});
  return g;
}

tessel::GlyphPtr reset() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M5.5 12a6.5 6.5 0 1 0 2-4.7", "M5 4v4h4"});
  return g;
}

tessel::GlyphPtr edit() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M4.5 19.5l1-4.5 10-10 3.5 3.5-10 10z", "M13.5 7l3.5 3.5"});
  return g;
}

}  // namespace ks::features::ListEditorGlyphs
