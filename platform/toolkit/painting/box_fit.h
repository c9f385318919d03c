#pragma once
// How a box of one size is fitted into another.
#include "platform/toolkit/foundation/geometry.h"
#include <utility>

namespace tk {

// How a source size is fitted into a destination.
enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// Source and destination sizes for fitting `input` into `output`.
std::pair<Size, Size> applyBoxFit(BoxFit fit, Size input, Size output);

}  // namespace tk
