#pragma once
// Column converters: lists, sets and maps as compact JSON text; damaged text falls back to the
// empty value with one warning line ("Discarded damaged <label> and restored defaults: ...").
// JSON object columns go through storage::JsonMapConverter.
#include "records.h"
#include "sql.h"
#include "verdane/common/storage/preferences.h"
#include <QStringList>

namespace ks::db::conv {

QString stringListToSql(const QStringList& v);
QStringList stringListFromSql(const QString& text);
QString stringSetToSql(const OrderedSet<QString>& v);
OrderedSet<QString> stringSetFromSql(const QString& text);
QString stringMapToSql(const OrderedMap<QString, QString>& v);
OrderedMap<QString, QString> stringMapFromSql(const QString& text);
SqlValue subscriptionInfoToSql(const std::optional<SubscriptionInfo>& v);
std::optional<SubscriptionInfo> subscriptionInfoFromSql(const std::optional<QString>& text);

// Date-times as whole seconds since the epoch, read back as local time.
SqlValue dateToSql(const std::optional<QDateTime>& v);
std::optional<QDateTime> dateFromSql(const std::optional<int64_t>& seconds);

}  // namespace ks::db::conv
