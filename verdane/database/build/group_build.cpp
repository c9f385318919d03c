/*
 * Turns the core's raw proxy map into sorted groups with full member records. buildGroups walks
 * the "all" list, keeps entries of a known group type, resolves their member names and hands the
 * result to computeSort. toGroupsTask runs the same work in the background on a state it owns.
 */
#include "group_build.h"
#include "proxy_sort.h"
#include "verdane/common/storage/background.h"
#include <string_view>
#include <unordered_map>

namespace ks::build {

bool isGroupTypeName(const QString& name) { return GroupTypeExt::valueList().contains(name); }

QList<Group> buildGroups(const ComputeGroupsState& state) {
  const OrderedMap<QString, Json>& proxies = state.proxiesData.proxies;
  if (proxies.isEmpty()) return {};

  // Many groups list the same proxies: each member record is read once.
  std::unordered_map<std::string, Proxy> members;
  // Returned pointers stay valid while more members are added, because unordered_map does not move
  // its elements. Names without an object entry give null and are not cached.
  auto memberOf = [&](const std::string& name) -> const Proxy* {
    if (auto it = members.find(name); it != members.end()) return &it->second;
    const Json* entry = proxies.find(toQ(name));
    if (!entry || !entry->is_object()) return nullptr;
    return &members.emplace(name, Proxy::ksReadJson(*entry)).first->second;
  };

  QList<Group> groups;
  for (const QString& name : state.proxiesData.all) {
    const Json* entry = proxies.find(name);
    if (!entry || !entry->is_object()) continue;
    const auto type = entry->find("type");
    if (type == entry->end() || !type->is_string() || !isGroupTypeName(toQ(type->get_ref<const std::string&>())))
      continue;
    // In the raw entry "all" holds names, whereas group.all takes Proxy records, so it is left out
    // here and filled below.
    Json copy = Json::object();
    for (auto it = entry->begin(); it != entry->end(); ++it)
      if (it.key() != "all") copy[it.key()] = it.value();
    Group group = Group::ksReadJson(copy);
    const auto all = entry->find("all");
    if (all != entry->end() && all->is_array()) {
      group.all.reserve(qsizetype(all->size()));
      for (const Json& member : *all) {
        if (!member.is_string()) continue;
        if (const Proxy* p = memberOf(member.get_ref<const std::string&>())) group.all.append(*p);
      }
    }
    groups.append(std::move(group));
  }
  return computeSort(state.defaultTestUrl, state.delayMap, groups, state.selectedMap, state.sortType);
}

QFuture<QList<Group>> toGroupsTask(ComputeGroupsState state) {
  return storage::runInBackground([state = std::move(state)] { return buildGroups(state); });
}

}  // namespace ks::build
