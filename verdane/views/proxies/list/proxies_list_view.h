#pragma once
// The proxies page's list body: every shown proxy group as a pinned header card over a grid of
// proxy cards that folds open and shut, spread over up to three lanes on wide windows, with the
// scroll arithmetic the view uses to bring headers and selected proxies into view.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/group_view.h"

#include <QList>
#include <QString>

namespace ks::views {

// The list body of the proxies page; reads the list state of the app state. No arguments.
class ProxiesListView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Proxy cards per row for a layout and the width of one lane: n = max(ceil(width / 250), 2);
// tight n + 1, standard n, loose n - 1.
int getProxiesColumns(ProxiesLayout layout, double laneWidth);

// How the groups of the list share the width: the inset, the gap and lanes, and the grid of
// each lane.
struct ProxiesListGeometry {
  double spacing = 0;    // between lanes and below each group
  double inset = 0;      // left and right of the groups
  int lanes = 1;
  double laneWidth = 0;  // inside a lane, less the cards' 10 + 10 of padding
  int columns = 2;
  bool operator==(const ProxiesListGeometry&) const = default;
  // For an available width, the card spacing and outer list inset; one lane when `mobile`.
  static ProxiesListGeometry of(double width, double spacing, double inset, bool mobile, ProxiesLayout layout);
};

// The scroll offset of each group's header top when the groups are laid out over `lanes` lanes
// (group i in lane i mod lanes), open groups adding their rows.
class GroupOffsets {
 public:
  GroupOffsets() = default;
  GroupOffsets(const QList<Group>& groups, const OrderedSet<QString>& unfold, int lanes, int columns,
               double headerHeight, double rowExtent, double spacing);
  // The first group of that name; 0 when there is none.
  double offsetOf(const QString& name) const;
  bool isEmpty() const { return offsets_.isEmpty(); }

 private:
  QStringList names_;
  QList<double> offsets_;
};

// The offset that shows the span [start, end] in a viewport of `viewport` at `pixels`, with 24
// below when it has to scroll down to it; none when it is already in view.
std::optional<double> scrollToMakeVisible(double pixels, double viewport, double start, double end);

// The shown part of a group's rows while it unfolds: rows V of R whose rows are `rowExtent` high
// in a window `windowHeight` high, and the extent U they unfold over.
struct UnfoldPlan {
  int rows = 0;
  int visibleRows = 0;
  double extent = 0;
  static UnfoldPlan of(int members, int columns, double rowExtent, double windowHeight);
  // The motion value past which row r is built.
  double dueOf(int row, double rowExtent) const;
};

}  // namespace ks::views
