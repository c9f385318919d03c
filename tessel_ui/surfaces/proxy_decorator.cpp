#include "tessel_ui/surfaces/proxy_decorator.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/transform.h"

#include "tessel_ui/surfaces/surface.h"

namespace tessel {

tk::ViewPtr commonProxyDecorator(tk::ViewPtr child, tk::Animation* animation) {
  return tk::mk<tk::ListenableBuilder>(
      animation,
      [animation](tk::BuildContext&, const tk::ViewPtr& c) -> tk::ViewPtr {
        double e = tk::curves::easeInOut->transform(animation->value());
        // A surface without fill, elevation or clip: it gives the dragged copy the surface's text
        // style and nothing else, whatever style encloses the drag overlay.
        auto surface = tk::mk<Surface>(tk::mk<ProxyDecoratorProvider>(e, c));
        return tk::Transform::scale(1.0 + 0.02 * e, surface);
      },
      std::move(child));
}

}  // namespace tessel
