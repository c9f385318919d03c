#pragma once
// The members list of the group editor and of a proxy provider's options: every member as one
// reorderable row with its kind chip, validity mark and remove button, and the add row that opens
// the member picker. It edits the scoped record (`proxyGroupProvider` or
// `proxyProviderOptionsProvider`) through the member model; a sliver whose rows slide in and out.
#include "platform/toolkit/widgets/element.h"

namespace ks::views {

class ProxyGroupMembersSliver : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

class ProxyProviderFiltersSliver : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The picker page that adds members to the scoped record; `group` chooses the host. Its state
// owns the record as it was at opening, the picks and the query.
class MemberPickerView : public tk::StatefulView {
 public:
  explicit MemberPickerView(bool group) : group(group) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool group;
};

}  // namespace ks::views
