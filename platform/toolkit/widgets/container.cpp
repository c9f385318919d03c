/*
 * Wraps the child in one view per option that is set, from the inside out, so the order of the
 * steps is the nesting and moving one changes what it covers.
 */
#include "platform/toolkit/widgets/container.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/limited_box.h"
#include "platform/toolkit/widgets/padding.h"

namespace tk {

ViewPtr Container::build(BuildContext&) const {
  ViewPtr cur = child;
  // With no child, the filler expands in bounded space and shrinks to 0 along an unbounded axis.
  if (!cur && (!constraints || !constraints->isTight())) cur = mk<LimitedBox>(0, 0, mk<ConstrainedBox>(BoxConstraints::expand()));
  if (alignment) cur = mk<Align>(*alignment, cur);
  EdgeInsets pad = padding.value_or(EdgeInsets{});
  if (!(pad == EdgeInsets{})) cur = mk<Padding>(pad, cur);
  if (color) cur = mk<ColoredBox>(*color, cur);
  if (clipBehavior != Clip::none && decoration) {
    auto d = *decoration;
    cur = mk<ClipView>(ClipShape::path, cur);
    // Captures a copy of the decoration, since the clipper can run after this build has returned.
    std::static_pointer_cast<ClipView>(std::const_pointer_cast<View>(cur))->clipper = [d](Size s) {
      return d.outerPath(Rect::fromOffsetSize({}, s));
    };
  }
  if (decoration) cur = mk<DecoratedBox>(*decoration, cur);
  BoxConstraints c = constraints.value_or(BoxConstraints());
  // The constraints limit the wanted size: width 300 with a maximum of 200 gives 200.
  if (width || height) c = BoxConstraints::tightFor(width.value_or(-1), height.value_or(-1)).enforce(c);
  if (width || height || constraints) cur = mk<ConstrainedBox>(c, cur);
  if (margin) cur = mk<Padding>(*margin, cur);
  return cur;
}

}  // namespace tk
