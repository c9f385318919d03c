#pragma once
// Network and DNS edits that rewrite modules ask for: list edits with insert, append and
// replace marks, per-domain DNS policy, hosts, TUN routes and the proxy bypass list.
#include "platform/base/ip_address.h"
#include "platform/base/record.h"
#include "verdane/common/modules/mitm_shared_types.h"
#include <QStringList>
#include <optional>

namespace ks {

enum class MitmListMark { plain, insert, append, replace };
KS_ENUM(MitmListMark, KS_E(plain), KS_E(insert), KS_E(append), KS_E(replace))

struct MitmListEdit {
  bool replace = false;
  QStringList insert;
  QStringList append;
  KS_RECORD(MitmListEdit, KS_F(replace), KS_F(insert), KS_F(append))

  // This edit followed by a later one.
  MitmListEdit then(const MitmListEdit& later) const;
  // insert, existing (unless replace), append; each value once, first occurrence wins.
  QStringList applyTo(const QStringList& existing) const;
  QStringList values() const { return insert + append; }
};

struct MitmNetworkChange {
  MitmNetworkKey key = MitmNetworkKey::nameserver;
  std::optional<QString> entry;
  QStringList values;
  std::optional<MitmListEdit> edit;
  KS_RECORD(MitmNetworkChange, KS_F(key), KS_F(entry), KS_F(values), KS_F(edit))
};

struct MitmNetwork {
  std::optional<MitmListEdit> nameserver;
  std::optional<MitmListEdit> defaultNameserver;
  std::optional<MitmListEdit> fakeIpFilter;
  OrderedMap<QString, QStringList> nameserverPolicy;
  OrderedMap<QString, QStringList> hosts;
  QStringList routeAddress;
  std::optional<MitmListEdit> routeExcludeAddress;
  std::optional<MitmListEdit> bypassDomain;
  KS_RECORD(MitmNetwork, KS_F(nameserver).key("nameserver"), KS_F(defaultNameserver).key("default-nameserver"),
            KS_F(fakeIpFilter).key("fake-ip-filter"), KS_F(nameserverPolicy).key("nameserver-policy"),
            KS_F(hosts).key("hosts"), KS_F(routeAddress).key("route-address"),
            KS_F(routeExcludeAddress).key("route-exclude-address"), KS_F(bypassDomain).key("bypass-domain"))

  static MitmNetwork merge(const QList<MitmNetwork>& networks);
  QList<MitmNetworkChange> changes() const;
  bool isEmpty() const { return changes().isEmpty(); }
  // Edits the DNS section of a generated configuration in place.
  void applyToDns(Json& dns) const;
};

// One DNS server in the core's form, or none.
std::optional<QString> mitmDnsServer(const QString& text);
bool isMitmPlainDnsServer(const QString& text);
// One route in CIDR form, or none.
std::optional<QString> mitmRoute(const QString& text);

// Address helpers shared by the module readers.
inline bool mitmIsIp(const QString& text) { return isIpv4Text(text) || isIpv6Text(text); }

// The reader-side store of recorded (mark, values) pairs and how they fold into a network.
struct MitmNetworkRecorder {
  OrderedMap<QString, QList<std::pair<MitmListMark, QStringList>>> lists;
  OrderedMap<QString, QStringList> nameserverPolicy;
  OrderedMap<QString, QStringList> hosts;
  QStringList routeAddress;

  void editList(const QString& name, MitmListMark mark, const QStringList& values);
  MitmNetwork build(bool loonFlavoured) const;
};

}  // namespace ks
