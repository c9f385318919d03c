#pragma once
// One hue and chroma at any tone. Integer tones are cached; palettes are shared by
// reference between schemes, so the cache is shared with them.
#include "tessel_ui/theme/hct/hct.h"

#include <memory>
#include <unordered_map>

namespace tessel {

class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  static std::shared_ptr<TonalPalette> of(double hue, double chroma) {
    return std::make_shared<TonalPalette>(hue, chroma);
  }
  static std::shared_ptr<TonalPalette> fromHct(const Hct& hct) { return of(hct.hue(), hct.chroma()); }

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

  Argb get(int tone);
  Hct getHct(double tone) const { return Hct::from(hue_, chroma_, tone); }
  std::size_t cacheSize() const { return cache_.size(); }

 private:
  double hue_;
  double chroma_;
  std::unordered_map<int, Argb> cache_;
};

using TonalPalettePtr = std::shared_ptr<TonalPalette>;

}  // namespace tessel
