#pragma once
// The panel action: keeps the signed-in user's account data fresh without bothering the user
// (user info, currency symbol, subscription info, the ticket and order counters), throttling and
// merging the screens' refresh requests, restoring the cache at start-up, sending an ended session
// to the sign-in page and catching up after the network comes back.
#include "platform/base/async.h"
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include <exception>
#include <optional>

namespace ks {

// What the update check needs of the window, the dialogs and the release client; the app's shell
// installs one (owned by start-up). Without one no check runs and nothing is shown.
class UpdatePrompts {
 public:
  virtual ~UpdatePrompts() = default;
  // The release record of a newer version, or none; never throws.
  virtual QCoro::Task<std::optional<Json>> checkForUpdate() = 0;
  virtual QCoro::Task<> ensureRemoteConfigLoaded() = 0;
  virtual void showWindow() = 0;
  // The discovery dialog; a forced update cannot be dismissed. True: the user chose to update.
  virtual QCoro::Task<bool> showUpdateDiscovery(QString notes, bool force, QString version) = 0;
  // Downloads a direct installer (following a forced one to its installation), opens another web
  // link in the browser, or warns that no download link was given.
  virtual QCoro::Task<> handleAppUpdateDownload(QString url, bool force, QString version) = 0;
  virtual void showAlert(QString title, QString message) = 0;
};
UpdatePrompts* noUpdatePrompts(sc::Ref ref);
inline constexpr sc::Provider<UpdatePrompts*> updatePromptsProvider{"updatePromptsProvider", sc::keepAlive,
                                                                    &noUpdatePrompts};

// Owned by its provider; the running refreshes and the throttle times are its only state.
class PanelAction final : public sc::Notifier<Unit> {
 public:
  static constexpr rt::Millis kPanelThrottle = 30'000;
  static constexpr rt::Millis kUserStatThrottle = 300'000;
  static constexpr rt::Millis kNetworkRestoreThrottle = 3'000;

  Unit build(sc::Ref) override { return {}; }

  // User info (and the currency, the subscription when asked) and the counters. Unforced calls
  // within 30 s of the last one do nothing; a forced call runs after the one in flight. Rethrows
  // only when `swallowErrors` is false; an ended session goes to the sign-in page instead.
  QCoro::Task<void> refreshPanelDataSilently(bool force, bool includeSubscribe, bool includeCurrency = false,
                                             bool swallowErrors = true);
  // Starts a forced refresh with the currency and returns at once.
  void refreshPanelDataInBackground();
  // The ticket and order counters; at most every 300 s unless forced. Never throws.
  QCoro::Task<void> refreshUserStatSilently(bool force);
  // When the error means an ended session: the sign-in page (once, in the foreground).
  QCoro::Task<void> reactToSessionExpiredError(std::exception_ptr error);
  // The cached account data at start-up. Never throws.
  QCoro::Task<void> restorePanelCache();
  // Reloads the remote configuration, checks the API host, renews the session and refreshes.
  // At most once in 3 s; an unreachable host lets the next connectivity change try at once.
  QCoro::Task<void> onNetworkRestored();
  // After a new sign-in nothing is throttled.
  void resetRefreshThrottle();

  // Offers the release of an update check (none: no newer version or the check failed); failures
  // and "up to date" reach the user only when the user asked (`isUser`). Never throws.
  QCoro::Task<void> checkUpdateResultHandle(std::optional<Json> result, bool isUser = false);
  // 600 ms after the first frame, when automatic checks are on: checks and offers silently.
  QCoro::Task<void> scheduleAutoCheckUpdateAfterUiReady();

 private:
  QCoro::Task<void> runPanelDataRefresh(bool force, bool includeCurrency, bool includeSubscribe, bool swallowErrors);
  QCoro::Task<void> runUserStat();
  void startForcedRefresh();

  std::optional<rt::Millis> lastPanelRefreshAt_;
  std::optional<rt::Future<void>> panelRefresh_;
  std::optional<rt::Millis> lastUserStatAt_;
  std::optional<rt::Future<void>> userStatRefresh_;
  std::optional<rt::Millis> lastNetworkRestoreAt_;
};
inline constexpr sc::NotifierProvider<PanelAction> panelActionProvider{"panelActionProvider", sc::keepAlive};

}  // namespace ks
