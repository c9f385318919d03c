#pragma once
// The account data the sign-in, home, subscription card and shop pages share: the user and
// subscription information (cached encrypted so the next start shows them at once), the
// panel's currency symbol, the notices for this client and the subscription's status.
#include "platform/base/json.h"
#include "platform/state/container.h"
#include "verdane/models/app/account.h"
#include "verdane/models/app/remote_config.h"
#include <QList>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::storage {
class Preferences;
class SecurePreferences;
}  // namespace ks::storage

namespace ks {

// What the account state asks of the account panel client. Start-up hands over the client's
// (owned by the start-up object); without one nobody is signed in and nothing is cached.
class AccountPanel {
 public:
  virtual ~AccountPanel() = default;
  // The account client holds a token.
  virtual bool signedIn() const = 0;
  virtual QCoro::Task<UserInfo> fetchUserInfo() = 0;
  // The subscription information, its subscribe URL resolved.
  virtual QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool forceRefresh) = 0;
  // The panel's notices meant for this client.
  virtual QCoro::Task<Json> fetchClientNotices(bool forceRefresh) = 0;
  // {"currency_symbol": ..., ...}
  virtual QCoro::Task<Json> fetchWithdrawConfig() = 0;
  // The failure means the panel no longer accepts the session.
  virtual bool isSessionInvalid(const std::exception_ptr& error) const = 0;
  // Resets the ended session once and shows the sign-in page.
  virtual void showExpiredLogin(std::exception_ptr error) = 0;
  // The caches; null: nothing is kept across runs.
  virtual storage::SecurePreferences* secureStore() = 0;
  virtual storage::Preferences* plainStore() = 0;

  // What the background refresh needs besides; the defaults fit a client without a panel.
  // An API base URL is known.
  virtual bool hasApiBase() const { return true; }
  // Waits for the start-up session renewal, at most timeoutMs.
  virtual QCoro::Task<> awaitStartupSessionReady(qint64 timeoutMs) { co_return; }
  // The counters of the user statistics (pending orders, open tickets, ...); none on any failure.
  virtual QCoro::Task<std::optional<QList<int64_t>>> fetchUserStat() { co_return std::nullopt; }
  // The silent renewal of the session; false when nothing was renewed.
  virtual QCoro::Task<bool> refreshTokenOnAppStartup(bool force) { co_return false; }
  // Loads the remote configuration again, forcibly.
  virtual QCoro::Task<> reloadRemoteConfig() { co_return; }
  // The remote configuration, fetched when none is held; fails with the fetch's failure.
  virtual QCoro::Task<RemoteConfig> fetchRemoteConfig() { co_return RemoteConfig{}; }
  // Whether the API host answers, checked afresh.
  virtual QCoro::Task<bool> checkApiHost() { co_return true; }
};
AccountPanel* noAccountPanel(sc::Ref ref);
inline constexpr sc::Provider<AccountPanel*> accountPanelProvider{"accountPanelProvider", sc::keepAlive,
                                                                  &noAccountPanel};

inline const QString kCachedUserInfoKey = QStringLiteral("cached_user_info");
inline const QString kCachedSubscribeInfoKey = QStringLiteral("cached_subscribe_info");
inline const QString kCachedCurrencySymbolKey = QStringLiteral("cached_currency_symbol");
inline const QString kDefaultCurrencySymbol = QStringLiteral("¥");

// The signed-in user's information; fetched at most every 300 s unless asked directly.
class UserInfoState final : public sc::Notifier<std::optional<UserInfo>> {
 public:
  static constexpr rt::Millis kFreshMs = 300'000;
  std::optional<UserInfo> build(sc::Ref) override { return std::nullopt; }
  void restoreUserInfoFromCache();
  QCoro::Task<> fetchUserInfoIfNeeded();
  QCoro::Task<> fetchUserInfo();
  void updateUserInfo(UserInfo info);
  void clearUserInfo();

 private:
  std::optional<rt::Millis> fetchedAt_;
  bool fetching_ = false;
};
inline constexpr sc::NotifierProvider<UserInfoState> userInfoStateProvider{"userInfoStateProvider", sc::keepAlive};
inline constexpr const auto& userInfoProvider = userInfoStateProvider;

// The subscription information; a running fetch is shared by the callers that arrive meanwhile.
// Waits for a step another caller started; its failure is that caller's and is dropped here.
QCoro::Task<> awaitQuietly(rt::Future<void> running);

class SubscribeInfoState final : public sc::Notifier<std::optional<SubscribeInfo>> {
 public:
  static constexpr rt::Millis kFreshMs = 300'000;
  static constexpr rt::Millis kForcedFreshMs = 2'000;
  std::optional<SubscribeInfo> build(sc::Ref) override { return std::nullopt; }
  void restoreSubscribeInfoFromCache();
  QCoro::Task<> fetchSubscribeInfoIfNeeded(bool force = false);
  QCoro::Task<> fetchSubscribeInfo(bool forceRefresh = false);
  void updateSubscribeInfo(SubscribeInfo info);
  void clearSubscribeInfo();

 private:
  bool recentlyFetched(rt::Millis within) const;
  std::optional<rt::Millis> fetchedAt_;
  std::optional<rt::Future<void>> running_;
  int64_t runs_ = 0;
};
inline constexpr sc::NotifierProvider<SubscribeInfoState> subscribeInfoStateProvider{"subscribeInfoStateProvider",
                                                                                     sc::keepAlive};
inline constexpr const auto& subscribeInfoProvider = subscribeInfoStateProvider;

// The symbol shown with prices; refreshed from the panel at most every 600 s unless forced.
class CurrencySymbolState final : public sc::Notifier<QString> {
 public:
  static constexpr rt::Millis kFreshMs = 600'000;
  static constexpr rt::Millis kRefreshLimitMs = 5'000;
  QString build(sc::Ref) override { return kDefaultCurrencySymbol; }
  void restoreFromCache();
  QCoro::Task<> refresh(bool force = false);
  void clear();

 private:
  QCoro::Task<> runRefresh();
  void setSymbol(const QString& symbol, bool persist);
  std::optional<rt::Millis> refreshedAt_;
  std::optional<rt::Future<void>> running_;
};
inline constexpr sc::NotifierProvider<CurrencySymbolState> currencySymbolStateProvider{"currencySymbolStateProvider",
                                                                                       sc::keepAlive};
inline constexpr const auto& currencySymbolProvider = currencySymbolStateProvider;

// The panel's notices for this client; empty when signed out or when the panel ended the session.
class ClientNotices final : public sc::AsyncNotifier<QList<Json>> {
 public:
  QCoro::Task<QList<Json>> build(sc::Ref ref) override;
  QCoro::Task<> refresh();
  void clear();
};
inline constexpr sc::AsyncNotifierProvider<ClientNotices> clientNoticesProvider{"clientNoticesProvider",
                                                                               sc::keepAlive};

// Whether the subscription can be used; the message says why not.
struct SubscriptionStatus {
  bool active = false;
  std::optional<QString> message;
  KS_RECORD(SubscriptionStatus, KS_F(active), KS_F(message))
};
// Active with a plan of non-zero id that has not expired; else the expired or the no-plan text.
SubscriptionStatus subscriptionStatusFromInfo(const SubscribeInfo& info, const QString& noPlanText,
                                              const QString& expiredText);

class SubscriptionStatusNotifier final : public sc::Notifier<SubscriptionStatus> {
 public:
  SubscriptionStatus build(sc::Ref) override { return {}; }
};
inline constexpr sc::NotifierProvider<SubscriptionStatusNotifier> subscriptionStatusProvider{
    "subscriptionStatusProvider", sc::keepAlive};
// Sets the status from info with the texts of the current locale.
void syncSubscriptionStatus(sc::Container& container, const SubscribeInfo& info);

// The badges of the account page: some open ticket has an unread answer, and the counts of open
// tickets and pending orders (-1: not known).
struct TicketUnread {
  bool unread = false;
  int64_t openTickets = -1;
  int64_t pendingOrders = -1;
  KS_RECORD(TicketUnread, KS_F(unread), KS_F(openTickets), KS_F(pendingOrders))
};
class TicketUnreadState final : public sc::Notifier<TicketUnread> {
 public:
  TicketUnread build(sc::Ref) override { return {}; }
  // From a fetched ticket list: whether one is unread, and how many are open.
  void update(const QList<Ticket>& tickets);
  // The statistics' first count is the pending orders, the second the open tickets.
  void updateFromStat(const QList<int64_t>& counts);
  void reset() { setValue(TicketUnread{}); }
  void clearGlobal();
};
inline constexpr sc::NotifierProvider<TicketUnreadState> ticketUnreadProvider{"ticketUnreadProvider", sc::keepAlive};

// Whether the dashboard's entry prompts were decided in this session of the signed-in account.
struct DashboardSessionChecks {
  bool noticeChecked = false;
  bool checkinChecked = false;
  bool operator==(const DashboardSessionChecks&) const = default;
};
// Kept for the process; `reset` starts a new session of prompts (a cleared local session, a
// completed sign-in).
class DashboardSessionChecksState final : public sc::Notifier<DashboardSessionChecks> {
 public:
  DashboardSessionChecks build(sc::Ref) override { return {}; }
  void markNotice() { update([](DashboardSessionChecks c) { c.noticeChecked = true; return c; }); }
  void markCheckin() { update([](DashboardSessionChecks c) { c.checkinChecked = true; return c; }); }
  void reset() { setValue({}); }
};
inline constexpr sc::NotifierProvider<DashboardSessionChecksState> dashboardSessionChecksProvider{
    "dashboardSessionChecksProvider", sc::keepAlive};

}  // namespace ks
