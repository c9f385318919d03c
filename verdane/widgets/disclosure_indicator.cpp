/*
 * Draws the row chevron in a square box; centring it lets the glyph keep its own size instead of
 * stretching.
 */
#include "verdane/widgets/disclosure_indicator.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "verdane/widgets/glyphs.h"

namespace ks::widgets {

tk::ViewPtr DisclosureIndicator::build(tk::BuildContext&) const {
  return tk::mk<tk::SizedBox>(extent, extent, tk::mk<tk::Center>(tk::mk<tessel::GlyphIcon>(AppGlyphs::chevron())));
}

}  // namespace ks::widgets
