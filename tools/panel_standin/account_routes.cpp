#include "tools/panel_standin/account_routes.h"

#include <QDateTime>

namespace panelstandin {

namespace {

using Json = nlohmann::ordered_json;

std::string s(const QString& q) { return q.toStdString(); }
QByteArray dump(const Json& j) { return QByteArray::fromStdString(j.dump()); }
int64_t nowSec() { return QDateTime::currentSecsSinceEpoch(); }

QString text(const Json& p, const char* key) {
  if (!p.contains(key)) return {};
  const Json& v = p[key];
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_null()) return {};
  return QString::fromStdString(v.dump());
}
// A whole number the request sent as a number or as digits; none otherwise.
std::optional<int64_t> integer(const Json& p, const char* key) {
  if (!p.contains(key)) return std::nullopt;
  if (p[key].is_number_integer()) return p[key].get<int64_t>();
  bool ok = false;
  const int64_t v = text(p, key).toLongLong(&ok);
  return ok ? std::optional<int64_t>(v) : std::nullopt;
}

HttpResponse v2ok(const Json& data) { return HttpResponse::json(200, dump(Json{{"data", data}})); }
HttpResponse v2fail(int status, const char* message) { return HttpResponse::json(status, dump(Json{{"message", message}})); }
HttpResponse ppok(const Json& data) { return HttpResponse::json(200, dump(Json{{"code", 200}, {"msg", "success"}, {"data", data}})); }
HttpResponse ppfail(int code, const char* message) {
  return HttpResponse::json(200, dump(Json{{"code", code}, {"msg", message}, {"data", nullptr}}));
}

}  // namespace

AccountRoutes::AccountRoutes() {
  codes_.append(Code{1, QStringLiteral("ABCD1234"), 1700000000});
  commission_.append(Commission{1, QStringLiteral("20240001"), 1000, 100, 1700000000});
  counter_ = 1;
}

Json AccountRoutes::trafficRows(bool ppanel) const {
  Json rows = Json::array();
  const int64_t day = 86400;
  const int64_t today = nowSec() / day * day;
  for (int i = 1; i <= 3; ++i) {
    const int64_t up = 1024LL * 1024 * 3 * i, down = 1024LL * 1024 * 40 * i;
    if (ppanel)
      rows.push_back(Json{{"upload", up}, {"download", down},
                          {"date", s(QDateTime::fromSecsSinceEpoch(today - i * day).toUTC().date().toString(Qt::ISODate))}});
    else
      rows.push_back(Json{{"u", up}, {"d", down}, {"record_at", today - i * day}, {"server_rate", i == 2 ? "1.50" : "1.00"}});
  }
  return rows;
}

std::optional<HttpResponse> AccountRoutes::v2board(const QString& path, const Json& p, Wallet wallet) {
  if (path == QLatin1String("/user/invite/save")) {
    if (codes_.size() >= kMaxCodes) return v2fail(500, "最多可以创建10个邀请码");
    ++counter_;
    codes_.append(Code{counter_, QStringLiteral("INV%1").arg(counter_, 5, 10, QLatin1Char('0')), nowSec()});
    return v2ok(true);
  }
  if (path == QLatin1String("/user/invite/fetch")) {
    Json codes = Json::array();
    for (const Code& c : codes_)
      codes.push_back(Json{{"id", c.id}, {"user_id", 1}, {"code", s(c.code)}, {"pv", 3}, {"status", 0},
                           {"created_at", c.createdAt}, {"updated_at", c.createdAt}});
    int64_t total = 0;
    for (const Commission& c : commission_) total += c.getAmount;
    // Invited users, total commission, pending commission, rate, available commission.
    return v2ok(Json{{"codes", codes}, {"stat", Json::array({2, total, 0, 10, wallet.commission})}});
  }
  if (path == QLatin1String("/user/invite/details")) {
    Json rows = Json::array();
    for (const Commission& c : commission_)
      rows.push_back(Json{{"id", c.id}, {"order_amount", c.orderAmount}, {"get_amount", c.getAmount},
                          {"created_at", c.createdAt}, {"trade_no", s(c.tradeNo)}});
    return HttpResponse::json(200, dump(Json{{"data", rows}, {"total", rows.size()}}));
  }
  if (path == QLatin1String("/user/comm/config")) {
    Json methods = Json::array();
    for (const QString& m : withdrawMethods_) methods.push_back(s(m));
    return v2ok(Json{{"is_telegram", 0}, {"telegram_discuss_link", nullptr}, {"stripe_pk", nullptr}, {"withdraw_methods", methods},
                     {"withdraw_close", 0}, {"currency", "USD"}, {"currency_symbol", "$"}, {"commission_distribution_enable", 0}});
  }
  if (path == QLatin1String("/user/ticket/withdraw")) {
    if (text(p, "withdraw_account").trimmed().isEmpty()) return v2fail(422, "The withdraw account field is required.");
    if (!withdrawMethods_.contains(text(p, "withdraw_method"))) return v2fail(500, "不支持的提现方式");
    if (wallet.commission <= 0) return v2fail(500, "当前佣金余额不足");
    wallet.commission = 0;  // the whole commission goes into the request
    return v2ok(true);
  }
  if (path == QLatin1String("/user/transfer")) {
    const std::optional<int64_t> amount = integer(p, "transfer_amount");
    if (!amount || *amount <= 0) return v2fail(422, "The transfer amount field is required.");
    if (*amount > wallet.commission) return v2fail(500, "推广佣金余额不足");
    wallet.commission -= *amount;
    wallet.balance += *amount;
    return v2ok(true);
  }
  if (path == QLatin1String("/user/redeemgiftcard") || path == QLatin1String("/user/gift-card/redeem")) {
    const bool xboard = path.endsWith(QLatin1String("redeem"));
    const QString code = text(p, xboard ? "code" : "giftcard").trimmed();
    const bool ok = code.startsWith(QLatin1String("GIFT")) && !redeemed_.contains(code);
    if (ok) {
      redeemed_.insert(code);
      wallet.balance += kGiftCardValue;
    }
    if (xboard)
      return HttpResponse::json(200, ok ? R"({"status":"success","data":true})" : R"({"status":"fail","message":"Invalid gift card"})");
    return ok ? v2ok(true) : v2fail(500, "Invalid gift card");
  }
  if (path == QLatin1String("/user/stat/getTrafficLog")) return v2ok(trafficRows(false));
  return std::nullopt;
}

std::optional<HttpResponse> AccountRoutes::ppanel(const QString& path, const Json& p, Wallet wallet) {
  if (path == QLatin1String("public/user/affiliate/count")) {
    int64_t total = 0;
    for (const Commission& c : commission_) total += c.getAmount;
    return ppok(Json{{"registers", 2}, {"total_commission", total}});
  }
  if (path == QLatin1String("public/user/commission_log")) {
    Json rows = Json::array();
    for (const Commission& c : commission_)
      rows.push_back(Json{{"id", c.id}, {"user_id", 1}, {"order_no", s(c.tradeNo)}, {"amount", c.getAmount},
                          {"order_amount", c.orderAmount}, {"created_at", c.createdAt * 1000}});
    return ppok(Json{{"list", rows}, {"total", rows.size()}});
  }
  if (path == QLatin1String("public/user/commission_withdraw")) {
    if (p.contains("amount") && !p["amount"].is_number_integer()) return ppfail(400, "Param Error: amounts must be integers");
    const int64_t amount = p.value("amount", int64_t(0));
    if (amount <= 0 || amount > wallet.commission) return ppfail(400, "insufficient commission");
    wallet.commission -= amount;
    if (text(p, "content") == QLatin1String("transfer_to_balance")) wallet.balance += amount;
    return ppok(nullptr);
  }
  if (path == QLatin1String("public/user/redeemgiftcard") || path == QLatin1String("public/user/gift-card/redeem")) {
    const QString code = (p.contains("code") ? text(p, "code") : text(p, "giftcard")).trimmed();
    if (!code.startsWith(QLatin1String("GIFT")) || redeemed_.contains(code)) return ppfail(400, "Invalid gift card");
    redeemed_.insert(code);
    wallet.balance += kGiftCardValue;
    return ppok(nullptr);
  }
  if (path == QLatin1String("public/user/traffic_stats")) return ppok(Json{{"list", trafficRows(true)}});
  return std::nullopt;
}

}  // namespace panelstandin
