#pragma once
// The proxy-group build: the core's proxy list ("proxy.list") turned into the groups that the
// proxies page and the dashboard show, members resolved to their proxy records and ordered by
// the user's sort setting, in a background worker.
#include "verdane/models/app/group_view.h"
#include <QFuture>

namespace ks::build {

// Runs buildGroups on a copy of the state in a background worker; a group entry whose "type"
// or "name" is not a text fails the future (FormatError).
QFuture<QList<Group>> toGroupsTask(ComputeGroupsState state);

// The selector-like entries of proxiesData in the order of its "all" list, each with its
// members looked up by name (names without an entry are dropped), sorted with computeSort.
QList<Group> buildGroups(const ComputeGroupsState& state);

// "Selector", "URLTest", "Fallback", "LoadBalance", "Relay": the core's type names of groups.
bool isGroupTypeName(const QString& coreTypeName);

}  // namespace ks::build
