#include "verdane/providers/account_services.h"
#include "verdane/common/account/shop_client.h"
#include "verdane/common/account/stats_client.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/account/support_client.h"
#include "verdane/common/panel/config_service.h"

namespace ks {

AccountServices::AccountServices(Parts parts)
    : secure_(parts.secure),
      plain_(parts.plain),
      checkAvailability_(parts.hooks.checkAvailability),
      clearLocalSession_(parts.reset.clearLocalSession),
      api_(std::make_unique<panel::ApiService>(*parts.transport, std::move(parts.hooks))),
      session_(std::make_unique<account::AccountSession>(*api_, parts.secure)),
      subscribe_(std::make_unique<account::SubscribeClient>(*api_)),
      support_(std::make_unique<account::SupportClient>(*api_)),
      shop_(std::make_unique<account::ShopClient>(*api_)),
      stats_(std::make_unique<account::StatsClient>(*api_, *subscribe_)),
      reset_(std::make_unique<account::SessionReset>(std::move(parts.reset))) {
  subscribe_->setSessionParts(nullptr, session_.get());
  session_->setAfterSignIn([this] { return subscribe_->prepareSubscribeSession(); });
}

void AccountServices::attachRemoteConfig(panel::ConfigService* config) {
  remoteConfig_ = config;
  subscribe_->setSessionParts(config, session_.get());
}

AccountServices::~AccountServices() = default;

bool AccountServices::signedIn() const { return session_->isLoggedIn(); }

QCoro::Task<> AccountServices::clearLocalPanelSession() {
  if (clearLocalSession_) {
    auto clearing = clearLocalSession_();
    co_await std::move(clearing);
  } else {
    session_->clearSavedToken();
  }
}

QCoro::Task<UserInfo> AccountServices::fetchUserInfo() {
  const UserInfoResponse reply = co_await subscribe_->fetchUserInfo();
  UserInfo info = reply.data;
  co_return info;
}

QCoro::Task<SubscribeInfo> AccountServices::fetchSubscribeInfo(bool forceRefresh) {
  // Unforced calls share the request in flight; a forced one asks again after it. A reply without
  // a subscribe URL is asked again a few times.
  auto fetching = subscribe_->fetchSubscribeInfoResolvingUrl(forceRefresh);
  const SubscribeResponse reply = co_await std::move(fetching);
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

QCoro::Task<> AccountServices::endExpiredSession(std::exception_ptr error) {
  auto handled = reset_->handle(std::move(error));
  (void)co_await std::move(handled);
}

SupportPanel* accountSupportPanel(sc::Ref ref) {
  return dynamic_cast<SupportPanel*>(ref.watch(accountPanelProvider));
}

QCoro::Task<QList<Ticket>> AccountServices::fetchTickets() { return support_->fetchTickets(); }
QCoro::Task<Ticket> AccountServices::fetchTicketDetail(int64_t id) { return support_->fetchTicketDetail(id); }
QCoro::Task<bool> AccountServices::createTicket(QString subject, int64_t level, QString message) {
  return support_->createTicket(std::move(subject), level, std::move(message));
}
QCoro::Task<bool> AccountServices::replyTicket(int64_t id, QString message) { return support_->replyTicket(id, std::move(message)); }
QCoro::Task<bool> AccountServices::closeTicket(int64_t id) { return support_->closeTicket(id); }
QCoro::Task<KnowledgeListResponse> AccountServices::fetchKnowledgeList(QString language) {
  return support_->fetchKnowledgeList(std::move(language));
}
QCoro::Task<KnowledgeDetailResponse> AccountServices::fetchKnowledgeDetail(int64_t id, QString language) {
  return support_->fetchKnowledgeDetail(id, std::move(language));
}
QCoro::Task<std::optional<MoreLinkConfig>> AccountServices::fetchMoreLinkConfig(QString source) {
  return api_->fetchMoreLinkConfig(std::move(source));
}

bool AccountServices::hasApiBase() const { return !api_->clientBaseUrl().isEmpty(); }

QCoro::Task<> AccountServices::awaitStartupSessionReady(qint64 timeoutMs) {
  auto wait = session_->awaitStartupSessionReady(timeoutMs);
  co_await std::move(wait);
}

QCoro::Task<std::optional<QList<int64_t>>> AccountServices::fetchUserStat() {
  auto fetch = stats_->fetchUserStat();
  std::optional<QList<int64_t>> counts = co_await std::move(fetch);
  co_return counts;
}

QCoro::Task<bool> AccountServices::refreshTokenOnAppStartup(bool force) {
  auto renew = session_->refreshTokenOnAppStartup(force);
  bool renewed = co_await std::move(renew);
  co_return renewed;
}

QCoro::Task<> AccountServices::reloadRemoteConfig() {
  if (!remoteConfig_) co_return;
  auto reload = remoteConfig_->ensureOssConfigLoaded(true);
  co_await std::move(reload);
}

QCoro::Task<RemoteConfig> AccountServices::fetchRemoteConfig() {
  if (!remoteConfig_) co_return RemoteConfig{};
  auto fetch = remoteConfig_->fetchConfig();
  RemoteConfig config = co_await std::move(fetch);
  co_return config;
}

QCoro::Task<bool> AccountServices::checkApiHost() {
  if (!checkAvailability_) co_return !api_->clientBaseUrl().isEmpty();
  auto check = checkAvailability_(true);
  bool up = co_await std::move(check);
  co_return up;
}

}  // namespace ks
