#pragma once
// CAM16 viewing conditions. Only the sRGB standard instance is ever used.
#include "tessel_ui/theme/hct/color_utils.h"

namespace tessel {

struct ViewingConditions {
  double n = 0;
  double aw = 0;
  double nbb = 0;
  double ncb = 0;
  double c = 0;
  double nc = 0;
  Vec3 rgbD{};
  double fl = 0;
  double z = 0;

  // Built on first use; lives for the process.
  static const ViewingConditions& sRgb();

  // whitePoint in XYZ, adaptingLuminance in cd/m2, surround 0..2.
  static ViewingConditions make(const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
                                double surround, bool discountingIlluminant);
};

}  // namespace tessel
