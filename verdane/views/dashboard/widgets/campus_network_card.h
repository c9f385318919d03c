#pragma once
// The campus network card: one header row with the mode's switch and, on long press, the
// carrier line picker. The routine is CampusNetwork (campus_network.h); the card only asks,
// runs it guarded and reports. Keeps no state.
#include "platform/toolkit/state/state_binding.h"
#include "verdane/providers/campus_network.h"

namespace ks::views {

class CampusNetworkCard : public tk::ConsumerView {
 public:
  CampusNetworkCard() = default;
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The picker's body: the hint and one row per line, the current one marked; a tap answers it.
class CampusOperatorPicker : public tk::StatelessView {
 public:
  CampusOperatorPicker(CampusOperator current, std::function<void(CampusOperator)> onPick)
      : current(current), onPick(std::move(onPick)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  CampusOperator current;
  std::function<void(CampusOperator)> onPick;
};

}  // namespace ks::views
