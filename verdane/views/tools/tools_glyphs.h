#pragma once
// The glyphs of the tools, resources, about and developer pages (24 x 24 grid).
#include <memory>

namespace tessel {
class Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
}  // namespace tessel

namespace ks::views::toolsGlyphs {

tessel::GlyphPtr language();  // a globe
tessel::GlyphPtr theme();     // a brush
tessel::GlyphPtr advanced();  // sliders
tessel::GlyphPtr general();   // a gear
tessel::GlyphPtr developer(); // angle brackets
tessel::GlyphPtr about();     // an "i" in a circle
tessel::GlyphPtr refresh();

}  // namespace ks::views::toolsGlyphs
