/*
 * Carries scroll events up the tree, each with a snapshot of the position's range and offset.
 * ScrollPosition fills in the metrics at the moment it dispatches, so a handler sees the state
 * after the change being reported.
 */
#pragma once
// Scroll notifications that bubble from a scrollable.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/sliver.h"
#include <algorithm>
#include <optional>

namespace tk {

// Scroll notifications, dispatched from the Scrollable's context.
struct ScrollMetrics {
  double pixels = 0, minScrollExtent = 0, maxScrollExtent = 0, viewportDimension = 0;
  AxisDirection axisDirection = AxisDirection::down;
  double extentBefore() const { return std::max(0.0, pixels - minScrollExtent); }
  double extentAfter() const { return std::max(0.0, maxScrollExtent - pixels); }
  // Whole content length: a range of 0 to 600 with a viewport of 400 gives 1000.
  double extentTotal() const { return maxScrollExtent - minScrollExtent + viewportDimension; }
  // Also true beyond either extent, and whenever the two extents are equal.
  bool atEdge() const { return pixels <= minScrollExtent || pixels >= maxScrollExtent; }
};

// Bubbles from a scrollable with its metrics; the subclasses tell what happened.
struct ScrollNotification : Notification {
  ScrollMetrics metrics;
};

struct ScrollStartNotification : ScrollNotification {
  std::optional<DragStartDetails> dragDetails;
};

struct ScrollUpdateNotification : ScrollNotification {
  // The distance really moved, after the physics refused any part beyond the boundary.
  double scrollDelta = 0;
  std::optional<DragUpdateDetails> dragDetails;
};

struct OverscrollNotification : ScrollNotification {
  double overscroll = 0, velocity = 0;
};

struct ScrollEndNotification : ScrollNotification {
  std::optional<DragEndDetails> dragDetails;
};

struct UserScrollNotification : ScrollNotification {
  ScrollDirection direction = ScrollDirection::idle;
};

struct ScrollMetricsNotification : ScrollNotification {};

}  // namespace tk
