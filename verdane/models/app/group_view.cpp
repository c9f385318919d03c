#include "verdane/models/app/group_view.h"
#include "verdane/models/app/json_read.h"
#include <QHash>
#include <atomic>
#include <unordered_map>
#include <memory>
#include <mutex>

namespace ks {

using jsonread::present;
using jsonread::readKey;

Group Group::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("an object", j);
  const Json* type = present(j, "type");
  const Json* name = present(j, "name");
  if (!type || !type->is_string()) throw FormatError(QStringLiteral("Group.type: a text is required"));
  if (!name || !name->is_string()) throw FormatError(QStringLiteral("Group.name: a text is required"));
  Group g;
  g.type = GroupTypeExt::parse(toQ(type->get_ref<const std::string&>()));
  g.all = readKey(j, "all", QList<Proxy>());
  g.now = readKey(j, "now", std::optional<QString>());
  g.hidden = readKey(j, "hidden", std::optional<bool>());
  g.testUrl = readKey(j, "testUrl", std::optional<QString>());
  g.icon = readKey(j, "icon", QString());
  g.name = toQ(name->get_ref<const std::string&>());
  return g;
}

Json Group::ksWriteJson() const { return recordToJson(*this); }

bool Group::isMember(const QString& n) const {
  if (all.isEmpty()) return true;
  for (const Proxy& p : all)
    if (p.name == n) return true;
  return false;
}

QString Group::currentSelectedName(const QString& pick) const {
  if (GroupTypeExt::isComputedSelected(type)) return now && !now->isEmpty() ? *now : pick;
  if (!pick.isEmpty() && isMember(pick)) return pick;
  return now.value_or(QString());
}

namespace GroupsExt {
namespace {
// The name index of each list looked up in, keyed by the list's shared storage. An entry shares
// that storage, so the key stays that list's (a change to any copy detaches it); an entry whose
// storage only the table still shares belongs to a list that is gone and is dropped when the next
// index is built, so the table never keeps a list alive past it.
struct NameIndex {
  QList<Group> list;
  std::shared_ptr<const QHash<QString, qsizetype>> positions;
};
std::mutex indexMutex;
std::unordered_map<const Group*, NameIndex> indexes;
std::atomic<size_t> builds{0};

std::shared_ptr<const QHash<QString, qsizetype>> positionsOf(const QList<Group>& groups) {
  std::lock_guard lock(indexMutex);
  const auto found = indexes.find(groups.constData());
  if (found != indexes.end() && found->second.list.isSharedWith(groups)) return found->second.positions;
  std::erase_if(indexes, [](const auto& e) { return e.second.list.isDetached(); });
  auto positions = std::make_shared<QHash<QString, qsizetype>>();
  positions->reserve(groups.size());
  for (qsizetype i = 0; i < groups.size(); ++i) positions->insert(groups[i].name, i);  // the later one wins
  indexes.insert_or_assign(groups.constData(), NameIndex{groups, positions});
  builds.fetch_add(1, std::memory_order_relaxed);
  return positions;
}
}  // namespace

size_t nameIndexBuilds() { return builds.load(std::memory_order_relaxed); }

std::optional<Group> getGroup(const QList<Group>& groups, const QString& name) {
  if (groups.isEmpty()) return std::nullopt;
  const auto positions = positionsOf(groups);
  const auto it = positions->constFind(name);
  if (it == positions->constEnd()) return std::nullopt;
  return groups[*it];
}
}  // namespace GroupsExt

int compareDelayStates(const DelayState& a, const DelayState& b) {
  auto cls = [](int64_t d) { return d > 0 ? 0 : d == 0 ? 1 : d == -1 ? 2 : 3; };
  const int ca = cls(a.delay), cb = cls(b.delay);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (a.delay != b.delay) return a.delay < b.delay ? -1 : 1;
  if (a.group != b.group) return a.group ? -1 : 1;
  return 0;
}

double proxyItemHeight(ProxyCardType type, const TextStyleHeights& h) {
  const double base = 2 * h.subheadline + 16 + h.footnote + 8 + 4;
  switch (type) {
    case ProxyCardType::loose: return base + h.footnote + 6;
    case ProxyCardType::standard: return base;
    case ProxyCardType::compact: return base - h.subheadline;
  }
  return base;
}

double listHeaderHeight(const TextStyleHeights& h) { return h.callout + 20 + 2 + h.caption1 + 2; }

std::optional<double> selectedRowOffset(int columns, const QList<Proxy>& proxies, const std::optional<QString>& name,
                                        double rowExtent) {
  if (!name || columns <= 0) return std::nullopt;
  for (qsizetype i = 0; i < proxies.size(); ++i)
    if (proxies[i].name == *name) return double(i / columns) * rowExtent;
  return std::nullopt;
}

}  // namespace ks
