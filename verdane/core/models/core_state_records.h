#pragma once
// The core's answers about its proxies, providers and memory.
#include "platform/base/ordered.h"
#include "platform/base/record.h"
#include "verdane/models/app/group_view.h"
#include "verdane/models/app/profile.h"
#include <QDateTime>

namespace ks::core {

// The same record the group builder takes.
using ::ks::ProxiesData;

// Reads the core's capitalised keys ("Upload", "Download", "Total", "Expire").
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& value);

struct ExternalProvider {
  QString name;
  QString type;
  std::optional<QString> path;
  int64_t count = 0;
  std::optional<SubscriptionInfo> subscriptionInfo;
  QString vehicleType;
  QDateTime updateAt;
  KS_RECORD(ExternalProvider, KS_F(name), KS_F(type), KS_F(path), KS_F(count),
            KS_F(subscriptionInfo).key("subscription-info"), KS_F(vehicleType).key("vehicle-type"),
            KS_F(updateAt).key("update-at"))
  static ExternalProvider ksReadJson(const Json& j);
  QString updatingKey() const { return QStringLiteral("provider_") + name; }
};

struct CoreMemoryStats {
  int64_t rss = 0;
  int64_t heapInuse = 0;
  int64_t heapIdle = 0;
  int64_t stackInuse = 0;
  int64_t runtimeOther = 0;
  KS_RECORD(CoreMemoryStats, KS_F(rss), KS_F(heapInuse).key("heap-inuse"), KS_F(heapIdle).key("heap-idle"),
            KS_F(stackInuse).key("stack-inuse"), KS_F(runtimeOther).key("runtime-other"))
  static CoreMemoryStats ksReadJson(const Json& j);
};

// A connection id that the core may send as a number or as a text.
std::optional<QString> connectionIdOf(const Json& value);

}  // namespace ks::core
