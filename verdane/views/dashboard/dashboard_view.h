#pragma once
// The dashboard, the home page of the app: the desktop grid or the single column by window size,
// the editor in editing mode, the toolbar with the core status and the speed pill, and the entry
// work (the stored card list rewritten once when not normalised).
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"

namespace ks::views {

class DashboardView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The page the home shell shows for the label "dashboard".
tk::ViewPtr buildDashboardPage();

// The columns of the desktop grid for a window width and text scale (at least 1).
int dashboardColumnsOf(double width, double scale);
// The density of the body for a window size and text scale.
DashboardDensity dashboardBodyDensityOf(double width, double height, double scale);

// The toolbar of the page's bar: the core status button, the app version and the speed pill.
class DashboardToolbar : public tk::StatelessView {
 public:
  explicit DashboardToolbar(std::optional<QString> appVersion) : appVersion(std::move(appVersion)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<QString> appVersion;
};

}  // namespace ks::views
