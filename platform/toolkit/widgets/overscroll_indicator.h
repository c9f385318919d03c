#pragma once
// What a scroll view shows while its content is pulled past an edge: a stretch of the content or
// a glow at that edge.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class ScrollPosition;

// Stretches the content along the scroll axis, anchored at the edge it is pulled past, by up to
// a twentieth of its length as the pull grows; when the scrolling stops it springs back.
class StretchingOverscrollIndicator : public StatefulView {
 public:
  StretchingOverscrollIndicator(ScrollPosition* position, AxisDirection direction, ViewPtr child)
      : position(position), axisDirection(direction), child(std::move(child)) {}
  ScrollPosition* position;  // not owned; the scrollable's
  AxisDirection axisDirection;
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};

// Paints a glow in `color` at the edge the content is pulled past (at either end unless one is
// switched off), growing with the pull and fading when the scrolling stops.
class GlowingOverscrollIndicator : public StatefulView {
 public:
  GlowingOverscrollIndicator(ScrollPosition* position, AxisDirection direction, Color color, ViewPtr child)
      : position(position), axisDirection(direction), color(color), child(std::move(child)) {}
  ScrollPosition* position;  // not owned; the scrollable's
  AxisDirection axisDirection;
  Color color;
  bool showLeading = true, showTrailing = true;
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
