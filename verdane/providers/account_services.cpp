#include "verdane/providers/account_services.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/account/support_client.h"

namespace ks {

AccountServices::AccountServices(Parts parts)
    : secure_(parts.secure),
      plain_(parts.plain),
      api_(std::make_unique<panel::ApiService>(*parts.transport, std::move(parts.hooks))),
      session_(std::make_unique<account::AccountSession>(*api_, parts.secure)),
      subscribe_(std::make_unique<account::SubscribeClient>(*api_)),
      support_(std::make_unique<account::SupportClient>(*api_)),
      shop_(std::make_unique<account::ShopClient>(*api_)),
      reset_(std::make_unique<account::SessionReset>(std::move(parts.reset))) {}

AccountServices::~AccountServices() = default;

bool AccountServices::signedIn() const { return session_->isLoggedIn(); }

QCoro::Task<UserInfo> AccountServices::fetchUserInfo() {
  const UserInfoResponse reply = co_await subscribe_->fetchUserInfo();
  UserInfo info = reply.data;
  co_return info;
}

QCoro::Task<SubscribeInfo> AccountServices::fetchSubscribeInfo(bool) {
  // The client shares one request in flight; a forced call only skips the caller's throttle.
  const SubscribeResponse reply = co_await subscribe_->fetchSubscribeInfo();
  SubscribeInfo info = reply.data;
  co_return info;
}

QCoro::Task<Json> AccountServices::fetchClientNotices(bool forceRefresh) {
  const Json notices = co_await support_->fetchNotices(forceRefresh);
  co_return account::filterNoticesForCurrentClient(notices);
}

QCoro::Task<Json> AccountServices::fetchWithdrawConfig() { co_return co_await shop_->fetchWithdrawConfig(); }

bool AccountServices::isSessionInvalid(const std::exception_ptr& error) const {
  return account::isSessionInvalidApiError(error);
}

void AccountServices::showExpiredLogin(std::exception_ptr error) {
  auto handled = reset_->handle(std::move(error));
  rt::spawn(std::move(handled), QStringLiteral("session reset"));
}

}  // namespace ks
