/*
 * Builds line drawings from path strings. The functions keep what they build in function-local
 * statics, so a glyph is made on the first call, once even with several threads, and later calls
 * return the same pointer.
 */
#include "verdane/features/form/form_glyphs.h"

namespace ks::features::FormGlyphs {

tessel::GlyphPtr eye() {
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5S2.5 12 2.5 12z", "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z"});
  return g;
}

tessel::GlyphPtr eyeOff() {
  // The eye outline and pupil are drawn in part, and the last path is a slash from 3.5,3.5 to
  // 20.5,20.5.
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M9.9 5.7A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a17 17 0 0 1-2.6 3.4",
       "M6.3 7.3C3.9 9 2.5 12 2.5 12s3.5 6.5 9.5 6.5a9.3 9.3 0 0 0 4.6-1.2", "M9.9 9.9a3 3 0 0 0 4.2 4.2",
       "M3.5 3.5l17 17"});
  return g;
}

tessel::GlyphPtr check() {
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M5 12.5l4.5 4.5L19 7.5"});
  return g;
}

tessel::GlyphPtr batchImport() {
  // Three lines and a plus whose strokes run from 14 to 21 and cross at 17.5,17.5.
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M4 6h11", "M4 11h11", "M4 16h7", "M17.5 14v7", "M14 17.5h7"});
  return g;
}

tessel::GlyphPtr singleImport() {
  // One line with the plus at its level; the strokes cross at 17.5,12.
  static const tessel::GlyphPtr g = tessel::pathGlyph({"M4 12h10", "M17.5 8.5v7", "M14 12h7"});
  return g;
}

tessel::GlyphPtr quickEdit() {
  static const tessel::GlyphPtr g = tessel::pathGlyph(
      {"M11 4.5H6a2 2 0 0 0-2 2V18a2 2 0 0 0 2 2h11.5a2 2 0 0 0 2-2v-5", "M17.5 3.5l3 3L12 15l-4 1 1-4z"});
  return g;
}

// The first call builds all seven drawings, whichever preset is asked for.
tessel::GlyphPtr preset(RulePreset p) {
  // Each a line drawing of what the preset keeps out or lets through.
  static const tessel::GlyphPtr quic = tessel::pathGlyph({"M13 3L6 13h5l-1 8 7-10h-5z"});
  static const tessel::GlyphPtr stun = tessel::pathGlyph(
      {"M12 18a2 2 0 1 0 0-4 2 2 0 0 0 0 4z", "M8.5 12.5a5 5 0 0 1 7 0", "M5.5 9.5a9 9 0 0 1 13 0", "M4 4l16 16"});
  static const tessel::GlyphPtr dot = tessel::pathGlyph(
      {"M7 11V8a5 5 0 0 1 10 0v3", "M5.5 11h13v9h-13z", "M12 14.5v2"});
  static const tessel::GlyphPtr loopback = tessel::pathGlyph(
      {"M17 7.5A7 7 0 1 0 19 12", "M19 4v4h-4", "M9.5 12h5"});
  static const tessel::GlyphPtr lan = tessel::pathGlyph(
      {"M4 4h6v5H4z", "M14 4h6v5h-6z", "M9 15h6v5H9z", "M7 9v3h10V9", "M12 12v3"});
  static const tessel::GlyphPtr services = tessel::pathGlyph(
      {"M4 4h7v7H4z", "M13 4h7v7h-7z", "M4 13h7v7H4z", "M13 13h7v7h-7z"});
  static const tessel::GlyphPtr torrent = tessel::pathGlyph(
      {"M12 3v11", "M7.5 9.5L12 14l4.5-4.5", "M5 17v3h14v-3"});
  switch (p) {
    case RulePreset::blockQuic: return quic;
    case RulePreset::blockStun: return stun;
    case RulePreset::blockDot: return dot;
    case RulePreset::blockLoopback: return loopback;
    case RulePreset::lanDirect: return lan;
    case RulePreset::systemServicesDirect: return services;
    case RulePreset::bittorrentDirect: return torrent;
  }
  // Reached for a value that matches no case, so the function still returns a drawing. A new
  // preset needs a drawing and a case above, or it shows this one.
  return quic;
}

}  // namespace ks::features::FormGlyphs
