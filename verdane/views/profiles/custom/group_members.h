#pragma once
// A proxy group's members (or a provider's name filters) as one ordered list of (kind, name)
// pairs: reading the list out of the record and writing an edited list back, with the stored
// layout that keeps an order across kinds that the record's fields alone cannot express.
// Pure functions over values.
#include "verdane/models/config/proxy_group.h"
#include "verdane/models/config/proxy_provider.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ks::views {

// In this order; each kind's name is also its run name in the stored layout.
enum class MemberKind { proxy, provider, allProxies, allProviders, filter, excludeFilter };
QString memberKindName(MemberKind kind);

struct Member {
  MemberKind kind = MemberKind::proxy;
  QString name;
  friend bool operator==(const Member&, const Member&) = default;
};
using Members = QList<Member>;

// The members of a proxy group: every kind; providers share the run of proxies.
struct GroupMembers {
  using Record = ProxyGroup;
  static const QList<MemberKind>& kinds();
  static const QList<MemberKind>& runs();
  // The names of one kind in stored order (missing lists count as empty).
  static QStringList namesOf(const ProxyGroup& group, MemberKind kind);
  // One run: the proxy run holds the providers slotted in by their use positions.
  static Members runOf(const ProxyGroup& group, MemberKind run);
  // A copy with the names of one kind replaced (none where no names are left).
  static ProxyGroup withNames(ProxyGroup group, MemberKind kind, const QStringList& names);
  // A copy that stores an edited list: names kind by kind, the layout, the providers' positions.
  static ProxyGroup withMembers(const ProxyGroup& group, const Members& members);
};

// The name filters of a proxy provider's options: only the two filter kinds.
struct ProviderFilters {
  using Record = ProxyProviderOptions;
  static const QList<MemberKind>& kinds();
  static const QList<MemberKind>& runs();
  static QStringList namesOf(const ProxyProviderOptions& options, MemberKind kind);
  static Members runOf(const ProxyProviderOptions& options, MemberKind run);
  static ProxyProviderOptions withNames(ProxyProviderOptions options, MemberKind kind, const QStringList& names);
  static ProxyProviderOptions withMembers(const ProxyProviderOptions& options, const Members& members);
};

// The whole ordered list of a group's or a provider's members.
Members membersOf(const ProxyGroup& group);
Members membersOf(const ProxyProviderOptions& options);

// The stored layout an ordered list needs over the given runs: none when the members are in run
// order, else the run names of the members before the last one that steps back to an earlier run.
std::optional<QStringList> layoutOf(const Members& members, const QList<MemberKind>& runs);

}  // namespace ks::views
