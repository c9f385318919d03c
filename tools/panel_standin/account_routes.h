#pragma once
// The stand-in panel's account side in both dialects: invite codes (up to ten, created on
// request), commission records, the withdrawal settings, withdrawal and transfer (both take the
// commission), gift cards (each redeemed once into the balance) and the traffic log. Keeps its
// codes and records in memory; the balance and the commission are the panel's, lent per call.
#include "tools/panel_standin/http_server.h"

#include <QList>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace panelstandin {

class AccountRoutes {
 public:
  struct Wallet {
    int64_t& balance;
    int64_t& commission;
  };
  AccountRoutes();
  // A signed-in route under "/api/v1" (path after it); none for a path served elsewhere.
  std::optional<HttpResponse> v2board(const QString& path, const nlohmann::ordered_json& params, Wallet wallet);
  // A signed-in route under "/v1/"; none for a path served elsewhere.
  std::optional<HttpResponse> ppanel(const QString& path, const nlohmann::ordered_json& params, Wallet wallet);

  static constexpr int kMaxCodes = 10;
  static constexpr int64_t kGiftCardValue = 1000;

 private:
  struct Code {
    int64_t id = 0;
    QString code;
    int64_t createdAt = 0;
  };
  struct Commission {
    int64_t id = 0;
    QString tradeNo;
    int64_t orderAmount = 0, getAmount = 0, createdAt = 0;
  };
  nlohmann::ordered_json trafficRows(bool ppanel) const;
  QList<Code> codes_;
  QList<Commission> commission_;
  QSet<QString> redeemed_;
  QStringList withdrawMethods_{QStringLiteral("alipay"), QStringLiteral("USDT")};
  int counter_ = 0;
};

}  // namespace panelstandin
