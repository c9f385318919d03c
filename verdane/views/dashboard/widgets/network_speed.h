#pragma once
// The VPN card (offered only on Android) and the retired network speed card with its two speed
// tiles: current speed, total and a chart of the recent samples per direction.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/core_records.h"
#include "verdane/models/app/fixed_list.h"

namespace ks::views {

class VpnCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

class NetworkSpeedCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// One direction: its speed, its total so far and the chart of the samples.
class SpeedTile : public tk::StatelessView {
 public:
  SpeedTile(TrafficDirection direction, double speed, double total, FixedList<Traffic> samples)
      : direction(direction), speed(speed), total(total), samples(std::move(samples)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  TrafficDirection direction;
  double speed, total;
  FixedList<Traffic> samples;
};

// A sample's amount in one direction (0 when it is not a number).
double trafficAmount(const Traffic& t, TrafficDirection d);

}  // namespace ks::views
