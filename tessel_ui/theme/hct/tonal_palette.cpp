/*
 * Solves an integer tone on its first request and answers later ones from the map.
 */
#include "tessel_ui/theme/hct/tonal_palette.h"

namespace tessel {

Argb TonalPalette::get(int tone) {
  auto it = cache_.find(tone);
  if (it != cache_.end()) return it->second;
  Argb argb = Hct::from(hue_, chroma_, tone).argb();
  cache_.emplace(tone, argb);
  return argb;
}

}  // namespace tessel
