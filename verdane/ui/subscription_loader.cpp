/*
 * Loads the signed-in user's subscription and its proxy nodes, then runs one delay test over them.
 * Panel signals and direct calls both end in checkAndLoad, which lets one run through at a time,
 * bounds it in time and hands the work to runCheckAndLoad: ready the core and session, fetch the
 * plan, then create, refresh or delete the stored profile. All state sits in a shared State that
 * coroutines hold across suspension, so after each wait a step must ask current(gen) or mounted()
 * before it writes. Failures travel as the first message recorded in a run, which feeds the status
 * and the banner of a manual refresh.
 */
#include "verdane/ui/subscription_loader.h"
#include "platform/base/async.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/base/throw_stacks.h"
#include "platform/state/container.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/subscription_check.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/models/app/model_utils.h"
#include <QUrl>

namespace ks::ui {

namespace {

void logLoader(const QString& text, LogLevel level) { commonPrint().log(QStringLiteral("[订阅更新] ") + text, level); }
void logDelay(const QString& text, LogLevel level) { commonPrint().log(QStringLiteral("[自动测速] ") + text, level); }

// Awaits a task for at most `ms`; throws TimeoutError past it (the task is left to finish, and
// `keep` stays alive until it has).
QCoro::Task<> within(QCoro::Task<> task, rt::Millis ms, std::shared_ptr<const void> keep = {}) {
  // The task becomes a future with its own life, so running out of time ends only the wait and not
  // the work. Whichever of the settle callback and the timer comes first completes `done`; the
  // other sees isCompleted() and does nothing.
  rt::Future<void> work = rt::toFuture(std::move(task));
  rt::Completer<void> done;
  // Capturing `keep` here ties the owner's life to the work itself, not to this coroutine, which
  // may have thrown long before.
  work.onSettled([done, work, keep]() mutable {
    if (done.isCompleted()) return;
    if (work.hasError()) done.completeError(work.error());
    else done.complete();
  });
  rt::Timer timer = rt::Timer::once(ms, [done]() mutable {
    if (!done.isCompleted()) done.completeError(std::make_exception_ptr(TimeoutError(QStringLiteral("timed out"))));
  });
  rt::Future<void> settled = done.future();
  co_await settled;
}

// A subscription is downloaded over http or https; another kind of link is refused before any
// request goes out.
void requireWebLink(const QString& link) {
  const QString scheme = QUrl(link.trimmed()).scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) return;
  throw FormatError(currentAppLocalizations().subscribeLinkNotWeb());
}

}  // namespace

// Decides whether stored nodes are too old or too doubtful to keep; the tests run from the
// strongest reason down. With auto-update on and an interval of 86400 s, nodes fetched 86399 s ago
// stay and those fetched 86400 s ago are downloaded again. With auto-update off, age alone does
// not cause a download, but a blank link, empty groups or a missing update date still does.
bool shouldDownloadSubscriptionNodes(bool force, bool remoteSyncPending, PanelRefreshKind kind, int64_t tick,
                                     const QString& storedUrl, bool groupsEmpty,
                                     const std::optional<QDateTime>& lastUpdate, bool autoUpdate,
                                     std::chrono::seconds interval, const QDateTime& now) {
  if (force || remoteSyncPending) return true;
  if (kind == PanelRefreshKind::login && tick >= 1) return true;
  if (kind == PanelRefreshKind::payment || kind == PanelRefreshKind::networkRestored) return true;
  if (storedUrl.trimmed().isEmpty() || groupsEmpty || !lastUpdate) return true;
  if (!autoUpdate) return false;
  // An interval of zero or less counts as due on each check.
  return interval.count() <= 0 || lastUpdate->secsTo(now) >= interval.count();
}

// The loader's state, shared with its suspended steps so that they outlive a destroyed loader
// safely. A run carries the generation it started with: a run abandoned at its bound finds the
// generation moved on and writes nothing more.
struct HomeSubscriptionLoader::State : std::enable_shared_from_this<HomeSubscriptionLoader::State> {
  // Not owned. It may be gone once the loader is disposed, so code that resumes after a wait
  // checks mounted() or current() before reading it.
  sc::Container& c;
  // The sync the loader owns (none when it borrows one); it lives as long as a step that uses it.
  std::unique_ptr<SubscriptionProfileSync> owned;
  // Refers either to the object held by `owned` or to one the caller keeps; the steps below need
  // not know which.
  SubscriptionProfileSync& sync;
  SubscriptionLoadingHooks hooks;
  bool disposed = false;

  // Set when a run ends without a timeout or escaped exception and groups are there. From then on
  // unforced calls return at once until a signal clears it.
  bool loadedOnce = false;
  bool running = false;
  // A forced call that arrives during a run sets this; several such calls collapse into one
  // further run.
  bool rerunRequested = false;
  bool autoDelayRunning = false;
  bool autoDelayDone = false;
  // Raised by a login signal and lowered only when node syncing ends well. While it is up, runs
  // count the account as fresh and do not fall back to the stored profile, so a failed first load
  // after login does not bring back the former nodes.
  bool forceNodeDownload = false;
  rt::Timer safetyTimer;
  bool manualFeedbackActive = false;
  bool manualLoading = false;
  // True only once this run has downloaded, stored and applied a profile; the success banner
  // depends on it.
  bool nodesSynced = false;
  std::optional<QString> failureMessage;
  std::optional<QString> warningMessage;
  int64_t generation = 0;
  rt::Future<void> delayTest;

  State(sc::Container& container, std::unique_ptr<SubscriptionProfileSync> own, SubscriptionProfileSync& s,
        SubscriptionLoadingHooks h)
      : c(container), owned(std::move(own)), sync(s), hooks(std::move(h)) {
    // An already completed future, so delayTestDone() has something to give before any test has
    // been queued.
    rt::Completer<void> none;
    none.complete();
    delayTest = none.future();
  }

  // A view that gives no isMounted hook counts as mounted. `disposed` is asked first, so the hook
  // is not called after disposal.
  bool mounted() const { return !disposed && (!hooks.isMounted || hooks.isMounted()); }
  // Still the run that started with `gen`, the view still there.
  bool current(int64_t gen) const { return gen == generation && mounted(); }
  bool groupsEmpty() const { return c.read(groupsProvider).isEmpty(); }
  const AppLocalizations& l10n() const { return currentAppLocalizations(); }

  void setLoading(bool value) {
    if (hooks.onLoadingChanged && !disposed) hooks.onLoadingChanged(value);
  }
  // Lifts the overlay in the middle of a run as soon as there is something to show: a stored URL
  // profile or at least one group.
  void tryDismissLoading() {
    if (mounted() && (sync.hasUrlProfile() || !groupsEmpty())) setLoading(false);
  }
  void scheduleSafetyTimeout() {
    // A weak reference keeps the pending timer from prolonging the state's life. The timeout only
    // lifts the overlay; the run itself goes on under its own bound.
    std::weak_ptr<State> weak = shared_from_this();
    safetyTimer = rt::Timer::once(kLoadingSafetyMs, [weak] {
      auto self = weak.lock();
      if (!self || !self->mounted()) return;
      logLoader(QStringLiteral("加载遮罩超时，自动关闭"), LogLevel::warning);
      self->setLoading(false);
    });
  }

  // The status is being checked: from the loader's start (signed in) until a run has ended.
  void setCheckPending(bool pending) {
    // Writing only on a change spares listeners a notification for an equal value.
    auto n = c.notifier(subscriptionCheckPendingProvider);
    if (n->state() != pending) n->setValue(pending);
  }

  void setStatus(SubscriptionStatus status) { c.notifier(subscriptionStatusProvider)->setState(std::move(status)); }
  // Keeps the first failure of the run, since later ones tend to follow from it, and records it
  // even when the view is gone. The status gets the new text but keeps its `active` flag; an
  // active plan with groups on screen is left without the message.
  void notifyLoadFailure(const QString& text) {
    if (!failureMessage) failureMessage = text;
    if (!mounted()) return;
    const SubscriptionStatus now = c.read(subscriptionStatusProvider);
    if (now.active && !groupsEmpty()) return;  // a working state is not overwritten
    setStatus(SubscriptionStatus{now.active, text});
  }

  // A second manual refresh while one is in progress changes nothing, so each start of the loading
  // tag is paired with a single stop.
  void beginManualFeedback() {
    if (manualFeedbackActive) return;
    manualFeedbackActive = true;
    manualLoading = true;
    std::weak_ptr<State> weak = shared_from_this();
    // The provider is changed in a later microtask, not inside the caller's own step; the stop in
    // endManualFeedback goes the same way.
    rt::microtask([weak] {
      if (auto self = weak.lock()) self->c.notifier(loadingProvider(LoadingTag::subscription))->start();
    });
  }
  void endManualFeedback() {
    manualFeedbackActive = false;
    if (!manualLoading) return;
    manualLoading = false;
    sc::Container* container = &c;
    std::weak_ptr<State> weak = shared_from_this();
    rt::microtask([weak, container] {
      if (weak.lock()) container->notifier(loadingProvider(LoadingTag::subscription))->stop();
    });
  }
  // Success needs both synced nodes and no recorded failure. Nodes synced through the stored link
  // while the panel did not answer give a warning banner. Otherwise the error text is the run's
  // first failure, then the status message (such as the request to log in), then a general text.
  void reportManualResult() {
    endManualFeedback();
    AppDialogs* dialogs = c.read(appDialogsProvider);
    if (nodesSynced && !failureMessage) {
      if (warningMessage) dialogs->showBanner(*warningMessage, BannerLevel::warning);
      else dialogs->showBanner(l10n().updateNodeSubscriptionSuccess(), BannerLevel::success);
      return;
    }
    QString text = failureMessage.value_or(c.read(subscriptionStatusProvider).message.value_or(QString()));
    if (text.isEmpty()) text = l10n().cannotGetConfigError();
    dialogs->showBanner(text, BannerLevel::error);
  }

  // ---- one run ----

  QCoro::Task<> checkAndLoad(bool force) {
    // This copy lives in the coroutine frame and keeps the state alive while the run is suspended,
    // even if the loader is destroyed meanwhile.
    auto self = shared_from_this();
    // An unforced call during a run is dropped, as the run already does its work; a forced one is
    // remembered for afterwards.
    if (running) {
      if (force) rerunRequested = true;
      co_return;
    }
    if (!force && loadedOnce) co_return;
    if (!mounted()) co_return;
    running = true;
    nodesSynced = false;
    failureMessage.reset();
    warningMessage.reset();
    // From here on `gen` names this run. Any later increment, by a timeout, a new run or disposal,
    // makes current(gen) false for it.
    const int64_t gen = ++generation;
    setCheckPending(true);

    // The overlay covers the view only when there is neither a stored URL profile nor a group to
    // show beneath it.
    const bool showOverlay = !sync.hasUrlProfile() && groupsEmpty();
    setLoading(showOverlay);
    if (showOverlay) scheduleSafetyTimeout();

    // Only a timeout or an exception that escapes the run clears this. Failures handled inside the
    // run leave it true and are seen through failureMessage instead.
    bool ok = true;
    try {
      auto run = within(runCheckAndLoad(force, gen), kLoaderRunBoundMs);
      co_await std::move(run);
    } catch (const TimeoutError& e) {
      logLoader(QStringLiteral("静默加载超时: ") + errorText(e) + QStringLiteral("\n") + failureStackTrace(std::current_exception()),
                LogLevel::error);
      ok = false;
      // The abandoned run may still resume: it finds the generation moved on.
      ++generation;
      notifyLoadFailure(l10n().updateProfileFailed(sync.formatUpdateError(std::current_exception())));
    } catch (...) {
      logLoader(QStringLiteral("检查订阅状态失败: ") + currentExceptionText() + QStringLiteral("\n") +
                    failureStackTrace(std::current_exception()),
                LogLevel::error);
      ok = false;
      notifyLoadFailure(l10n().updateProfileFailed(sync.formatUpdateError(std::current_exception())));
    }

    safetyTimer.cancel();
    // Must be lowered before the re-run is started below, or that call would stop at its own
    // `running` check.
    running = false;
    // Nobody is left to see a result, so a requested re-run is dropped and the manual loading
    // state is ended without a banner.
    if (!mounted()) {
      rerunRequested = false;
      endManualFeedback();
      if (!disposed) setCheckPending(false);  // dispose cleared it; the container may be gone
      co_return;
    }
    setLoading(false);
    // A forced re-run follows at once and keeps the check pending.
    if (!rerunRequested) setCheckPending(false);
    if (ok && !groupsEmpty()) loadedOnce = true;
    // Leaving here skips the banner and the delay test, so a manual refresh that arrived during a
    // run is reported once, by the last run.
    if (rerunRequested) {
      rerunRequested = false;
      rt::spawn(checkAndLoad(true), QStringLiteral("subscription rerun"));
      co_return;
    }
    if (manualFeedbackActive) reportManualResult();
    if (ok && sync.signedIn()) queueAutoDelayTest();
  }

  // One pass, in order: core ready, local profile applied for a quick first view, session ready,
  // plan fetched, nodes synced. `gen` is checked after the waits because the bound in checkAndLoad
  // does not stop this coroutine, it only disowns it.
  QCoro::Task<> runCheckAndLoad(bool force, int64_t gen) {
    auto self = shared_from_this();
    if (!sync.signedIn()) {
      setStatus(SubscriptionStatus{false, l10n().pleaseLogin()});
      co_return;
    }
    const PanelRefresh signal = c.read(panelRefreshSignalProvider);
    const bool isStartup = signal.kind == PanelRefreshKind::startup;
    const bool hadUrlProfile = sync.hasUrlProfile();
    // On a fresh account the stored profile may belong to another one, so it is neither applied
    // early nor used as a fallback; allowFallback is the negation of this value throughout.
    const bool freshAccount = forceNodeDownload || (signal.kind == PanelRefreshKind::login && signal.tick > 0);

    // Both preparations are started before either is awaited, so the session's work does not have
    // to wait for the core's.
    rt::Future<void> core = rt::toFuture(sync.ensureCoreReady());
    rt::Future<void> session = rt::toFuture(sync.ensureSessionReady());
    // A run that ends early leaves these waits running on the sync.
    core.onSettled([self] {});
    session.onSettled([self] {});
    co_await core;
    if (!current(gen) || !sync.signedIn()) co_return;
    // Shows the stored nodes before the network answers. A forced refresh with groups already on
    // screen skips this; a forced one with no groups, or an unforced one, applies the profile
    // first. A failure or timeout here is only logged, and the run goes on to the panel.
    if (hadUrlProfile && !freshAccount && (!force || groupsEmpty())) {
      try {
        auto apply = within(sync.applyCurrentProfile(true), kPreApplyBoundMs, self);
        co_await std::move(apply);
      } catch (...) {
        logLoader(QStringLiteral("本地配置预加载: ") + currentExceptionText(), LogLevel::warning);
      }
      if (!current(gen)) co_return;
      tryDismissLoading();
    }
    co_await session;
    if (!current(gen) || !sync.signedIn()) co_return;

    // A pending remote sync turns even an unforced run into a forced fetch; the flag is cleared
    // only after nodes were really synced.
    const bool ossPending = sync.remoteSyncPending();
    const bool forceFetch = force || ossPending;
    const bool fresh = forceFetch || isStartup;
    auto resolving = resolveSubscribeResponse(forceFetch, fresh, gen);
    const std::optional<SubscribeInfo> info = co_await std::move(resolving);
    // An expired session was ended on the way: the run ends with it.
    if (!current(gen) || !sync.signedIn()) co_return;
    if (!info) {
      auto failing = handleSubscribeApiFailure(!freshAccount, forceFetch, gen);
      co_await std::move(failing);
      co_return;
    }

    // A store that fails is a failure of this run, not a plan found inactive: nothing is deleted.
    try {
      sync.storeSubscribeInfo(*info);
    } catch (...) {
      logLoader(QStringLiteral("订阅信息保存失败: ") + currentExceptionText(), LogLevel::error);
      notifyLoadFailure(l10n().updateProfileFailed(sync.formatUpdateError(std::current_exception())));
      co_return;
    }
    const SubscriptionStatus status = subscriptionStatusFromInfo(*info, l10n().noPlan(), l10n().planExpired());
    // A throw while publishing the status is swallowed so that it cannot keep the nodes from being
    // synced.
    try {
      setStatus(status);
    } catch (...) {
    }
    if (!current(gen)) co_return;
    if (status.active) {
      const QString link = info->subscribeUrl.value_or(QString()).trimmed();
      if (!link.isEmpty()) {
        auto syncing = syncProfileNodes(!freshAccount, forceFetch, ossPending, link, gen);
        co_await std::move(syncing);
      } else {
        auto missing = handleMissingSubscribeUrl(!freshAccount, forceFetch, gen);
        co_await std::move(missing);
      }
    } else if (sync.hasUrlProfile()) {
      auto deleting = deleteSubscriptionProfile();
      co_await std::move(deleting);
    }
  }

  // Gives the cached plan only when the run is neither forced nor a startup and the cached link is
  // not blank; otherwise it asks the panel. Any failure becomes an empty result, which the caller
  // takes as the panel not answering.
  QCoro::Task<std::optional<SubscribeInfo>> resolveSubscribeResponse(bool forceFetch, bool fresh, int64_t gen) {
    auto self = shared_from_this();
    const std::optional<SubscribeInfo> cached = c.read(subscribeInfoStateProvider);
    const QString cachedLink = cached ? cached->subscribeUrl.value_or(QString()).trimmed() : QString();
    if (!forceFetch && !fresh && !cachedLink.isEmpty()) co_return cached;
    // C++ does not allow co_await inside a catch handler, so the exception is carried out of it
    // and handled afterwards. The node syncing below does the same.
    std::exception_ptr failure;
    try {
      auto fetching = sync.fetchSubscribeInfo(fresh);
      SubscribeInfo info = co_await std::move(fetching);
      co_return info;
    } catch (...) {
      failure = std::current_exception();
    }
    logLoader(QStringLiteral("fetchSubscribeInfo 失败: ") + rt::errorText(failure), LogLevel::warning);
    // The generation check keeps an abandoned run from ending a session that may have been renewed
    // since.
    if (sync.isSessionInvalid(failure) && current(gen)) {
      auto ending = sync.endExpiredSession(failure);
      co_await std::move(ending);
    }
    co_return std::nullopt;
  }

  // Takes one of three ways: no stored link creates the profile, a changed link or a due refresh
  // downloads it again, and anything else keeps what is stored.
  QCoro::Task<> syncProfileNodes(bool allowFallback, bool forceFetch, bool ossPending, QString link, int64_t gen) {
    auto self = shared_from_this();
    auto reading = sync.readSubscriptionProfile();
    const Profile profile = co_await std::move(reading);
    if (!current(gen)) co_return;
    const QString storedUrl = profile.url.trimmed();
    const bool linkChanged = !storedUrl.isEmpty() && storedUrl != link;

    // Both flags are lowered only here after a download, so a failed one leaves them up and the
    // next run tries again.
    auto succeeded = [this, ossPending] {
      if (ossPending) sync.clearRemoteSyncPending();
      forceNodeDownload = false;
      tryDismissLoading();
    };

    if (profile.url.isEmpty()) {
      std::exception_ptr failure;
      try {
        auto creating = createSubscriptionProfile(link, gen);
        co_await std::move(creating);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!current(gen)) co_return;
      if (!failure) {
        succeeded();
        co_return;
      }
      logLoader(QStringLiteral("订阅配置加载失败: ") + rt::errorText(failure), LogLevel::error);
      if (allowFallback && sync.hasUrlProfile()) {
        auto apply = sync.applyCurrentProfile(false);
        co_await std::move(apply);
        if (!current(gen)) co_return;
      } else if (!c.read(currentProfileProvider) && !groupsEmpty()) {
        // No profile is there: the groups shown are left from one that is gone, not a working
        // state; the node selection shows the failure instead of their node.
        c.notifier(groupsProvider)->setState(QList<Group>{});
      }
      notifyLoadFailure(l10n().updateProfileFailed(sync.formatUpdateError(failure)));
      co_return;
    }

    const PanelRefresh signal = c.read(panelRefreshSignalProvider);
    const bool autoUpdate = profile.type == ProfileType::url && profile.autoUpdate;
    const auto interval = std::chrono::duration_cast<std::chrono::seconds>(profile.autoUpdateDuration);
    if (linkChanged || shouldDownloadSubscriptionNodes(forceFetch, ossPending, signal.kind, signal.tick, storedUrl,
                                                       groupsEmpty(), profile.lastUpdateDate, autoUpdate, interval,
                                                       QDateTime::currentDateTime())) {
      std::exception_ptr failure;
      try {
        auto updating = updateSubscriptionProfile(profile, link, gen);
        co_await std::move(updating);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!current(gen)) co_return;
      if (!failure) {
        succeeded();
        co_return;
      }
      const QString text = l10n().updateProfileFailed(sync.formatUpdateError(failure));
      // With a fallback this is the only record of the failure: the status stays as it was, and
      // the text reaches the user through the manual banner. Without one, notifyLoadFailure below
      // also puts it in the status.
      if (!failureMessage) failureMessage = text;
      const QString tail = allowFallback ? (linkChanged ? QStringLiteral("回退现有配置") : QStringLiteral("使用现有配置"))
                                         : QStringLiteral("跳过本地回退");
      logLoader((linkChanged ? QStringLiteral("订阅链接已变化但更新失败: ") : QStringLiteral("更新订阅配置失败: ")) +
                    rt::errorText(failure) + QStringLiteral("，") + tail,
                LogLevel::error);
      if (allowFallback) {
        auto apply = sync.applyCurrentProfile(true);
        co_await std::move(apply);
      } else {
        notifyLoadFailure(text);
      }
      co_return;
    }

    if (allowFallback && groupsEmpty()) {
      auto apply = sync.applyCurrentProfile(true);
      co_await std::move(apply);
      if (!current(gen)) co_return;
    }
    forceNodeDownload = false;
    tryDismissLoading();
  }

  // Downloads the nodes for `link`, then stores and applies them. An abandoned run stops quietly
  // after the download, before anything is stored, so a normal return does not prove success;
  // callers check current(gen) themselves.
  QCoro::Task<> updateSubscriptionProfile(Profile profile, QString link, int64_t gen) {
    auto self = shared_from_this();
    const QString saved = profile.url.trimmed();
    requireWebLink(link);
    auto fetching = sync.fetchProfile(link, profile, saved.isEmpty() ? std::nullopt : std::optional<QString>(saved));
    std::optional<Profile> downloaded = co_await std::move(fetching);
    if (!current(gen)) co_return;
    // An empty result is turned into an exception so that callers have a single failure path.
    if (!downloaded) throw StateError(l10n().cannotGetConfigError());
    auto storing = sync.persistAndApply(*downloaded);
    co_await std::move(storing);
    if (!current(gen)) co_return;
    nodesSynced = true;
    refreshCampusHostsAfterNodeSync();
  }

  QCoro::Task<> createSubscriptionProfile(QString link, int64_t gen) {
    auto self = shared_from_this();
    Profile p;
    // The fixed id gives the panel's subscription one known place among the profiles.
    p.id = Profile::kPanelSubscriptionId;
    p.type = ProfileType::url;
    p.url = link;
    // One day as the starting interval; later runs compare against the value found in the stored
    // profile.
    p.autoUpdateDuration = std::chrono::seconds(86400);
    p.autoUpdate = true;
    requireWebLink(link);
    auto fetching = sync.fetchProfile(link, p, std::nullopt);
    std::optional<Profile> downloaded = co_await std::move(fetching);
    if (!current(gen)) co_return;
    if (!downloaded) throw StateError(l10n().cannotGetConfigError());
    auto storing = sync.persistAndApply(*downloaded);
    co_await std::move(storing);
    if (!current(gen)) co_return;
    nodesSynced = true;
    refreshCampusHostsAfterNodeSync();
  }

  // Runs detached, so neither its duration nor its failure affects the load that has just
  // succeeded.
  void refreshCampusHostsAfterNodeSync() {
    // The state is a parameter and not a capture: parameters are copied into the coroutine frame,
    // whereas captures live in the lambda object, which is gone when this function returns.
    auto body = [](std::shared_ptr<State> self) -> QCoro::Task<> {
      try {
        auto refresh = within(self->sync.refreshCampusHosts(), kCampusHostsBoundMs, self);
        co_await std::move(refresh);
      } catch (...) {
        logLoader(QStringLiteral("穿透模式 hosts 刷新失败: ") + currentExceptionText(), LogLevel::warning);
      }
    };
    rt::spawn(body(shared_from_this()), QStringLiteral("campus hosts"));
  }

  // Errors are swallowed on purpose of the flow: the status already says the plan is inactive, and
  // the run ends the same way whether or not the profile went.
  QCoro::Task<> deleteSubscriptionProfile() {
    auto self = shared_from_this();
    try {
      auto reading = sync.readSubscriptionProfile();
      const Profile stored = co_await std::move(reading);
      if (stored.url.isEmpty()) co_return;
      auto deleting = sync.deleteSubscriptionProfile();
      co_await std::move(deleting);
    } catch (...) {
    }
  }

  // Tries the link saved in the profile when the panel gave none. Unforced with groups on screen
  // it returns false without a request, and the caller then applies the stored profile as it is.
  QCoro::Task<bool> tryLocalProfileUrl(bool forceFetch, int64_t gen) {
    auto self = shared_from_this();
    if (!forceFetch && !groupsEmpty()) co_return false;
    auto reading = sync.readSubscriptionProfile();
    const Profile profile = co_await std::move(reading);
    const QString url = profile.url.trimmed();
    if (url.isEmpty() || !current(gen)) co_return false;
    try {
      auto updating = updateSubscriptionProfile(profile, url, gen);
      co_await std::move(updating);
      // The update returns without an exception when its run was abandoned, so the generation
      // decides whether it counts.
      co_return current(gen);
    } catch (...) {
      logLoader(QStringLiteral("本地订阅链更新节点失败: ") + currentExceptionText(), LogLevel::warning);
    }
    co_return false;
  }

  // With a fallback allowed and a URL profile stored, the nodes are refreshed through the saved
  // link or, failing that, the stored profile is applied. A fresh account gets the failure in its
  // status at once. An account that is not fresh but has no URL profile only has failureMessage
  // set; its status is left alone.
  QCoro::Task<> handleSubscribeApiFailure(bool allowFallback, bool forceFetch, int64_t gen) {
    auto self = shared_from_this();
    if (allowFallback && sync.hasUrlProfile() && mounted()) {
      logLoader(QStringLiteral("API 不可达，尝试用本地订阅链更新节点"), LogLevel::warning);
      auto trying = tryLocalProfileUrl(forceFetch, gen);
      const bool updated = co_await std::move(trying);
      if (!current(gen)) co_return;
      if (updated) {
        warningMessage = l10n().localProfileUpdateSuccessNetworkFailed();
      } else {
        if (!failureMessage) failureMessage = l10n().cannotGetConfigError();
        auto apply = sync.applyCurrentProfile(true);
        co_await std::move(apply);
        if (!current(gen)) co_return;
      }
      // The stored plan stays in force while the panel cannot be asked.
      const bool empty = groupsEmpty();
      // With groups present the status is active without a message; with none it is still active
      // but carries the error text.
      setStatus(SubscriptionStatus{true, empty ? std::optional<QString>(l10n().cannotGetConfigError()) : std::nullopt});
      co_return;
    }
    if (!allowFallback) {
      logLoader(QStringLiteral("切账号后 API 不可达，跳过本地订阅回退"), LogLevel::warning);
      notifyLoadFailure(l10n().cannotGetConfigError());
    }
    if (!failureMessage) failureMessage = l10n().cannotGetConfigError();
  }

  QCoro::Task<> handleMissingSubscribeUrl(bool allowFallback, bool forceFetch, int64_t gen) {
    auto self = shared_from_this();
    const QString message = sync.declaresPpanel() ? l10n().subscribeValidButSubscribeUrlBuildFailed()
                                                  : l10n().subscribeValidButNoSubscribeUrlFromApi();
    logLoader(l10n().subscribeUpdateCannotFetchNodes(message), LogLevel::warning);
    if (allowFallback && sync.hasUrlProfile()) {
      auto trying = tryLocalProfileUrl(forceFetch, gen);
      const bool updated = co_await std::move(trying);
      if (!current(gen)) co_return;
      if (updated) {
        warningMessage = l10n().localProfileUpdateSuccessNetworkFailed();
      } else {
        if (!failureMessage) failureMessage = message;
        auto apply = sync.applyCurrentProfile(true);
        co_await std::move(apply);
        if (!current(gen)) co_return;
      }
      // The failure goes to the status only when there are no nodes to show; otherwise the stored
      // ones stay in use.
      if (groupsEmpty()) notifyLoadFailure(message);
      co_return;
    }
    if (!allowFallback) notifyLoadFailure(message);
    if (!failureMessage) failureMessage = message;
  }

  // ---- panel signals ----

  void handlePanelRefresh(const PanelRefresh& signal) {
    bool force = true;
    switch (signal.kind) {
      case PanelRefreshKind::login:
        // Tick 0 is no login yet, which matches the tick tests in runCheckAndLoad and
        // shouldDownloadSubscriptionNodes.
        if (signal.tick < 1) return;
        forceNodeDownload = true;
        autoDelayDone = false;
        break;
      case PanelRefreshKind::startup: {
        // A startup signal that comes after a finished load with groups on screen has nothing left
        // to do.
        if (!running && loadedOnce && !groupsEmpty()) return;
        autoDelayDone = false;
        // An unset preference counts as true. When it is false, the run is unforced but still asks
        // the panel, because startup counts as `fresh` there.
        force = sync.updateSubscribeOnLaunch().value_or(true);
        break;
      }
      case PanelRefreshKind::payment:
        // A forced run ignores this flag, but clearing it matters if that run fails: later
        // unforced calls will then load instead of returning early.
        loadedOnce = false;
        autoDelayDone = false;
        break;
      case PanelRefreshKind::networkRestored:
        // autoDelayDone is kept here, unlike in the other cases, so regaining the network does not
        // repeat a finished delay test.
        loadedOnce = false;
        break;
      case PanelRefreshKind::manual:
        beginManualFeedback();
        loadedOnce = false;
        autoDelayDone = false;
        break;
    }
    rt::spawn(checkAndLoad(force), QStringLiteral("subscription load"));
  }

  // ---- the delay test after a load ----

  bool alive() const { return mounted() && sync.signedIn(); }
  // A load in progress counts as not ready, because it may replace the groups the test would use.
  bool coreReadySnapshot() const { return !running && sync.coreSteady(); }

  // Lets one test run at a time, and none after a finished one until a signal clears
  // autoDelayDone.
  void queueAutoDelayTest() {
    if (autoDelayDone || autoDelayRunning) return;
    autoDelayRunning = true;
    delayTest = rt::toFuture(runAutoDelayTest());
  }

  // Asks for two ready readings, kAutoDelayConfirmMs apart, so that a core that is steady only for
  // a moment does not pass. If the second fails, polling goes on until the deadline, where one
  // last reading decides.
  QCoro::Task<bool> waitForCoreReady() {
    auto self = shared_from_this();
    const rt::Millis deadline = rt::backend().now() + kAutoDelayReadyWaitMs;
    while (rt::backend().now() < deadline) {
      if (!alive()) co_return false;
      if (!coreReadySnapshot()) {
        co_await rt::sleep(kAutoDelayPollMs);
        continue;
      }
      co_await rt::sleep(kAutoDelayConfirmMs);
      if (!alive()) co_return false;
      if (coreReadySnapshot()) co_return true;
    }
    co_return alive() && coreReadySnapshot();
  }

  QCoro::Task<> runAutoDelayTest() {
    // Catching everything here means autoDelayRunning is lowered after a failure too; left up, it
    // would block every later test.
    auto self = shared_from_this();
    try {
      auto body = autoDelayBody();
      co_await std::move(body);
    } catch (...) {
      commonPrint().log(QStringLiteral("延迟测试失败: ") + currentExceptionText(), LogLevel::info);
    }
    autoDelayRunning = false;
  }

  QCoro::Task<> autoDelayBody() {
    if (!alive()) co_return;
    if (!c.read(subscriptionStatusProvider).active) co_return;
    for (int attempt = 1; attempt <= kAutoDelayAttempts; ++attempt) {
      const bool last = attempt == kAutoDelayAttempts;
      if (!alive()) co_return;
      auto waiting = waitForCoreReady();
      const bool ready = co_await std::move(waiting);
      if (!ready) {
        logDelay(QStringLiteral("Core/IPC 未就绪，跳过 (attempt %1)").arg(attempt), LogLevel::debug);
        if (last) co_return;
        co_await rt::sleep(kAutoDelayPauseMs);
        continue;
      }
      QList<Group> groups = c.read(currentGroupsStateProvider).value;
      if (groups.isEmpty()) {
        // The groups may not have been read from the core yet, so they are asked for once before
        // the test is given up.
        auto updating = sync.updateGroups();
        co_await std::move(updating);
        if (!mounted()) co_return;
        groups = c.read(currentGroupsStateProvider).value;
      }
      if (groups.isEmpty()) co_return;
      const std::optional<Profile> profile = c.read(currentProfileProvider);
      const std::optional<Group> group =
          preferredDelayTestGroup(profile ? profile->currentGroupName : std::nullopt, groups);
      if (!group) co_return;
      const QList<Proxy> proxies = selectableDelayTestProxies(group->all);
      if (proxies.isEmpty()) co_return;
      // Updating the groups may have suspended, and a new load may have begun since the first
      // check, so readiness is read again just before the test.
      if (!coreReadySnapshot()) {
        if (last) co_return;
        co_await rt::sleep(kAutoDelayPauseMs);
        continue;
      }
      auto testing = sync.delayTest(proxies, group->testUrl);
      const bool tested = co_await std::move(testing);
      if (tested) {
        // Set only after a test that went through. Attempts that run out leave it false, so the
        // next good load queues a new test.
        autoDelayDone = true;
        co_return;
      }
      logDelay(QStringLiteral("IPC 中断，准备重试 (%1/%2)").arg(attempt).arg(kAutoDelayAttempts), LogLevel::debug);
      if (last) co_return;
      co_await rt::sleep(kAutoDelayPauseMs);
    }
  }

  void dispose() {
    // Steps still suspended find the generation moved on and write nothing more.
    ++generation;
    // The container is still used by the next two calls, so disposal must happen while it is
    // alive; `disposed` is raised last, after the pending flag has been lowered.
    safetyTimer.cancel();
    endManualFeedback();
    setCheckPending(false);
    disposed = true;
  }
};

// Borrows `sync`, which must outlive not only the loader but any step still suspended in the
// shared state.
HomeSubscriptionLoader::HomeSubscriptionLoader(sc::Container& container, SubscriptionProfileSync& sync,
                                               SubscriptionLoadingHooks hooks)
    : s_(std::make_shared<State>(container, nullptr, sync, std::move(hooks))) {
  // The home view's start-up check or its first signal follows; until then nothing is known.
  if (sync.signedIn()) s_->setCheckPending(true);
}

HomeSubscriptionLoader::HomeSubscriptionLoader(sc::Container& container, std::unique_ptr<SubscriptionProfileSync> sync,
                                               SubscriptionLoadingHooks hooks) {
  // The reference is taken before the pointer is moved from. Moving a unique_ptr leaves the object
  // where it is, so the reference stays valid inside the state.
  SubscriptionProfileSync& borrowed = *sync;
  s_ = std::make_shared<State>(container, std::move(sync), borrowed, std::move(hooks));
  if (borrowed.signedIn()) s_->setCheckPending(true);
}

HomeSubscriptionLoader::~HomeSubscriptionLoader() { dispose(); }

void HomeSubscriptionLoader::handlePanelRefresh(const PanelRefresh& signal) { s_->handlePanelRefresh(signal); }
void HomeSubscriptionLoader::checkAndLoad(bool force) { rt::spawn(s_->checkAndLoad(force), QStringLiteral("subscription load")); }
// If a run is already active or an unforced load is not needed, the future settles without waiting
// for that run.
rt::Future<void> HomeSubscriptionLoader::load(bool force) { return rt::toFuture(s_->checkAndLoad(force)); }
void HomeSubscriptionLoader::tryDismissLoading() { s_->tryDismissLoading(); }
void HomeSubscriptionLoader::dispose() {
  // The check makes an explicit dispose() followed by the destructor harmless.
  if (!s_->disposed) s_->dispose();
}
rt::Future<void> HomeSubscriptionLoader::delayTestDone() const { return s_->delayTest; }
bool HomeSubscriptionLoader::autoDelayDone() const { return s_->autoDelayDone; }
bool HomeSubscriptionLoader::running() const { return s_->running; }

SubscriptionLoadingFactory panelSubscriptionLoading(
    std::function<std::unique_ptr<SubscriptionProfileSync>(sc::Container&)> makeSync) {
  return [makeSync](sc::Container& c, SubscriptionLoadingHooks hooks) -> std::unique_ptr<SubscriptionLoading> {
    // A missing maker, or one that returns null, gives no loader at all, so callers must expect a
    // null result.
    std::unique_ptr<SubscriptionProfileSync> sync = makeSync ? makeSync(c) : nullptr;
    if (!sync) return nullptr;
    return std::make_unique<HomeSubscriptionLoader>(c, std::move(sync), std::move(hooks));
  };
}

}  // namespace ks::ui
