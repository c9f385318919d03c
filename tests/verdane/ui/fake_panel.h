#pragma once
// The account panel the shell and app page tests stand on: signed in or not as set, every fetch empty.
#include "verdane/providers/account_state.h"

namespace ks::testing {

class FakePanel final : public AccountPanel {
 public:
  bool signedInNow = false;
  bool signedIn() const override { return signedInNow; }
  QCoro::Task<UserInfo> fetchUserInfo() override { co_return UserInfo{}; }
  QCoro::Task<SubscribeInfo> fetchSubscribeInfo(bool) override { co_return SubscribeInfo{}; }
  QCoro::Task<Json> fetchClientNotices(bool) override { co_return Json::object(); }
  QCoro::Task<Json> fetchWithdrawConfig() override { co_return Json::object(); }
  bool isSessionInvalid(const std::exception_ptr&) const override { return false; }
  void showExpiredLogin(std::exception_ptr) override {}
  storage::SecurePreferences* secureStore() override { return nullptr; }
  storage::Preferences* plainStore() override { return nullptr; }
  // What a fetch of the remote configuration answers: the configuration, or the failure set.
  RemoteConfig fetchedConfig;
  std::exception_ptr configFailure;
  int configFetches = 0;
  QCoro::Task<RemoteConfig> fetchRemoteConfig() override {
    ++configFetches;
    if (configFailure) std::rethrow_exception(configFailure);
    RemoteConfig config = fetchedConfig;
    co_return config;
  }
};

}  // namespace ks::testing
