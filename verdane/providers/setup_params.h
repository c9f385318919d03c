#pragma once
// The app-wide parts of a configuration setup: the setup-time settings whose change sets the core
// up again, the live ones sent as an update without a setup, the core options, the operator's
// remote configuration with its test URL, and what a profile's script offers as exits.
#include "platform/state/container.h"
#include "verdane/core/models/setup_records.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/models/config/clash_config.h"
#include "verdane/models/config/patch_config.h"
#include <qcoro/qcorotask.h>

namespace ks {

// The settings a setup is built from beyond the profile; equal patches need no new setup.
struct SetupPatch {
  bool appendSystemDns = false;
  bool bypassPrivateRoute = true;
  PatchClashConfig patchConfig;  // setup-time fields only, the live ones pinned
  std::optional<QString> testUrlOverride;
  KS_RECORD(SetupPatch, KS_F(appendSystemDns), KS_F(bypassPrivateRoute), KS_F(patchConfig), KS_F(testUrlOverride))
};

// Holds the remote configuration the account client last fetched; start-up installs the
// account client's, and without one there is no remote configuration.
class RemoteConfigSource {
 public:
  virtual ~RemoteConfigSource() = default;
  virtual std::optional<RemoteConfig> current() const = 0;
  // Runs the configuration's ensure round (skipped within 60 seconds of a successful one);
  // bounded by the source, never fails. The default has nothing to load.
  virtual QCoro::Task<> ensureLoaded() const;
  // The held configuration, else one fetched now; a failed fetch fails. The default holds none.
  virtual QCoro::Task<std::optional<RemoteConfig>> currentOrFetch() const;
};
const RemoteConfigSource* noRemoteConfigSource(sc::Ref ref);
inline constexpr sc::Provider<const RemoteConfigSource*> remoteConfigSourceProvider{
    "remoteConfigSourceProvider", sc::keepAlive, &noRemoteConfigSource};

// What the source holds when built; the app root invalidates it when a new one arrives.
std::optional<RemoteConfig> remoteConfig(sc::Ref ref);
inline constexpr sc::Provider<std::optional<RemoteConfig>> remoteConfigProvider{"remoteConfigProvider",
                                                                                sc::autoDispose, &remoteConfig};

// The operator's test URL when it is a usable http(s) address.
std::optional<QString> ossTestUrl(sc::Ref ref);
inline constexpr sc::Provider<std::optional<QString>> ossTestUrlProvider{"ossTestUrlProvider", sc::autoDispose,
                                                                         &ossTestUrl};
// The operator's test URL, else the user's, else the built-in one.
QString effectiveTestUrl(sc::Ref ref);
inline constexpr sc::Provider<QString> effectiveTestUrlProvider{"effectiveTestUrlProvider", sc::autoDispose,
                                                                &effectiveTestUrl};

SetupPatch setupPatch(sc::Ref ref);
inline constexpr sc::Provider<SetupPatch> setupPatchProvider{"setupPatchProvider", sc::autoDispose, &setupPatch};

core::CoreOptions coreOptions(sc::Ref ref);
inline constexpr sc::Provider<core::CoreOptions> coreOptionsProvider{"coreOptionsProvider", sc::autoDispose,
                                                                     &coreOptions};

UpdateParams updateParams(sc::Ref ref);
inline constexpr sc::Provider<UpdateParams> updateParamsProvider{"updateParamsProvider", sc::autoDispose,
                                                                 &updateParams};

// The exits a file or URL profile's script makes of its configuration; none without a script
// or with an empty one. Not retried after a failure until an input changes.
QCoro::Task<std::optional<ClashConfig>> scriptOutbounds(sc::Ref ref, int64_t profileId);
inline constexpr sc::FutureFamily<std::optional<ClashConfig>, int64_t> scriptOutboundsProvider{
    "scriptOutboundsProvider", sc::autoDispose, &scriptOutbounds, sc::noRetry};

}  // namespace ks
