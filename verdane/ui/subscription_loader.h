#pragma once
// The home view's subscription loader: turns the signed-in account's subscription into the
// reserved profile 999999 on the core, reports through the subscription status and banners, and
// after a good load delay-tests the preferred group once.
#include "platform/runtime/runtime.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/config/proxy_group.h"
#include "verdane/ui/subscription_loading.h"
#include <QDateTime>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::ui {

inline constexpr rt::Millis kLoaderRunBoundMs = 90'000;
inline constexpr rt::Millis kLoadingSafetyMs = 90'000;
inline constexpr rt::Millis kPreApplyBoundMs = 12'000;
inline constexpr rt::Millis kCampusHostsBoundMs = 25'000;
inline constexpr int kAutoDelayAttempts = 3;
inline constexpr rt::Millis kAutoDelayPauseMs = 800;
inline constexpr rt::Millis kAutoDelayReadyWaitMs = 25'000;
inline constexpr rt::Millis kAutoDelayPollMs = 200;
inline constexpr rt::Millis kAutoDelayConfirmMs = 500;

// Whether a run downloads the subscription's nodes rather than re-applying what is stored.
bool shouldDownloadSubscriptionNodes(bool force, bool remoteSyncPending, PanelRefreshKind kind, int64_t tick,
                                     const QString& storedUrl, bool groupsEmpty,
                                     const std::optional<QDateTime>& lastUpdate, bool autoUpdate,
                                     std::chrono::seconds interval, const QDateTime& now);

// What the loader asks of the account client, the profile store and the core. Production: over
// the app's account clients and actions (panelSubscriptionSync); tests give a scripted one.
class SubscriptionProfileSync {
 public:
  virtual ~SubscriptionProfileSync() = default;
  // The account client holds a session token.
  virtual bool signedIn() const = 0;
  // The core is connected and initialised (bounded; throws on failure or time-out).
  virtual QCoro::Task<> ensureCoreReady() = 0;
  // The remote configuration and the start-up session are ready (bounded; throws).
  virtual QCoro::Task<> ensureSessionReady() = 0;
  // The subscribe information with its link resolved; `fresh`: a new request. Throws.
  virtual QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool fresh) = 0;
  // Stores the information in the account state and its encrypted cache; throws when it could
  // not be stored.
  virtual void storeSubscribeInfo(const SubscribeInfo& info) = 0;
  // Applies the current profile (bounded), with `force` also when the core already runs it;
  // throws when the apply failed.
  virtual QCoro::Task<> applyCurrentProfile(bool force) = 0;
  // The stored profile 999999, else the default record.
  virtual QCoro::Task<Profile> readSubscriptionProfile() = 0;
  // Downloads the subscription into a copy of the profile; none without a candidate link.
  virtual QCoro::Task<std::optional<Profile>> fetchProfile(QString link, Profile profile,
                                                           std::optional<QString> savedUrl) = 0;
  // Stores the download as 999999 (keeping the user's picks), makes it current and applies it.
  virtual QCoro::Task<> persistAndApply(Profile profile) = 0;
  virtual QCoro::Task<> deleteSubscriptionProfile() = 0;
  // Any stored profile is of type url.
  virtual bool hasUrlProfile() = 0;
  virtual QString formatUpdateError(const std::exception_ptr& error) = 0;
  // The panel refused the session (its status or code, not a gateway's words).
  virtual bool isSessionInvalid(const std::exception_ptr& error) = 0;
  // Clears the ended session and the subscription profile and shows the sign-in page.
  virtual QCoro::Task<> endExpiredSession(std::exception_ptr error) = 0;
  // A fresh remote configuration changed what the subscription depends on.
  virtual bool remoteSyncPending() = 0;
  virtual void clearRemoteSyncPending() = 0;
  // The remote configuration's "UpdateSubscribeOnLaunch"; none without a configuration.
  virtual std::optional<bool> updateSubscribeOnLaunch() = 0;
  virtual bool declaresPpanel() = 0;
  // Refreshes the campus hosts when that mode is on (bounded by the caller).
  virtual QCoro::Task<> refreshCampusHosts() = 0;

  // ---- the delay test ----
  // The core and its configuration are steady: the app is initialised, the core connected, no
  // setup queued or running and no debounced apply pending.
  virtual bool coreSteady() = 0;
  virtual QCoro::Task<> updateGroups() = 0;
  // False when the tests could not start or were cut off.
  virtual QCoro::Task<bool> delayTest(QList<Proxy> proxies, std::optional<QString> testUrl) = 0;
};

// One loader per home view (owned by its state). The container is borrowed and must outlive the
// loader; a borrowed sync too, an owned one lives as long as a step that still uses it. Steps still
// suspended when the loader is disposed or destroyed stop quietly.
class HomeSubscriptionLoader final : public SubscriptionLoading {
 public:
  HomeSubscriptionLoader(sc::Container& container, SubscriptionProfileSync& sync, SubscriptionLoadingHooks hooks);
  HomeSubscriptionLoader(sc::Container& container, std::unique_ptr<SubscriptionProfileSync> sync,
                         SubscriptionLoadingHooks hooks);
  ~HomeSubscriptionLoader() override;

  void handlePanelRefresh(const PanelRefresh& signal) override;
  void checkAndLoad(bool force) override;
  void tryDismissLoading() override;
  // The request as a future: settled once it has been handled (after its run when one started).
  rt::Future<void> load(bool force);
  // Cancels the overlay's safety timer and ends the manual feedback.
  void dispose();

  // The automatic delay test that the last good load started (settled when none runs).
  rt::Future<void> delayTestDone() const;
  bool autoDelayDone() const;
  bool running() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

// The loader factory the app gives the home page; makeSync builds the sync a loader owns (none:
// that home view gets no loader).
SubscriptionLoadingFactory panelSubscriptionLoading(std::function<std::unique_ptr<SubscriptionProfileSync>(sc::Container&)> makeSync);

}  // namespace ks::ui
