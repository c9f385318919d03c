/*
 * Reads the account panel's JSON into subscription, user and ticket records and works out expiry
 * and traffic use from a subscription. Subscription and user data is read leniently: numbers may
 * come as text, and a missing value becomes zero, empty or none. Tickets are read strictly, and a
 * value of the wrong type throws. The response readers unwrap the "data" member and hand it to the
 * record readers.
 */
#include "account.h"
#include "orders.h"
#include "panel_values.h"
#include <QDateTime>
#include <cmath>

namespace ks {

using panel::at;

// none; integer; fraction truncated; trimmed text: empty -> none, else its integer or none.
static std::optional<int64_t> jsonInt(const Json& v) {
  // Text is handled apart from the other kinds so that blanks don't matter: " 42 " gives 42 and "
  // " gives none.
  if (v.is_string()) {
    QString s = toQ(v.get_ref<const std::string&>()).trimmed();
    if (s.isEmpty()) return std::nullopt;
    return panel::parseIntText(s);
  }
  return panel::safeParseInt(v);
}

// Accepts the several forms a flag may arrive in. Any number but 0 is true; text is true only for
// "1", "true" or "yes" in any case, so " Yes " is true but "2" and "on" are false. Null, lists and
// maps are false.
static bool coerceAllowNewPeriod(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    QString s = toQ(v.get_ref<const std::string&>()).trimmed().toLower();
    return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("yes");
  }
  return false;
}

// Null is caught first, so it gives an empty string and not a text form of null.
static QString trimmedTextForm(const Json& v) { return v.is_null() ? QString() : panel::textForm(v).trimmed(); }

SubscriptionPlan SubscriptionPlan::ksReadJson(const Json& j) {
  SubscriptionPlan p;
  p.id = jsonInt(at(j, "id")).value_or(0);
  const Json& name = at(j, "name");
  p.name = name.is_null() ? QString() : panel::textForm(name);
  p.monthPrice = jsonInt(at(j, "month_price"));
  return p;
}

SubscriptionPlan SubscriptionPlan::empty() { return SubscriptionPlan{0, unknownPlanNameText(), std::nullopt}; }

SubscribeInfo SubscribeInfo::ksReadJson(const Json& j) {
  SubscribeInfo s;
  const Json& plan = at(j, "plan");
  // A missing plan, or one that isn't a map, becomes the placeholder plan, so `plan` can always be
  // shown.
  s.plan = plan.is_object() ? SubscriptionPlan::ksReadJson(plan) : SubscriptionPlan::empty();
  if (j.is_object() && j.contains("device_limit")) s.deviceLimit = jsonInt(at(j, "device_limit"));
  if (j.is_object() && j.contains("alive_ip")) s.aliveIp = jsonInt(at(j, "alive_ip"));
  auto expired = jsonInt(at(j, "expired_at"));
  // Zero and negative times are left unset, and `isExpired` treats an unset time as no expiry.
  if (expired && *expired >= 1) s.expiredAt = expired;
  s.u = jsonInt(at(j, "u")).value_or(0);
  s.d = jsonInt(at(j, "d")).value_or(0);
  s.transferEnable = jsonInt(at(j, "transfer_enable")).value_or(0);
  const Json& url = at(j, "subscribe_url");
  if (!url.is_null()) {
    // The one value here that isn't coerced: a number or a map under this key throws and the whole
    // subscription fails to read.
    if (!url.is_string()) throw FormatError(QStringLiteral("subscribe_url: expected text, found ") + jsonKind(url));
    s.subscribeUrl = toQ(url.get_ref<const std::string&>());
  }
  s.resetDay = jsonInt(at(j, "reset_day"));
  s.allowNewPeriod = coerceAllowNewPeriod(at(j, "allow_new_period"));
  return s;
}

SubscribeInfo SubscribeInfo::empty() {
  SubscribeInfo s;
  s.plan = SubscriptionPlan::empty();
  return s;
}

bool SubscribeInfo::isExpired() const {
  // No expiry time means the subscription never expires; the zero test covers records that weren't
  // filled by `ksReadJson`.
  if (!expiredAt || *expiredAt == 0) return false;
  // Both sides are in milliseconds, and the comparison is strict: at the exact expiry moment it
  // hasn't expired yet.
  return panel::unixEpochToMillis(*expiredAt) < QDateTime::currentMSecsSinceEpoch();
}

bool SubscribeInfo::isLowOrExhaustedTraffic() const {
  // Without a positive quota nothing can run low, and the division below is never reached with
  // zero.
  if (transferEnable <= 0) return false;
  // The limit is inclusive: with a quota of 100 and 90 used, 10 / 100 = 0.1 counts as low, while
  // 89 used gives 0.11 and doesn't.
  return isTrafficExhausted() || double(remainingTraffic()) / double(transferEnable) <= 0.1;
}

double SubscribeInfo::usagePercentage() const {
  // A zero quota gives 0 instead of a division by zero. The result isn't capped: 120 used of 100
  // gives about 120.
  if (transferEnable == 0) return 0.0;
  return double(u + d) / double(transferEnable) * 100.0;
}

SubscribeInfo SubscribeInfo::copyWith(std::optional<int64_t> nu, std::optional<int64_t> nd,
                                      std::optional<SubscriptionPlan> nplan, std::optional<bool> nallow) const {
  SubscribeInfo s = *this;
  if (nu) s.u = *nu;
  if (nd) s.d = *nd;
  if (nplan) s.plan = *nplan;
  if (nallow) s.allowNewPeriod = *nallow;
  return s;
}

SubscribeResponse SubscribeResponse::ksReadJson(const Json& j) {
  const Json& data = at(j, "data");
  return SubscribeResponse{data.is_object() ? SubscribeInfo::ksReadJson(data) : SubscribeInfo::empty()};
}

// Tries the sources from best to weakest: an "email" containing '@', a mail-like sign-in method,
// any sign-in identifier, an "identifier" containing '@', and last the "email" text as it came,
// which may be empty.
QString resolveUserEmailFromPanelJson(const Json& map) {
  const QString email = trimmedTextForm(at(map, "email"));
  if (!email.isEmpty() && email.contains('@')) return email;
  const Json& methods = panel::firstOf(map, {"auth_methods", "authMethods"});
  if (methods.is_array()) {
    for (const auto& m : methods) {
      if (!m.is_object()) continue;
      const QString type = trimmedTextForm(at(m, "auth_type")).toLower();
      const QString id = trimmedTextForm(at(m, "auth_identifier"));
      if (id.isEmpty()) continue;
      if (type == QLatin1String("email") || type.contains(QLatin1String("mail")) || id.contains('@')) return id;
    }
    // A second pass, so that order in the list doesn't matter: with a phone entry before an e-mail
    // entry the first pass still returns the e-mail, and the phone entry is used only when no
    // mail-like one exists.
    for (const auto& m : methods) {
      if (!m.is_object()) continue;
      const QString id = trimmedTextForm(at(m, "auth_identifier"));
      if (!id.isEmpty()) return id;
    }
  }
  const QString identifier = trimmedTextForm(at(map, "identifier"));
  if (identifier.contains('@')) return identifier;
  return email;
}

UserInfo UserInfo::ksReadJson(const Json& j) {
  UserInfo u;
  u.email = trimmedTextForm(at(j, "email"));
  // Only an empty "email" is looked up elsewhere; a text without '@' is kept as it is.
  if (u.email.isEmpty()) u.email = resolveUserEmailFromPanelJson(j);
  u.uuid = trimmedTextForm(at(j, "uuid"));
  u.balance = jsonInt(at(j, "balance")).value_or(0);
  u.commissionBalance = jsonInt(panel::firstOf(j, {"commission_balance", "commissionBalance", "commission"})).value_or(0);
  return u;
}

UserInfoResponse UserInfoResponse::ksReadJson(const Json& j) {
  // The user is under "data"; a reply without a user map is read as the user itself.
  if (!j.is_object()) return UserInfoResponse{UserInfo{}};
  const Json& data = at(j, "data");
  return UserInfoResponse{UserInfo::ksReadJson(data.is_object() ? data : j)};
}

// Tickets are strict about types: a number (truncated) or null, a text or null.
static int64_t numberOrNull(const Json& j, const char* key) { return panel::strictNumberAt(j, key); }
// Null becomes an empty string, so the two can't be told apart afterwards.
static QString textOrNull(const Json& j, const char* key) { return panel::strictTextAt(j, key).value_or(QString()); }

TicketMessage TicketMessage::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  TicketMessage m;
  m.id = numberOrNull(j, "id");
  m.userId = numberOrNull(j, "user_id");
  m.ticketId = numberOrNull(j, "ticket_id");
  m.message = textOrNull(j, "message");
  m.createdAt = numberOrNull(j, "created_at");
  m.updatedAt = numberOrNull(j, "updated_at");
  const Json& me = at(j, "is_me");
  // Stricter than `allow_new_period`: 1 or "true" throws here, and only null or an absent key
  // falls back to false.
  if (!me.is_null() && !me.is_boolean()) throw FormatError(QStringLiteral("is_me: expected a truth value, found ") + jsonKind(me));
  m.isMe = me.is_boolean() && me.get<bool>();
  return m;
}

Ticket Ticket::ksReadJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  Ticket t;
  t.id = numberOrNull(j, "id");
  t.userId = numberOrNull(j, "user_id");
  t.subject = textOrNull(j, "subject");
  t.level = numberOrNull(j, "level");
  t.status = numberOrNull(j, "status");
  t.replyStatus = numberOrNull(j, "reply_status");
  t.createdAt = numberOrNull(j, "created_at");
  t.updatedAt = numberOrNull(j, "updated_at");
  const Json& msgs = at(j, "message");
  // A null or absent "message" leaves the list unset, while an empty array gives a list that is
  // set but empty.
  if (!msgs.is_null()) {
    if (!msgs.is_array()) throw FormatError(QStringLiteral("message: expected a list, found ") + jsonKind(msgs));
    QList<TicketMessage> list;
    // One malformed message throws and fails the whole ticket; no partial list is returned.
    for (const auto& e : msgs) list.push_back(TicketMessage::ksReadJson(e));
    t.messages = list;
  }
  return t;
}

}  // namespace ks
