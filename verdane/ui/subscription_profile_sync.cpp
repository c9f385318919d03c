/*
 * Carries out the loader's requests by passing them to the container's notifiers, the account
 * clients and the optional remote configuration, and passes failures on as exceptions where the
 * loader has to know of them. The steps build on one another: readiness waits, subscribe
 * information, download, then persistAndApply, which writes the shared profiles state and applies
 * it through applyCurrentProfile. Many of the waits go through bounded, which limits how long the
 * caller waits, not how long the work runs. The download itself is left to an
 * account::SubscriptionSync that is wired up once, on construction.
 */
#include "verdane/ui/subscription_profile_sync.h"
#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/timing.h"
#include "platform/state/container.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/account/subscription_sync.h"
#include "verdane/common/panel/config_service.h"
#include "verdane/core/core_provider.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/campus_network.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/state_global.h"

namespace ks::ui {

namespace {

// These limits hold per step and add up over a run: a fetch and an apply that both reach theirs
// take 50 + 55 = 105 s, more than the 90 s of kLoaderRunBoundMs.
constexpr rt::Millis kCoreReadyBoundMs = 35'000;
constexpr rt::Millis kSessionWaitMs = 35'000;
constexpr rt::Millis kApplyBoundMs = 55'000;
constexpr rt::Millis kSubscribeInfoBoundMs = 50'000;

// Awaits a task for at most `ms`; throws TimeoutError past it (the task is left to finish).
template <class T>
QCoro::Task<T> bounded(QCoro::Task<T> task, rt::Millis ms) {
  // The work and the timer race to settle one completer, and the first wins. With a limit of 55 s,
  // work that needs 60 s gives the caller a TimeoutError at 55 s and still runs on to its end.
  rt::Future<T> work = rt::toFuture(std::move(task));
  rt::Completer<T> done;
  work.onSettled([done, work]() mutable {
    // Work that settles after the time-out finds the completer taken; its late result or error is
    // dropped here, as a completer can be settled just once.
    if (done.isCompleted()) return;
    if (work.hasError()) {
      done.completeError(work.error());
      return;
    }
    // A void future has no value to hand over, so the two cases need separate code at compile
    // time.
    if constexpr (std::is_void_v<T>) done.complete();
    else done.complete(work.get());
  });
  rt::Timer timer = rt::Timer::once(ms, [done]() mutable {
    if (!done.isCompleted()) done.completeError(std::make_exception_ptr(TimeoutError(QStringLiteral("timed out"))));
  });
  rt::Future<T> settled = done.future();
  if constexpr (std::is_void_v<T>) {
    co_await settled;
  } else {
    T value = co_await settled;
    co_return value;
  }
}

class PanelSubscriptionSync final : public SubscriptionProfileSync {
 public:
  // The initialiser calls parts(), which reads c_, account_ and config_. That works because these
  // are declared before sync_ and so are already set.
  PanelSubscriptionSync(sc::Container& c, AccountServices& account, panel::ConfigService* config)
      : c_(c), account_(account), config_(config), sync_(parts()),
        userId_(c.notifier(profilesActionProvider)->cachedUserId()) {}

  bool signedIn() const override { return account_.signedIn(); }

  QCoro::Task<> ensureCoreReady() override {
    auto ready = bounded(c_.notifier(coreActionProvider)->ensureConnectedAndInitialized(), kCoreReadyBoundMs);
    co_await std::move(ready);
  }

  QCoro::Task<> ensureSessionReady() override {
    if (config_) {
      // The download needs the operator's subscription agent.
      const std::optional<RemoteConfig>& remote = config_->remoteConfig();
      // An agent of nothing but spaces counts as missing, so a configuration that is present can
      // still be loaded again here.
      if (!remote || remote->subscribeUa.trimmed().isEmpty()) {
        auto loading = config_->ensureOssConfigLoaded();
        co_await std::move(loading);
      }
      // A running host check is waited for to its end: the session waits below are bounded.
      auto check = config_->awaitAvailabilityCheckIfInFlight();
      co_await std::move(check);
    }
    // The start-up session has to be ready before the subscribe session is prepared. Each wait has
    // its own 35 s, so the two together can take up to 70 s.
    auto session = bounded(account_.session().awaitStartupSessionReady(), kSessionWaitMs);
    co_await std::move(session);
    auto preparing = bounded(account_.subscribe().prepareSubscribeSession(), kSessionWaitMs);
    co_await std::move(preparing);
  }

  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool fresh) override {
    auto fetching = bounded(account_.subscribe().fetchSubscribeInfoResolvingUrl(fresh, true), kSubscribeInfoBoundMs);
    const SubscribeResponse reply = co_await std::move(fetching);
    SubscribeInfo info = reply.data;
    co_return info;
  }

  void storeSubscribeInfo(const SubscribeInfo& info) override {
    c_.notifier(subscribeInfoStateProvider)->updateSubscribeInfo(info);
  }

  QCoro::Task<> applyCurrentProfile(bool force) override {
    ApplyOptions options;
    options.force = force;
    options.silence = true;
    auto apply = bounded(c_.notifier(setupActionProvider)->applyProfile(options), kApplyBoundMs);
    // The action reports a failed apply as false; it becomes an exception here, so that callers
    // handle it the same way as a time-out.
    const bool applied = co_await std::move(apply);
    if (!applied) throw files::MessageException(currentAppLocalizations().loadingFailed());
  }

  QCoro::Task<Profile> readSubscriptionProfile() override {
    // With no stored record the default one is returned without being stored; the profile reaches
    // the state later, through persistAndApply.
    for (const Profile& p : c_.read(profilesProvider))
      if (p.id == Profile::kPanelSubscriptionId) co_return p;
    co_return account::SubscriptionSync::defaultSubscriptionProfile();
  }

  QCoro::Task<std::optional<Profile>> fetchProfile(QString link, Profile profile, std::optional<QString> savedUrl) override {
    // A subscription sealed for the account opens only with its id: the first download after a
    // sign-in may come before the user information was fetched and cached.
    if (!userId_() && account_.signedIn()) {
      // This fetch is a best effort: an error or time-out is logged and the download goes ahead
      // without the id, since a subscription that is not sealed can still open.
      try {
        auto user = bounded(c_.notifier(userInfoStateProvider)->fetchUserInfo(), kSessionWaitMs);
        co_await std::move(user);
      } catch (...) {
        commonPrint().log(QStringLiteral("user info before the subscription download failed: ") + currentExceptionText(),
                          LogLevel::warning);
      }
    }
    auto fetching = sync_.fetchProfile(std::move(link), std::move(profile), std::move(savedUrl));
    std::optional<Profile> downloaded = co_await std::move(fetching);
    co_return downloaded;
  }

  // Through the profiles state, so that the lists and the store agree; the user's picks stay.
  QCoro::Task<> persistAndApply(Profile downloaded) override {
    Profile next = downloaded;
    next.id = Profile::kPanelSubscriptionId;
    // The picks are read from the state at this moment, not from the copy the download began with,
    // so a group the user chose while the download ran is kept. On a first download nothing
    // matches and the downloaded values stay.
    for (const Profile& p : c_.read(profilesProvider)) {
      if (p.id != Profile::kPanelSubscriptionId) continue;
      next.selectedMap = p.selectedMap;
      next.currentGroupName = p.currentGroupName;
      next.unfoldSet = p.unfoldSet;
    }
    // The profile is stored before its id becomes current, so that the current id refers to an
    // existing record when the apply starts.
    c_.notifier(profilesProvider)->put(next);
    c_.notifier(currentProfileIdProvider)->setValue(next.id);
    // Forced, because 999999 may already be the profile the core runs: the id is then unchanged
    // although the content is new.
    auto apply = applyCurrentProfile(true);
    co_await std::move(apply);
  }

  QCoro::Task<> deleteSubscriptionProfile() override {
    auto deleting = c_.notifier(profilesActionProvider)->deleteProfile(Profile::kPanelSubscriptionId);
    co_await std::move(deleting);
  }

  bool hasUrlProfile() override {
    // A failing read of the profiles counts as having no url profile, so callers need not handle
    // an exception.
    try {
      for (const Profile& p : c_.read(profilesProvider))
        if (p.type == ProfileType::url) return true;
    } catch (...) {
    }
    return false;
  }

  QString formatUpdateError(const std::exception_ptr& error) override {
    return userFacingErrorMessage(error, currentAppLocalizations());
  }
  bool isSessionInvalid(const std::exception_ptr& error) override { return account_.isSessionInvalid(error); }
  QCoro::Task<> endExpiredSession(std::exception_ptr error) override {
    auto ending = account_.endExpiredSession(std::move(error));
    co_await std::move(ending);
  }
  bool remoteSyncPending() override { return config_ && config_->ossSubscriptionSyncPending(); }
  // The subscription now follows the configuration: later runs need not download for it.
  void clearRemoteSyncPending() override {
    if (config_) config_->clearOssSubscriptionSyncPending();
  }
  std::optional<bool> updateSubscribeOnLaunch() override {
    // None tells the loader that there is no configuration yet, which differs from a configured 0
    // (false); any other number gives true.
    if (!config_ || !config_->remoteConfig()) return std::nullopt;
    return config_->remoteConfig()->updateSubscribeOnLaunch != 0;
  }
  bool declaresPpanel() override {
    return config_ && config_->remoteConfig() && panel::ossDeclaresPpanel(*config_->remoteConfig());
  }
  QCoro::Task<> refreshCampusHosts() override {
    auto refresh = c_.notifier(campusNetworkEnabledProvider)->refreshHostsIfEnabled();
    co_await std::move(refresh);
  }

  // A snapshot of the moment: the answer can change after any later suspension, so it has to be
  // asked again rather than kept.
  bool coreSteady() override {
    if (!c_.read(initProvider)) return false;
    if (c_.read(coreStatusProvider) != CoreStatus::connected) return false;
    if (c_.notifier(setupActionProvider)->isApplyingConfig()) return false;
    // A debounced apply has not started yet, so isApplyingConfig alone would miss it.
    return !rt::debouncer().isPending(FunctionTag::applyProfile);
  }
  QCoro::Task<> updateGroups() override {
    auto updating = c_.notifier(proxiesActionProvider)->updateGroups(1);
    co_await std::move(updating);
  }
  QCoro::Task<bool> delayTest(QList<Proxy> proxies, std::optional<QString> testUrl) override {
    auto testing = c_.notifier(proxiesActionProvider)->delayTest(std::move(proxies), std::move(testUrl));
    const bool done = co_await std::move(testing);
    co_return done;
  }

 private:
  // Runs during construction, before sync_ and userId_ exist, so it may use just the three members
  // declared above them.
  account::SyncParts parts() {
    account::SyncParts p;
    p.api = &account_.api();
    // The app's subscription download road: client, operator's configuration and agent.
    p.download = *c_.notifier(profilesActionProvider)->subscriptionContext();
    core::CoreController* core = c_.read(core::coreHandlerProvider);
    // The lambda keeps the raw core pointer read at construction, so the controller has to live as
    // long as sync_.
    p.validate = [core](QString path, QString ageSecretKey) {
      return core->validateProfile(std::move(path), std::move(ageSecretKey));
    };
    panel::ConfigService* config = config_;
    // The configuration is looked up at each call, not copied now, so hosts that are loaded after
    // construction are seen. Without a configuration the list is empty.
    p.remoteHosts = [config]() -> QStringList {
      if (!config || !config->remoteConfig()) return {};
      return QStringList(config->remoteConfig()->hosts.begin(), config->remoteConfig()->hosts.end());
    };
    p.siteData = [config]() -> std::optional<Json> { return config ? config->ppanelSiteData() : std::nullopt; };
    return p;
  }

  sc::Container& c_;
  AccountServices& account_;
  panel::ConfigService* config_;
  // Must stay below c_, account_ and config_: members are initialised in declaration order, and
  // parts() uses all three.
  account::SubscriptionSync sync_;
  // Kept as a callable so that fetchProfile asks again at each download instead of holding an id
  // from construction time.
  std::function<std::optional<QString>()> userId_;  // the cached account id
};

}  // namespace

std::unique_ptr<SubscriptionProfileSync> makePanelSubscriptionSync(sc::Container& container, AccountServices& account,
                                                                   panel::ConfigService* remoteConfig) {
  return std::make_unique<PanelSubscriptionSync>(container, account, remoteConfig);
}

}  // namespace ks::ui
