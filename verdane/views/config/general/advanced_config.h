#pragma once
// The advanced configuration hub: entries to the network settings, the app-wide DNS entries, the
// rules added to every profile, the override scripts and the user's own resources (custom
// proxies, rule-set providers, name filters, icon sets). It holds no settings of its own.
#include "platform/toolkit/state/state_binding.h"

namespace ks::views {

// Shows the loading mark while an operation of the rewrite modules runs.
class AdvancedConfigView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

}  // namespace ks::views
