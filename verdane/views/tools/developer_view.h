#pragma once
// The developer page: the developer-mode switch, the engine log level and the in-app log switch,
// and the test and upkeep actions (sample banners, a flood of log lines, the live status preview,
// clearing all data, pruning files nothing uses).
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

namespace ks::views {

class DeveloperView : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The message test: one banner per level, info first and error last.
void showSampleBanners(sc::Container& container);
// The logs test: 1000 numbered info lines with random texts added to the in-app log.
void addSampleLogs(sc::Container& container);

}  // namespace ks::views
