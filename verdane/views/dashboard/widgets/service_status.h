#pragma once
// The service status card: the first enabled service targets with their badges and status
// texts, a check-all button and the sheet opener; and the shared pieces the sheet draws (status
// texts and colours, the badge with its dot). The card watches exactly the targets it shows and
// releases them when it stops showing them.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/providers/checks_services.h"
#include <optional>

namespace tessel {
struct ColorScheme;
}

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// What one cell or row draws: the target, its probe phase and its last result.
struct ServiceView {
  ServiceTarget target;
  ProbePhase phase = ProbePhase::empty;
  std::optional<ServiceCheck> result;
  static ServiceView of(ServiceTarget target, const RoutedProbeState<ServiceTarget, ServiceCheck>& state);
};

struct ServiceStatusLook {
  QString text;
  tk::Color color;
};
QString serviceStatusLabel(const AppLocalizations& l10n, ServiceProbeStatus status);
tk::Color serviceStatusColor(const tessel::ColorScheme& scheme, ServiceProbeStatus status);
ServiceStatusLook serviceStatusOf(const AppLocalizations& l10n, const tessel::ColorScheme& scheme, const ServiceView& v);
// The status dot's colour; none without a result unless the last probe failed.
std::optional<tk::Color> serviceDotOf(const tessel::ColorScheme& scheme, const ServiceView& v);

// The header's summary: the number of abnormal views, or "all available" when every view has a
// result and none is abnormal; none otherwise.
struct ServiceSummary {
  int abnormal = 0;
  bool operator==(const ServiceSummary&) const = default;
};
std::optional<ServiceSummary> serviceSummaryOf(const std::vector<ServiceView>& views);

// How many targets the card shows at most: one row on mobile, two otherwise.
int serviceShownCount(int columns, bool mobile);
// The rows of the grid: one tall row when the desktop card has no more views than columns,
// else rows of `columns` views in order (the last may hold fewer).
struct ServiceGridRows {
  bool tall = false;
  std::vector<int> rowSizes;
};
ServiceGridRows serviceGridRowsOf(int views, int columns, bool mobile);

// The service's icon with an optional status dot cut into its lower end corner.
class ServiceBadge : public tk::StatelessView {
 public:
  ServiceBadge(ServiceTarget target, double side, double radius) : target(target), side(side), radius(radius) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  ServiceTarget target;
  double side, radius;
  std::optional<tk::Color> dot;
  bool fullStrength = true;
  std::optional<tk::Color> fill;       // default one surface level above the current one
  std::optional<tk::Color> iconColor;  // default the secondary text colour
};

// The dot's radius and the gap around it for a badge of `side`.
struct ServiceBadgeGeometry {
  double dotRadius, gap;
  static ServiceBadgeGeometry of(double side);
};

// The card; `columns` cells per row (1 or 2).
class ServiceStatusCard : public tk::StatefulView {
 public:
  explicit ServiceStatusCard(int columns = 2) : columns(columns) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  int columns;
};

// Opens the service status sheet above `ctx`.
void showServiceStatusSheet(tk::BuildContext& ctx);

}  // namespace ks::views
