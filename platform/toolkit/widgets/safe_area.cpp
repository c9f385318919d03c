/*
 * Works out one inset per side from the media query, wraps the child in that padding, and gives it
 * a media query whose consumed sides are zero.
 */
#include "platform/toolkit/widgets/safe_area.h"

#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"

#include <algorithm>

namespace tk {

ViewPtr SafeArea::build(BuildContext& ctx) const {
  MediaQueryData data = MediaQuery::of(ctx);
  EdgeInsets p = data.padding;
  if (maintainBottomViewPadding) p.bottom = std::max(p.bottom, data.viewPadding.bottom);
  // With p.top 24 and minimum.top 10, an enabled top pads 24 and a disabled one pads 10.
  EdgeInsets pad{left ? std::max(p.left, minimum.left) : minimum.left, top ? std::max(p.top, minimum.top) : minimum.top,
                 right ? std::max(p.right, minimum.right) : minimum.right,
                 bottom ? std::max(p.bottom, minimum.bottom) : minimum.bottom};
  // What this area took is no longer padding below it.
  if (left) data.padding.left = 0;
  if (top) data.padding.top = 0;
  if (right) data.padding.right = 0;
  if (bottom) data.padding.bottom = 0;
  return mk<Padding>(pad, mk<MediaQuery>(data, child));
}

}  // namespace tk
