#pragma once
// The glyphs of the resource pages' row menus (24 x 24 grid).
#include <memory>

namespace tessel {
class Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
}  // namespace tessel

namespace ks::views::resourceGlyphs {

tessel::GlyphPtr cross();      // two crossed strokes (take an applied script off)
tessel::GlyphPtr lightning();  // a lightning bolt (apply a script)
tessel::GlyphPtr link();       // a chain link (a remote script's URL)

}  // namespace ks::views::resourceGlyphs
