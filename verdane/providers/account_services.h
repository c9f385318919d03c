#pragma once
// The account panel's clients as one object the start-up object owns: the account HTTP client,
// the session, the subscription, support and shop clients and the session reset, and the view
// the account state providers take of them (accountPanelProvider).
#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/support_panel.h"
#include <memory>

namespace ks::panel {
class ConfigService;
}

namespace ks::account {
class ShopClient;
class StatsClient;
class SubscribeClient;
class SupportClient;
}  // namespace ks::account

namespace ks {

// Owns the clients; the transport and the stores are borrowed and must outlive it (the stores
// may be null: then nothing is kept across runs).
class AccountServices final : public AccountPanel, public SupportPanel {
 public:
  struct Parts {
    files::HttpClient* transport = nullptr;  // the account client's transport (required)
    panel::ApiServiceHooks hooks;
    storage::SecurePreferences* secure = nullptr;
    storage::Preferences* plain = nullptr;
    account::SessionReset::Steps reset;  // what an ended session clears, and the sign-in page
  };
  explicit AccountServices(Parts parts);
  ~AccountServices() override;
  AccountServices(const AccountServices&) = delete;
  AccountServices& operator=(const AccountServices&) = delete;

  // The remote configuration the subscribe session reads (host check, "SubPath", site data);
  // borrowed, must outlive this. Start-up builds it after the clients.
  void attachRemoteConfig(panel::ConfigService* config);

  panel::ApiService& api() { return *api_; }
  account::AccountSession& session() { return *session_; }
  account::SubscribeClient& subscribe() { return *subscribe_; }
  account::SupportClient& support() { return *support_; }
  account::ShopClient& shop() { return *shop_; }
  account::StatsClient& stats() { return *stats_; }

  // The sign-out: the saved token and the account caches (what an ended session clears first).
  QCoro::Task<> clearLocalPanelSession();

  bool signedIn() const override;
  QCoro::Task<UserInfo> fetchUserInfo() override;
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool forceRefresh) override;
  QCoro::Task<Json> fetchClientNotices(bool forceRefresh) override;
  QCoro::Task<Json> fetchWithdrawConfig() override;
  bool isSessionInvalid(const std::exception_ptr& error) const override;
  void showExpiredLogin(std::exception_ptr error) override;
  void sessionEnded(std::exception_ptr error) override { showExpiredLogin(std::move(error)); }
  // The same reset, awaited: done once the session and the subscription profile are cleared and the
  // sign-in page was asked for.
  QCoro::Task<> endExpiredSession(std::exception_ptr error);
  storage::SecurePreferences* secureStore() override { return secure_; }
  storage::Preferences* plainStore() override { return plain_; }
  bool hasApiBase() const override;
  QCoro::Task<> awaitStartupSessionReady(qint64 timeoutMs) override;
  QCoro::Task<std::optional<QList<int64_t>>> fetchUserStat() override;
  QCoro::Task<bool> refreshTokenOnAppStartup(bool force) override;
  QCoro::Task<> reloadRemoteConfig() override;
  QCoro::Task<RemoteConfig> fetchRemoteConfig() override;
  QCoro::Task<bool> checkApiHost() override;

  // The support pages' calls, through the support client and the links reader.
  QCoro::Task<QList<Ticket>> fetchTickets() override;
  QCoro::Task<Ticket> fetchTicketDetail(int64_t id) override;
  QCoro::Task<bool> createTicket(QString subject, int64_t level, QString message) override;
  QCoro::Task<bool> replyTicket(int64_t id, QString message) override;
  QCoro::Task<bool> closeTicket(int64_t id) override;
  QCoro::Task<KnowledgeListResponse> fetchKnowledgeList(QString language) override;
  QCoro::Task<KnowledgeDetailResponse> fetchKnowledgeDetail(int64_t id, QString language) override;
  QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(QString source) override;

 private:
  storage::SecurePreferences* secure_;
  storage::Preferences* plain_;
  panel::ConfigService* remoteConfig_ = nullptr;  // attached by start-up; none: a reload does nothing
  // Taken before the hooks move into the client.
  std::function<QCoro::Task<bool>(bool)> checkAvailability_;
  std::function<QCoro::Task<>()> clearLocalSession_;
  std::unique_ptr<panel::ApiService> api_;
  std::unique_ptr<account::AccountSession> session_;
  std::unique_ptr<account::SubscribeClient> subscribe_;
  std::unique_ptr<account::SupportClient> support_;
  std::unique_ptr<account::ShopClient> shop_;
  std::unique_ptr<account::StatsClient> stats_;
  std::unique_ptr<account::SessionReset> reset_;
};

}  // namespace ks
