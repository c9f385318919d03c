#include "verdane/views/proxies/list/list_glyphs.h"

#include <memory>
#include <vector>

namespace ks::views::listGlyphs {

tessel::GlyphPtr chevronDown() {
  static const tessel::GlyphPtr g = std::make_shared<const tessel::Glyph>(std::vector<tessel::GlyphShapePtr>{
      std::make_shared<tessel::GlyphPolyline>(std::vector<tessel::GlyphVertex>{{5.5, 8.75, 0}, {12, 15.25, 0.4}, {18.5, 8.75, 0}}, false)});
  return g;
}

}  // namespace ks::views::listGlyphs
