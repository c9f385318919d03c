#pragma once
// The traffic takeover switches, System proxy and TUN: stacked under one header as the card of
// the kind networkTakeover, or one per tile in the desktop grid; on other platforms the grid holds
// the VPN switch's tile instead. They only change settings.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"

namespace ks::views {

class NetworkTakeoverCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

class NetworkTakeoverTile : public tk::StatelessView {
 public:
  explicit NetworkTakeoverTile(TakeoverSwitch kind) : kind(kind) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TakeoverSwitch kind;
};

// The VPN switch as a tile of the grid, on the platforms without the two takeover tiles.
class VpnTile : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The sizes of one takeover row.
struct TakeoverMetrics {
  double icon;
  tk::EdgeInsets padding;
  double radius;
  bool subtitle;
  double titleStart;
};
const TakeoverMetrics& takeoverCardMetrics();
TakeoverMetrics takeoverTileMetrics(DashboardDensity density);

// Writes the VPN switch, changing nothing else of the VPN settings.
void setVpnEnabled(sc::Container& c, bool enabled);
// Writes one takeover switch, changing nothing else of its settings record.
void setTakeover(sc::Container& c, TakeoverSwitch kind, bool on);

}  // namespace ks::views
