#pragma once
// The strip of group tabs above the pages of the proxies tab view: a pill per group sized to its
// label, scrolling when they overflow with a faded trailing edge and a "more" menu of all groups,
// the selected tab kept centred while it follows the tab controller.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/group_view.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace tessel {
class TabController;
}

namespace ks::views {

// 36 high. The tab controller belongs to the tab view; the strip listens to it and asks it to
// move when a tab or a menu entry is chosen.
class GroupTabs : public tk::StatefulView {
 public:
  GroupTabs(tessel::TabController* controller, QList<Group> groups)
      : controller(controller), groups(std::move(groups)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tessel::TabController* controller;
  QList<Group> groups;
};

// The widths of the tabs and where each starts: start i is the sum of the widths before it, each
// with 8 after it.
struct TabExtents {
  QList<double> widths;
  QList<double> starts;
  // The tabs with their gaps, without the strip's insets; 0 without tabs.
  double total() const { return widths.isEmpty() ? 0 : starts.last() + widths.last(); }
  // Each label's one-line width capped at 240, plus the tab's padding, at least the minimum.
  static TabExtents of(const QList<double>& labelWidths, double padding, double minWidth);
};

// The strip offset that centres tab i (after the 16 leading inset) in a viewport, clamped.
double centredTabOffset(const TabExtents& e, int i, double viewport, double minExtent, double maxExtent);
// How strongly the trailing edge fades with `remaining` pixels of tabs beyond it: full from 24 on.
inline double edgeFadeOf(double remaining) { return std::clamp(remaining / 24.0, 0.0, 1.0); }

}  // namespace ks::views
