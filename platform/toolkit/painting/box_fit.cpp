/*
 * Compares aspect ratios to find how much of a source box to take and how large to draw it. Both
 * results are sizes only, so placing them is left to the caller.
 */
#include "platform/toolkit/painting/box_fit.h"
#include "platform/toolkit/foundation/geometry.h"
#include <algorithm>
#include <utility>

namespace tk {

std::pair<Size, Size> applyBoxFit(BoxFit fit, Size in, Size out) {
  // An empty size on either side returns early, which keeps zero lengths out of the divisions
  // below.
  if (in.isEmpty() || out.isEmpty()) return {{}, {}};
  Size src = in, dst = out;
  switch (fit) {
    case BoxFit::fill: break;
    case BoxFit::contain:
      dst = out.width / out.height > in.width / in.height ? Size(in.width * out.height / in.height, out.height)
                                                          : Size(out.width, in.height * out.width / in.width);
      break;
    case BoxFit::cover:
      // Crops the source instead of overflowing the output: 200x100 into 100x100 takes a 100x100
      // part.
      src = out.width / out.height > in.width / in.height ? Size(in.width, in.width * out.height / out.width)
                                                          : Size(in.height * out.width / out.height, in.height);
      break;
    case BoxFit::fitWidth: dst = Size(out.width, in.height * out.width / in.width); break;
    case BoxFit::fitHeight: dst = Size(in.width * out.height / in.height, out.height); break;
    case BoxFit::none:
      src = Size(std::min(in.width, out.width), std::min(in.height, out.height));
      dst = src;
      break;
    case BoxFit::scaleDown: {
      Size c = out.width / out.height > in.width / in.height ? Size(in.width * out.height / in.height, out.height)
                                                             : Size(out.width, in.height * out.width / in.width);
      // The contain size counts only where it shrinks the input: 50x50 into 100x100 stays 50x50.
      dst = c.width < in.width ? c : in;
      break;
    }
  }
  return {src, dst};
}

}  // namespace tk
