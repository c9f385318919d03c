#pragma once
// The four window-caption glyphs (minimise, maximise, restore, close) of the window header's
// buttons, drawn as thin pixel-aligned strokes outside the 24-unit glyph grid.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <QPainterPath>
#include <vector>

namespace tessel {

enum class CaptionGlyph { minimize, maximize, restore, close };

// A 10 x 10 icon in the icon theme's colour (else the scheme's onSurface).
class CaptionIcon : public tk::StatelessView {
 public:
  explicit CaptionIcon(CaptionGlyph glyph) : glyph(glyph) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  CaptionGlyph glyph;
};

// The strokes of a caption glyph in a box of `size`: rectangles of the outlines (corner radius 1)
// and lines, for tests and the painter. The restore glyph's back window is drawn only outside
// its front one.
struct CaptionStrokes {
  std::vector<tk::Rect> boxes;
  std::vector<std::pair<tk::Offset, tk::Offset>> lines;
};
CaptionStrokes captionStrokes(CaptionGlyph glyph, tk::Size size);

}  // namespace tessel
