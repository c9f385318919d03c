#pragma once
// The element that draws a glyph in a square box.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <optional>

namespace tessel {

// A square of `size` (else the ambient icon size, else 24) with the glyph at `fill` (else the
// ambient fill, else 0) in `color` (else the ambient icon colour at the ambient opacity).
// Mirrored in right-to-left text when the glyph asks for it.
class GlyphIcon : public tk::StatelessView {
 public:
  explicit GlyphIcon(GlyphPtr glyph) : glyph(std::move(glyph)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  GlyphPtr glyph;
  std::optional<double> fill;
  std::optional<double> size;
  std::optional<tk::Color> color;
};

}  // namespace tessel
