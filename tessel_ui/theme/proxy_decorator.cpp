/*
 * Wraps a dragged list item so that it grows slightly with the given animation and can read its
 * own lift from the scope around it.
 */
#include "tessel_ui/theme/proxy_decorator.h"

#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/transform.h"

#include "tessel_ui/theme/text_style.h"

namespace tessel {

// The builder keeps the bare animation pointer, so the animation must outlive the returned view.
// The child travels beside the builder and returns as `c`.
tk::ViewPtr commonProxyDecorator(tk::ViewPtr child, tk::Animation* animation) {
  return tk::mk<tk::ListenableBuilder>(
      animation,
      [animation](tk::BuildContext& ctx, const tk::ViewPtr& c) -> tk::ViewPtr {
        double e = tk::curves::easeInOut->transform(animation->value());
        // A surface without fill applies the surface text style and nothing else.
        tk::ViewPtr surface = tk::mk<tk::DefaultTextStyle>(AppTextStyles::of(ctx, AppTextStyle::subheadline),
                                                          tk::mk<ProxyDecoratorProvider>(e, c));
        // The eased value drives both scale and lift: 0.5 gives 1.01, and 1 gives 1.02.
        return tk::Transform::scale(1.0 + 0.02 * e, surface);
      },
      std::move(child));
}

}  // namespace tessel
