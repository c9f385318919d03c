#pragma once
// The body of the network settings page: the system-proxy section (with the guard rows), the
// network options, the TUN override section and the outbound rows, always all four in this order.
// It keeps no state and watches nothing itself; the settings family hands in the sections.
#include "platform/toolkit/widgets/element.h"

namespace ks::views {

class NetworkListView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The network settings page: a plain frame titled "Network" around the list.
tk::ViewPtr networkSettingsPage();

}  // namespace ks::views
