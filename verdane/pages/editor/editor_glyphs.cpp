#include "verdane/pages/editor/editor_glyphs.h"

namespace ks::pages::EditorGlyphs {

tessel::GlyphPtr chevronUp() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M6 15l6-6 6 6"});
  return g;
}

tessel::GlyphPtr chevronDown() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M6 9l6 6 6-6"});
  return g;
}

tessel::GlyphPtr replace() {
  // Two texts with an arrow from the first to the second.
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M4 4h7v6H4z", "M13 14h7v6h-7z", "M7 13v2.5A2.5 2.5 0 0 0 9.5 18H11", "M16.5 4H14", "M17 11V8.5A2.5 2.5 0 0 0 14.5 6",
       "M5 11l2 2 2-2"});
  return g;
}

tessel::GlyphPtr matchCase() {
  // "Aa": a capital A and a small a.
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M3 18L7.5 6l4.5 12", "M4.7 14h5.6", "M20 18v-5.5a2.5 2.5 0 0 0-5 0", "M20 15.5c0 1.4-1.1 2.5-2.5 2.5S15 17.4 15 16s1.1-2 2.5-2H20"});
  return g;
}

tessel::GlyphPtr regex() {
  // ".*": a dot and an asterisk.
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M6 17.5a1.5 1.5 0 1 0 0 .01z", "M16 5v8", "M12.5 7l7 4", "M19.5 7l-7 4"});
  return g;
}

tessel::GlyphPtr check() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M5 12.5l4.5 4.5L19 7.5"});
  return g;
}

}  // namespace ks::pages::EditorGlyphs
