#pragma once
// The account pages' glyphs on the kit's 24-unit grid (the support pages' and the app's own are
// used where they exist: link, clock, error circle, check circle, refresh, info, chevron).
#include "tessel_ui/surfaces/icons/glyph.h"

namespace ks::pages::AccountGlyphs {
tessel::GlyphPtr wallet();
tessel::GlyphPtr bank();
tessel::GlyphPtr swap();
tessel::GlyphPtr barChart();
tessel::GlyphPtr people();
tessel::GlyphPtr percent();
tessel::GlyphPtr receipt();
tessel::GlyphPtr qr();
tessel::GlyphPtr copy();
tessel::GlyphPtr inbox();
tessel::GlyphPtr codeBrackets();
tessel::GlyphPtr plus();
tessel::GlyphPtr calendar();
tessel::GlyphPtr upload();
tessel::GlyphPtr pie();
tessel::GlyphPtr shield();
tessel::GlyphPtr eye();
tessel::GlyphPtr eyeOff();
tessel::GlyphPtr devices();
tessel::GlyphPtr bag();
tessel::GlyphPtr renew();
tessel::GlyphPtr card();
tessel::GlyphPtr emptyCircle();
tessel::GlyphPtr cloudOff();
tessel::GlyphPtr orders();
tessel::GlyphPtr ticket();
tessel::GlyphPtr globe();
tessel::GlyphPtr gift();
tessel::GlyphPtr key();
tessel::GlyphPtr gear();
tessel::GlyphPtr logout();
tessel::GlyphPtr chevronDown();
}  // namespace ks::pages::AccountGlyphs
