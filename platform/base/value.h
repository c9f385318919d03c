/*
 * Chooses at compile time, through chains of type tests, how a value is printed, compared and
 * hashed. The three templates call themselves for what a container, optional, shared pointer or
 * variant holds, so nested values need no code of their own. Types without a branch here supply
 * toString(), operator== and hashCode() themselves. Equality and hash must change together: two
 * values that compare equal have to hash alike, or lookups in hashed containers miss them.
 */
#pragma once
// Value operations shared by every record: text form, deep equality and hash.
// Lists compare by position; maps and sets as lookups, in any order; reals are
// equal when numerically equal or of the same bits (so a NaN equals itself).
#include "enums.h"
#include "json.h"
#include "ordered.h"
#include "plain_text.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace ks {

using Duration = std::chrono::microseconds;

// These traits match the exact template with no const or reference on it; const QList<int>& would
// count as no list. The functions below deduce T from a const T& parameter, which strips both.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsList : std::false_type {};
template <class T> struct IsList<QList<T>> : std::true_type {};
template <class T> struct IsList<std::vector<T>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V> struct IsMap<OrderedMap<K, V>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T> struct IsSet<OrderedSet<T>> : std::true_type {};
template <class T> struct IsVariant : std::false_type {};
template <class... T> struct IsVariant<std::variant<T...>> : std::true_type {};
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Asks just that both static members can be called without arguments; their results are not
// checked.
template <class T>
concept Record = requires { T::ksFields(); T::ksTypeName(); };

QString realText(double v);
QString dateTimeText(const QDateTime& v);
QString durationText(Duration v);

// The masks keep the running value within 31 bits, and the result depends on the order of the
// steps. A wrap of the 32-bit additions does no harm, as the low 31 bits stay the same.
inline uint32_t jenkinsStep(uint32_t h, uint32_t v) {
  h = (h + v) & 0x7fffffff;
  h = (h + (h << 10)) & 0x7fffffff;
  return h ^ (h >> 6);
}
// Run once after the last element. A start value of 0 stays 0, so an empty list, set or map hashes
// to 0.
inline uint32_t jenkinsFinish(uint32_t h) {
  h = (h + (h << 3)) & 0x7fffffff;
  h ^= (h >> 11);
  return (h + (h << 15)) & 0x7fffffff;
}
// The seed is shifted and the value is not, so swapping the two arguments generally gives another
// result.
inline size_t mixHash(size_t seed, size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Declared ahead because Hasher calls valueHash before its definition; for a plain int, the lookup
// at instantiation would not find it later.
template <class T> QString valueText(const T& v);
template <class T> bool valueEquals(const T& a, const T& b);
template <class T> size_t valueHash(const T& v);

template <class T>
struct Hasher {
  size_t operator()(const T& v) const { return valueHash(v); }
};

template <class T>
QString valueText(const T& v) {
  // The order of the tests matters: bool is an integral type too and would print as 1 or 0 further
  // down, and QDateTime has a toString() of its own that the last branch would pick. Strings go in
  // without quotes, so a list holding the one text "a, b" prints like a list of a and b.
  if constexpr (std::is_same_v<T, QString>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
  } else if constexpr (std::is_integral_v<T>) {
    return QString::number(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return realText(double(v));
  } else if constexpr (DescribedEnum<T>) {
    return enumText(v);
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    return v.isValid() ? dateTimeText(v) : QStringLiteral("null");
  } else if constexpr (std::is_same_v<T, Duration>) {
    return durationText(v);
  } else if constexpr (std::is_same_v<T, Json>) {
    return plainJsonText(v);
  } else if constexpr (IsOptional<T>::value) {
    return v ? valueText(*v) : QStringLiteral("null");
  } else if constexpr (IsSharedPtr<T>::value) {
    return v ? valueText(*v) : QStringLiteral("null");
  } else if constexpr (IsList<T>::value || IsSet<T>::value) {
    QString out = IsList<T>::value ? QStringLiteral("[") : QStringLiteral("{");
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += QStringLiteral(", ");
      first = false;
      out += valueText(e);
    }
    return out + (IsList<T>::value ? QStringLiteral("]") : QStringLiteral("}"));
  } else if constexpr (IsMap<T>::value) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [k, e] : v) {
      if (!first) out += QStringLiteral(", ");
      first = false;
      out += valueText(k) + QStringLiteral(": ") + valueText(e);
    }
    return out + QStringLiteral("}");
  } else if constexpr (IsVariant<T>::value) {
    return std::visit([](const auto& x) { return valueText(x); }, v);
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    return QStringLiteral("null");
  } else if constexpr (requires { v.toString(); }) {
    return v.toString();
  } else {
    // The condition depends on T, so it fails just for a type that reaches this branch, not for
    // the template itself.
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
}

template <class T>
bool valueEquals(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    // The byte comparison lets a NaN match a NaN of the same bits; == lets 0.0 match -0.0, whose
    // bits differ.
    return a == b || std::memcmp(&a, &b, sizeof(T)) == 0;
  } else if constexpr (IsOptional<T>::value) {
    if (bool(a) != bool(b)) return false;
    return !a || valueEquals(*a, *b);
  } else if constexpr (IsSharedPtr<T>::value) {
    // Covers two nulls as well as one shared object, which then need not be walked.
    if (a == b) return true;
    if (!a || !b) return false;
    return valueEquals(*a, *b);
  } else if constexpr (IsList<T>::value) {
    // The loop below tests the end of a alone, so with a shorter b it would read past the end.
    if (a.size() != b.size()) return false;
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
      if (!valueEquals(*ia, *ib)) return false;
    return true;
  } else if constexpr (IsSet<T>::value) {
    return a.equalsUnordered(b);
  } else if constexpr (IsMap<T>::value) {
    // Values are compared through valueEquals, so nested lists or reals inside a map follow the
    // rules of this header.
    return a.equalsUnordered(b, [](const auto& x, const auto& y) { return valueEquals(x, y); });
  } else if constexpr (IsVariant<T>::value) {
    // Must come first: std::get<X>(b) throws when b holds another alternative.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          return valueEquals(x, std::get<X>(b));
        },
        a);
  } else if constexpr (std::is_same_v<T, Json>) {
    return jsonEqualsUnordered(a, b);
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    if (a.isValid() != b.isValid()) return false;
    // The same instant given once in UTC and once in local time is unequal here, although
    // QDateTime's own == accepts it. Two invalid times are equal.
    return !a.isValid() || (a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC));
  } else {
    return a == b;
  }
}

template <class T>
size_t valueHash(const T& v) {
  if constexpr (std::is_same_v<T, QString>) {
    return qHash(v);
  } else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>) {
    return std::hash<T>{}(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return v == 0 ? 0 : std::hash<T>{}(v);  // 0.0 and -0.0 are equal
  } else if constexpr (std::is_enum_v<T>) {
    return std::hash<std::underlying_type_t<T>>{}(std::underlying_type_t<T>(v));
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    // A UTC and a local time of one instant share this hash though they are unequal; that costs a
    // collision, not a wrong lookup.
    return v.isValid() ? std::hash<qint64>{}(v.toMSecsSinceEpoch()) : 17;
  } else if constexpr (std::is_same_v<T, Duration>) {
    return std::hash<int64_t>{}(v.count());
  } else if constexpr (std::is_same_v<T, Json>) {
    return jsonHashUnordered(v);
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    // A filled optional or pointer hashes like its content, in step with pointers being compared
    // by content.
    return v ? valueHash(*v) : 0x5bd1e995u;
  } else if constexpr (IsList<T>::value) {
    uint32_t h = 0;
    for (const auto& e : v) h = jenkinsStep(h, uint32_t(valueHash(e)));
    return jenkinsFinish(h);
  } else if constexpr (IsSet<T>::value) {
    uint32_t h = 0;
    // A plain sum, because equal sets may iterate in different orders: element hashes 1 and 2 give
    // 3 either way.
    for (const auto& e : v) h = (h + uint32_t(valueHash(e))) & 0x7fffffff;
    return jenkinsFinish(h);
  } else if constexpr (IsMap<T>::value) {
    uint32_t h = 0;
    // The sum ignores entry order, while the factors keep key and value apart: key hash 1 with
    // value hash 2 adds 17, the reverse adds 13.
    for (const auto& [k, e] : v) h = (h + 3u * uint32_t(valueHash(k)) + 7u * uint32_t(valueHash(e))) & 0x7fffffff;
    return jenkinsFinish(h);
  } else if constexpr (IsVariant<T>::value) {
    // The index is mixed in because equality also demands the same alternative.
    return mixHash(v.index(), std::visit([](const auto& x) { return valueHash(x); }, v));
  } else if constexpr (std::is_same_v<T, std::monostate>) {
    return 0;
  } else if constexpr (requires { v.hashCode(); }) {
    return v.hashCode();
  } else {
    static_assert(sizeof(T) == 0, "no hash for this type");
  }
}

}  // namespace ks
