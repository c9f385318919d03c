#pragma once
// The common look of a list item while it is dragged in a reorderable list.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/proxy_decorator.h"

namespace tk {
class Animation;
}  // namespace tk

namespace tessel {

// Scales the dragged child up to 1.02 with the eased lift, on a plain surface (no fill, no
// elevation, no clip: only the surface's text style) inside a ProxyDecoratorProvider.
tk::ViewPtr commonProxyDecorator(tk::ViewPtr child, tk::Animation* animation);

}  // namespace tessel
