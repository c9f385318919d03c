#pragma once
// The glyphs of the general settings, the advanced hub and the list pages beside them (24 x 24 grid).
#include <memory>

namespace tessel {
class Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
}  // namespace tessel

namespace ks::views::generalGlyphs {

tessel::GlyphPtr network();    // three linked nodes
tessel::GlyphPtr dns();        // a server stack
tessel::GlyphPtr rules();      // a ruled list
tessel::GlyphPtr script();     // a page with code
tessel::GlyphPtr proxies();    // a globe with a route
tessel::GlyphPtr providers();  // stacked layers
tessel::GlyphPtr filters();    // a funnel
tessel::GlyphPtr iconSets();   // four tiles
tessel::GlyphPtr sync();       // two turning arrows
tessel::GlyphPtr options();    // sliders
tessel::GlyphPtr link();       // a chain link (import from URL)
tessel::GlyphPtr file();       // a page (import from file)

}  // namespace ks::views::generalGlyphs
