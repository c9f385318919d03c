#pragma once
// A glyph that fills in when switched on and empties when switched off, with a short swell (the
// pop) as it turns on. The selected destination of the navigation shell uses it.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

namespace tessel {

// Size and colour come from the icon theme, as for GlyphIcon; its state owns both animations.
class AnimatedGlyph : public tk::StatefulView {
 public:
  AnimatedGlyph(GlyphPtr glyph, bool on) : glyph(std::move(glyph)), on(on) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  GlyphPtr glyph;
  bool on;
};

// The pop's scale at its progress t (0..1): 1 + 0.1 sin(pi t) while it runs.
double animatedGlyphPopScale(double t);

}  // namespace tessel
