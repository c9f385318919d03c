/*
 * Reads proxy groups from JSON, decides which member a group shows as selected, finds groups by
 * name, and supplies the ordering and sizes for the proxy views. Name lookups go through an index
 * kept in the first group of the list and rebuilt when the list's storage address or size no
 * longer matches. A mutex guards that slot; the finished index is constant, so lookups in it need
 * no lock. The remaining functions depend on their arguments alone.
 */
#include "verdane/models/app/group_view.h"
#include "verdane/models/app/core_read.h"
#include "verdane/models/app/json_read.h"
#include <QHash>
#include <atomic>
#include <memory>
#include <mutex>

namespace ks {

using jsonread::present;
using jsonread::readKey;

Group Group::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("an object", j);
  const Json* type = present(j, "type");
  const Json* name = present(j, "name");
  // Type and name are mandatory; the other keys fall back to an empty or absent value.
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

ProxiesData ProxiesData::ksReadJson(const Json& j) {
  using namespace coreread;
  requireObject(j, "ProxiesData");
  ProxiesData d;
  const Json* proxies = field(j, "proxies");
  if (!proxies || !proxies->is_object()) fail("proxies", "an object");
  for (auto it = proxies->begin(); it != proxies->end(); ++it) d.proxies.insert(toQ(it.key()), it.value());
  const Json* all = field(j, "all");
  if (!all || !all->is_array()) fail("all", "a list of texts");
  d.all = textListOr(j, "all");
  return d;
}

bool Group::isMember(const QString& n) const {
  if (all.isEmpty()) return true;
  for (const Proxy& p : all)
    if (p.name == n) return true;
  return false;
}

QString Group::currentSelectedName(const QString& pick) const {
  // For computed types the reported `now` outranks the stored pick, which serves only while `now`
  // is missing or empty.
  if (GroupTypeExt::isComputedSelected(type)) return now && !now->isEmpty() ? *now : pick;
  // The emptiness test is needed because isMember accepts any name when the member list is empty.
  // A stale pick "B" in a group of "A" and "C" gives way to `now`.
  if (!pick.isEmpty() && isMember(pick)) return pick;
  return now.value_or(QString());
}

namespace GroupsExt {
struct NameIndex {
  const Group* storage;  // the list it was built for, at that size
  qsizetype size;
  QHash<QString, qsizetype> positions;
};

namespace {
// Guards the slots: one list may be looked up in from several threads.
std::mutex indexMutex;
std::atomic<size_t> builds{0};

// The list must not be empty, as the slot sits in its first element. The shared pointer returned
// keeps the index alive even if another thread replaces the slot.
std::shared_ptr<const NameIndex> indexOf(const QList<Group>& groups) {
  std::lock_guard lock(indexMutex);
  // A copy of a group never carries the slot, so a filled one is this storage's own.
  std::shared_ptr<const NameIndex>& slot = groups.constFirst().listIndex.index;
  // Growing a list from 3 to 4 groups fails the size test and forces a rebuild; a rename in place
  // passes both tests and would go unnoticed.
  if (slot && slot->storage == groups.constData() && slot->size == groups.size()) return slot;
  auto index = std::make_shared<NameIndex>(NameIndex{groups.constData(), groups.size(), {}});
  index->positions.reserve(groups.size());
  for (qsizetype i = 0; i < groups.size(); ++i) index->positions.insert(groups[i].name, i);  // the later one wins
  slot = index;
  builds.fetch_add(1, std::memory_order_relaxed);
  return index;
}
}  // namespace

size_t nameIndexBuilds() { return builds.load(std::memory_order_relaxed); }

std::optional<Group> getGroup(const QList<Group>& groups, const QString& name) {
  if (groups.isEmpty()) return std::nullopt;
  const auto index = indexOf(groups);
  const auto it = index->positions.constFind(name);
  if (it == index->positions.constEnd()) return std::nullopt;
  return groups[*it];
}
}  // namespace GroupsExt

int compareDelayStates(const DelayState& a, const DelayState& b) {
  // Lower classes sort first: 120 gives 0, 0 gives 1, -1 gives 2 and -5 gives 3.
  auto cls = [](int64_t d) { return d > 0 ? 0 : d == 0 ? 1 : d == -1 ? 2 : 3; };
  const int ca = cls(a.delay), cb = cls(b.delay);
  if (ca != cb) return ca < cb ? -1 : 1;
  // Within a class the smaller number leads, so 80 comes before 120, and -5 before -2.
  if (a.delay != b.delay) return a.delay < b.delay ? -1 : 1;
  if (a.group != b.group) return a.group ? -1 : 1;
  return 0;
}

double proxyItemHeight(ProxyCardType type, const TextStyleHeights& h) {
  // With subheadline 20 and footnote 16 this is 40 + 16 + 16 + 8 + 4 = 84; loose then gives 106
  // and compact 64.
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
  // Rejecting zero columns here also protects the division below.
  if (!name || columns <= 0) return std::nullopt;
  // The first match wins if names repeat. The division is on integers: item 7 in 3 columns is in
  // row 2, so an extent of 72 gives 144.
  for (qsizetype i = 0; i < proxies.size(); ++i)
    if (proxies[i].name == *name) return double(i / columns) * rowExtent;
  return std::nullopt;
}

}  // namespace ks
