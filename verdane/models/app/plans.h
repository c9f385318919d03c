#pragma once
// The operator's plans as the account panel sends them. Plans have no value equality:
// records that hold one compare it by identity.
#include "platform/base/record.h"
#include <memory>
#include <optional>

namespace ks {

struct Plan {
  int64_t id = 0;
  int64_t groupId = 0;
  std::optional<int64_t> transferEnable;
  std::optional<int64_t> deviceLimit;
  QString name;
  std::optional<int64_t> speedLimit;
  int64_t show = 0;
  std::optional<int64_t> sort;
  int64_t renew = 0;
  std::optional<QString> content;
  std::optional<int64_t> monthPrice;
  std::optional<int64_t> quarterPrice;
  std::optional<int64_t> halfYearPrice;
  std::optional<int64_t> yearPrice;
  std::optional<int64_t> twoYearPrice;
  std::optional<int64_t> threeYearPrice;
  std::optional<int64_t> onetimePrice;
  std::optional<int64_t> resetPrice;
  std::optional<int64_t> resetTrafficMethod;
  std::optional<int64_t> capacityLimit;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;

  // Fails (FormatError) on a missing/non-text "name" or a non-text "content".
  static Plan fromJson(const Json& j);
  Json toJson() const;

  // Identity semantics.
  friend bool operator==(const Plan& a, const Plan& b) { return &a == &b; }
  size_t hashCode() const { return std::hash<const void*>{}(this); }
  QString toString() const { return QStringLiteral("Instance of 'Plan'"); }

  // Readers of plan numbers.
  static std::optional<int64_t> safeIntFromJson(const Json& v);
  static int64_t safeIntFromJsonRequired(const Json& v);
  static int64_t boolToInt(const Json& v);
};

using PlanPtr = std::shared_ptr<const Plan>;

struct PlanResponse {
  QList<PlanPtr> data;
  // "data" must be a list of objects; one failing plan fails the list.
  static PlanResponse fromJson(const Json& j);
  Json toJson() const;
};

struct PlanBillingOption {
  int64_t quantity = 1;
  QString unitTime = QStringLiteral("Month");
  int64_t price = 0;
  std::optional<int64_t> listPrice;
  int64_t months = 1;
  QString type;
  std::optional<double> tierDiscountOffPercent;
  static PlanBillingOption fromJson(const Json& j);
};

struct PlanDetail {
  int64_t id = 0;
  int64_t transferEnable = 0;
  std::optional<int64_t> deviceLimit;
  QString name;
  std::optional<int64_t> speedLimit;
  int64_t show = 0;
  std::optional<QString> content;
  std::optional<int64_t> monthPrice;
  std::optional<int64_t> quarterPrice;
  std::optional<int64_t> halfYearPrice;
  std::optional<int64_t> yearPrice;
  std::optional<int64_t> twoYearPrice;
  std::optional<int64_t> threeYearPrice;
  std::optional<int64_t> onetimePrice;
  std::optional<int64_t> resetPrice;
  std::optional<QString> resetTrafficMethod;
  std::optional<int64_t> capacityLimit;
  std::optional<int64_t> unitPrice;
  std::optional<QString> unitTime;
  std::optional<QList<PlanBillingOption>> billingOptions;
  // Never fails: anything unreadable gives the empty fallback detail.
  static PlanDetail fromJson(const Json& j);
};

}  // namespace ks
