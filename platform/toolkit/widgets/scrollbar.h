#pragma once
// The raw scrollbar.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

class ScrollController;

// The raw scrollbar: appears while scrolling and fades 1200 ms after, over 250 ms; the thumb can
// be dragged and the track pages.
class RawScrollbar : public StatefulView {
 public:
  RawScrollbar(ScrollController* c, ViewPtr child) : controller(c), child(std::move(child)) {}
  ScrollController* controller;
  ViewPtr child;
  Color thumbColor{0.4, 0, 0, 0};
  double thickness = 6, minThumbLength = 18, radius = 3, mainAxisMargin = 2, crossAxisMargin = 2;
  bool thumbVisibility = false;  // always shown
  std::function<void(double)> onThumbDrag;  // replaceable drag hook: the new pixel offset
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
