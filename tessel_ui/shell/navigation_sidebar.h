#pragma once
// The vertical navigation rail of wide layouts: a toggle at the top and one button per
// destination. It widens in two ways: the owner's extended mode (the rail animates from 48 to
// 220 wide), or, when the owner gives no toggle handler, an overlay copy that slides open over the
// content from the rail's top without moving it, dims the page, and closes on a tap outside or
// Escape.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/builders.h"

#include <QString>
#include <vector>

namespace tessel {

// One destination of the rail.
struct SidebarDestination {
  GlyphPtr glyph;
  QString label;
};

// The rail's metrics for a window-controls width (zero here: the rail is 48 wide).
struct SidebarMetrics {
  double railWidth;    // max(controls, 48)
  double itemInset;    // min((rail - 40) / 2, 12)
  double leadingGap;   // centres a 24 glyph in the rail
  double labelRoom;    // what a label may take at the full width
  static constexpr double kExpandedWidth = 220;
  static SidebarMetrics forControls(double controlsWidth);
  // The pane's width at an expansion from 0 to 1.
  double paneWidth(double expansion) const { return railWidth + (kExpandedWidth - railWidth) * expansion; }
  // Labels show only over the last 60 % of the expansion.
  static double labelOpacity(double expansion);
};

// The glyph of the rail's toggle at an expansion (0 collapsed, 1 expanded, not limited): a panel
// whose divider slides with the sidebar, the side pane's list lines following it; mirrored in
// right-to-left text.
GlyphPtr sidebarGlyph(double expansion);

// The rail; its state owns the overlay expansion and the portal controller.
class NavigationSidebar : public tk::StatefulView {
 public:
  NavigationSidebar(std::vector<SidebarDestination> destinations, int selectedIndex, bool extended,
                    tk::Fn<void(int)> onDestinationSelected, tk::Fn<void()> onToggle = {}, tk::Size windowControls = {})
      : destinations(std::move(destinations)), selectedIndex(selectedIndex), extended(extended),
        onDestinationSelected(std::move(onDestinationSelected)), onToggle(std::move(onToggle)),
        windowControls(windowControls) {}
  std::unique_ptr<tk::StateBase> createState() const override;

  std::vector<SidebarDestination> destinations;
  int selectedIndex;
  bool extended;
  tk::Fn<void(int)> onDestinationSelected;
  tk::Fn<void()> onToggle;  // none: the toggle opens the overlay expansion
  tk::Size windowControls;
};

}  // namespace tessel
