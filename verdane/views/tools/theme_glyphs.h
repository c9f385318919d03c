#pragma once
// The glyphs of the appearance pages, one per section and action (24 x 24 grid).
#include <memory>

namespace tessel {
class Glyph;
using GlyphPtr = std::shared_ptr<const Glyph>;
}  // namespace tessel

namespace ks::views::themeGlyphs {

tessel::GlyphPtr themeMode();   // a circle, its right half filled
tessel::GlyphPtr pureBlack();   // a crescent moon
tessel::GlyphPtr palette();
tessel::GlyphPtr bottomBar();
tessel::GlyphPtr tabAnimation();
tessel::GlyphPtr liquidGlass();
tessel::GlyphPtr sidebar();
tessel::GlyphPtr fontFamily();
tessel::GlyphPtr textScale();
tessel::GlyphPtr reset();
tessel::GlyphPtr check();
tessel::GlyphPtr plus();
tessel::GlyphPtr edit();
tessel::GlyphPtr trash();
tessel::GlyphPtr eyedropper();
tessel::GlyphPtr chevron();

}  // namespace ks::views::themeGlyphs
