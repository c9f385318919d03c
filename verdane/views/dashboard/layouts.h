#pragma once
// The dashboard's two layouts: the desktop grid of two or four columns (hero row, outbound-mode
// bar with the takeover tiles, side rows, quick rows) and the single column of the stored cards,
// which also hosts the editor; the lead-ins above both; on-screen tracking of single-column cards.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"
#include <functional>
#include <vector>

namespace tk {
class ScrollController;
}

namespace ks::views {

// One item of a desktop grid row: how many columns it spans, and its card.
struct DashboardGridItem {
  int span = 1;
  tk::ViewPtr card;
};
using DashboardGridRow = std::vector<DashboardGridItem>;

// First fit: each item goes into the first row with room for its span, else opens a new row;
// every row is then filled.
std::vector<DashboardGridRow> packDashboardItems(const std::vector<DashboardGridItem>& items, int columns);
// While the spans fall short of `columns`, the first item of the smallest span grows by one.
DashboardGridRow fillDashboardRow(DashboardGridRow row, int columns);

// The column width of the desktop grid, capped at 440 x scale.
double dashboardColumnWidth(double available, int columns, double spacing, double scale);

// The global key a card kind keeps across the single column and the editor.
using DashboardCardKeyOf = std::function<tk::KeyPtr(DashboardWidget)>;

// The desktop grid.
class DesktopDashboard : public tk::StatelessView {
 public:
  DesktopDashboard(SupportPlatform platform, int columns, double spacing)
      : platform(platform), columns(columns), spacing(spacing) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SupportPlatform platform;
  int columns;
  double spacing;
};

// The single column, at most 560 wide; the editor while `editing`.
class MobileDashboard : public tk::StatelessView {
 public:
  MobileDashboard(tk::ScrollController* controller, SupportPlatform platform, double spacing, bool editing,
                  DashboardCardKeyOf cardKeyOf, std::function<void()> onDone)
      : controller(controller), platform(platform), spacing(spacing), editing(editing),
        cardKeyOf(std::move(cardKeyOf)), onDone(std::move(onDone)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ScrollController* controller;  // the page's
  SupportPlatform platform;
  double spacing;
  bool editing;
  DashboardCardKeyOf cardKeyOf;
  std::function<void()> onDone;
};

// Runs its child's tickers only while some part of it lies inside the nearest viewport.
class DashboardOnScreen : public tk::StatefulView {
 public:
  explicit DashboardOnScreen(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr child;
};

// Whether two rectangles overlap with positive area.
bool dashboardRectsOverlap(const tk::Rect& a, const tk::Rect& b);

}  // namespace ks::views
