#pragma once
// The setup action: switches the proxy on and off (the run clock, the core's listeners), pushes
// the current profile into the core (build, MD5 check, encrypted file, "config.setup"), makes
// sure TUN is authorised first, and pushes live settings and the outbound mode. It holds no
// state that views watch; it publishes through the run-state providers.
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "verdane/core/models/setup_records.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/config/patch_config.h"

namespace ks::panel {
class EmbeddedProxyService;
}

namespace ks {

// The outcome of one setup task.
enum class SetupTaskResult { completed, failed, handoffToCoreRestart };

// Group, proxy and rule counts of a built configuration.
struct BuildCounts {
  int64_t groups = 0;
  int64_t proxies = 0;
  int64_t rules = 0;
  KS_RECORD(BuildCounts, KS_F(groups), KS_F(proxies), KS_F(rules))
};

// A profile built for the core: a base the core reads itself with its overlay, or the full text.
struct ProfileBuild {
  std::optional<core::SetupBase> base;
  BuildCounts counts;
  QString md5;
  QString yaml;
};

// What the core holds after the last successful apply; compared by value.
struct AppliedInputs {
  SetupState state;
  PatchClashConfig patch;
  NetworkProps network;
  core::SetupParams params;
  bool operator==(const AppliedInputs& o) const {
    return valueEquals(state, o.state) && valueEquals(patch, o.patch) && valueEquals(network, o.network) &&
           valueEquals(params, o.params);
  }
};

// Options of one apply.
struct ApplyOptions {
  bool force = false;
  bool silence = false;  // no proxies loading flag
  // Runs after a setup that went through or was found unchanged (the listener switch of a start).
  std::function<QCoro::Task<void>()> preloadInvoke;
};

// The debounce delay of a re-apply: the last setup's duration within 2 s to 10 s.
rt::Millis applyDebounceDelay(rt::Millis lastSetupDuration);
// The shown run time after a tick: one second more while within a second of the elapsed time,
// else the elapsed time rounded to whole seconds.
int64_t nextRunTime(std::optional<int64_t> previous, int64_t elapsedMicros);
// The configuration with every proxy chained through the landing proxy and a GLOBAL group of them.
Json injectLandingProxy(Json config, const Json& landing);
// The active landing-proxy item of the stored setting text; none (logged) when broken or absent.
std::optional<Json> activeLandingProxyOf(const std::optional<QString>& stored);

// Reads and writes the encrypted preference "landing_proxy"; start-up installs the encrypted
// store (none: nothing stored, writes dropped).
class LandingProxySource {
 public:
  virtual ~LandingProxySource() = default;
  virtual std::optional<QString> read() const = 0;
  virtual void write(const QString& text) const = 0;
};
const LandingProxySource* noLandingProxySource(sc::Ref ref);
inline constexpr sc::Provider<const LandingProxySource*> landingProxySourceProvider{
    "landingProxySourceProvider", sc::keepAlive, &noLandingProxySource};

// Makes the privileged helper ready for TUN (the system action installs it); none: always ready.
class TunAuthorizer {
 public:
  virtual ~TunAuthorizer() = default;
  virtual QCoro::Task<AuthorizeCode> authorizeCore() = 0;
};
TunAuthorizer* noTunAuthorizer(sc::Ref ref);
inline constexpr sc::Provider<TunAuthorizer*> tunAuthorizerProvider{"tunAuthorizerProvider", sc::keepAlive,
                                                                    &noTunAuthorizer};

// The account client's tunnel, turned off once the user's own profile is set up in the core;
// start-up installs the app's one; none: nothing to turn off.
panel::EmbeddedProxyService* noEmbeddedProxy(sc::Ref ref);
inline constexpr sc::Provider<panel::EmbeddedProxyService*> embeddedProxyProvider{"embeddedProxyProvider",
                                                                                 sc::keepAlive, &noEmbeddedProxy};

// Owned by its provider; owns its two serial schedulers and the run clock's ticker.
class SetupAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref ref) override;

  // ---- run and stop ----
  // Switches on or off; false when a start did not go through (also a user start made before
  // start-up finished, which is ignored).
  QCoro::Task<bool> setRunning(bool run, bool initialize = false);
  // Sends "listener.start" or "listener.stop".
  QCoro::Task<void> setCoreRunning(bool on);
  void resetCoreTraffic();
  // Re-evaluates whether the listeners stay off on the current network (debounced).
  void syncSuspend();
  // The core connection was lost while the proxy ran.
  void onCoreLost();
  void resumeOnRestart() { resumeAfterRestart_ = true; }
  bool resumeAfterRestart() const { return resumeAfterRestart_; }
  // Restores the run state at start-up; waits for every run chained meanwhile.
  QCoro::Task<void> initStatus();
  // A run request as the core action's restart issues it.
  QCoro::Task<bool> run(bool run, bool initialize);

  // ---- apply ----
  QCoro::Task<bool> applyProfile(ApplyOptions options = {});
  void applyProfileDebounce(bool force = false);
  QCoro::Task<bool> inputsApplied();
  bool isApplyingConfig() const { return setupScheduler_.pending() > 0; }
  std::optional<Profile> recoverMissingProfile();
  QCoro::Task<bool> fullSetup();
  void autoApplyProfile();
  void applyIfGlobalRulesUsed();
  QCoro::Task<bool> prepareForDelayTest();
  QCoro::Task<bool> runEmbeddedProxy(std::function<QCoro::Task<bool>()> task);
  bool embeddedProxyActive() const { return embeddedProxyActive_; }
  rt::Millis lastSetupDuration() const { return lastSetupDuration_; }
  // The operator's subscription agent (trimmed; empty without a remote configuration) that the
  // last profile build used; none before the first build.
  const std::optional<QString>& lastSubscribeUa() const { return lastSubscribeUa_; }
  // A new remote configuration arrived: when its agent differs from the one the last build used,
  // the profile is applied again (debounced). Nothing before the first build.
  void reapplyIfSubscribeUaChanged(const QString& subscribeUa);

  // ---- build ----
  QCoro::Task<ProfileBuild> getProfile(PatchClashConfig patch, SetupState state);
  // The final text of a profile for the preview; empty (with a banner) on failure.
  QCoro::Task<QString> getProfileWithId(int64_t id);
  // TUN only when authorised, the controller only with a secret; safe mode turns both off.
  PatchClashConfig effectivePatchConfig(const PatchClashConfig& patch);

  // ---- TUN, live updates, mode ----
  // False when the core must restart first because the helper was installed just now.
  QCoro::Task<bool> requestAdmin(bool tunEnabled);
  QCoro::Task<bool> authorizeTunBeforeRestart();
  void forgetTunAuthorization();
  void updateConfigDebounce();
  QCoro::Task<void> updateConfig();
  QCoro::Task<void> changeMode(Mode mode);

 private:
  struct RunRequest {
    bool run = false;
    bool initialize = false;
    std::optional<rt::Millis> startTime;
  };
  using Request = std::shared_ptr<const RunRequest>;
  bool isCurrent(const Request& r) const { return r && r == runRequest_; }
  QCoro::Task<bool> start(Request request);
  QCoro::Task<bool> stop(Request request);
  void rollbackRunning(const Request& request);
  QCoro::Task<void> setCoreRunningFor(Request request);
  QCoro::Task<void> setListening(bool on);
  QCoro::Task<void> startCoreRunning(Request request);
  QCoro::Task<bool> hasProxyNodes();
  bool groupsHaveNodes();
  void setLocalRunning(bool on);
  void syncRuntimeTicker();
  void refreshRunningState();
  void updateRunTime();
  QCoro::Task<void> restoreStatus();

  QCoro::Task<SetupTaskResult> setupConfig(ApplyOptions options);
  QCoro::Task<void> onApplied();
  core::SetupParams setupParams();
  core::SetupParams appliedParams();
  QCoro::Task<bool> restartCoreAfterAuthorization();
  QCoro::Task<OrderedMap<QString, Json>> injectedRuleProviders(const SetupState& state, const QList<Rule>& rules);
  QCoro::Task<OrderedSet<QString>> outboundNamesOf(int64_t profileId, QString digest);

  rt::SerialChain setupScheduler_{QStringLiteral("setup"), rt::SerialChain::Start::later};
  rt::SerialChain listenerScheduler_{QStringLiteral("listener"), rt::SerialChain::Start::later};
  Request runRequest_;
  std::optional<rt::Future<void>> statusFuture_;
  std::optional<rt::Millis> startTime_;
  std::optional<rt::Millis> lastRunTimeUpdate_;
  bool resumeAfterRestart_ = false;
  rt::Timer runtimeTicker_;
  bool embeddedProxyActive_ = false;
  std::optional<AppliedInputs> appliedInputs_;
  rt::Millis lastSetupDuration_ = 0;
  bool pendingForce_ = false;
  std::optional<QString> lastSubscribeUa_;
  std::optional<std::pair<QString, OrderedSet<QString>>> outboundNamesCache_;
  std::vector<sc::Subscription> subscriptions_;
};
inline constexpr sc::NotifierProvider<SetupAction> setupActionProvider{"setupActionProvider", sc::keepAlive};

}  // namespace ks
