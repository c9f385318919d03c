#pragma once
// The logs page: the app's log lines (the core's and its own, at most 5000), following the newest
// while the user stays at the end and frozen while the user reads further back, with search, a
// level filter, a detail sheet with copy, export to a file and the core's log level. The page
// owns its view state, filter, scroll controller and throttle tag.
#include "platform/toolkit/widgets/element.h"

namespace ks::views {

class LogsView : public tk::StatefulView {
 public:
  LogsView() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr int kThrottleMs = 300;
};

}  // namespace ks::views
