#pragma once
// State providers that ask the core or the app's database: the core's status and rule table,
// a profile's outbounds and final MATCH target, a captured body, and the stored group and
// custom proxy names with the core's verdicts on the proxies.
#include "platform/state/container.h"
#include "verdane/common/modules/mitm_body.h"
#include "verdane/database/app_database.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/config/clash_config.h"

namespace ks {

class CoreStatusState final : public sc::Notifier<CoreStatus> {
 public:
  CoreStatus build(sc::Ref) override { return CoreStatus::disconnected; }
};
inline constexpr sc::NotifierProvider<CoreStatusState> coreStatusProvider{"coreStatusProvider", sc::keepAlive};

// The app's one database; boot overrides it (reading it without an override fails).
db::AppDatabase* requireAppDatabase(sc::Ref ref);
inline constexpr sc::Provider<db::AppDatabase*> appDatabaseProvider{"appDatabaseProvider", sc::keepAlive,
                                                                    &requireAppDatabase};

// The core's rule table, read again whenever the core becomes connected.
QCoro::Task<RuleTable> activeRules(sc::Ref ref);
inline constexpr sc::FutureProvider<RuleTable> activeRulesProvider{"activeRulesProvider", sc::keepAlive, &activeRules,
                                                                   sc::noRetry};

// A profile's outbounds as the core reports them; a custom profile has none here (its groups
// and proxies live in the database). A failed read stays failed until the member is read anew:
// the editors then offer no outbounds of that profile.
QCoro::Task<ClashConfig> clashConfig(sc::Ref ref, int64_t profileId);
using ClashConfigFamily = sc::FutureFamily<ClashConfig, int64_t>;
inline constexpr ClashConfigFamily clashConfigProvider{"clashConfigProvider", sc::autoDispose, &clashConfig,
                                                       sc::noRetry};

// The target of a stored profile's final MATCH rule; none for a custom or missing profile.
QCoro::Task<std::optional<QString>> profileMatchTarget(sc::Ref ref, int64_t profileId);
inline constexpr sc::FutureFamily<std::optional<QString>, int64_t> profileMatchTargetProvider{
    "profileMatchTargetProvider", sc::autoDispose, &profileMatchTarget, sc::noRetry};

// One captured body, decoded (and transcoded from its declared character set) off the UI thread.
QCoro::Task<std::optional<MitmBodyContent>> mitmBody(sc::Ref ref, MitmBodyKey key);
inline constexpr sc::FutureFamily<std::optional<MitmBodyContent>, MitmBodyKey> mitmBodyProvider{
    "mitmBodyProvider", sc::autoDispose, &mitmBody};

// The distinct names of every stored proxy group, again after each change of their table.
rt::Stream<OrderedSet<QString>> customGroupNames(sc::Ref ref);
inline constexpr sc::StreamProvider<OrderedSet<QString>> customGroupNamesProvider{"customGroupNamesProvider",
                                                                                  sc::autoDispose, &customGroupNames};


// The core's verdict per proxy definition (empty text: accepted), kept while the cache is used,
// so that each definition is asked for once.
using ProxyVerdicts = std::shared_ptr<std::unordered_map<std::string, QString>>;
ProxyVerdicts newProxyVerdicts(sc::Ref ref);
inline constexpr sc::Provider<ProxyVerdicts> customProxyVerdictsProvider{"customProxyVerdictsProvider", sc::autoDispose,
                                                                         &newProxyVerdicts};

// Custom proxy id to the core's error text, for the rejected proxies only.
QCoro::Task<OrderedMap<int64_t, QString>> customProxyCoreErrors(sc::Ref ref);
inline constexpr sc::FutureProvider<OrderedMap<int64_t, QString>> customProxyCoreErrorsProvider{
    "customProxyCoreErrorsProvider", sc::autoDispose, &customProxyCoreErrors, sc::noRetry};

}  // namespace ks
