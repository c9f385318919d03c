#pragma once
// Knowledge base articles and the daily traffic log.
#include "platform/base/record.h"

namespace ks {

// Knowledge records have no value semantics of their own.
struct KnowledgeItem {
  int64_t id = 0;
  QString category;
  QString title;
  std::optional<int64_t> updatedAt;
  static KnowledgeItem fromJson(const Json& j);
  Json toJson() const;
};

struct KnowledgeListResponse {
  OrderedMap<QString, QList<KnowledgeItem>> data;
  Json toJson() const;
};

struct KnowledgeDetail {
  int64_t id = 0;
  QString language;
  QString category;
  QString title;
  QString body;
  std::optional<int64_t> sort;
  std::optional<int64_t> show;
  std::optional<int64_t> createdAt;
  std::optional<int64_t> updatedAt;
  static KnowledgeDetail fromJson(const Json& j);
  Json toJson() const;
};

struct KnowledgeDetailResponse {
  KnowledgeDetail data;
  // "data" must be an object.
  static KnowledgeDetailResponse fromJson(const Json& j);
  Json toJson() const;
};

// The traffic of one day. recordAt: Unix seconds as sent, or milliseconds of local
// midnight when taken from a date text; 0 when neither is usable.
struct TrafficLog {
  int64_t u = 0;
  int64_t d = 0;
  int64_t recordAt = 0;
  QString serverRate = QStringLiteral("1.0");
  static TrafficLog ksReadJson(const Json& j);
  KS_RECORD(TrafficLog, KS_F(u), KS_F(d), KS_F(recordAt), KS_F(serverRate))
};

}  // namespace ks
