#pragma once
// The invitation programme: invite codes with their statistics, and commission pages.
#include "platform/base/record.h"

namespace ks {

struct InviteCode {
  int64_t id = 0;
  int64_t userId = 0;
  QString code;
  int64_t status = 0;
  int64_t pv = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  static InviteCode ksReadJson(const Json& j);
  KS_RECORD(InviteCode, KS_F(id), KS_F(userId).key("user_id"), KS_F(code), KS_F(status), KS_F(pv),
            KS_F(createdAt).key("created_at"), KS_F(updatedAt).key("updated_at"))
};

// stat: invited users, total commission, pending commission, commission rate (percent).
struct InviteCodeResponse {
  QList<InviteCode> codes;
  QList<int64_t> stat;
  static InviteCodeResponse ksReadJson(const Json& j);
  KS_RECORD(InviteCodeResponse, KS_F(codes), KS_F(stat))
};

struct CommissionRecord {
  int64_t id = 0;
  QString tradeNo;
  int64_t orderAmount = 0;
  int64_t getAmount = 0;
  int64_t createdAt = 0;
  static CommissionRecord ksReadJson(const Json& j);
  KS_RECORD(CommissionRecord, KS_F(id), KS_F(tradeNo).key("trade_no"), KS_F(orderAmount).key("order_amount"),
            KS_F(getAmount).key("get_amount"), KS_F(createdAt).key("created_at"))
};

struct CommissionRecordsResponse {
  QList<CommissionRecord> data;
  int64_t total = 0;
  static CommissionRecordsResponse ksReadJson(const Json& j);
  KS_RECORD(CommissionRecordsResponse, KS_F(data), KS_F(total))
};

}  // namespace ks
