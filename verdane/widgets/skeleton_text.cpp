/*
 * Stands in for one line of text that is still loading: a blank text of the given style sets the
 * height, and a shimmering pill is laid over it.
 */
#include "verdane/widgets/skeleton_text.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/skeleton.h"

namespace ks::widgets {

using tk::mk;

tk::ViewPtr SkeletonText::build(tk::BuildContext& ctx) const {
  const tk::TextStyle merged = tk::DefaultTextStyle::of(ctx).style.merge(style);
  // The pill is as high as the scaled font size, not as the line: 14 at a text scale of 1.5 gives
  // 21.
  const double h = tk::MediaQuery::textScalerOf(ctx).scale(style.fontSize.value_or(14));
  // The pill shimmers every frame: a boundary of its own keeps the surrounding picture unchanged.
  auto stack = mk<tk::Stack>(tk::Views{mk<tk::Text>(" ", merged), tk::PositionedFill(mk<tk::Center>(
                                                                         mk<tk::RepaintBoundary>(mk<tessel::SkeletonPill>(tk::kInfinity, h))))});
  tk::SemanticsConfiguration sc;
  // Both flags are set so that assistive tools find neither this box nor the blank text inside it.
  sc.isHidden = true;
  sc.excludeChildren = true;
  return mk<tk::Semantics>(sc, mk<tk::SizedBox>(width, -1, tk::ClipRect(stack)));
}

}  // namespace ks::widgets
