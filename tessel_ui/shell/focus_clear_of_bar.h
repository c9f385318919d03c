#pragma once
// Keeps the keyboard focus from hiding under a floating bar: when a keyboard user moves the focus
// onto something the bar covers, the enclosing vertical list scrolls it back into view.
#include "platform/toolkit/widgets/element.h"

namespace tessel {

// Watches the focus manager while mounted; `inset` is how far the bar reaches below this view's top.
class FocusClearOfBar : public tk::StatefulView {
 public:
  FocusClearOfBar(double inset, tk::ViewPtr child) : inset(inset), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  double inset;
  tk::ViewPtr child;
};

}  // namespace tessel
