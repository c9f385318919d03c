#pragma once
// Fade, scale, slide and size transitions driven by an animation.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tk {
class Animation;
}  // namespace tk

namespace tk {

// Transitions driven by an animation.
std::shared_ptr<View> FadeTransition(Animation* opacity, ViewPtr child);

std::shared_ptr<View> ScaleTransition(Animation* scale, ViewPtr child, Alignment a = Alignment::center());
std::shared_ptr<View> SlideTransition(Animation* t, Offset begin, Offset end, ViewPtr child);
std::shared_ptr<View> SizeTransition(Animation* factor, ViewPtr child, Axis axis = Axis::vertical);

}  // namespace tk
