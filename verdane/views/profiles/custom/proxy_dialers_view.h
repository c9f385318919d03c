#pragma once
// The dialers of a custom profile: each custom proxy its groups use, with the proxy or group it
// dials through; a tap offers the targets that make no dial loop, "None" clearing the binding.
#include "platform/toolkit/widgets/element.h"

#include <cstdint>

namespace ks::views {

class CustomProxyDialersView : public tk::StatelessView {
 public:
  explicit CustomProxyDialersView(int64_t profileId) : profileId(profileId) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int64_t profileId;
};

}  // namespace ks::views
