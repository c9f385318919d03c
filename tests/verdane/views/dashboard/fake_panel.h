#pragma once
// The account client the dashboard tests load through: signed in or not, the user fetch pending,
// failing or answering, the subscription information and the client notices it is given.
#include "platform/runtime/runtime.h"
#include "verdane/providers/account_state.h"

#include <optional>
#include <stdexcept>

namespace ks::views::testing {

class FakePanel final : public AccountPanel {
 public:
  bool signedInNow = true;
  bool userFails = false, subscribeFails = false;
  std::optional<rt::Completer<void>> gate;  // holds the user fetch while set
  SubscribeInfo answer;
  Json notices = Json::array();
  QString email = QStringLiteral("a@example.com");
  bool signedIn() const override { return signedInNow; }
  // The account state keeps fetch failures to itself; a failing session wait fails the refresh.
  QCoro::Task<> awaitStartupSessionReady(qint64) override {
    if (userFails) throw std::runtime_error("Exception: SocketException: no route");
    co_return;
  }
  QCoro::Task<UserInfo> fetchUserInfo() override {
    if (gate) {
      auto f = gate->future();
      co_await f;
    }
    UserInfo u;
    u.email = email;
    co_return u;
  }
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool) override {
    if (subscribeFails) throw std::runtime_error("subscribe failed");
    co_return answer;
  }
  QCoro::Task<Json> fetchClientNotices(bool) override { co_return notices; }
  QCoro::Task<Json> fetchWithdrawConfig() override { co_return Json::object(); }
  bool isSessionInvalid(const std::exception_ptr&) const override { return false; }
  void showExpiredLogin(std::exception_ptr) override {}
  storage::SecurePreferences* secureStore() override { return nullptr; }
  storage::Preferences* plainStore() override { return nullptr; }
};

}  // namespace ks::views::testing
