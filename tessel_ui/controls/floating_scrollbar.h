#pragma once
// The kit's scrollbar over a long scroll view with a hint pill beside the dragged thumb: a label
// for the content at the current scroll fraction and, while fine scrubbing, the scrub rate.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>

namespace tk {
class ScrollController;
class ScrollPosition;
}  // namespace tk

namespace tessel {

// The main-axis centre of the thumb for `position` on a track of `height` within `insets`.
double scrollbarThumbCenter(const tk::ScrollPosition& position, const tk::EdgeInsets& insets, double height);

// The scrollbar with its hint pill; the pill fades in when a thumb drag starts and out 500 ms
// after it ends. Its state owns the hide timer and listens to the controller (the caller's).
class FloatingScrollbar : public tk::StatefulView {
 public:
  FloatingScrollbar(tk::ScrollController* controller, tk::ViewPtr child) : controller(controller), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ScrollController* controller;
  std::function<std::optional<QString>(double fraction)> labelBuilder;
  bool thumbVisible = false;
  tk::ViewPtr child;
};

}  // namespace tessel
