#pragma once
// Enumerations that cross JSON, YAML and the database by member name or a fixed wire text.
//
//   enum class ProfileType { file, url };
//   KS_ENUM(ProfileType, KS_E(file), KS_E(url))            // wire text = member name
//   KS_ENUM(Mode, KS_EW(rule, "rule"), KS_EW(global, "global"))
//
// KS_ENUM goes in the enumeration's own namespace (it is found by argument-dependent lookup).
#include "errors.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <type_traits>
#include <vector>

namespace ks {

template <class E>
struct EnumEntry {
  E value;
  const char* name;
  const char* wire;
};

template <class E>
struct EnumInfo {
  const char* typeName;
  std::vector<EnumEntry<E>> entries;
};

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { ksEnumInfo(static_cast<E*>(nullptr)); };

template <DescribedEnum E>
const EnumInfo<E>& enumInfo() { return ksEnumInfo(static_cast<E*>(nullptr)); }

template <DescribedEnum E>
const EnumEntry<E>& enumEntry(E v) {
  for (const auto& e : enumInfo<E>().entries)
    if (e.value == v) return e;
  throw StateError(QStringLiteral("Undescribed member of ") + QLatin1String(enumInfo<E>().typeName));
}

template <DescribedEnum E> QString enumName(E v) { return QString::fromUtf8(enumEntry(v).name); }
template <DescribedEnum E> QString enumWire(E v) { return QString::fromUtf8(enumEntry(v).wire); }
// "ProfileType.url": the text form of a member.
template <DescribedEnum E> QString enumText(E v) {
  return QLatin1String(enumInfo<E>().typeName) + QLatin1Char('.') + enumName(v);
}
template <DescribedEnum E> const std::vector<E> enumValues() {
  std::vector<E> out;
  for (const auto& e : enumInfo<E>().entries) out.push_back(e.value);
  return out;
}

template <DescribedEnum E>
std::optional<E> enumTryWire(const QString& text) {
  for (const auto& e : enumInfo<E>().entries)
    if (text == QLatin1String(e.wire)) return e.value;
  return std::nullopt;
}
template <DescribedEnum E>
std::optional<E> enumTryName(const QString& text) {
  for (const auto& e : enumInfo<E>().entries)
    if (text == QLatin1String(e.name)) return e.value;
  return std::nullopt;
}

template <DescribedEnum E>
QString supportedEnumTexts(bool byName) {
  QStringList supported;
  for (const auto& e : enumInfo<E>().entries) supported << QString::fromUtf8(byName ? e.name : e.wire);
  return supported.join(", ");
}

template <DescribedEnum E>
[[noreturn]] void throwUnknownEnum(const QString& text, bool byName) {
  throw ArgumentError(QStringLiteral("\"%1\" is not a value of %2; supported values: %3")
                          .arg(text, QLatin1String(enumInfo<E>().typeName), supportedEnumTexts<E>(byName)));
}

// A required enumeration field that is missing, null or not a text: an argument error naming
// the supported wire texts.
template <DescribedEnum E>
[[noreturn]] void throwMissingEnum(const char* key) {
  throw ArgumentError(QStringLiteral("\"%1\" must be a value of %2; supported values: %3")
                          .arg(QLatin1String(key), QLatin1String(enumInfo<E>().typeName), supportedEnumTexts<E>(false)));
}

// Exact, case-sensitive: an unknown text is an argument error naming the supported values.
template <DescribedEnum E>
E enumFromWire(const QString& text) {
  if (auto v = enumTryWire<E>(text)) return *v;
  throwUnknownEnum<E>(text, false);
}
template <DescribedEnum E>
E enumFromName(const QString& text) {
  if (auto v = enumTryName<E>(text)) return *v;
  throwUnknownEnum<E>(text, true);
}

}  // namespace ks

#define KS_ENUM(E, ...)                                                   \
  inline const ::ks::EnumInfo<E>& ksEnumInfo(E*) {                        \
    using KsEnum = E;                                                     \
    static const ::ks::EnumInfo<E> info{#E, {__VA_ARGS__}};               \
    return info;                                                          \
  }
#define KS_E(m) ::ks::EnumEntry<KsEnum>{KsEnum::m, #m, #m}
#define KS_EW(m, wire) ::ks::EnumEntry<KsEnum>{KsEnum::m, #m, wire}
