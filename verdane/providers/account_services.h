#pragma once
// The account panel's clients as one object the start-up object owns: the account HTTP client,
// the session, the subscription, support and shop clients and the session reset, and the view
// the account state providers take of them (accountPanelProvider).
#include "verdane/common/account/session.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/providers/account_state.h"
#include <memory>

namespace ks::account {
class ShopClient;
class SubscribeClient;
class SupportClient;
}  // namespace ks::account

namespace ks {

// Owns the clients; the transport and the stores are borrowed and must outlive it (the stores
// may be null: then nothing is kept across runs).
class AccountServices final : public AccountPanel {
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

  panel::ApiService& api() { return *api_; }
  account::AccountSession& session() { return *session_; }
  account::SubscribeClient& subscribe() { return *subscribe_; }
  account::SupportClient& support() { return *support_; }
  account::ShopClient& shop() { return *shop_; }

  bool signedIn() const override;
  QCoro::Task<UserInfo> fetchUserInfo() override;
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool forceRefresh) override;
  QCoro::Task<Json> fetchClientNotices(bool forceRefresh) override;
  QCoro::Task<Json> fetchWithdrawConfig() override;
  bool isSessionInvalid(const std::exception_ptr& error) const override;
  void showExpiredLogin(std::exception_ptr error) override;
  storage::SecurePreferences* secureStore() override { return secure_; }
  storage::Preferences* plainStore() override { return plain_; }

 private:
  storage::SecurePreferences* secure_;
  storage::Preferences* plain_;
  std::unique_ptr<panel::ApiService> api_;
  std::unique_ptr<account::AccountSession> session_;
  std::unique_ptr<account::SubscribeClient> subscribe_;
  std::unique_ptr<account::SupportClient> support_;
  std::unique_ptr<account::ShopClient> shop_;
  std::unique_ptr<account::SessionReset> reset_;
};

}  // namespace ks
