#include "invite.h"
#include "panel_values.h"

namespace ks {

using panel::at;

static int64_t strictInt(const Json& j, const char* key) { return panel::strictNumberAt(j, key); }
static QString strictText(const Json& j, const char* key) { return panel::strictTextAt(j, key).value_or(QString()); }
static int64_t converter(const Json& j, const char* key) {
  const Json& v = at(j, key);
  return v.is_null() ? 0 : panel::boolToIntConverter(v);
}
template <class T>
static QList<T> objectList(const Json& v, const char* what) {
  if (!v.is_array()) throw FormatError(QStringLiteral("%1: expected a list, found %2").arg(QLatin1String(what), jsonKind(v)));
  QList<T> out;
  for (const auto& e : v) {
    if (!e.is_object()) throw FormatError(QStringLiteral("%1: expected a map, found %2").arg(QLatin1String(what), jsonKind(e)));
    out.push_back(T::ksReadJson(e));
  }
  return out;
}

InviteCode InviteCode::ksReadJson(const Json& j) {
  InviteCode c;
  c.id = strictInt(j, "id");
  c.userId = strictInt(j, "user_id");
  c.code = strictText(j, "code");
  c.status = converter(j, "status");
  c.pv = strictInt(j, "pv");
  c.createdAt = strictInt(j, "created_at");
  c.updatedAt = strictInt(j, "updated_at");
  return c;
}

InviteCodeResponse InviteCodeResponse::ksReadJson(const Json& j) {
  InviteCodeResponse r;
  r.codes = objectList<InviteCode>(at(j, "codes"), "codes");
  const Json& stat = at(j, "stat");
  if (!stat.is_array()) throw FormatError(QStringLiteral("stat: expected a list, found ") + jsonKind(stat));
  for (const auto& e : stat) {
    if (!e.is_number()) throw FormatError(QStringLiteral("stat: expected a number, found ") + jsonKind(e));
    r.stat.push_back(*panel::strictNumber(e));
  }
  return r;
}

CommissionRecord CommissionRecord::ksReadJson(const Json& j) {
  CommissionRecord c;
  c.id = converter(j, "id");
  c.tradeNo = strictText(j, "trade_no");
  c.orderAmount = converter(j, "order_amount");
  c.getAmount = converter(j, "get_amount");
  c.createdAt = converter(j, "created_at");
  return c;
}

CommissionRecordsResponse CommissionRecordsResponse::ksReadJson(const Json& j) {
  CommissionRecordsResponse r;
  r.data = objectList<CommissionRecord>(at(j, "data"), "data");
  r.total = converter(j, "total");
  return r;
}

}  // namespace ks
