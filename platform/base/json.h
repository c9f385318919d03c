#pragma once
// JSON documents keep their key order: what the system writes is visible to peers and users.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ks {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }
inline QString toQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Compact text of a JSON value; invalid UTF-8 is replaced rather than thrown.
inline QString jsonText(const Json& j) {
  return toQ(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}
inline QByteArray jsonBytes(const Json& j) {
  auto s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}
// The deepest nesting of arrays and objects that parseJson accepts.
inline constexpr int kJsonMaxDepth = 512;
// Parses JSON text; throws ks::FormatError (errors.h) on bad input, also for nesting deeper
// than kJsonMaxDepth. Every reader of outside JSON goes through here.
Json parseJson(const QByteArray& text);
Json parseJson(std::string_view text);
// parseJson without the error: none for text it refuses.
std::optional<Json> tryParseJson(std::string_view text);

// Value equality of records: objects compare as maps (key order ignored, at every depth), arrays
// element by element; the hash agrees with it.
bool jsonEqualsUnordered(const Json& a, const Json& b);
size_t jsonHashUnordered(const Json& j);

}  // namespace ks
