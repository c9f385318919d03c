#pragma once
// Readable names of value types for text forms that name a type argument: records and
// enumerations by their own name, collections as "List<String>", "Set<int>", "Map<String, int>",
// optionals with a trailing "?". A type without a name is a compile-time error.
#include "platform/base/value.h"

namespace ks {

template <class T>
QString valueTypeName() {
  if constexpr (std::is_same_v<T, QString>) {
    return QStringLiteral("String");
  } else if constexpr (std::is_same_v<T, bool>) {
    return QStringLiteral("bool");
  } else if constexpr (std::is_integral_v<T>) {
    return QStringLiteral("int");
  } else if constexpr (std::is_floating_point_v<T>) {
    return QStringLiteral("double");
  } else if constexpr (DescribedEnum<T>) {
    return QLatin1String(enumInfo<T>().typeName);
  } else if constexpr (Record<T>) {
    return QLatin1String(T::ksTypeName());
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    return QStringLiteral("DateTime");
  } else if constexpr (std::is_same_v<T, Duration>) {
    return QStringLiteral("Duration");
  } else if constexpr (std::is_same_v<T, Json>) {
    return QStringLiteral("Object");
  } else if constexpr (IsOptional<T>::value) {
    return valueTypeName<typename T::value_type>() + QLatin1Char('?');
  } else if constexpr (IsSharedPtr<T>::value) {
    return valueTypeName<typename T::element_type>();
  } else if constexpr (IsList<T>::value) {
    return QStringLiteral("List<%1>").arg(valueTypeName<typename T::value_type>());
  } else if constexpr (IsSet<T>::value) {
    return QStringLiteral("Set<%1>").arg(valueTypeName<std::decay_t<decltype(*std::declval<T>().begin())>>());
  } else if constexpr (IsMap<T>::value) {
    using Entry = typename T::Entry;
    return QStringLiteral("Map<%1, %2>")
        .arg(valueTypeName<typename Entry::first_type>(), valueTypeName<typename Entry::second_type>());
  } else if constexpr (requires { T::ksTypeName(); }) {
    return QLatin1String(T::ksTypeName());
  } else {
    static_assert(sizeof(T) == 0, "no readable name for this type");
  }
}

}  // namespace ks
