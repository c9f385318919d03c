#pragma once
// Fade, scale, slide and size transitions driven by an animation.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {

class Animation;

// Transitions driven by an animation.
std::shared_ptr<View> FadeTransition(Animation* opacity, ViewPtr child);

// Scales, slides or sizes its child as the animation runs; the animation outlives the view.
std::shared_ptr<View> ScaleTransition(Animation* scale, ViewPtr child, Alignment a = Alignment::center());
std::shared_ptr<View> SlideTransition(Animation* t, Offset begin, Offset end, ViewPtr child);
std::shared_ptr<View> SizeTransition(Animation* factor, ViewPtr child, Axis axis = Axis::vertical);

}  // namespace tk
