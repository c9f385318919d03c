#pragma once
// The app's services as providers: each is overridden by the start-up object (ks::AppServices) or a
// test; reading one without an override fails with "<name> must be overridden before it is read".
#include "platform/state/container.h"

namespace ks::core {
class CoreService;
}
namespace ks::files {
class HttpClient;
}
namespace ks::storage {
class ScriptRunner;
}

namespace ks {

core::CoreService* requireCoreService(sc::Ref ref);
files::HttpClient* requireHttpClient(sc::Ref ref);
const storage::ScriptRunner* requireScriptRunner(sc::Ref ref);

// The core process front (start, stop, lifecycle); operations go through coreHandlerProvider.
inline constexpr sc::Provider<core::CoreService*> coreServiceProvider{"coreServiceProvider", sc::keepAlive,
                                                                      &requireCoreService};
// The download client for profiles, providers, geo data, modules and updates.
inline constexpr sc::Provider<files::HttpClient*> httpClientProvider{"httpClientProvider", sc::keepAlive,
                                                                     &requireHttpClient};
// Runs profile scripts through the native bridge's evaluator.
inline constexpr sc::Provider<const storage::ScriptRunner*> scriptRunnerProvider{"scriptRunnerProvider", sc::keepAlive,
                                                                                 &requireScriptRunner};

}  // namespace ks
