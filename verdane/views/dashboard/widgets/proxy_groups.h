#pragma once
// The proxy groups card of the retired card kind: the visible groups as tiles with their icons
// and picks under a header with the group count and the timed-out chip, each tile opening the
// proxies page on its group; on the mobile density a summary of the count and a stack of the
// first icons. Keeps no state: every part is rebuilt from the app state.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace ks::views {

// The tiles of the compact and standard densities; the summary on the mobile density.
class ProxyGroupsCard : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The number of groups with a stack of their first icons.
class ProxyGroupsSummaryCard : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// Two tile columns when `width` holds two tiles of 172 × `scale` with `spacing` between them.
int proxyGroupsColumns(double width, double scale, double spacing);
// The width of the icon stack of `groups` groups at `size`: at most four icons and a "+n"
// square for the rest, neighbours overlapping by 8.
double proxyGroupsStackWidth(int groups, double size);

}  // namespace ks::views
