#pragma once
// The editor of one proxy group of a custom profile, the page of a nested form sheet: name, type,
// icon, members, the options its type allows and delete. It reads the group from the scoped
// `proxyGroupProvider` and the profile from the enclosing profile-id scope; every edit replaces
// the scoped group and nothing is stored before its save, which checks the group (blocking issues
// and the core's verdict on its filters) first. Its state owns the filter timer and the live check.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/custom_profile.h"

namespace ks::views {

class EditProxyGroupView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The issue kinds that block saving a group.
bool blocksGroupSave(const CustomIssue& issue);
// The issues shown while editing: a new group hides the empty-name, no-source and core kinds
// until its first save attempt.
QList<CustomIssue> shownGroupIssues(const QList<CustomIssue>& issues, bool isNew, bool submitted);

}  // namespace ks::views
