#pragma once
// The links page ("More"): the operator's link groups from the source the remote configuration's
// "More" value names, as grids of tiles; a tap opens an http or https link in the browser. Reads
// the remote configuration held now (`remoteConfigSourceProvider`) and the panel (`supportPanelProvider`).
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/remote_config.h"

#include <QList>

namespace ks::pages {

// Its state owns the link configuration, the load's flags and the refresh guard.
class MorePage : public tk::StatefulView {
 public:
  MorePage() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The tile columns for a group `width` wide: 8 above 1200, 7 above 900, 5 above 600, 4 above 380,
// else 3.
int moreLinkColumns(double width);
// The groups as shown: each with only its links marked "needConnected", empty groups left out.
QList<MoreLinkGroup> shownMoreLinkGroups(const MoreLinkConfig& config);

}  // namespace ks::pages
