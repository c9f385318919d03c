/*
 * Splits a record's separate name lists, flags and filters into one flat member list and puts an
 * edited list back. Two templates hold the shared work and ask a host struct for its kinds, its
 * runs and its field access, so groups and provider options follow the same path. Reading merges
 * the runs by the stored layout and then appends what the layout left over. Writing stores names
 * by kind, then works out the layout; groups add the providers' positions as a last step.
 */
#include "verdane/views/profiles/custom/group_members.h"

#include "verdane/features/form/filter_expressions.h"

#include "platform/base/value.h"

#include <algorithm>
#include <map>

namespace ks::views {

// These texts are written into stored layouts and matched against them on reading, so a renamed
// kind would make old layout entries match no run and its members fall back to run order.
QString memberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::proxy: return QStringLiteral("proxy");
    case MemberKind::provider: return QStringLiteral("provider");
    case MemberKind::allProxies: return QStringLiteral("allProxies");
    case MemberKind::allProviders: return QStringLiteral("allProviders");
    case MemberKind::filter: return QStringLiteral("filter");
    case MemberKind::excludeFilter: return QStringLiteral("excludeFilter");
  }
  return {};
}

namespace {

const QString kAll = QStringLiteral("*");

Members namedMembers(MemberKind kind, const QStringList& names) {
  Members out;
  out.reserve(names.size());
  for (const QString& n : names) out.push_back({kind, n});
  return out;
}

// Each layout entry takes the next unused member of its run. With proxies A, B, filters x, y and
// the layout proxy, filter, proxy the result is A, x, B, and the leftover y follows.
template <class Host>
Members membersOfHost(const typename Host::Record& record, const std::optional<QStringList>& layout) {
  const QList<MemberKind>& runs = Host::runs();
  std::vector<Members> byRun;
  std::vector<qsizetype> taken(size_t(runs.size()), 0);
  for (MemberKind run : runs) byRun.push_back(Host::runOf(record, run));
  Members out;
  if (layout) {
    for (const QString& name : *layout) {
      for (qsizetype r = 0; r < runs.size(); ++r) {
        if (memberKindName(runs[r]) != name) continue;
        const Members& run = byRun[size_t(r)];
        if (taken[size_t(r)] < run.size()) out.push_back(run[taken[size_t(r)]++]);
        break;
      }
    }
  }
  // Whatever the layout did not place follows in run order, so no member is dropped when the
  // layout is absent or too short.
  for (size_t r = 0; r < byRun.size(); ++r)
    for (qsizetype i = taken[r]; i < byRun[r].size(); ++i) out.push_back(byRun[r][i]);
  return out;
}

template <class Host>
typename Host::Record withMembersOfHost(typename Host::Record record, const Members& members) {
  for (MemberKind kind : Host::kinds()) {
    QStringList names;
    for (const Member& m : members)
      if (m.kind == kind) names << m.name;
    // Unchanged names leave the field as stored: an empty list and a missing one both read as no
    // names, and neither is turned into the other by an unrelated edit.
    if (names != Host::namesOf(record, kind)) record = Host::withNames(std::move(record), kind, names);
  }
  const std::optional<QStringList> layout = layoutOf(members, Host::runs());
  if (layout != record.memberLayout) record.memberLayout = layout;
  return record;
}

std::optional<QString> joined(const QStringList& parts) { return features::joinFilterParts(parts); }

}  // namespace

// A, x, B, y as proxy, filter, proxy, filter steps back last at index 2, so the layout is proxy,
// filter; on reading, B and y follow by themselves in run order.
std::optional<QStringList> layoutOf(const Members& members, const QList<MemberKind>& runs) {
  auto runIndex = [&runs](MemberKind kind) {
    // A provider has no entry in the runs, and its index of -1 would look like a step back.
    const MemberKind run = kind == MemberKind::provider ? MemberKind::proxy : kind;
    return runs.indexOf(run);
  };
  qsizetype last = -1;
  for (qsizetype i = 1; i < members.size(); ++i)
    if (runIndex(members[i].kind) < runIndex(members[i - 1].kind)) last = i;
  if (last < 0) return std::nullopt;
  QStringList out;
  for (qsizetype i = 0; i < last; ++i) {
    const MemberKind k = members[i].kind == MemberKind::provider ? MemberKind::proxy : members[i].kind;
    out << memberKindName(k);
  }
  return out;
}

// ---- group ----

const QList<MemberKind>& GroupMembers::kinds() {
  static const QList<MemberKind> k{MemberKind::proxy,        MemberKind::provider, MemberKind::allProxies,
                                   MemberKind::allProviders, MemberKind::filter,   MemberKind::excludeFilter};
  return k;
}

// Providers are left out here because the proxy run already carries them; a run of their own would
// list them twice.
const QList<MemberKind>& GroupMembers::runs() {
  static const QList<MemberKind> r{MemberKind::proxy, MemberKind::allProxies, MemberKind::allProviders,
                                   MemberKind::filter, MemberKind::excludeFilter};
  return r;
}

QStringList GroupMembers::namesOf(const ProxyGroup& g, MemberKind kind) {
  switch (kind) {
    case MemberKind::proxy: return g.proxies.value_or(QStringList{});
    case MemberKind::provider: return g.use.value_or(QStringList{});
    case MemberKind::allProxies: return g.includeAllProxies.value_or(false) ? QStringList{kAll} : QStringList{};
    case MemberKind::allProviders: return g.includeAllProviders.value_or(false) ? QStringList{kAll} : QStringList{};
    case MemberKind::filter: return features::filterParts(g.filter);
    case MemberKind::excludeFilter: return features::filterParts(g.excludeFilter);
  }
  return {};
}

Members GroupMembers::runOf(const ProxyGroup& g, MemberKind run) {
  if (run != MemberKind::proxy) return namedMembers(run, namesOf(g, run));
  const QStringList proxies = namesOf(g, MemberKind::proxy);
  const qsizetype n = proxies.size();
  // With n proxies there are n + 1 gaps. For proxies A, B, a provider P at 1 and a provider Q
  // without a position, the run is A, P, B, Q.
  std::vector<QStringList> bins(size_t(n + 1));
  const auto positions = g.effectiveUsePosition();
  for (const QString& provider : namesOf(g, MemberKind::provider)) {
    const int64_t* at = positions ? positions->find(provider) : nullptr;
    // A position beyond the proxies, such as 9 with two of them, is held to the last gap, and a
    // negative one to the first; the index must stay within the bins.
    bins[size_t(at ? std::clamp<int64_t>(*at, 0, int64_t(n)) : int64_t(n))] << provider;
  }
  Members out;
  for (qsizetype i = 0; i <= n; ++i) {
    for (const QString& p : bins[size_t(i)]) out.push_back({MemberKind::provider, p});
    if (i < n) out.push_back({MemberKind::proxy, proxies[i]});
  }
  return out;
}

ProxyGroup GroupMembers::withNames(ProxyGroup g, MemberKind kind, const QStringList& names) {
  const auto listOrNone = [&names]() -> std::optional<QStringList> {
    if (names.isEmpty()) return std::nullopt;
    return names;
  };
  // A flag that loses its member is unset, not stored as false.
  const std::optional<bool> flag = names.isEmpty() ? std::nullopt : std::optional<bool>(true);
  switch (kind) {
    case MemberKind::proxy: g.proxies = listOrNone(); break;
    case MemberKind::provider: g.use = listOrNone(); break;
    case MemberKind::allProxies: g.includeAllProxies = flag; break;
    case MemberKind::allProviders: g.includeAllProviders = flag; break;
    case MemberKind::filter: g.filter = joined(names); break;
    case MemberKind::excludeFilter: g.excludeFilter = joined(names); break;
  }
  return g;
}

ProxyGroup GroupMembers::withMembers(const ProxyGroup& group, const Members& members) {
  ProxyGroup out = withMembersOfHost<GroupMembers>(group, members);
  qsizetype total = 0;
  for (const Member& m : members)
    if (m.kind == MemberKind::proxy) ++total;
  // A provider's position is the number of proxies ahead of it: A, P, B, Q stores 1 for P. Q comes
  // after the last proxy and gets none, as runOf puts it there anyway.
  OrderedMap<QString, int64_t> positions;
  qsizetype seen = 0;
  for (const Member& m : members) {
    if (m.kind == MemberKind::proxy) ++seen;
    else if (m.kind == MemberKind::provider && seen < total) positions.insert(m.name, int64_t(seen));
  }
  std::optional<OrderedMap<QString, int64_t>> use;
  if (!positions.isEmpty()) use = positions;
  if (!valueEquals(use, out.usePosition)) out.usePosition = use;
  return out;
}

// ---- provider filters ----

const QList<MemberKind>& ProviderFilters::kinds() {
  static const QList<MemberKind> k{MemberKind::filter, MemberKind::excludeFilter};
  return k;
}
const QList<MemberKind>& ProviderFilters::runs() { return kinds(); }

QStringList ProviderFilters::namesOf(const ProxyProviderOptions& o, MemberKind kind) {
  if (kind == MemberKind::filter) return features::filterParts(o.filter);
  if (kind == MemberKind::excludeFilter) return features::filterParts(o.excludeFilter);
  return {};
}

Members ProviderFilters::runOf(const ProxyProviderOptions& o, MemberKind run) { return namedMembers(run, namesOf(o, run)); }

ProxyProviderOptions ProviderFilters::withNames(ProxyProviderOptions o, MemberKind kind, const QStringList& names) {
  if (kind == MemberKind::filter) o.filter = joined(names);
  else if (kind == MemberKind::excludeFilter) o.excludeFilter = joined(names);
  return o;
}

ProxyProviderOptions ProviderFilters::withMembers(const ProxyProviderOptions& o, const Members& members) {
  return withMembersOfHost<ProviderFilters>(o, members);
}

Members membersOf(const ProxyGroup& group) { return membersOfHost<GroupMembers>(group, group.memberLayout); }
Members membersOf(const ProxyProviderOptions& options) {
  return membersOfHost<ProviderFilters>(options, options.memberLayout);
}

}  // namespace ks::views
