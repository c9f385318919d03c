#pragma once
// What the traffic inspector and the module pages show of the core's MITM function: one captured
// exchange (read again while it runs), a stored module's parsed content, the modules waiting for
// consent, what the enabled modules take over, and whether the export warning was accepted.
#include "platform/state/container.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/core/models/mitm_records.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/models/config/profile_overrides.h"

namespace ks {

// One exchange; a pending one is read again every 2 s while it is watched.
QCoro::Task<std::optional<MitmExchange>> mitmExchange(sc::Ref ref, int64_t id);
inline constexpr sc::FutureFamily<std::optional<MitmExchange>, int64_t> mitmExchangeProvider{
    "mitmExchangeProvider", sc::autoDispose, &mitmExchange};
inline constexpr rt::Millis kMitmExchangeRereadMs = 2000;

// A stored module's file parsed with its arguments and resources (off the UI thread); none for
// an unknown module or a missing file. A parse error stays until an input changes.
QCoro::Task<std::optional<MitmModuleContent>> mitmModuleContent(sc::Ref ref, int64_t moduleId);
inline constexpr sc::FutureFamily<std::optional<MitmModuleContent>, int64_t> mitmModuleContentProvider{
    "mitmModuleContentProvider", sc::autoDispose, &mitmModuleContent, sc::noRetry};

// Stored modules that are off, unanswered, and carry scripts or ask for consent, in stored order.
QList<MitmModule> mitmModulesToAgree(sc::Ref ref);
inline constexpr sc::Provider<QList<MitmModule>> mitmModulesToAgreeProvider{"mitmModulesToAgreeProvider",
                                                                            sc::autoDispose, &mitmModulesToAgree};

// The network settings the enabled modules take over.
struct MitmTakeover {
  OrderedMap<QString, QString> hosts;
  OrderedMap<MitmNetworkKey, QString> keys;
  OrderedMap<QString, QString> nameserverPolicy;
  friend bool operator==(const MitmTakeover& a, const MitmTakeover& b) {
    return valueEquals(a.hosts, b.hosts) && valueEquals(a.keys, b.keys) && valueEquals(a.nameserverPolicy, b.nameserverPolicy);
  }
};
// The enabled-module list is always empty here, so nothing is taken over.
QCoro::Task<MitmTakeover> mitmTakeover(sc::Ref ref);
inline constexpr sc::FutureProvider<MitmTakeover> mitmTakeoverProvider{"mitmTakeoverProvider", sc::autoDispose,
                                                                       &mitmTakeover};
// The exits each enabled module names; empty for the same reason.
QCoro::Task<OrderedMap<QString, QStringList>> mitmModuleExits(sc::Ref ref);
inline constexpr sc::FutureProvider<OrderedMap<QString, QStringList>> mitmModuleExitsProvider{
    "mitmModuleExitsProvider", sc::autoDispose, &mitmModuleExits};

// Whether the user accepted the private-data warning before an export; once per run.
class MitmExportWarned final : public sc::Notifier<bool> {
 public:
  bool build(sc::Ref) override { return false; }
  bool accept() {
    setValue(true);
    return true;
  }
};
inline constexpr sc::NotifierProvider<MitmExportWarned> mitmExportWarnedProvider{"mitmExportWarnedProvider",
                                                                                 sc::keepAlive};

// Whether a module's network change would go over a value the user set in the profile's
// overrides (or, for hosts, in the given host entries).
bool mitmChangeOverridesUser(const MitmNetworkChange& change, const OrderedMap<QString, QString>& hosts,
                             const ProfileOverrides& overrides);

}  // namespace ks
