#pragma once
// What the account panel says about the signed-in user: subscription, user, tickets.
#include "platform/base/record.h"

namespace ks {

struct SubscriptionPlan {
  int64_t id = 0;
  QString name;
  std::optional<int64_t> monthPrice;
  static SubscriptionPlan ksReadJson(const Json& j);
  // id 0, the localized unknown-plan name, no price.
  static SubscriptionPlan empty();
  KS_RECORD(SubscriptionPlan, KS_F(id), KS_F(name), KS_F(monthPrice).key("month_price"))
};

struct SubscribeInfo {
  std::optional<int64_t> expiredAt;
  int64_t u = 0;
  int64_t d = 0;
  int64_t transferEnable = 0;
  SubscriptionPlan plan;
  std::optional<QString> subscribeUrl;
  std::optional<int64_t> resetDay;
  std::optional<int64_t> deviceLimit;
  std::optional<int64_t> aliveIp;
  bool allowNewPeriod = false;

  // Tolerant; the only strict field is "subscribe_url" (text or null).
  static SubscribeInfo ksReadJson(const Json& j);
  static SubscribeInfo empty();
  bool isExpired() const;
  int64_t remainingTraffic() const { return transferEnable - u - d; }
  bool isTrafficExhausted() const { return transferEnable > 0 && u + d >= transferEnable; }
  bool isLowOrExhaustedTraffic() const;
  double usagePercentage() const;
  // Each given value replaces its field; the others are kept.
  SubscribeInfo copyWith(std::optional<int64_t> u = std::nullopt, std::optional<int64_t> d = std::nullopt,
                         std::optional<SubscriptionPlan> plan = std::nullopt,
                         std::optional<bool> allowNewPeriod = std::nullopt) const;

  KS_RECORD(SubscribeInfo, KS_F(expiredAt).key("expired_at"), KS_F(u), KS_F(d), KS_F(transferEnable).key("transfer_enable"),
            KS_F(plan), KS_F(subscribeUrl).key("subscribe_url"), KS_F(resetDay).key("reset_day"),
            KS_F(deviceLimit).key("device_limit"), KS_F(aliveIp).key("alive_ip"),
            KS_F(allowNewPeriod).key("allow_new_period"))
};

struct SubscribeResponse {
  SubscribeInfo data;
  // A map under "data" is read; anything else gives the empty subscription.
  static SubscribeResponse ksReadJson(const Json& j);
  KS_RECORD(SubscribeResponse, KS_F(data))
};

struct UserInfo {
  QString email;
  QString uuid;
  int64_t balance = 0;
  int64_t commissionBalance = 0;
  static UserInfo ksReadJson(const Json& j);
  KS_RECORD(UserInfo, KS_F(email), KS_F(uuid), KS_F(balance), KS_F(commissionBalance).key("commission_balance"))
};

// One panel flavour keeps the e-mail among the sign-in methods.
QString resolveUserEmailFromPanelJson(const Json& map);

struct UserInfoResponse {
  UserInfo data;
  // A map under "data" is read; anything else gives the empty user.
  static UserInfoResponse ksReadJson(const Json& j);
  KS_RECORD(UserInfoResponse, KS_F(data))
};

struct TicketMessage {
  int64_t id = 0;
  int64_t userId = 0;
  int64_t ticketId = 0;
  QString message;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  bool isMe = false;
  // Strict about types: numbers or null, a text or null, a truth value or null.
  static TicketMessage ksReadJson(const Json& j);
  KS_RECORD(TicketMessage, KS_F(id), KS_F(userId).key("user_id"), KS_F(ticketId).key("ticket_id"), KS_F(message),
            KS_F(createdAt).key("created_at"), KS_F(updatedAt).key("updated_at"), KS_F(isMe).key("is_me"))
};

struct Ticket {
  int64_t id = 0;
  int64_t userId = 0;
  QString subject;
  int64_t level = 0;
  int64_t status = 0;
  int64_t replyStatus = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<QList<TicketMessage>> messages;
  static Ticket ksReadJson(const Json& j);
  QString statusText() const;
  QString levelText() const;
  KS_RECORD(Ticket, KS_F(id), KS_F(userId).key("user_id"), KS_F(subject), KS_F(level), KS_F(status),
            KS_F(replyStatus).key("reply_status"), KS_F(createdAt).key("created_at"),
            KS_F(updatedAt).key("updated_at"), KS_F(messages).key("message"))
};

}  // namespace ks
