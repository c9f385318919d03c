#include "knowledge.h"
#include "panel_values.h"
#include <QDate>
#include <QDateTime>

namespace ks {

using panel::at;

static QString textReading(const Json& v) { return panel::textFormOrEmpty(v); }
using panel::optJson;

KnowledgeItem KnowledgeItem::fromJson(const Json& j) {
  KnowledgeItem k;
  k.id = panel::safeParseIntRequired(at(j, "id"));
  k.category = textReading(at(j, "category"));
  k.title = textReading(at(j, "title"));
  k.updatedAt = panel::safeParseInt(at(j, "updated_at"));
  return k;
}

Json KnowledgeItem::toJson() const {
  return Json{{"id", id}, {"category", category.toStdString()}, {"title", title.toStdString()}, {"updated_at", optJson(updatedAt)}};
}

Json KnowledgeListResponse::toJson() const {
  Json map = Json::object();
  for (const auto& [category, items] : data) {
    Json list = Json::array();
    for (const auto& i : items) list.push_back(i.toJson());
    map[category.toStdString()] = list;
  }
  return Json{{"data", map}};
}

KnowledgeDetail KnowledgeDetail::fromJson(const Json& j) {
  KnowledgeDetail k;
  k.id = panel::safeParseIntRequired(at(j, "id"));
  k.language = textReading(at(j, "language"));
  k.category = textReading(at(j, "category"));
  k.title = textReading(at(j, "title"));
  k.body = textReading(at(j, "body"));
  k.sort = panel::safeParseInt(at(j, "sort"));
  k.show = panel::safeParseInt(at(j, "show"));
  k.createdAt = panel::safeParseInt(at(j, "created_at"));
  k.updatedAt = panel::safeParseInt(at(j, "updated_at"));
  return k;
}

Json KnowledgeDetail::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["language"] = language.toStdString();
  j["category"] = category.toStdString();
  j["title"] = title.toStdString();
  j["body"] = body.toStdString();
  j["sort"] = optJson(sort);
  j["show"] = optJson(show);
  j["created_at"] = optJson(createdAt);
  j["updated_at"] = optJson(updatedAt);
  return j;
}

KnowledgeDetailResponse KnowledgeDetailResponse::fromJson(const Json& j) {
  const Json& data = at(j, "data");
  if (!data.is_object()) throw FormatError(QStringLiteral("KnowledgeDetailResponse.data: expected a map, found ") + jsonKind(data));
  return KnowledgeDetailResponse{KnowledgeDetail::fromJson(data)};
}

Json KnowledgeDetailResponse::toJson() const { return Json{{"data", data.toJson()}}; }

static std::optional<int64_t> tlInt(const Json& v) {
  if (v.is_boolean()) return std::nullopt;
  // A text counts only as an integer text: "12.5" is not a number of bytes or seconds here.
  if (v.is_string()) return panel::parseIntText(toQ(v.get_ref<const std::string&>()).trimmed());
  return panel::safeParseInt(v);
}

// Local midnight of a "yyyy-mm-dd..." text in milliseconds; out-of-range months and days
// roll over as calendar arithmetic does.
static std::optional<int64_t> midnightFromDateText(const QString& text) {
  if (text.size() < 10) return std::nullopt;
  QString day = text.section(QLatin1Char('T'), 0, 0);
  const QStringList parts = day.split(QLatin1Char('-'));
  if (parts.size() != 3) return std::nullopt;
  auto y = panel::parseIntText(parts[0]);
  auto m = panel::parseIntText(parts[1]);
  auto d = panel::parseIntText(parts[2]);
  if (!y || !m || !d) return std::nullopt;
  // Normalise month first (month 13 is January of the next year), then add the days.
  int64_t months = *y * 12 + (*m - 1);
  int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  int month = int(months - year * 12) + 1;
  QDate date(int(year), month, 1);
  if (!date.isValid()) return std::nullopt;
  date = date.addDays(*d - 1);
  if (!date.isValid()) return std::nullopt;
  return QDateTime(date, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

TrafficLog TrafficLog::ksReadJson(const Json& j) {
  TrafficLog t;
  std::optional<int64_t> time = tlInt(panel::firstOf(j, {"record_at", "timestamp"}));
  if ((!time || *time == 0)) {
    const Json& date = at(j, "date");
    if (!date.is_null()) {
      if (auto ms = midnightFromDateText(panel::textForm(date))) time = ms;
    }
  }
  const Json& rate = panel::firstOf(j, {"server_rate", "traffic_ratio"});
  t.serverRate = rate.is_null() ? QStringLiteral("1.0") : panel::textForm(rate);
  t.u = tlInt(panel::firstOf(j, {"u", "upload"})).value_or(0);
  t.d = tlInt(panel::firstOf(j, {"d", "download"})).value_or(0);
  t.recordAt = time.value_or(0);
  return t;
}

}  // namespace ks
