#pragma once
// What a list item reads while it is the dragged copy in a reorderable list (the look itself,
// `commonProxyDecorator`, is the surfaces' own: tessel_ui/surfaces/proxy_decorator.h).
#include "platform/toolkit/widgets/element.h"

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

}  // namespace tessel
