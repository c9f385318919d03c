#pragma once
// HCT: hue and chroma of CAM16 under the standard viewing conditions, tone = CIE L*.
#include "tessel_ui/theme/hct/color_utils.h"

namespace tessel {

class Hct {
 public:
  static Hct fromInt(Argb argb);
  // Solves for the colour nearest to the request; the result carries that colour's own values.
  static Hct from(double hue, double chroma, double tone);

  Argb argb() const { return argb_; }
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  double tone() const { return tone_; }

  friend bool operator==(const Hct& a, const Hct& b) { return a.argb_ == b.argb_; }

 private:
  Hct(Argb argb, double hue, double chroma, double tone)
      : argb_(argb), hue_(hue), chroma_(chroma), tone_(tone) {}
  Argb argb_;
  double hue_;
  double chroma_;
  double tone_;
};

namespace HctSolver {
// The in-gamut sRGB colour with the tone, the hue and the chroma (or the highest chroma
// reachable at that hue and tone).
Argb solveToInt(double hueDegrees, double chroma, double lstar);
}  // namespace HctSolver

}  // namespace tessel
