#pragma once
// The scrolling notice bar above the dashboard's cards: the newest client notice as one line of
// plain text moving right to left; a tap opens the notice centre.
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace ks::views {

// Hides itself until the client notices hold a first notice with text. The marquee runs only
// while the dashboard is shown in a focused window and the app is resumed. Its state owns the
// animation and its listeners.
class ScrollingNoticeBar : public tk::StatefulView {
 public:
  ScrollingNoticeBar() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr double kHeight = 40;
  static constexpr double kGap = 48;
};

// One marquee cycle in milliseconds for a cycle of `cycleWidth` logical pixels: 35 ms a pixel,
// within 45 s and 180 s.
int noticeMarqueeDurationMs(double cycleWidth);

}  // namespace ks::views
