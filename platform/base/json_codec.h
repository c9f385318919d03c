#pragma once
// Strict JSON reading and writing of field values. A value of the wrong kind is a
// FormatError; records (record.h) give null/missing keys their defaults before this runs.
#include "enums.h"
#include "errors.h"
#include "json.h"
#include "ordered.h"
#include <QDateTime>
#include <QList>
#include <chrono>
#include <concepts>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace ks {

QString jsonKind(const Json& j);
[[noreturn]] void throwJsonKind(const char* expected, const Json& j);

// Integer reading accepts whole-valued reals (1.0): producers that write numbers as
// doubles mean the number.
int64_t jsonToInt64(const Json& j);
double jsonToReal(const Json& j);
// Lenient readers for peers that send numbers or flags as text ("12", "1.5", "true").
int64_t jsonToInt64Lenient(const Json& j, int64_t fallback = 0);
double jsonToRealLenient(const Json& j, double fallback = 0);
bool jsonToBoolLenient(const Json& j, bool fallback = false);
QString jsonToTextLenient(const Json& j, const QString& fallback = {});

template <class T, class Enable = void>
struct JsonCodec;

template <>
struct JsonCodec<QString> {
  static QString read(const Json& j) {
    if (!j.is_string()) throwJsonKind("text", j);
    return toQ(j.get_ref<const std::string&>());
  }
  static Json write(const QString& v) { return v.toStdString(); }
};

template <>
struct JsonCodec<bool> {
  static bool read(const Json& j) {
    if (!j.is_boolean()) throwJsonKind("a truth value", j);
    return j.get<bool>();
  }
  static Json write(bool v) { return v; }
};

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T read(const Json& j) { return T(jsonToInt64(j)); }
  static Json write(T v) { return v; }
};

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static T read(const Json& j) { return T(jsonToReal(j)); }
  static Json write(T v) {
    if (std::isnan(v) || std::isinf(v)) return nullptr;  // JSON has no such numbers
    return v;
  }
};

// Enumerations cross JSON as their wire texts.
template <class T>
struct JsonCodec<T, std::enable_if_t<DescribedEnum<T>>> {
  static T read(const Json& j) { return enumFromWire<T>(JsonCodec<QString>::read(j)); }
  static Json write(T v) { return enumWire(v).toStdString(); }
};

template <>
struct JsonCodec<Json> {
  static Json read(const Json& j) { return j; }
  static Json write(const Json& v) { return v; }
};

// Date-times as ISO 8601 text with milliseconds.
template <>
struct JsonCodec<QDateTime> {
  static QDateTime read(const Json& j);
  static Json write(const QDateTime& v);
};

// Durations as whole microseconds.
template <>
struct JsonCodec<std::chrono::microseconds> {
  static std::chrono::microseconds read(const Json& j) { return std::chrono::microseconds(jsonToInt64(j)); }
  static Json write(std::chrono::microseconds v) { return int64_t(v.count()); }
};

template <class T>
struct JsonCodec<std::optional<T>> {
  static std::optional<T> read(const Json& j) {
    if (j.is_null()) return std::nullopt;
    return JsonCodec<T>::read(j);
  }
  static Json write(const std::optional<T>& v) { return v ? JsonCodec<T>::write(*v) : Json(nullptr); }
};

template <class T>
struct JsonCodec<std::shared_ptr<T>> {
  using Plain = std::remove_const_t<T>;
  static std::shared_ptr<T> read(const Json& j) {
    if (j.is_null()) return nullptr;
    return std::make_shared<T>(JsonCodec<Plain>::read(j));
  }
  static Json write(const std::shared_ptr<T>& v) { return v ? JsonCodec<Plain>::write(*v) : Json(nullptr); }
};

// Plain (non-record) types that bring their own JSON: static T fromJson(const Json&) and
// Json toJson() const.
template <class T>
concept JsonSelfCoded = !requires { T::ksFields(); } && requires(const Json& j, const T& v) {
  { T::fromJson(j) } -> std::same_as<T>;
  { v.toJson() } -> std::convertible_to<Json>;
};
template <JsonSelfCoded T>
struct JsonCodec<T> {
  static T read(const Json& j) { return T::fromJson(j); }
  static Json write(const T& v) { return v.toJson(); }
};

template <class L, class T>
struct JsonListCodec {
  static L read(const Json& j) {
    if (!j.is_array()) throwJsonKind("a list", j);
    L out;
    out.reserve(decltype(out.size())(j.size()));
    size_t i = 0;
    for (const auto& e : j) {
      try {
        out.push_back(JsonCodec<T>::read(e));
      } catch (const FormatError& ex) {
        throw FormatError(QStringLiteral("[%1]: %2").arg(i).arg(ex.message()));
      }
      ++i;
    }
    return out;
  }
  static Json write(const L& v) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(JsonCodec<T>::write(e));
    return out;
  }
};
template <class T> struct JsonCodec<QList<T>> : JsonListCodec<QList<T>, T> {};
template <class T> struct JsonCodec<std::vector<T>> : JsonListCodec<std::vector<T>, T> {};

template <class T>
struct JsonCodec<OrderedSet<T>> {
  static OrderedSet<T> read(const Json& j) {
    auto items = JsonListCodec<std::vector<T>, T>::read(j);
    return OrderedSet<T>(items.begin(), items.end());
  }
  static Json write(const OrderedSet<T>& v) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(JsonCodec<T>::write(e));
    return out;
  }
};

// Maps with text keys are JSON objects.
template <class V>
struct JsonCodec<OrderedMap<QString, V>> {
  static OrderedMap<QString, V> read(const Json& j) {
    if (!j.is_object()) throwJsonKind("a map", j);
    OrderedMap<QString, V> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
      try {
        out.insert(toQ(it.key()), JsonCodec<V>::read(it.value()));
      } catch (const FormatError& ex) {
        throw FormatError(QStringLiteral("%1: %2").arg(toQ(it.key()), ex.message()));
      }
    }
    return out;
  }
  static Json write(const OrderedMap<QString, V>& v) {
    // The map's keys are unique: append without Json's search per key (quadratic on large maps).
    Json out = Json::object();
    auto& entries = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    entries.reserve(v.size());
    for (const auto& [k, e] : v) entries.emplace_back(k.toStdString(), JsonCodec<V>::write(e));
    return out;
  }
};

}  // namespace ks
