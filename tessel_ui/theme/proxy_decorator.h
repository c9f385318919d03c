#pragma once
// The common look of a list item while it is dragged in a reorderable list.
#include "platform/toolkit/widgets/element.h"

namespace tk {
class Animation;
}  // namespace tk

namespace tessel {

// Tells an item that it is the dragged copy, and how far it has been lifted (0..1).
class ProxyDecoratorProvider : public tk::InheritedView {
 public:
  ProxyDecoratorProvider(double lift, tk::ViewPtr child) : InheritedView(std::move(child)), lift(lift) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return static_cast<const ProxyDecoratorProvider&>(old).lift != lift;
  }
  static const ProxyDecoratorProvider* maybeOf(tk::BuildContext& ctx) { return ctx.dependOn<ProxyDecoratorProvider>(); }
  double lift;
};

// Scales the dragged child up to 1.02 with the eased lift, on a plain surface (no fill, no
// elevation, no clip: only the surface's text style) inside a ProxyDecoratorProvider.
tk::ViewPtr commonProxyDecorator(tk::ViewPtr child, tk::Animation* animation);

}  // namespace tessel
