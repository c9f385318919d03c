#pragma once
// The scroll controller that primary scrollables below use.
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class ScrollController;

// The controller that scrollables marked `primary` (and given no controller) below use.
class PrimaryScrollController : public InheritedView {
 public:
  PrimaryScrollController(ScrollController* c, ViewPtr child) : InheritedView(std::move(child)), controller(c) {}
  ScrollController* controller;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const PrimaryScrollController&>(old).controller != controller;
  }
  static ScrollController* of(BuildContext& ctx);
  // Hides the primary controller from the subtree.
  static std::shared_ptr<PrimaryScrollController> none(ViewPtr child) { return mk<PrimaryScrollController>(nullptr, std::move(child)); }
};

}  // namespace tk
